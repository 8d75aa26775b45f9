/*
 * Counts what each candidate call costs in two halves joined only by text labels. Inside the
 * simulator, CountSubjectsInSimulator runs the empty candidate and then the subjects through
 * CountRegion, which ends each counted pass under a label from CostRegionLabel. Outside it,
 * ParseCallgrindDump turns each dump's text into counts, and AssembleCostRun finds them again by
 * the same labels. Labels hold a subject's position, not its name, so both halves need the same
 * subjects in the same order and the same workload.
 */
#include "measurement/InstructionCost.h"

#include <charconv>
#include <map>
#include <sstream>
#include <stdexcept>

#include "measurement/SubBenchmarks.h"
#include "measurement/Workload.h"
#include "platform/InstructionCounting.h"

// Written in assembly so that its cost is known to the instruction.
asm(R"(
    .text
    .globl Skavix_EmptyCandidate
    .type Skavix_EmptyCandidate, @function
    .p2align 4
Skavix_EmptyCandidate:
    xorl %eax, %eax
    ret
    .size Skavix_EmptyCandidate, .-Skavix_EmptyCandidate
)");

namespace {

constexpr std::string_view LabelPrefix = "skavix-cost ";

// One function for the harness and every subject, never inlined, so that all
// are counted through the very same machine code.
[[gnu::noinline]] void CountRegion(const TSubBenchDefinition& Definition,
                                   CandidateFunction Function, const std::string& Label,
                                   std::vector<std::int32_t>& Slots) {
  RunSubBenchPasses(Definition, 1, &Function, Slots.data());  // warm-up, not counted
  // Counting starts after the warm-up pass, so that pass changes the simulated caches and
  // predictor but adds nothing to the counts.
  BeginCountedRegion();
  RunSubBenchPasses(Definition, 1, &Function, Slots.data());
  EndCountedRegion(Label);
}

// Splits at runs of spaces and yields no empty words: " 12  7 " gives "12" and "7". Tabs are not
// separators.
std::vector<std::string> Words(std::string_view Text) {
  std::vector<std::string> Result;
  std::size_t Pos = 0;
  while (Pos < Text.size()) {
    while (Pos < Text.size() && Text[Pos] == ' ') ++Pos;
    const std::size_t Start = Pos;
    while (Pos < Text.size() && Text[Pos] != ' ') ++Pos;
    if (Pos > Start) Result.emplace_back(Text.substr(Start, Pos - Start));
  }
  return Result;
}

}  // namespace

double PerCall(std::uint64_t Count, int Calls) {
  return Calls > 0 ? static_cast<double>(Count) / Calls : 0.0;
}

// Both counts become doubles before the subtraction, as an unsigned difference would wrap where
// the harness counted more. 1200 gross and 1000 harness instructions over 100 calls give 2.0. The
// harness includes the empty candidate's two instructions, so the result is the cost beyond those.
double NetPerCall(const TCostCounts& Gross, const TCostCounts& Harness, int Calls) {
  return Calls > 0 ? (static_cast<double>(Gross.Instructions) -
                      static_cast<double>(Harness.Instructions)) /
                         Calls
                   : 0.0;
}

// A SubBench other than 0 or 1 raises std::out_of_range; a negative one turns into a huge index
// first.
double TCostRun::NetInstructionsPerCall(const TCostRecord& Record, int SubBench) const {
  const auto Sub = static_cast<std::size_t>(SubBench);
  return NetPerCall(Record.PerPass.at(Sub), HarnessPerPass.at(Sub), CallsPerPass.at(Sub));
}

// Subject -1 with SubBench 0 gives "skavix-cost harness 1", subject 3 with SubBench 1 gives
// "skavix-cost 3 2": the subject counts from 0, the sub-benchmark from 1.
std::string CostRegionLabel(int Subject, int SubBench) {
  return std::string(LabelPrefix) +
         (Subject < 0 ? std::string("harness") : std::to_string(Subject)) + " " +
         std::to_string(SubBench + 1);
}

void CountSubjectsInSimulator(const std::vector<TPreciseSubject>& Subjects,
                              const TWorkload* Workload) {
  BuildBenchmarkWorkload();
  const std::array<TSubBenchDefinition, 2> Definitions =
      Workload != nullptr ? WorkloadDefinitions(*Workload, 1) : SubBenchDefinitions();
  std::vector<std::int32_t> Slots(16, 0);
  // CallgrindOptions starts with instrumentation off, which keeps the workload's construction out
  // of the simulation. It must be on before the first CountRegion, or the warm-up pass would not
  // reach the simulated caches.
  StartInstrumentation();
  for (int Sub = 0; Sub < 2; ++Sub) {
    CountRegion(Definitions[static_cast<std::size_t>(Sub)], &Skavix_EmptyCandidate,
                CostRegionLabel(-1, Sub), Slots);
  }
  for (std::size_t K = 0; K < Subjects.size(); ++K) {
    for (int Sub = 0; Sub < 2; ++Sub) {
      CountRegion(Definitions[static_cast<std::size_t>(Sub)], Subjects[K].Function,
                  CostRegionLabel(static_cast<int>(K), Sub), Slots);
    }
  }
}

// The branch and cache simulations supply the events beside "Ir". Without them ParseCallgrindDump
// would report those figures as 0 and raise no error.
std::vector<std::string> CallgrindOptions(const std::string& DumpPrefix) {
  return {"--tool=callgrind",
          "--instr-atstart=no",
          "--collect-atstart=no",
          "--branch-sim=yes",
          "--cache-sim=yes",
          "--I1=32768,8,64",
          "--D1=32768,8,64",
          "--LL=8388608,16,64",
          "-q",
          "--vgdb=no",  // no debugger FIFOs in the temporary folder
          "--callgrind-out-file=" + DumpPrefix};
}

// Returns at the first summary line, so the creator, trigger and events must come before it.
// "events: Ir Bc" followed by "summary: 500 40" gives 500 instructions, 40 conditional branches
// and 0 for the other counts.
TCallgrindDump ParseCallgrindDump(std::string_view Text) {
  TCallgrindDump Dump;
  std::vector<std::string> Events;
  std::istringstream Lines{std::string(Text)};
  std::string Line;
  constexpr std::string_view TriggerKey = "desc: Trigger: ";
  constexpr std::string_view ClientRequest = "Client Request: ";
  while (std::getline(Lines, Line)) {
    const std::string_view View = Line;
    if (View.starts_with("creator: ")) {
      Dump.Creator = std::string(View.substr(9));
    } else if (View.starts_with(TriggerKey)) {
      std::string_view Trigger = View.substr(TriggerKey.size());
      // What remains is the bare label that AssembleCostRun looks up; a trigger without this
      // prefix is kept as it stands.
      if (Trigger.starts_with(ClientRequest)) Trigger.remove_prefix(ClientRequest.size());
      Dump.Trigger = std::string(Trigger);
    } else if (View.starts_with("events: ")) {
      Events = Words(View.substr(8));
    } else if (View.starts_with("summary: ")) {
      const std::vector<std::string> Summary = Words(View.substr(9));
      std::map<std::string, std::uint64_t, std::less<>> Values;
      if (Events.empty()) throw std::runtime_error("callgrind dump: summary before events");
      for (std::size_t I = 0; I < Events.size(); ++I) {
        std::uint64_t Value = 0;
        // A summary may hold fewer numbers than there are events, as Callgrind leaves out trailing
        // zeros; the missing ones count as 0.
        if (I < Summary.size()) {
          const std::string& Word = Summary[I];
          const auto [End, Error] = std::from_chars(Word.data(), Word.data() + Word.size(), Value);
          // The whole word must be a number that fits 64 bits: "12x" is refused, not read as 12.
          if (Error != std::errc() || End != Word.data() + Word.size()) {
            throw std::runtime_error("callgrind dump: bad count '" + Word.substr(0, 40) + "'");
          }
        }
        Values[Events[I]] = Value;
      }
      if (!Values.contains("Ir")) throw std::runtime_error("callgrind dump: no instruction count");
      const auto Get = [&Values](std::string_view Name) {
        const auto Found = Values.find(Name);
        return Found == Values.end() ? std::uint64_t{0} : Found->second;
      };
      Dump.Counts.Instructions = Get("Ir");
      Dump.Counts.ConditionalBranches = Get("Bc");
      Dump.Counts.ConditionalMispredicts = Get("Bcm");
      Dump.Counts.IndirectBranches = Get("Bi");
      Dump.Counts.IndirectMispredicts = Get("Bim");
      Dump.Counts.L1DataReadMisses = Get("D1mr");
      Dump.Counts.L1DataWriteMisses = Get("D1mw");
      return Dump;
    }
  }
  throw std::runtime_error("callgrind dump: no summary line");
}

TCostRun AssembleCostRun(const std::vector<TCallgrindDump>& Dumps,
                         const std::vector<TPreciseSubject>& Subjects, const TWorkload* Workload) {
  std::map<std::string, const TCallgrindDump*> ByLabel;
  // A later dump with the same label replaces an earlier one. Dumps with other triggers, such as
  // the one at program termination, are stored but never looked up.
  for (const TCallgrindDump& Dump : Dumps) ByLabel[Dump.Trigger] = &Dump;
  const auto Counts = [&ByLabel](int Subject, int Sub) {
    const auto Found = ByLabel.find(CostRegionLabel(Subject, Sub));
    if (Found == ByLabel.end()) {
      throw std::runtime_error("the counting run wrote no counts for " +
                               CostRegionLabel(Subject, Sub));
    }
    return Found->second->Counts;
  };
  TCostRun Run;
  Run.Creator = Dumps.empty() ? std::string() : Dumps.front().Creator;
  // The same choice as in CountSubjectsInSimulator, so that CallsPerPass describes the passes that
  // were counted.
  const std::array<TSubBenchDefinition, 2> Definitions =
      Workload != nullptr ? WorkloadDefinitions(*Workload, 1) : SubBenchDefinitions();
  if (Workload != nullptr) Run.Workload = Workload->Id();
  for (int Sub = 0; Sub < 2; ++Sub) {
    const auto S = static_cast<std::size_t>(Sub);
    Run.CallsPerPass.at(S) = Definitions.at(S).CallsPerPass();
    Run.HarnessPerPass.at(S) = Counts(-1, Sub);
  }
  for (std::size_t K = 0; K < Subjects.size(); ++K) {
    TCostRecord Record{Subjects[K], {}};
    for (int Sub = 0; Sub < 2; ++Sub) {
      Record.PerPass.at(static_cast<std::size_t>(Sub)) = Counts(static_cast<int>(K), Sub);
    }
    Run.Records.push_back(std::move(Record));
  }
  return Run;
}

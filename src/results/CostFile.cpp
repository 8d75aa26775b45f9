/*
 * Writes a cost run as a JSON document and reads one back. The writer stores the raw counts per
 * pass beside the figures per call derived from them; the reader takes only the raw counts and the
 * calls, so rounding does not flow back into a run. Both directions share the keys and
 * SubBenchKey, which ties index 0 to the first sub-benchmark. Reading checks job and schema
 * version first, then takes the harness before the records, because each record's calls are
 * compared with the harness's.
 */
#include "results/CostFile.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "results/JsonFields.h"
#include "results/PreciseFile.h"

namespace {

using nlohmann::json;

// The document's keys, each spelled here only.
namespace Key {
// Writer and reader share these spellings, so changing the text of a required key makes files
// already written unreadable.
constexpr const char* SchemaVersion = "schema_version";
constexpr const char* Job = "job";
constexpr const char* Context = "context";
constexpr const char* Harness = "harness";
constexpr const char* Records = "records";
constexpr const char* Uncounted = "uncounted";
constexpr const char* Reason = "reason";
constexpr const char* Simulator = "simulator";
constexpr const char* ValgrindOptions = "valgrind_options";
constexpr const char* CountedPasses = "counted_passes_per_sub_benchmark";
constexpr const char* Workload = "workload";
constexpr const char* Name = "name";
constexpr const char* Kind = "kind";
constexpr const char* Align = "align";
constexpr const char* EntryOffset = "entry_offset_mod64";
constexpr const char* LoopHead = "loop_head_offset_mod64";
constexpr const char* SubBench1 = "subbench1";
constexpr const char* SubBench2 = "subbench2";
constexpr const char* CallsPerPass = "calls_per_pass";
constexpr const char* CountsPerPass = "counts_per_pass";
constexpr const char* InstructionsPerCall = "instructions_per_call";
constexpr const char* NetInstructionsPerCall = "net_instructions_per_call";
constexpr const char* BranchesPerCall = "simulated_conditional_branches_per_call";
constexpr const char* MispredictsPerCall = "simulated_conditional_mispredicts_per_call";
constexpr const char* L1DataMissesPerCall = "simulated_l1_data_misses_per_call";
constexpr const char* Instructions = "instructions";
constexpr const char* ConditionalBranches = "simulated_conditional_branches";
constexpr const char* ConditionalMispredicts = "simulated_conditional_mispredicts";
constexpr const char* IndirectBranches = "simulated_indirect_branches";
constexpr const char* IndirectMispredicts = "simulated_indirect_mispredicts";
constexpr const char* L1DataReadMisses = "simulated_l1_data_read_misses";
constexpr const char* L1DataWriteMisses = "simulated_l1_data_write_misses";
}  // namespace Key

// The value of "job" that names a cost run.
constexpr const char* CostJob = "cost";

// Rounded so that the JSON text is the same on every run and every library.
json Rounded(double Value) {
  // Two decimals, halves away from zero: 0.125 becomes 12.5, rounds to 13 and is stored as 0.13.
  return std::round(Value * 100.0) / 100.0;
}

json CountsJson(const TCostCounts& C) {
  return json{{Key::Instructions, C.Instructions},
              {Key::ConditionalBranches, C.ConditionalBranches},
              {Key::ConditionalMispredicts, C.ConditionalMispredicts},
              {Key::IndirectBranches, C.IndirectBranches},
              {Key::IndirectMispredicts, C.IndirectMispredicts},
              {Key::L1DataReadMisses, C.L1DataReadMisses},
              {Key::L1DataWriteMisses, C.L1DataWriteMisses}};
}

// Harness enters the net instructions alone; the other figures per call still include the
// harness's share. Calls and the raw counts are what CountsFromJson and its caller read back.
json SubBenchJson(const TCostCounts& C, const TCostCounts& Harness, int Calls) {
  return json{{Key::CallsPerPass, Calls},
              {Key::CountsPerPass, CountsJson(C)},
              {Key::InstructionsPerCall, Rounded(PerCall(C.Instructions, Calls))},
              {Key::NetInstructionsPerCall, Rounded(NetPerCall(C, Harness, Calls))},
              {Key::BranchesPerCall, Rounded(PerCall(C.ConditionalBranches, Calls))},
              {Key::MispredictsPerCall, Rounded(PerCall(C.ConditionalMispredicts, Calls))},
              {Key::L1DataMissesPerCall, Rounded(PerCall(C.L1DataMisses(), Calls))}};
}

// Fixes the error type for this file's readers; Where names the place in the document for the
// message.
const json& Member(const json& Object, const char* Name, const std::string& Where) {
  return FieldMember<ECostFileError>(Object, Name, Where);
}

template <typename T>
T Field(const json& Object, const char* Name, const std::string& Where) {
  return FieldValue<T, ECostFileError>(Object, Name, Where);
}

TCostCounts CountsFromJson(const json& Sub, const std::string& Where) {
  const json& C = Member(Sub, Key::CountsPerPass, Where);
  const std::string In = Where + " " + Key::CountsPerPass;
  // The values are matched by position, so this order must follow that of TCostCounts. All are
  // 64-bit counts, so two swapped lines would still compile and silently exchange their meaning.
  return {Field<std::uint64_t>(C, Key::Instructions, In),
          Field<std::uint64_t>(C, Key::ConditionalBranches, In),
          Field<std::uint64_t>(C, Key::ConditionalMispredicts, In),
          Field<std::uint64_t>(C, Key::IndirectBranches, In),
          Field<std::uint64_t>(C, Key::IndirectMispredicts, In),
          Field<std::uint64_t>(C, Key::L1DataReadMisses, In),
          Field<std::uint64_t>(C, Key::L1DataWriteMisses, In)};
}

// Any index but 0 gives the second key; the callers loop over 0 and 1.
const char* SubBenchKey(std::size_t Sub) {
  return Sub == 0 ? Key::SubBench1 : Key::SubBench2;
}

}  // namespace

// Context is a copy, so the keys added here do not reach the caller's object; keys of the same
// name already in it are overwritten.
json CostRunToJson(const TCostRun& Run, json Context) {
  Context[Key::Simulator] = Run.Creator;
  Context[Key::ValgrindOptions] = Run.Options;
  Context[Key::CountedPasses] = 1;
  // Left out, not null, when the run had no workload; the reader takes the missing key to mean
  // just that.
  if (Run.Workload) Context[Key::Workload] = WorkloadIdentityToJson(*Run.Workload);
  json Harness = json::object();
  json Records = json::array();
  const TCostCounts Zero{};
  for (std::size_t Sub = 0; Sub < 2; ++Sub) {
    // The harness is the baseline itself, so zero counts stand in for what would be subtracted
    // from it.
    Harness[SubBenchKey(Sub)] = SubBenchJson(Run.HarnessPerPass[Sub], Zero, Run.CallsPerPass[Sub]);
  }
  for (const TCostRecord& R : Run.Records) {
    const std::optional<int>& Offset = R.Subject.EntryOffsetMod64;
    const std::optional<int>& LoopHead = R.Subject.LoopHeadOffsetMod64;
    json Record{{Key::Name, R.Subject.Name},
                {Key::Kind, SubjectKindName(R.Subject.Kind)},
                {Key::Align, std::string(1, R.Subject.AlignDigit)},
                {Key::EntryOffset, Offset ? json(*Offset) : json(nullptr)},
                {Key::LoopHead, LoopHead ? json(*LoopHead) : json(nullptr)}};
    for (std::size_t Sub = 0; Sub < 2; ++Sub) {
      // The calls come from the run, not from the record, so each record repeats the harness's
      // number; the reader insists on that equality.
      Record[SubBenchKey(Sub)] =
          SubBenchJson(R.PerPass[Sub], Run.HarnessPerPass[Sub], Run.CallsPerPass[Sub]);
    }
    Records.push_back(Record);
  }
  // Written even when empty, so a file from this writer always has the list.
  json Uncounted = json::array();
  for (const TCostUncounted& U : Run.Uncounted) {
    Uncounted.push_back(
        {{Key::Name, U.Name}, {Key::Kind, SubjectKindName(U.Kind)}, {Key::Reason, U.Reason}});
  }
  return json{{Key::SchemaVersion, CostSchemaVersion},
              {Key::Job, CostJob},
              {Key::Context, Context},
              {Key::Harness, Harness},
              {Key::Records, Records},
              {Key::Uncounted, Uncounted}};
}

bool IsCostDocument(const json& Document) {
  // The order matters: operator[] on a const json must not be given a missing key, so contains
  // comes first. A job that is not a string simply compares unequal.
  return Document.is_object() && Document.contains(Key::Job) && Document[Key::Job] == CostJob;
}

TCostRun CostRunFromJson(const json& Document) {
  if (!IsCostDocument(Document)) throw ECostFileError("not a cost file of skavix cost");
  const json& Version = Member(Document, Key::SchemaVersion, "the file");
  // Compared as JSON, so a version stored as a string does not match its number. Only the exact
  // version is read, neither older nor newer ones, and dump shows the value as it stands in the
  // file.
  if (Version != CostSchemaVersion) {
    throw ECostFileError("a cost file of schema version " + Version.dump() +
                         "; this program reads version " + std::to_string(CostSchemaVersion));
  }
  TCostRun Run;
  // Only the simulator, its options and the workload are kept from the context. Whoever writes the
  // run again must supply the rest, as CostRunToJson takes the context separately.
  const json& Context = Member(Document, Key::Context, "the file");
  Run.Creator = Field<std::string>(Context, Key::Simulator, Key::Context);
  Run.Options = Field<std::vector<std::string>>(Context, Key::ValgrindOptions, Key::Context);
  if (const auto Workload = Context.find(Key::Workload); Workload != Context.end()) {
    // The workload reader has its own error type; it is raised again as ECostFileError, so a
    // caller handles one type for a bad field.
    try {
      Run.Workload = WorkloadIdentityFromJson(*Workload);
    } catch (const EPreciseFileError& Error) {
      throw ECostFileError(std::string("context: ") + Error.what());
    }
  }
  const json& Harness = Member(Document, Key::Harness, "the file");
  for (std::size_t Sub = 0; Sub < 2; ++Sub) {
    const json& H = Member(Harness, SubBenchKey(Sub), Key::Harness);
    // Must be filled before the records are read, as each of them is checked against it.
    Run.CallsPerPass.at(Sub) = Field<int>(H, Key::CallsPerPass, Key::Harness);
    Run.HarnessPerPass.at(Sub) = CountsFromJson(H, Key::Harness);
  }
  const json& Records = FieldList<ECostFileError>(Document, Key::Records, "the file");
  for (const json& R : Records) {
    TCostRecord Record;
    // Counts from 1: a record is added only once it is complete, so with two stored the next is
    // "record 3" in messages.
    const std::string Where = "record " + std::to_string(Run.Records.size() + 1);
    Record.Subject.Name = Field<std::string>(R, Key::Name, Where);
    const std::optional<TSubjectKind> Kind =
        SubjectKindFromName(Field<std::string>(R, Key::Kind, Where));
    if (!Kind) throw ECostFileError(Where + ": unknown kind");
    Record.Subject.Kind = *Kind;
    const std::string Align = Field<std::string>(R, Key::Align, Where);
    // Refuses "" as well as "16", so taking the first character below loses nothing and has
    // something to take.
    if (Align.size() != 1) throw ECostFileError(Where + ": the align digit is one character");
    Record.Subject.AlignDigit = Align[0];
    // This key must be present, though it may be null; the loop head below may also be absent.
    // Null leaves the offset empty.
    const json& Offset = Member(R, Key::EntryOffset, Where);
    if (!Offset.is_null()) Record.Subject.EntryOffsetMod64 = Field<int>(R, Key::EntryOffset, Where);
    // Files written before loop heads were known have no such field.
    const auto LoopHead = R.find(Key::LoopHead);
    // Null or any value that is not an integer leaves the loop head unknown without an error.
    if (LoopHead != R.end() && LoopHead->is_number_integer()) {
      Record.Subject.LoopHeadOffsetMod64 = LoopHead->get<int>();
    }
    for (std::size_t Sub = 0; Sub < 2; ++Sub) {
      const json& S = Member(R, SubBenchKey(Sub), Where);
      // The harness's counts are subtracted from the record's, which makes sense only for the same
      // number of calls: with 1000 in the harness, a record of 999 is refused.
      if (Field<int>(S, Key::CallsPerPass, Where) != Run.CallsPerPass.at(Sub)) {
        throw ECostFileError(Where + ": calls per pass differ from the harness's");
      }
      Record.PerPass.at(Sub) = CountsFromJson(S, Where);
    }
    Run.Records.push_back(std::move(Record));
  }
  // Files written before the routines without a count were named have none.
  if (const auto Uncounted = Document.find(Key::Uncounted); Uncounted != Document.end()) {
    // Absent is accepted, but a present value of another type is not: iterating over an object
    // would quietly visit its values as if they were entries.
    if (!Uncounted->is_array()) {
      throw ECostFileError(std::string("the file: field \"") + Key::Uncounted + "\" is no list");
    }
    for (const json& U : *Uncounted) {
      const std::string Where = "uncounted " + std::to_string(Run.Uncounted.size() + 1);
      TCostUncounted Read;
      Read.Name = Field<std::string>(U, Key::Name, Where);
      const std::optional<TSubjectKind> Kind =
          SubjectKindFromName(Field<std::string>(U, Key::Kind, Where));
      // A kind that SubjectKindFromName does not know ends the reading of the whole file, as it
      // does for a counted record; no entry is skipped.
      if (!Kind) throw ECostFileError(Where + ": unknown kind");
      Read.Kind = *Kind;
      Read.Reason = Field<std::string>(U, Key::Reason, Where);
      Run.Uncounted.push_back(std::move(Read));
    }
  }
  return Run;
}

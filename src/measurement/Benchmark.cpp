// Timing one candidate over the workload: the counter, the ten runs of each
// sub-benchmark and the record they make.
#include "measurement/Benchmark.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <stdexcept>

#include "candidates/Candidates.h"
#include "measurement/Registry.h"
#include "platform/AccessFaultGuard.h"
#include "platform/PerformanceCounter.h"
#include "records/JobInterrupted.h"

namespace {

// A failed read raises here, so no elapsed time is computed from the zero that Value starts with.
std::int64_t ReadCounter() {
  std::int64_t Value = 0;
  if (!QueryPerformanceCounter(Value)) throw std::runtime_error("QueryPerformanceCounter failed");
  return Value;
}

}  // namespace

TBenchmark::TBenchmark() : TBenchmark(CurrentCandidate) {}

// Candidate is kept as a reference to the caller's pointer variable, not as a copy, so that
// variable must outlive this object and a temporary must not be passed.
TBenchmark::TBenchmark(const CandidateFunction& Candidate) : Candidate(Candidate) {}

void TBenchmark::ReadCounterFrequency() {
  std::int64_t Value = 0;
  // A clock without a positive rate cannot turn ticks into seconds.
  if (!QueryPerformanceFrequency(Value) || Value <= 0) {
    throw std::runtime_error("QueryPerformanceFrequency failed");
  }
  Frequency = Value;
}

// RunSubBench refuses to time anything until Runs has BenchRunCount slots, so this must come
// before the first sub-benchmark.
void TBenchmark::PrepareRunTimes() {
  Runs.assign(BenchRunCount, 0);
}

// The pairs are divided at Count / 2, and an odd count gives the second half the extra pair: 5
// pairs become 0 to 1 and 2 to 4.
std::array<TSubBenchDefinition, 2> SubBenchDefinitions() {
  const int Count = static_cast<int>(BenchSubStrings.size());
  return {TSubBenchDefinition{SubBenchNames[0], 0, Count / 2, {1, 2, 3, 4}, 10000, 2650.0},
          TSubBenchDefinition{
              SubBenchNames[1], Count / 2, Count, {1, 2, 3, 4, 5, 7, 11}, 1000, 1340.0}};
}

std::array<TSubBenchDefinition, 2> WorkloadDefinitions(const TWorkload& Workload, int PassDivisor) {
  // One case is both halves.
  const int Count = Workload.Count();
  // With 3 cases the ranges are [0, 1) and [1, 3); with 1 case both are [0, 1); with none both are
  // empty.
  std::array<TSubBenchDefinition, 2> Definitions{
      TSubBenchDefinition{
          SubBenchNames[0], 0, std::max(Count / 2, std::min(Count, 1)), {}, 1, 0.0, &Workload},
      TSubBenchDefinition{
          SubBenchNames[1], Count == 1 ? 0 : Count / 2, Count, {}, 1, 0.0, &Workload}};
  for (TSubBenchDefinition& Definition : Definitions) {
    // Each case weighs 64 bytes besides its string's length, so a range of empty strings still has
    // a positive size to divide by.
    double Bytes = 0.0;
    for (int J = Definition.First; J < Definition.End; ++J) {
      Bytes += 64.0 + Workload.Strings[static_cast<std::size_t>(J)].Length();
    }
    const double Passes = Bytes > 0.0 ? std::ceil(WorkloadSampleBytes / Bytes) : 1.0;
    // The cap of a million comes before the cast because converting a double beyond the range of
    // int is undefined. A ratio of 2.3 rounds up to 3 passes, and a PassDivisor of 4 makes that
    // 12; divisors below 1 count as 1.
    Definition.Passes = static_cast<int>(std::min(Passes, 1e6)) * std::max(PassDivisor, 1);
  }
  return Definitions;
}

double TBenchmark::RunSubBench(const TSubBenchDefinition& Definition) {
  // Without the counter's rate (start-up failed to read it) no run can be timed.
  if (Frequency <= 0 || Runs.size() != BenchRunCount) {
    throw std::runtime_error("QueryPerformanceFrequency failed");
  }
  // One slot per offset, shared by the runs: each run writes over the answers of the one before.
  std::vector<std::int32_t> Slots(Definition.Offsets.size(), 0);
  {
    // An access fault inside the candidate ends the sub-benchmark as an error.
    const TCandidateCallScope FaultsBecomeErrors;
    for (int Run = 0; Run < BenchRunCount; ++Run) {
      // The two counter reads enclose the passes alone, so storing and checking the results costs
      // no measured time.
      const std::int64_t Start = ReadCounter();
      RunSubBenchPasses(Definition, Definition.Passes, &Candidate, Slots.data());
      const std::int64_t Stop = ReadCounter();
      // Unsigned subtraction stays defined where a signed one could overflow. A counter that went
      // from 100 back to 90 gives -10, which the next line turns into an error.
      const auto Elapsed = static_cast<std::int64_t>(static_cast<std::uint64_t>(Stop) -
                                                     static_cast<std::uint64_t>(Start));
      if (Elapsed < 0) throw std::runtime_error("Tick counter wrapped around");
      Runs.at(static_cast<std::size_t>(Run)) = Elapsed;
      const std::string Wrong = CheckAnswers ? TimedAnswersError(Definition, Slots.data()) : "";
      if (!Wrong.empty()) {
        throw std::runtime_error(Wrong + " (run " + std::to_string(Run + 1) + " of " +
                                 Definition.Name + ")");
      }
    }
  }
  // The receiver runs after the last run and outside the fault scope, and gets the slots as that
  // run left them.
  if (PassResult) {
    for (const std::int32_t Result : Slots) PassResult(Result);
  }
  // Interruptions only lengthen a run, so the shortest is the least disturbed. At a scale of 2650,
  // a fastest run of 0.5 seconds scores 1325.
  const std::int64_t Fastest = *std::min_element(Runs.begin(), Runs.end());
  const double Seconds = static_cast<double>(Fastest) / static_cast<double>(Frequency);
  // Halves go to the even integer (the default rounding mode).
  return std::nearbyint(Seconds * Definition.Scale);
}

// The slots are compared with the reference's answers for the pair at End - 1, one per offset. A
// definition without offsets, as WorkloadDefinitions makes, has nothing to compare and gives no
// error.
std::string TimedAnswersError(const TSubBenchDefinition& Definition, const std::int32_t* Slot) {
  if (Definition.End <= Definition.First) return "";
  const auto Last = static_cast<std::size_t>(Definition.End - 1);
  const CountedString SubStr = BenchSubStrings[Last].Value();
  const CountedString S = BenchStrings[Last].Value();
  for (std::size_t K = 0; K < Definition.Offsets.size(); ++K) {
    const std::int32_t Expected = Skavix_Ref_a(SubStr, S, Definition.Offsets[K]);
    if (Slot[K] != Expected) {
      return "answered " + std::to_string(Slot[K]) + " where the reference answers " +
             std::to_string(Expected) + " while timed (workload pair " + std::to_string(Last) +
             ", offset " + std::to_string(Definition.Offsets[K]) + ")";
    }
  }
  return "";
}

// Needs the rate from ReadCounterFrequency, since it divides by it: 5000000 ticks at 10000000 per
// second are 0.5.
std::vector<double> TBenchmark::RunTimesInSeconds() const {
  std::vector<double> Seconds;
  Seconds.reserve(Runs.size());
  for (const std::int64_t Ticks : Runs) {
    Seconds.push_back(static_cast<double>(Ticks) / static_cast<double>(Frequency));
  }
  return Seconds;
}

TBenchmarkRecord TBenchmark::BenchmarkCandidate(const std::string& Name) {
  TBenchmarkRecord Record;
  Record.Name = Name;
  try {
    // The alignment and address are taken before anything can be timed, so that a failed record
    // can still carry them.
    Record.Align = AlignDigit(Candidate);
    Record.EntryAddress = reinterpret_cast<std::uintptr_t>(Candidate);
    if (CandidateStart) CandidateStart();
    const std::array<TSubBenchDefinition, 2> Definitions = SubBenchDefinitions();
    Record.SubBench1 = RunSubBench(Definitions[0]);
    // The times must be copied out now, because the second sub-benchmark overwrites Runs.
    Record.SubBench1Seconds = RunTimesInSeconds();
    Record.SubBench2 = RunSubBench(Definitions[1]);
    Record.SubBench2Seconds = RunTimesInSeconds();
    Record.Total = Record.SubBench1 + Record.SubBench2;
    // The calls of one pass are widened first so that the product is computed in 64 bits.
    Record.SubBench1CallsPerRun =
        static_cast<std::int64_t>(Definitions[0].CallsPerPass()) * Definitions[0].Passes;
    Record.SubBench2CallsPerRun =
        static_cast<std::int64_t>(Definitions[1].CallsPerPass()) * Definitions[1].Passes;
  } catch (const EJobInterrupted&) {
    throw;  // the view stops the whole job
  } catch (...) {
    // A fresh record drops the scores of a first sub-benchmark that succeeded before the second
    // one failed.
    TBenchmarkRecord Failure;
    Failure.Name = Name;
    Failure.Align = Record.Align;
    Failure.EntryAddress = Record.EntryAddress;
    Failure.Failed = true;
    // Rethrowing the current exception lets the inner handlers tell one that has a message from
    // one that has none.
    try {
      throw;
    } catch (const std::exception& Error) {
      Failure.FailureReason = Error.what();
    } catch (...) {
      Failure.FailureReason = "an error of unknown kind";
    }
    return Failure;
  }
  return Record;
}

// The two timed sub-benchmarks as data: which workload pairs, which offsets,
// how many passes a run makes and how seconds become a score. Every job that
// runs the workload (the benchmark, and anything that measures the same loop
// another way) reads these, never copies of the numbers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "contract/Candidate.h"
#include "measurement/Workload.h"

inline constexpr int BenchRunCount = 10;

// The sub-benchmarks' names, in the order of SubBenchDefinitions().
inline constexpr std::array<const char*, 2> SubBenchNames = {"SubBench1", "SubBench2"};

struct TSubBenchDefinition {
  const char* Name;                   // "SubBench1", "SubBench2"
  int First;                          // first workload pair
  int End;                            // one past the last pair
  std::vector<std::int32_t> Offsets;  // passed to every pair, in this order
  int Passes;                         // passes over the pairs in one run
  double Scale;                       // fastest run in seconds times Scale is the score
  // A workload of cases (pairs First .. End of its tables, each called once
  // per pass with its own offset; Offsets unused); null: the fixed tables.
  const TWorkload* Cases = nullptr;
  [[nodiscard]] int CallsPerPass() const {
    return Cases != nullptr ? End - First : (End - First) * static_cast<int>(Offsets.size());
  }
  // The result slots a pass writes (one per offset; one for a workload of cases).
  [[nodiscard]] std::size_t SlotCount() const { return Cases != nullptr ? 1 : Offsets.size(); }
};

// Sub-benchmark 1 (the first half of the workload tables as they are now) and
// 2 (the second half; an odd pair count gives it the extra pair).
std::array<TSubBenchDefinition, 2> SubBenchDefinitions();

// The two sub-benchmarks of a workload of cases: its first half and its
// second half (an odd count gives the second the extra case), each sample
// long enough to read SampleBytes of strings (each call counted as 64 bytes
// more than its S), whatever the cases' lengths: Passes is that many passes
// times PassDivisor, which a precise run divides by again. No score.
inline constexpr double WorkloadSampleBytes = 65536.0;
std::array<TSubBenchDefinition, 2> WorkloadDefinitions(const TWorkload& Workload, int PassDivisor);

// Reads a byte of every cache line of the sub-benchmark's strings (their
// counts included) and returns their sum: brings the data a pass reads
// into the cache without a call of any routine.
inline unsigned TouchSubBenchData(const TSubBenchDefinition& Definition) {
  unsigned Sum = 0;
  const std::vector<TString>& SubStrings =
      Definition.Cases != nullptr ? Definition.Cases->SubStrings : BenchSubStrings;
  const std::vector<TString>& Strings =
      Definition.Cases != nullptr ? Definition.Cases->Strings : BenchStrings;
  for (int J = Definition.First; J < Definition.End; ++J) {
    for (const CountedString Text : {SubStrings[static_cast<std::size_t>(J)].Value(),
                                     Strings[static_cast<std::size_t>(J)].Value()}) {
      if (Text == nullptr) continue;
      const char* const End = Text + Length(Text);
      for (const char* P = Text - 8; P < End; P += 64) Sum += static_cast<unsigned char>(*P);
      Sum += static_cast<unsigned char>(*(End - 1));  // the last line (the count's, if empty)
    }
  }
  return Sum;
}

// After a timed pass: "" when Slot (RunSubBenchPasses's results, those of
// the pass's last pair) holds the reference's answers, else what the routine
// answered where and what the reference answers. A routine that answers
// wrongly only while it is timed is caught on these calls.
std::string TimedAnswersError(const TSubBenchDefinition& Definition, const std::int32_t* Slot);

// One pass of a sub-benchmark: every pair in order, every offset in order,
// the candidate read afresh through Candidate for every call so the compiler
// can neither hoist it out of the loop nor merge or drop a call. Slot[k]
// receives the result of offset k. Nothing else happens in the loop.
// A workload of cases: every case in order with its own offset, Slot[0]
// receiving each result.
inline void RunCasePasses(const TSubBenchDefinition& Definition, int Passes,
                          const CandidateFunction* Candidate, std::int32_t* Slot) {
  const TString* const SubStrings = Definition.Cases->SubStrings.data();
  const TString* const Strings = Definition.Cases->Strings.data();
  const std::int32_t* const CaseOffsets = Definition.Cases->Offsets.data();
  const auto* const Selected = static_cast<const volatile CandidateFunction*>(Candidate);
  for (int Pass = 0; Pass < Passes; ++Pass) {
    for (int J = Definition.First; J < Definition.End; ++J) {
      Slot[0] = (*Selected)(SubStrings[J].Value(), Strings[J].Value(), CaseOffsets[J]);
    }
  }
}

inline void RunSubBenchPasses(const TSubBenchDefinition& Definition, int Passes,
                              const CandidateFunction* Candidate, std::int32_t* Slot) {
  if (Definition.Cases != nullptr) {
    RunCasePasses(Definition, Passes, Candidate, Slot);
    return;
  }
  const TString* const SubStrings = BenchSubStrings.data();
  const TString* const Strings = BenchStrings.data();
  const std::int32_t* const OffsetList = Definition.Offsets.data();
  const std::size_t OffsetCount = Definition.Offsets.size();
  const auto* const Selected = static_cast<const volatile CandidateFunction*>(Candidate);
  for (int Pass = 0; Pass < Passes; ++Pass) {
    for (int J = Definition.First; J < Definition.End; ++J) {
      const CountedString SubStr = SubStrings[J].Value();
      const CountedString S = Strings[J].Value();
      for (std::size_t K = 0; K < OffsetCount; ++K) {
        Slot[K] = (*Selected)(SubStr, S, OffsetList[K]);
      }
    }
  }
}

// The benchmark: the counter's rate, the timed runs of the two sub-benchmarks
// over the workload and the record of one benchmarked candidate. What a
// sub-benchmark runs is public data (measurement/SubBenchmarks.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "contract/Candidate.h"
#include "measurement/SubBenchmarks.h"
#include "records/Records.h"

class TBenchmark {
 public:
  // Candidate is the pointer every timed call reads afresh; by default the
  // program's selection, CurrentCandidate.
  TBenchmark();
  explicit TBenchmark(const CandidateFunction& Candidate);

  // Called with each result of the last pass once a sub-benchmark's runs are
  // done, in offset order (the only use the benchmark makes of the results).
  void OnPassResult(std::function<void(std::int32_t)> Receiver) {
    PassResult = std::move(Receiver);
  }
  // Called when a candidate's benchmark starts, before anything is timed.
  void OnCandidateStart(std::function<void()> Receiver) { CandidateStart = std::move(Receiver); }
  // Whether a run whose last answers are not the reference's fails (on by
  // default; off for a routine that does not keep the contract).
  void CheckTimedAnswers(bool Check) { CheckAnswers = Check; }

  // Start-up: reads the counter's rate (an error when it has none), then
  // makes one slot per timed run.
  void ReadCounterFrequency();
  void PrepareRunTimes();

  // Times the ten runs of one sub-benchmark and returns the score of the
  // fastest. Raises when the counter fails; an error of the candidate passes
  // through.
  double RunSubBench(const TSubBenchDefinition& Definition);
  // Both sub-benchmarks on the candidate; every error gives a failed record.
  // Name is the candidate's name in the selection list.
  [[nodiscard]] TBenchmarkRecord BenchmarkCandidate(const std::string& Name);

  [[nodiscard]] std::int64_t CounterFrequency() const { return Frequency; }
  // The ticks of each run of the last sub-benchmark, and the same in seconds.
  [[nodiscard]] const std::vector<std::int64_t>& RunTimes() const { return Runs; }
  [[nodiscard]] std::vector<double> RunTimesInSeconds() const;

 private:
  const CandidateFunction& Candidate;
  std::function<void(std::int32_t)> PassResult;
  std::function<void()> CandidateStart;
  bool CheckAnswers = true;
  std::int64_t Frequency = 0;
  std::vector<std::int64_t> Runs;
};

// The benchmark: the counter's rate, the timed runs of the two sub-benchmarks
// over the workload and the record of one benchmarked candidate. What a
// sub-benchmark runs is public data (measurement/SubBenchmarks.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contract/Candidate.h"
#include "measurement/SubBenchmarks.h"
#include "records/Records.h"
#include "view/MainView.h"
#include "view/ViewState.h"

class TBenchmark {
 public:
  // Candidate is the pointer every timed call reads afresh; by default the
  // program's selection, CurrentCandidate. ResultEdit of Controls receives
  // the results of the last pass.
  TBenchmark(IMainView& View, TViewState& Controls);
  TBenchmark(IMainView& View, TViewState& Controls, const CandidateFunction& Candidate);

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
  IMainView& View;
  TViewState& Controls;
  const CandidateFunction& Candidate;
  std::int64_t Frequency = 0;
  std::vector<std::int64_t> Runs;
};

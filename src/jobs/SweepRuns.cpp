/*
 * Selects algorithms by filter and sweeps them one after another, each with a precise run of its
 * own that AnalyseSweep turns into a result.
 */
#include "jobs/SweepRuns.h"

#include <string_view>

#include "comparison/SweepComparison.h"
#include "jobs/NameFilter.h"
#include "measurement/SweepRegistry.h"
#include "measurement/Workload.h"
#include "records/JobInterrupted.h"

std::vector<std::string> SweptAlgorithms(const std::string& Filter) {
  std::vector<std::string> Algorithms = SweepAlgorithms();
  if (Filter.empty()) return Algorithms;
  // The views point into the strings of Algorithms, which must stay unchanged while Names is used.
  // Both have the same order, so a matching position indexes either.
  const std::vector<std::string_view> Names(Algorithms.begin(), Algorithms.end());
  std::vector<std::string> Matching;
  for (const std::size_t I : MatchingNames(Filter, Names)) Matching.push_back(Algorithms[I]);
  return Matching;
}

std::vector<TSweepResult> RunSweeps(const TSweepJobOptions& Options, const std::string& Filter,
                                    const TSweepProgress& Progress) {
  const std::vector<std::string> Algorithms = SweptAlgorithms(Filter);
  if (BenchSubStrings.empty()) BuildBenchmarkWorkload();
  std::vector<TSweepResult> Sweeps;
  for (std::size_t K = 0; K < Algorithms.size(); ++K) {
    // Each algorithm starts from a fresh copy of the caller's options.
    TPreciseOptions Run = Options.Run;
    Run.AfterRound = [&Progress](const TPreciseRun& SoFar) {
      // Tested before the round is reported. If the exception leaves this function, the sweeps
      // already finished are lost with it.
      if (Progress.StopRequested && Progress.StopRequested()) throw EJobInterrupted();
      if (Progress.AfterRound) Progress.AfterRound(SoFar);
    };
    if (Progress.Starts) Progress.Starts(K, Algorithms.size(), Algorithms[K]);
    Sweeps.push_back(AnalyseSweep(
        Algorithms[K], RunPrecise(SweepSubjects(Algorithms[K], !Options.WithoutCopies), Run)));
  }
  return Sweeps;
}

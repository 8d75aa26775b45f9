/*
 * Assembles one precise run: it picks the subjects, completes the options, hands both to
 * RunPrecise and stamps the result with the program and machine. Subjects are joined in a fixed
 * order, candidates, baselines, then validated loaded routines, and the check of RelativeTo waits
 * until all three are in. The callbacks in Steps are tested before use, so a caller may leave them
 * empty.
 */
#include "jobs/PreciseRuns.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>

#include "jobs/NameFilter.h"
#include "jobs/UsageError.h"
#include "measurement/BaselineSubjects.h"
#include "measurement/Registry.h"
#include "measurement/Workload.h"
#include "records/JobInterrupted.h"
#include "results/JobRecordsFile.h"
#include "sysinfo/SystemInfoUnit.h"

namespace {

// Joins the last six digits of the seconds with the milliseconds: 1700654321 s and 456 ms give
// 654321456, so a seed has nine digits at most.
std::uint64_t SeedFromClock() {
  timespec Now{};
  clock_gettime(CLOCK_REALTIME, &Now);
  // Short enough to type again.
  return static_cast<std::uint64_t>(Now.tv_sec % 1000000) * 1000U +
         static_cast<std::uint64_t>(Now.tv_nsec / 1000000);
}

}  // namespace

TPreciseRun RunPreciseJob(const TPreciseJobOptions& Options, const std::string& Filter,
                          const std::vector<TLoadedRoutine>& Loaded, const TPreciseSteps& Steps) {
  const auto Started = std::chrono::steady_clock::now();
  const std::vector<TLoadedRoutine> Matching = MatchingLoaded(Loaded, Filter);
  std::vector<int> Indexes;
  if (Filter.empty()) {
    for (int I = CandidateCount - 1; I >= 0; --I) Indexes.push_back(I);
  } else {
    // Gets Matching, not Loaded: the candidates may come out empty only if the filter picked a
    // loaded routine.
    Indexes = MatchingCandidates(Filter, Matching);
  }
  TPreciseOptions RunOptions = Options.Run;
  RunOptions.Seed = Options.Seed ? *Options.Seed : SeedFromClock();
  RunOptions.Verdicts =
      Options.Verdicts == "normalised" ? TVerdictSeries::Normalised : TVerdictSeries::Raw;
  RunOptions.AfterRound = [&Steps](const TPreciseRun& SoFar) {
    // The stop is tested first, so a round that ends the job is not passed to Steps.AfterRound.
    if (Steps.StopRequested && Steps.StopRequested()) throw EJobInterrupted();
    if (Steps.AfterRound) Steps.AfterRound(SoFar);
  };
  if (BenchSubStrings.empty()) BuildBenchmarkWorkload();
  // Declared at this level because RunOptions keeps a pointer to it, which has to stay valid until
  // RunPrecise returns.
  std::optional<TWorkload> Workload;
  if (!Options.WorkloadFile.empty() && Steps.ReadWorkload) {
    Workload = Steps.ReadWorkload(Options.WorkloadFile);
    RunOptions.Workload = &*Workload;
  }
  std::vector<TPreciseSubject> Subjects = CandidateSubjects(Indexes);
  if (Options.Baselines) {
    const std::vector<TPreciseSubject> Baselines = BaselineSubjects();
    Subjects.insert(Subjects.end(), Baselines.begin(), Baselines.end());
  }
  const std::vector<TPreciseSubject> LoadedSubjects =
      Steps.ValidatedLoaded ? Steps.ValidatedLoaded(Matching) : std::vector<TPreciseSubject>{};
  Subjects.insert(Subjects.end(), LoadedSubjects.begin(), LoadedSubjects.end());
  if (Steps.PrepareLoaded) Steps.PrepareLoaded(LoadedSubjects, RunOptions);
  // Set after PrepareLoaded, which may change RunOptions, so the caller's StopRequested is the one
  // that holds.
  RunOptions.StopRequested = Steps.StopRequested;
  if (!RunOptions.RelativeTo.empty() &&
      std::none_of(Subjects.begin(), Subjects.end(), [&RunOptions](const TPreciseSubject& Subject) {
        return Subject.Name == RunOptions.RelativeTo;
      })) {
    throw EUsageError("--relative-to " + RunOptions.RelativeTo,
                      "is not among the subjects of this run");
  }
  // Said before the clock's measurement, which the run's first second goes to.
  if (Steps.Starts) Steps.Starts(Indexes.size(), LoadedSubjects.size(), RunOptions);
  // The processor's description measures its clock (three quarters of a
  // second the first time): before the run, so that the budget covers it.
  const std::string Processor = ProcessorDescription();
  // Counts everything since Started, including the reading of the workload and the validation of
  // loaded routines.
  RunOptions.SpentBeforeSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
  TPreciseRun Run = RunPrecise(Subjects, RunOptions);
  Run.Context.ProgramVersion = ProgramVersionText();
  Run.Context.Processor = Processor;
  Run.Context.DateTime = JobContext()["date_time"].get<std::string>();
  Run.Context.AddressRandomisationNote = Options.AddressRandomisationNote;
  return Run;
}

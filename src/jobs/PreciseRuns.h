// A precise run as the console asks for it: the candidates a filter picks
// (the window's order), the baselines and the loaded routines that passed
// validation, measured in interleaved rounds, with the program and the
// machine in its context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "loaded/RoutineLibrary.h"
#include "measurement/PreciseAnalysis.h"  // the run's figures, as its readers take them
#include "measurement/PreciseRun.h"
#include "measurement/PreciseRunner.h"
#include "measurement/Workload.h"

struct TPreciseJobOptions {
  TPreciseOptions Run;
  std::optional<std::uint64_t> Seed;  // none: drawn from the clock
  std::string Verdicts = "normalised";
  bool Baselines = false;  // the baselines too, after the candidates
  // --workload: the user's cases instead of the fixed workload.
  std::string WorkloadFile;
  std::string AddressRandomisationNote;  // why it stayed on, if it did
};

// What a precise run tells while it runs, and the check of its loaded
// routines. Every member may be empty.
struct TPreciseSteps {
  // The reader of the --workload file Options name.
  std::function<TWorkload(const std::string& FileName)> ReadWorkload;
  // The loaded routines that may be measured: the ones of Routines that
  // pass validation (in child processes), as subjects.
  std::function<std::vector<TPreciseSubject>(const std::vector<TLoadedRoutine>& Routines)>
      ValidatedLoaded;
  // Once the loaded subjects are known (Loaded, empty when there are
  // none): how the measuring processes open them, set on Run.
  std::function<void(const std::vector<TPreciseSubject>& Loaded, TPreciseOptions& Run)>
      PrepareLoaded;
  // Once the subjects are known, before the clock's measurement and the
  // first round: how many candidates and loaded routines are measured, with
  // the options the rounds run with (the seed drawn).
  std::function<void(std::size_t Candidates, std::size_t Loaded, const TPreciseOptions& Run)>
      Starts;
  // After each round, with the run so far.
  std::function<void(const TPreciseRun& SoFar)> AfterRound;
  // Asked after each round: true ends the job (EJobInterrupted).
  std::function<bool()> StopRequested;
};

// Runs the candidates Filter picks (all when empty), then the baselines and
// the routines of Loaded it picks; EUsageError for a filter that picks
// nothing or a --relative-to that is none of the subjects.
TPreciseRun RunPreciseJob(const TPreciseJobOptions& Options, const std::string& Filter,
                          const std::vector<TLoadedRoutine>& Loaded, const TPreciseSteps& Steps);

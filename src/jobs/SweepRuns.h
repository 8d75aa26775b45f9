// The sweep: each selected algorithm's sixteen sweep copies (entries at 0,
// 4, ..., 60 modulo 64) timed in interleaved rounds, with the algorithm's
// copies among the candidates in the same rounds.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "measurement/PreciseRunner.h"
#include "measurement/Sweep.h"

struct TSweepJobOptions {
  TPreciseOptions Run;
  bool WithoutCopies = false;  // time the sweep copies only
};

// What a sweep tells while it runs. Every member may be empty.
struct TSweepProgress {
  // Algorithm Index (from 0) of Count starts.
  std::function<void(std::size_t Index, std::size_t Count, const std::string& Algorithm)> Starts;
  // After each round of the algorithm that runs, with its run so far.
  std::function<void(const TPreciseRun& SoFar)> AfterRound;
  // Asked after each round: true ends the job (EJobInterrupted).
  std::function<bool()> StopRequested;
};

// The algorithms Filter picks (all when empty), in the sweep registry's
// order; EUsageError when it picks none.
std::vector<std::string> SweptAlgorithms(const std::string& Filter);

// Sweeps the algorithms Filter picks, one precise run each, and returns
// their results.
std::vector<TSweepResult> RunSweeps(const TSweepJobOptions& Options, const std::string& Filter,
                                    const TSweepProgress& Progress);

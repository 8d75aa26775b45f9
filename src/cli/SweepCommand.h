// skavix sweep: each selected algorithm's sixteen sweep copies (entries at
// 0, 4, ..., 60 modulo 64) timed in interleaved rounds, with the algorithm's
// copies among the candidates in the same rounds.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <vector>

#include "cli/OutputFormat.h"
#include "cli/PlainProgress.h"
#include "cli/ReportExport.h"
#include "measurement/PreciseRunner.h"
#include "measurement/Sweep.h"

struct TSweepCommandOptions {
  TPreciseOptions Run;
  bool WithoutCopies = false;  // time the sweep copies only
  std::string AddressRandomisation = "off";
};

// Adds the command's own options; --filter and the output options are the
// caller's.
CLI::App* AddSweepCommand(CLI::App& App, TSweepCommandOptions& Options);

// Sweeps the algorithms whose names Filter matches (all when empty), one
// precise run each, and returns their results.
// Progress goes to standard error: a redrawn line on a terminal, Progress's
// plain lines elsewhere.
std::vector<TSweepResult> RunSweeps(const TSweepCommandOptions& Options, const std::string& Filter,
                                    TPlainProgress& Plain);

// The writers of the sweeps' document: console text, CSV and JSON.
const IReporter<std::vector<TSweepResult>>& SweepReporter();
// Sweeps through SweepReporter().
std::string FormatSweeps(const std::vector<TSweepResult>& Sweeps, TOutputFormat Format);

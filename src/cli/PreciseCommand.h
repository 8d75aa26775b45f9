// skavix precise: the candidates measured in interleaved rounds with
// confidence intervals.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/LoadedRoutines.h"
#include "cli/OptionChecks.h"
#include "cli/OutputFormat.h"
#include "cli/PlainProgress.h"
#include "measurement/PreciseAnalysis.h"
#include "measurement/PreciseRunner.h"

struct TPreciseCommandOptions {
  TPreciseOptions Run;
  std::optional<std::uint64_t> Seed;  // none: drawn from the clock and printed
  std::string Verdicts = "normalised";
  TOutputFormat Format = TOutputFormat::Console;
  bool Baselines = false;  // the baselines too, after the candidates
  std::string AddressRandomisation = "off";
  std::string AddressRandomisationNote;  // why it stayed on, if it did
  // Where the run's JSON also goes once it is written (--db), if anywhere.
  std::function<void(const std::string& Json)> Store;
  // --load: routines measured after the candidates and baselines, each
  // once it passed validation in a child process.
  TLoadOptions Load;
  // --workload: the user's cases instead of the fixed workload.
  std::string WorkloadFile;
};

// --address-randomisation off|on of the commands that measure.
void AddAddressRandomisationOption(CLI::App& Command, std::string& Choice);

// --processes N of the commands that measure in precise rounds.
void AddProcessesOption(CLI::App& Command, int& Processes);

// With Choice "off", starts the program again with address randomisation off
// unless it already is; returns only if it is off or cannot be, with the
// reason why not (also told on standard error), empty otherwise.
std::string ApplyAddressRandomisation(const std::string& Choice, char** Argv);

// Adds the command's own options; --filter and --output are the caller's.
CLI::App* AddPreciseCommand(CLI::App& App, TPreciseCommandOptions& Options);

// Runs the candidates Filter picks (all when empty) and hands the formatted
// result to Write. Progress goes to standard error: a redrawn line on a
// terminal, Plain's lines elsewhere.
int RunPreciseCommand(TPreciseCommandOptions& Options, const std::string& Filter,
                      TPlainProgress& Plain, const std::function<void(const std::string&)>& Write);

// The writers of a precise run: console text, CSV, JSON (the results file)
// and markdown.
const IReporter<TPreciseRun>& PreciseReporter();

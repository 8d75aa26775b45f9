// skavix precise: the candidates measured in interleaved rounds with
// confidence intervals; skavix compare: two such runs (or two files of
// another comparable kind) side by side.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/LoadedRoutines.h"
#include "cli/OutputFormat.h"
#include "cli/PlainProgress.h"
#include "comparison/PairComparison.h"
#include "comparison/RunComparison.h"
#include "measurement/PreciseAnalysis.h"
#include "measurement/PreciseRunner.h"

// The exit code of a compare that found no difference but rows it cannot
// decide (0: nothing differs, 1: something differs, 2: bad input).
inline constexpr int CompareUndecidedExitCode = 4;

// A number that is finite (NaN and infinities refused), for options that
// take one.
extern const CLI::Validator FiniteNumber;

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

struct TCompareCommandOptions {
  std::string FileA;
  std::string FileB;
  // Compare the odd rounds of FileA with its even rounds (an A/A test).
  bool Halves = false;
  double ThresholdPercent = 2.0;
  double Alpha = 0.05;
  // Times even where both runs give relative figures to one anchor.
  bool Absolute = false;
  // Both runs taken relative to this subject (empty: each run's own anchor).
  std::string RelativeTo;
  // Keep the rounds that ran slow in both runs' intervals.
  bool KeepSlowRounds = false;
  // Two subjects of the run FileA: B against A in the same rounds.
  std::vector<std::string> Pair;
  // "raw" or "normalised" for both runs; empty: the series both files name
  // (raw unless both name the normalised one).
  std::string Verdicts;
};

CLI::App* AddCompareCommand(CLI::App& App, TCompareCommandOptions& Options);

// 0 when nothing differs beyond the threshold, 1 otherwise, 4 when nothing
// differs but a row is undecided, 2 for files that are no known comparable
// kind of a known schema version or hold nothing to compare.
int RunCompareCommand(const TCompareCommandOptions& Options, std::ostream& Out, std::ostream& Err);

// Two precise runs compared, with the runs and the options of the comparison.
struct TRunComparisonReport {
  const TRunComparison* Comparison = nullptr;
  const TPreciseRun* A = nullptr;
  const TPreciseRun* B = nullptr;
  const TCompareCommandOptions* Options = nullptr;
};

// The writers of a comparison of two precise runs: console text.
const IReporter<TRunComparisonReport>& CompareReporter();

// Two subjects of one precise run compared in the same rounds, with the run
// and the options of the comparison.
struct TPairComparisonReport {
  const TPairComparison* Pair = nullptr;
  const TPreciseRun* Run = nullptr;
  const TCompareCommandOptions* Options = nullptr;
};

// The writers of a pair compared in the same rounds: console text.
const IReporter<TPairComparisonReport>& PairReporter();

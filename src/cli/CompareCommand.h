// skavix compare: two precise runs (or two cost files) side by side, the
// odd rounds of a run against its even ones, or two subjects of one run in
// the same rounds; the reporters of those comparisons.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/ParserDeclarations.h"
#include "comparison/PairComparison.h"
#include "comparison/RunComparison.h"
#include "reporting/OutputFormat.h"

// The exit code of a compare that found no difference but rows it cannot
// decide (0: nothing differs, 1: something differs, 2: bad input).
inline constexpr int CompareUndecidedExitCode = 4;

// compare's exit code for two runs: 1 when a subject is faster or slower,
// else 4 when one is undecided, else 0.
int RunComparisonExitCode(const TRunComparison& Comparison);

// compare --pair's exit code (and a precise run's of two subjects): 0 the
// same, 1 faster or slower, 4 undecided.
int PairExitCode(TPairVerdict Verdict);

struct TCompareCommandOptions {
  TOutputFormat Format = TOutputFormat::Console;  // --format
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
  // Compare runs made on different workloads (with a note) instead of refusing.
  bool DifferentWorkloads = false;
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

// The writers of a comparison of two precise runs: console text, CSV, JSON
// and markdown (cli/CompareReporters.cpp).
const TReporter<TRunComparisonReport>& CompareReporter();

// Two subjects of one precise run compared in the same rounds, with the run
// and the options of the comparison.
struct TPairComparisonReport {
  const TPairComparison* Pair = nullptr;
  const TPreciseRun* Run = nullptr;
  const TCompareCommandOptions* Options = nullptr;
};

// The writers of a pair compared in the same rounds: console text, CSV, JSON
// and markdown.
const TReporter<TPairComparisonReport>& PairReporter();

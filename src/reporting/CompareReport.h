// The reporters of compared precise runs: two runs side by side (or the odd
// rounds of a run against its even ones), and two subjects of one run in
// the same rounds, with what was asked of the comparison.
#pragma once

#include <string>
#include <vector>

#include "comparison/PairComparison.h"
#include "comparison/RunComparison.h"
#include "reporting/OutputFormat.h"

// What a comparison was asked: the files, the thresholds and the choices.
struct TCompareOptions {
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

// Two precise runs compared, with the runs and the options of the comparison.
struct TRunComparisonReport {
  const TRunComparison* Comparison = nullptr;
  const TPreciseRun* A = nullptr;
  const TPreciseRun* B = nullptr;
  const TCompareOptions* Options = nullptr;
};

// The writers of a comparison of two precise runs: console text, CSV, JSON
// and markdown (reporting/CompareReporters.cpp).
const TReporter<TRunComparisonReport>& CompareReporter();

// Two subjects of one precise run compared in the same rounds, with the run
// and the options of the comparison.
struct TPairComparisonReport {
  const TPairComparison* Pair = nullptr;
  const TPreciseRun* Run = nullptr;
  const TCompareOptions* Options = nullptr;
};

// The writers of a pair compared in the same rounds: console text, CSV, JSON
// and markdown.
const TReporter<TPairComparisonReport>& PairReporter();

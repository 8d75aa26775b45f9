// Two sets of stored runs compared: per subject and sub-benchmark the ratio
// head/base. Where both sides hold the samples of a precise run, the ratio
// of the medians comes with its interval and a Mann-Whitney p-value,
// Holm-corrected over every row (as skavix compare does); where they hold
// benchmark scores only, the ratio carries no interval and is never flagged.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "comparison/RunComparison.h"
#include "database/Catalogue.h"

struct TStoredComparisonRow {
  std::string Name;
  int SubBench = 0;  // 0 the total (scores only), 1, 2
  double Base = 0.0;
  double Head = 0.0;
  double Ratio = 1.0;
  std::optional<TInterval> Interval;
  std::optional<double> PValue;  // Holm-corrected
  bool Flagged = false;          // significant, beyond the threshold and beyond the drift
  bool WithinDrift = false;
  bool Undecided = false;  // a run drifted beyond the threshold: the row cannot tell
};

struct TStoredComparison {
  std::optional<TStoredRun> Base;  // the run each side's figures come from
  std::optional<TStoredRun> Head;
  bool Samples = false;  // precise runs on both sides (else benchmark scores)
  std::vector<TStoredComparisonRow> Rows;
  std::vector<std::string> OnlyInBase;
  std::vector<std::string> OnlyInHead;
  int Faster = 0;
  int Slower = 0;
  int Unchanged = 0;
  int Undecided = 0;
  std::vector<std::string> Notes;  // why rows cannot tell (TRunComparison::Notes)
};

// A precise run as stored: its subjects and raw samples, summarised afresh.
TPreciseRun StoredPreciseRun(IDatabase& Database, std::int64_t RunId);

// The latest precise run of each side where both have one, else the latest
// benchmark run of each. Raises EDatabaseError (exit 2) when the sides have
// neither in common.
TStoredComparison CompareStoredRuns(IDatabase& Database, const std::vector<TStoredRun>& Base,
                                    const std::vector<TStoredRun>& Head, double ThresholdPercent,
                                    double Alpha);

// Two sets of stored runs compared. Where both sides hold a precise run, each
// is read back through the results file's own reader and analysis and the
// two are compared as `skavix compare` compares their files: the same rows,
// figures, verdicts and notes. Where they hold benchmark scores only, the
// rows give the ratio of the scores, which carries no interval: no test
// decides them, so none counts as faster, slower or unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "comparison/RunComparison.h"
#include "database/Catalogue.h"
#include "results/PreciseFile.h"

struct TStoredComparisonRow {
  std::string Name;
  int SubBench = 0;  // 0 the total (scores only), 1, 2
  double Base = 0.0;
  double Head = 0.0;
  double Ratio = 1.0;
  std::optional<TInterval> Interval;  // none: scores only
  std::optional<double> PValue;       // Holm-corrected
  bool Flagged = false;               // significant, beyond the threshold and beyond the drift
  bool WithinDrift = false;
  bool Undecided = false;  // a row that cannot tell (TRunComparisonRow::Undecided)
};

struct TStoredComparison {
  std::optional<TStoredRun> Base;  // the run each side's figures come from
  std::optional<TStoredRun> Head;
  bool Samples = false;  // precise runs on both sides (else benchmark scores)
  // With samples: the two runs as read back and their comparison, as compare
  // of their two files gives it (A the base, B the head).
  TPreciseRun BaseRun;
  TPreciseRun HeadRun;
  TRunComparison Precise;
  // The rows: with samples those of Precise in its order; with scores, by
  // the size of the change, the largest first.
  std::vector<TStoredComparisonRow> Rows;
  std::vector<std::string> OnlyInBase;
  std::vector<std::string> OnlyInHead;
  // Subjects as the comparison decided them; scores decide none.
  int Faster = 0;
  int Slower = 0;
  int Unchanged = 0;
  int Undecided = 0;
  // With scores: the subjects compared, none decided (no interval).
  int WithoutInterval = 0;
  // What a stored run lacked, a sentence each (a precise run stored before
  // the database kept its context); the comparison's own notes are in
  // Precise.Notes.
  std::vector<std::string> Notes;
};

// A precise run as stored, read back through the results file's reader
// (PreciseRunFromJson) with Reading: its context and subjects as the file
// gave them, its samples from the sample table. A run stored before the
// database kept the context is rebuilt from its subjects and raw samples
// alone (raw times, no calibration, anchor or processes); then Lacks (if
// given) gets a sentence saying so, naming the run as Label.
TPreciseRun StoredPreciseRun(IDatabase& Database, std::int64_t RunId,
                             const TPreciseReading& Reading = {}, const std::string& Label = "",
                             std::vector<std::string>* Lacks = nullptr);

// The latest precise run of each side where both have one, compared as
// compare compares two files (relative figures where both runs have the
// same anchor); else the latest benchmark run of each. Raises EDatabaseError
// (exit 2) when the sides have neither in common, or their runs no subject,
// and when the precise runs ran on different workloads (unless
// DifferentWorkloads: then a note says so).
TStoredComparison CompareStoredRuns(IDatabase& Database, const std::vector<TStoredRun>& Base,
                                    const std::vector<TStoredRun>& Head, double ThresholdPercent,
                                    double Alpha, bool DifferentWorkloads = false);

// Two subjects of one precise run compared round by round: `skavix compare
// --pair` and the verdict a precise run of two subjects prints.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "measurement/PreciseRun.h"

enum class TPairVerdict { Same, Faster, Slower, Undecided };
const char* PairVerdictName(TPairVerdict Verdict);  // "the same", "faster", ...

struct TPairRow {
  int SubBench = 0;
  double MedianA = 0.0;  // ns per call, the run's verdict series
  double MedianB = 0.0;
  // Per round both were measured in: B's raw sample over A's; the median of
  // those ratios and its interval (the host's drift cancels in each ratio).
  double Ratio = 1.0;
  TInterval RatioInterval;
  int Rounds = 0;
  double PValue = 1.0;  // Mann-Whitney U of the two series of those rounds
  TPairVerdict Verdict = TPairVerdict::Same;
};

struct TPairComparison {
  std::string A;
  std::string B;
  std::array<TPairRow, 2> Rows;
  // Slower when a sub-benchmark is slower, else faster when one is faster,
  // else undecided when one is, else the same.
  TPairVerdict Verdict = TPairVerdict::Same;
};

// B against A in the same rounds of one run. A row is faster or slower when
// the test is significant at Alpha, the ratio's interval excludes 1 and the
// ratio lies beyond the threshold; undecided when it is none of that but its
// interval reaches beyond the threshold; else the same. Raises
// std::invalid_argument when a name is not a measured subject of the run.
TPairComparison ComparePair(const TPreciseRun& Run, const std::string& A, const std::string& B,
                            double ThresholdPercent, double Alpha);

// A run of exactly two subjects, both measured to its end: the second
// against the first in the same rounds, at the default threshold
// (DriftLimitPercent) and the run's alpha; nothing for any other run.
std::optional<TPairComparison> PairOfTwoSubjects(const TPreciseRun& Run);

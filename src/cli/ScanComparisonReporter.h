// Two scans compared point by point, in every format: the reporter of
// db compare of two scans.
#pragma once

#include <string>

#include "comparison/ScanComparison.h"
#include "reporting/OutputFormat.h"

struct TScanComparisonReport {
  const TScanComparison* Comparison = nullptr;
  std::string BaseName;  // "scan 3 (TAG, version V, DATE)"
  std::string HeadName;
  double ThresholdPercent = 2.0;
};

const TReporter<TScanComparisonReport>& ScanComparisonReporter();

// 1 when a point's winner changed or a subject was flagged, else 4 when a
// row is undecided, else 0.
int ScanComparisonExitCode(const TScanComparison& Comparison);

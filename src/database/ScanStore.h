// Scans as the database keeps them: one read back through the scan file's
// own reader (the winner map follows from its figures as on reading the
// file), and the latest scans of two sides compared point by point.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "comparison/ScanComparison.h"
#include "database/Catalogue.h"

// The stored scan Id as its file gave it. Raises EDatabaseError (exit 2)
// for one that does not read.
TScanRun StoredScan(IDatabase& Database, std::int64_t ScanId);

struct TStoredScanComparison {
  TStoredRun Base;  // the scan each side's figures come from (kind "scan")
  TStoredRun Head;
  TScanRun BaseScan;
  TScanRun HeadScan;
  TScanComparison Comparison;
};

// The latest scan of each side compared. Raises EDatabaseError (exit 2)
// when a side has none, when the scans have no point or no subject in
// common, and when their points were measured on other cases (unless
// DifferentWorkloads: then a note says so).
TStoredScanComparison CompareStoredScans(IDatabase& Database, const std::vector<TStoredRun>& Base,
                                         const std::vector<TStoredRun>& Head,
                                         double ThresholdPercent, bool DifferentWorkloads = false);

// The latest scan of every machine, by machine tag (then id).
std::vector<TStoredRun> LatestScanOfEachMachine(IDatabase& Database);

// skavix cost: instructions per call of every selected candidate on the
// benchmark's loop, counted under Valgrind's Callgrind.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "comparison/CostComparison.h"
#include "jobs/CostRuns.h"
#include "reporting/OutputFormat.h"
#include "results/CostFile.h"

// The writers of a cost run: console text, CSV and JSON (the cost file).
const TReporter<TCostRun>& CostReporter();

// Compares two cost files exactly: per candidate and sub-benchmark the ratio
// B/A and the difference of the net instructions per call, flagged where
// anything counted differs. Writes the table to Out; returns 0 when nothing
// differs, 1 otherwise; raises ECostFileError on a file of an unknown
// schema version or a malformed one.
int CompareCostDocuments(const nlohmann::json& A, const nlohmann::json& B, std::ostream& Out);

// The writers of a cost comparison: console text (TAB-separated fields with a
// header row; aligned columns at a terminal).
const TReporter<TCostComparison>& CostComparisonReporter();

// The HTML report's history over builds: per machine each algorithm's
// fastest copy in the precise runs, one point per build, as an inline SVG
// chart with the changes found marked, and the table of those changes.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "database/Database.h"
#include "database/History.h"

// The value of an algorithm in a build: its fastest copy's median time on the
// benchmark's scale (both sub-benchmarks), in points.
struct THistoryTrend {
  std::string Machine;
  std::vector<std::string> Builds;                              // in order
  std::map<std::string, std::map<std::size_t, double>> Points;  // algorithm: build index -> points
  std::vector<THistoryChange> Changes;
};

// Every machine's trend, by tag, with the changes beyond ThresholdPercent.
std::vector<THistoryTrend> HistoryTrends(IDatabase& Db, double ThresholdPercent);

// The history section: explanation, and per machine its chart and changes.
void HistorySection(std::string& H, const std::vector<THistoryTrend>& Trends,
                    double ThresholdPercent);

// The HTML report's views of each measure, never mixed in one table: per
// machine the runs of one kind of the latest build that has one, each
// subject from the latest run that measured it, rated against the best
// candidate there; drawn as a heat map of subjects by machine and as the
// table of each machine's winner and its copies' spread.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "database/Catalogue.h"
#include "database/Database.h"

enum class TReportMeasure { Precise, Benchmark };

struct THeatCell {
  double Value = 0.0;  // both sub-benchmarks on the benchmark's scale, in points
  std::optional<double> Low, High;
  std::array<double, 2> SubBench{};         // points
  std::array<std::optional<double>, 2> Ns;  // precise: median ns per call
  std::array<std::optional<std::pair<double, double>>, 2> NsInterval;
  std::string Kind;  // the subject's: "candidate", "baseline", "loaded"
  std::int64_t RunId = 0;
  std::optional<double> Ratio;  // over the best candidate on its machine
  bool Tie = false;             // its interval meets the best candidate's
};

struct THeatColumn {
  TStoredMachine Machine;
  std::string Build;
  std::map<std::string, THeatCell> Cells;  // by subject name
  std::string Best;                        // the best candidate
};

struct THeatView {
  TReportMeasure Measure = TReportMeasure::Precise;
  std::vector<THeatColumn> Columns;
};

// A stored run's results: subject name, subject kind, sub-benchmark, metric,
// value, interval low and high.
std::vector<TSqlRow> RunResultRows(IDatabase& Db, std::int64_t RunId);

// The view of Measure over Machines; Runs in the order they were made.
THeatView HeatViewOf(IDatabase& Db, TReportMeasure Measure,
                     const std::vector<TStoredMachine>& Machines,
                     const std::vector<TStoredRun>& Runs);

// "precise median" or "Benchmark All fastest of ten".
std::string MeasureText(TReportMeasure Measure);

// The view's section: heading, explanation and heat map (or "No ... stored.").
void HeatMap(std::string& H, const THeatView& View);

// The section of each machine's winner, its fastest copy and the largest
// spread between copies of one algorithm, the precise view's rows first.
void WinnerTable(std::string& H, const THeatView& Precise, const THeatView& Benchmark);

// What the chart shows of a precise run: one group per algorithm, one bar per
// copy a to d, each bar the median time per call of one sub-benchmark with
// its confidence interval, and a mark on copies that differ significantly
// from another copy of their algorithm.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "measurement/PreciseRun.h"

struct TPreciseChartBar {
  std::string Name;
  char Align = '0';
  double MedianNs = 0.0;
  double LowNs = 0.0;  // the median's confidence interval
  double HighNs = 0.0;
  int Samples = 0;
  bool Effect = false;                  // a significant alignment effect involves this copy
  std::optional<int> EntryOffsetMod64;  // where known
};

struct TPreciseChartGroup {
  std::string Algorithm;  // the name without its copy suffix
  std::array<std::optional<TPreciseChartBar>, 4> Copies;
  double Best = 0.0;  // the lowest median of the group
};

struct TPreciseChartData {
  int SubBench = 0;
  std::vector<TPreciseChartGroup> Groups;  // fastest group first
  // The baselines' bars (not candidates: a group of their own after the
  // candidates), in the run's order.
  std::vector<TPreciseChartBar> Baselines;
  // The loaded routines' bars (--load): a group of their own after the
  // baselines, in the run's order.
  std::vector<TPreciseChartBar> Loaded;
  std::vector<std::string> FailedNames;
};

// Subjects without a copy suffix stand alone in the first slot of their group.
TPreciseChartData BuildPreciseChartData(const TPreciseRun& Run, int SubBench);

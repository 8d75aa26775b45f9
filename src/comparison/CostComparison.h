// Two instruction-cost runs compared exactly: per subject in both the net
// instructions per call of each sub-benchmark in A and B, and which counts
// differ (any count of any pass, the harness's included, or the calls per
// pass); the subjects of one run only. Counts are deterministic, so there
// is no interval: a difference is a difference.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "measurement/InstructionCost.h"

struct TCostComparisonRow {
  enum class TSide { Both, OnlyInA, OnlyInB };
  std::string Name;
  TSide Side = TSide::Both;
  std::array<double, 2> NetA{};  // net instructions per call (Side Both)
  std::array<double, 2> NetB{};
  bool Differs = false;
  // The counts that differ, e.g. "SubBench1 instructions", "harness
  // SubBench2 L1 data read misses (sim)", "calls per pass".
  std::vector<std::string> Differing;
};

struct TCostComparison {
  std::vector<TCostComparisonRow> Rows;  // A's subjects in its order, then B's own
  int Same = 0;
  int Differ = 0;
  int OneOnly = 0;
};

TCostComparison CompareCostRuns(const TCostRun& A, const TCostRun& B);

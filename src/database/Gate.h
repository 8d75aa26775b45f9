// A gate for CI: one stored run (the head) against a base, and an exit code
// from what the comparison decided: 0 no regression, 1 a regression (a row
// significantly slower beyond the threshold), 4 undecided (no regression,
// but a row cannot tell, or the runs carry no intervals), 2 nothing to
// compare (no such run, no build before it, nothing in common).
//
// The head is "run:ID", "build:VERSION" or "latest" (the latest precise run
// stored); the base any of those or "previous": the last build before the
// head's on the head's machine. A machine tag given holds for both sides.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "database/Compare.h"

inline constexpr int GateNoRegression = 0;
inline constexpr int GateRegression = 1;
inline constexpr int GateNothingToCompare = 2;
inline constexpr int GateUndecided = 4;

struct TGate {
  TStoredComparison Comparison;
  double ThresholdPercent = 2.0;
  double Alpha = 0.05;
  std::vector<std::size_t> Order;  // of the rows: regressions, undecided, improvements, the rest;
                                   // each by the size of the change, largest first
  int Regressions = 0;
  int Improvements = 0;
  int Undecided = 0;
  int Unchanged = 0;
  int ExitCode = GateNoRegression;
  std::string Verdict;  // "no regression", "2 regressions", ...
};

// Raises EDatabaseError (exit 2) where there is nothing to compare.
TGate CheckStoredRuns(IDatabase& Database, const std::string& Base, const std::string& Head,
                      const std::string& MachineTag, double ThresholdPercent, double Alpha);

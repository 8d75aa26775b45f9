// The fixed test table of Validate1: 47 hand-picked calls with the result the
// search contract gives for each.
#pragma once

#include <cstdint>
#include <vector>

#include "contract/CountedString.h"

struct TTestSet {
  TString SubStr;
  TString S;
  std::int32_t Offset = 0;
  std::int32_t Expected = 0;
};

inline constexpr int TestSetCount = 47;

// The 47 rows in row order; row 0 holds one string as both SubStr and S,
// every other row strings of its own.
std::vector<TTestSet> BuildTestSets();

// The fixed test table of Validate1.
#pragma once

#include <cstdint>
#include <vector>

#include "core/CountedString.h"

struct TTestSet {
  TString SubStr;
  TString S;
  std::int32_t Offset = 0;
  std::int32_t Expected = 0;
};

inline constexpr int TestSetCount = 47;

// Fills the 47 rows; row 0 holds one string as both SubStr and S.
std::vector<TTestSet> BuildTestSets();

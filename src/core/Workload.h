// The benchmark workload: 165 fixed pairs of substring and string.
#pragma once

#include <vector>

#include "core/CountedString.h"

inline constexpr int WorkloadPairCount = 165;

// Parallel tables, filled once by BuildBenchmarkWorkload, read-only afterwards.
extern std::vector<TString> BenchSubStrings;
extern std::vector<TString> BenchStrings;

void BuildBenchmarkWorkload();

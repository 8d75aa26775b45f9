// The benchmark workload: 165 fixed pairs of substring and string, the same
// bytes for every candidate, run and machine.
#pragma once

#include <string_view>
#include <vector>

#include "contract/CountedString.h"

inline constexpr int WorkloadPairCount = 165;

// Parallel tables: pair j is (BenchSubStrings[j], BenchStrings[j]). Filled by
// BuildBenchmarkWorkload, read-only afterwards.
extern std::vector<TString> BenchSubStrings;
extern std::vector<TString> BenchStrings;

// Fills both tables in index order (building them again replaces them).
void BuildBenchmarkWorkload();

// S with the case of every ASCII letter exchanged; every other byte copied.
TString SwapCase(std::string_view S);

/*
 * Defines the two global tables that the header declares extern.
 */
#include "core/Workload.h"

std::vector<TString> BenchSubStrings;
std::vector<TString> BenchStrings;

void BuildBenchmarkWorkload() {}

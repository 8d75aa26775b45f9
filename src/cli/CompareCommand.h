// skavix compare: two precise runs (or two cost files) side by side, the
// odd rounds of a run against its even ones, or two subjects of one run in
// the same rounds (the reporters of those comparisons:
// reporting/CompareReport.h).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/ParserDeclarations.h"
#include "reporting/CompareReport.h"

// The exit code of a compare that found no difference but rows it cannot
// decide (0: nothing differs, 1: something differs, 2: bad input).
inline constexpr int CompareUndecidedExitCode = 4;

// compare's exit code for two runs: 1 when a subject is faster or slower,
// else 4 when one is undecided, else 0.
int RunComparisonExitCode(const TRunComparison& Comparison);

// compare --pair's exit code (and a precise run's of two subjects): 0 the
// same, 1 faster or slower, 4 undecided.
int PairExitCode(TPairVerdict Verdict);

CLI::App* AddCompareCommand(CLI::App& App, TCompareOptions& Options);

// 0 when nothing differs beyond the threshold, 1 otherwise, 4 when nothing
// differs but a row is undecided, 2 for files that are no known comparable
// kind of a known schema version or hold nothing to compare.
int RunCompareCommand(const TCompareOptions& Options, std::ostream& Out, std::ostream& Err);

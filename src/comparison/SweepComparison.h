// The sweep's comparisons of its offsets: per sub-benchmark the slowest
// point of the curve against the fastest (the ratio of their medians with
// its interval, and a Mann-Whitney test corrected for having picked the two
// out of every pair of points), each of the algorithm's copies against the
// sweep point at its offset, and the verdict on the algorithm.
#pragma once

#include <string>

#include "measurement/PreciseRun.h"
#include "measurement/Sweep.h"

// What a sweep says about the algorithm: the entry offset matters (a
// significant effect in a sub-benchmark), it does not (in both
// sub-benchmarks the slowest offset is at most InsensitiveMargin slower than
// the fastest, upper end of the ratio's interval), or the run cannot tell.
inline constexpr double InsensitiveMargin = 0.02;
TSweepVerdict SweepVerdict(const TSweepResult& Sweep);

// Builds the curves, the copies' places and the verdict from a run of
// SweepSubjects (or any run whose sweep subjects carry their offsets).
TSweepResult AnalyseSweep(const std::string& Algorithm, TPreciseRun Run);

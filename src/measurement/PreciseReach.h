// Whether a precise run can still reach its target: a subject's interval
// for another run narrows with more rounds only as far as its part that
// rounds do not narrow (the variation between stretches of time and between
// processes, TSeries::SpanLastingPercent, which longer stretches of time
// narrow only as far as they differ less), and the rest narrows as the root
// of the time measured. A run whose every subject short of the target is
// out of reach within its budget stops instead of spending it.
#pragma once

#include <string>

#include "measurement/PreciseRun.h"

// How far ahead a run looks for its target: at most this many times the
// seconds it measured so far. A run whose last few subjects would reach the
// target only after ten times as long, while the rest never do, would spend
// its budget on them.
inline constexpr double ReachHorizon = 4.0;

// Whether Subject (live, short of the target in its target series) cannot
// reach the run's target in either sub-benchmark within RemainingSeconds of
// rounds more (at most the horizon), after MeasuredSeconds of them: the
// half-width it would stand at by then (the parts of its interval for
// another run, TSpanParts, each narrowed as more time narrows it) is still
// beyond the target. False for a subject within the
// target, before the least span, without an interval for another run, or
// with a target of 0 (one that no run reaches: it asks for the budget).
bool TargetOutOfReach(const TPreciseRun& Run, const TSubjectResult& Subject, double MeasuredSeconds,
                      double RemainingSeconds);

// The live subjects out of reach (TargetOutOfReach), or 0 where any live
// subject is neither within the target nor out of reach (that one may still
// reach it: the run goes on).
int SubjectsOutOfReach(const TPreciseRun& Run, double MeasuredSeconds, double RemainingSeconds);

// The stop reason of a run that stopped on that.
inline constexpr const char* OutOfReachStopReason = "target out of reach";

// What the subjects short of the target reached (over their target series,
// both sub-benchmarks; see TPreciseContext::Reach), and the run's verdict
// when it stopped out of reach.
void MeasureReach(TPreciseRun& Run);

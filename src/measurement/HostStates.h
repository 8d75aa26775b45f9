// The host's states. On a shared host the rounds of a precise run fall into
// two states: most run at the usual speed, some (a single round or a few in
// a row, or for minutes) about 1.6 times as slow, with
// hardly a round between; the calibration kernel does not see them. The
// relative figures differ between the states (a median 4 to 9% lower in
// the slow state, single subjects up to 21%: a subject's sample over the
// anchor's depends on what the host slows), so a figure is
// only comparable with another run's in the same state. A round's speed is
// the median over the subjects but the anchor of their sample over their
// median (the anchor is left out: it is the relative figures' denominator,
// and a round classed by it would class its figures too); the rounds are
// split in two where the two groups' medians lie HostStateRatio or more apart,
// else they are of one state. The analysis classes a run's rounds from the
// samples alone, so a run read back from a file or a database is classed as
// it was when it ran.
#pragma once

#include <string>

#include "measurement/PreciseRun.h"

// Two groups of a run's rounds are two states where their speeds lie at
// least this far apart (the states here: 1.52 to 1.61 apart within a run).
inline constexpr double HostStateRatio = 1.25;
// Two runs' states are the same where their times there lie less than this
// far apart: halfway, in logarithms, between one state and two 1.6 to 1.7
// apart (whole runs in the slow state had the anchor's times 1.7 times
// those of runs in the fast one; between runs in one state they moved by up
// to 1.25 times).
inline constexpr double HostStateMatchRatio = 1.3;
// The rounds a state needs to be one (fewer slow rounds are slow rounds of
// the other state), and that each run needs in a state to compare in it.
inline constexpr int HostStateMinRounds = 40;

// Fills RoundSpeed, RoundStates and HostStates of the run's context from its
// samples (after its slow rounds are known: AnalysePrecise calls it).
void ClassifyHostStates(TPreciseRun& Run);

// Fills every measurement's ByState: per state, the series of its rounds,
// without those more than SlowRoundLimitPercent slower than the state (in
// their speed) or in their calibration, unless the run keeps slow rounds. A
// run of one state keeps none: its whole series are that state's.
void SummariseHostStates(TPreciseRun& Run);

// Fills SlowStateShiftPercent of the run's context from its subjects' figures
// per state (after SummariseHostStates).
void MeasureStateShift(TPreciseRun& Run);

// The name of a state of the run: "fast" and "slow" of two, "one" of one.
std::string HostStateName(const TPreciseContext& Context, std::size_t State);

// The run's states in a phrase: "fast 95.6%, slow 4.4% of 32269 rounds (the
// slow one 1.60x as slow)", or "one state in 30033 rounds"; "no rounds"
// without any.
std::string HostStateMix(const TPreciseContext& Context);

// The comparison of two precise runs: per subject in both and per
// sub-benchmark, the ratio of B's median to A's with its interval and test,
// held to each run's drift and to what the rows as a whole did, and the
// subjects counted faster, slower, unchanged or undecided. `skavix compare`
// and `skavix db compare` both judge through it.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "measurement/PreciseRun.h"

// A comparison of two runs also holds each row to the drift of its series
// over this many stretches of the run: a figure that wanders by a few percent
// for tens of seconds at a time shows there, while the quarters average it
// out (and a run at another time need not).
inline constexpr int CompareStretches = 16;
// The rows of one kind (times, or relative figures) and sub-benchmark, one
// per subject, a comparison needs before it judges their median (see
// TRunComparisonRow::MovedAsAWhole): with fewer, a change of one routine
// would be the median.
inline constexpr std::size_t CommonShiftMinRows = 8;

struct TRunComparisonRow {
  std::string Name;
  int SubBench = 0;
  double MedianA = 0.0;
  double MedianB = 0.0;
  double Ratio = 1.0;  // median B / median A
  TInterval RatioInterval;
  double PValue = 1.0;
  bool Significant = false;  // as for copies: Holm-corrected p and the interval agree
  // The larger drift of the two runs' series, in time (DriftPercent, over
  // quarters and over CompareStretches stretches) or with the host's state
  // (HostStatePercent) or between the processes of a run
  // (ProcessSpreadPercent), or the two runs' intervals for another run
  // together (MeasureSpan: over stretches of time and processes); 0 where
  // not measured: within one run this subject's speed differed by that much.
  double DriftPercent = 0.0;
  // Significant and beyond the threshold, but not beyond the drift: a run
  // at another time could differ by as much. Not flagged.
  bool WithinDrift = false;
  bool Flagged = false;  // significant, beyond the threshold and beyond the drift
  // The runs took samples of other passes in this sub-benchmark: a sample
  // of another length measures another time per call (every sample pays a
  // microsecond or two whatever its length), so the row is undecided, never
  // flagged.
  bool SamplesDiffer = false;
  // A row of times where the times of its sub-benchmark as a whole (the
  // median over such rows) moved beyond the threshold between the runs: the
  // host's state, or every routine, changed, and no row can tell its own
  // change from that; every row of a sub-benchmark whose relative figures as
  // a whole moved so (the host's state, or the anchor, changed); and a row of
  // the anchor's own times beyond the threshold, which no other times hold.
  // Undecided, never flagged.
  bool MovedAsAWhole = false;
  // The runs share no state of the host (TRunComparison::HostStates): the
  // row compares figures of different states. Undecided, never flagged.
  bool OtherHostStates = false;
  // Not flagged, and a run drifted by more than the threshold (a change of the
  // threshold's size could hide in that drift) or the samples differ: the row
  // cannot tell.
  bool Undecided = false;
};

// The states of the host (measurement/HostStates.h) the rows compare: a
// figure differs between the host's states, so the rows compare the
// figures of a state both runs hold.
struct TComparedHostStates {
  // Both runs in one state each, the same one (or rounds without states):
  // the rows compare the runs' whole series.
  bool WholeRuns = true;
  // Otherwise the state of each run the rows compare (indices into the
  // runs' HostStates), the one of a pair with HostStateMinRounds rounds in
  // both whose times lie less than HostStateMatchRatio apart, with the most rounds
  // in the run that has fewer; -1 with the whole runs or none shared.
  int StateA = -1;
  int StateB = -1;
  // False where no state of A and B is such a pair: every row is undecided.
  bool Shared = true;
  // B's times over A's in the states compared (in their fastest states
  // where none is shared): the anchor's with relative figures, else the
  // median over the subjects in both; 0 where none was measured in both.
  double TimesRatio = 1.0;
};

struct TRunComparison {
  std::vector<TRunComparisonRow> Rows;
  std::vector<std::string> OnlyInA;
  std::vector<std::string> OnlyInB;
  int Faster = 0;  // subjects with a flagged row faster in B (and none slower)
  int Slower = 0;
  int Unchanged = 0;    // subjects with no row flagged or undecided
  int Undecided = 0;    // subjects with an undecided row and none flagged
  int WithinDrift = 0;  // subjects with a row within the drift and none flagged
  double MedianAbsoluteDifferencePercent = 0.0;
  // What B's times were multiplied by: on normalised times, the speed of
  // A's calibration kernel over B's (1 on raw times and relative figures).
  double CalibrationScale = 1.0;
  // The anchor when the rows compare relative figures (the anchor's own row
  // compares its times), empty when they all compare times.
  std::string RelativeTo;
  // Why rows cannot tell, a sentence each: how the runs' samples differ
  // (e.g. "A took 1/100 (100, 10) of the passes per sample (SubBench1,
  // SubBench2) and B 1/1000 (10, 1): ..."), or that the times as a whole
  // moved; empty when nothing of the kind.
  std::vector<std::string> Notes;
  // Per sub-benchmark, the median over the rows that compare times (relative
  // figures) of their ratio B/A, in percent from 1, where at least
  // CommonShiftMinRows rows of that sub-benchmark compare them; 0 otherwise.
  std::array<double, 2> CommonShiftPercent{};
  std::array<double, 2> RelativeShiftPercent{};
  TComparedHostStates HostStates;
};

// Rows per subject present in both (by name), both sub-benchmarks. With
// Relative and the same anchor in both runs, the rows compare the relative
// figures. Else on normalised times B is taken at A's calibration speed: the
// comparison is then of the code at an equal clock (raw times compare the
// clocks too).
TRunComparison CompareRuns(const TPreciseRun& A, const TPreciseRun& B, double ThresholdPercent,
                           double Alpha, bool Relative = false);

// Whether both runs give relative figures to the same anchor, sampled as
// many times per round (the anchor runs faster the more often a round
// samples it: 7 samples per round moved every relative figure by about 3%
// in skavix precise runs on the development machine, docs/precise.md).
bool SameAnchor(const TPreciseRun& A, const TPreciseRun& B);

// Splits the run's rounds into odd and even ones (an A/A pair of one run).
std::array<TPreciseRun, 2> SplitRunByRoundParity(const TPreciseRun& Run);

// A precise run as it is kept: the subjects' samples round by round, the
// context of the run (what was asked, the machine, what the rounds recorded,
// what the analysis derived from them) and the comparisons of copies. The
// runner (measurement/PreciseRunner.h) fills it, a results file holds it,
// the analysis (measurement/PreciseAnalysis.h) derives its summaries.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "measurement/PreciseSubject.h"
#include "measurement/Statistics.h"
#include "measurement/Workload.h"

// Which series the verdicts (intervals, targets, comparisons) rest on.
enum class TVerdictSeries { Raw, Normalised };

// The parts of the interval for another run of a series, as 95%
// half-widths in logarithms before the root of two: over the run's stretches
// of time and over its processes, each whole and the part of it that more
// rounds in the same processes do not narrow (the variance of the groups'
// medians beyond what the groups' own sampling noise explains). Variation is
// narrowed by repetition at the level where it arises: more rounds narrow
// each stretch's and each process's median, not how far stretches and
// processes differ. Longer stretches may differ less: the lasting variance
// between them falls as their length to the power Falloff (0 to 1).
struct TSpanParts {
  double OverTime = 0.0;
  double OverProcesses = 0.0;
  double LastingOverTime = 0.0;
  double LastingOverProcesses = 0.0;
  double Falloff = 1.0;
};

// One series of samples in ns per call (a relative series: ratios), with its
// summary.
struct TSeries {
  std::vector<double> SamplesNs;  // every sample, in the order of its round
  // The samples the summary and the comparisons rest on: SamplesNs without
  // those of the rounds that ran slow, unless the run keeps them.
  std::vector<double> KeptNs;
  std::vector<int> KeptRounds;  // the round of each kept sample
  TSampleSummary Summary;
  // The interval that holds another run's median, not only this run's: see
  // MeasureSpan (none where the run's rounds carry no times or too few
  // samples for its stretches).
  std::optional<TInterval> Span;
  TSpanParts SpanParts;  // all 0 without an interval
  // Of the interval's half-width, in percent of the median, the part that
  // more rounds do not narrow (0 without an interval).
  double SpanLastingPercent = 0.0;
  [[nodiscard]] double SpanHalfWidthPercent() const {
    return Span && Summary.Median > 0.0 ? 100.0 * (Span->High - Span->Low) / 2.0 / Summary.Median
                                        : 0.0;
  }
};

// A subject's series of one sub-benchmark in one state of the host (see
// measurement/HostStates.h): the rounds in that state, without those that ran
// slow within it (unless the run keeps slow rounds). Only the kept samples.
struct TStateSeries {
  TSeries Raw;
  TSeries Normalised;
  TSeries Relative;
};

struct TSubBenchMeasurement {
  TSeries Raw;
  TSeries Normalised;
  // Per round that this subject and the run's anchor were both measured in
  // (and that did not run slow): this subject's raw sample over the anchor's
  // (the median of the anchor's samples in the round, where it took several).
  TSeries Relative;
  // The score of the fastest raw sample, scaled to the sub-benchmark's full run.
  double Score = 0.0;
  // One per state of the run's host (TPreciseContext::HostStates, in
  // order) where it ran in two; none in a run of one state.
  std::vector<TStateSeries> ByState;
  [[nodiscard]] const TSeries& Verdict(TVerdictSeries Series) const {
    return Series == TVerdictSeries::Raw ? Raw : Normalised;
  }
};

struct TSubjectResult {
  TPreciseSubject Subject;
  bool Failed = false;
  std::string Error;  // why it failed (it is measured no further)
  std::array<TSubBenchMeasurement, 2> SubBench;
  // Round of every sample (the same for both sub-benchmarks and series).
  std::vector<int> Rounds;
};

// Two copies of one algorithm compared in one sub-benchmark: B against A.
struct TCopyComparison {
  int SubBench = 0;
  std::string A;
  std::string B;
  // Per round both were measured in (and that did not run slow): B's sample
  // over A's; the median of those ratios and its interval.
  double Ratio = 1.0;
  TInterval RatioInterval;
  double PValue = 1.0;
  // Holm-corrected p below the level and a ratio interval that excludes 1.
  bool Significant = false;
};

// A state of the host that some of a run's rounds ran in (see
// measurement/HostStates.h).
struct THostState {
  int Rounds = 0;
  double Share = 0.0;  // of the rounds with a state
  // The median of its rounds' speed (TPreciseContext::RoundSpeed): 1 is the
  // run's usual speed, 1.6 a state 1.6 times as slow.
  double Speed = 0.0;
};

// The context of a run in four parts, so that each reader and writer sees
// what it deals in: what was asked (the options the run kept), the build and
// the machine, what the rounds recorded, and what the analysis derives from
// the rest (AnalysePrecise fills it anew; a results file's reader need not
// read it back). TPreciseContext holds all four; its fields are named as one.

// What was asked: the options of the run as it kept them.
struct TPreciseAsked {
  std::uint64_t Seed = 0;
  int WarmupRounds = 1;
  int PassDivisor = 100;
  // TPreciseOptions::PairedSamples (false in older files).
  bool PairedSamples = false;
  double BudgetSeconds = 0.0;
  double TargetHalfWidthPercent = 0.0;
  double Level = 0.95;
  double Alpha = 0.05;
  TVerdictSeries Verdicts = TVerdictSeries::Raw;
  bool KeepSlowRounds = false;  // false: slow rounds are left out of the summaries
  bool Adaptive = false;        // settled groups were measured in fewer rounds
};

// The build and the machine (filled by the front end that starts the run,
// the load and the pinning by the runner).
struct TPreciseMachine {
  std::string ProgramVersion;
  std::string Processor;
  std::string DateTime;  // when the run ended, e.g. 2026-12-26T02:41:07+0000; empty if unknown
  std::array<double, 3> LoadAverageStart{};
  std::array<double, 3> LoadAverageEnd{};
  int PinnedCpu = -1;  // -1: not pinned
  // "off" when the process ran at the same addresses as every other run
  // with it off, "on" when they were drawn anew; empty in older files.
  std::string AddressRandomisation;
  // Empty, or why it stayed on although off was asked for.
  std::string AddressRandomisationNote;
};

// What the rounds recorded besides the subjects' samples.
struct TPreciseRecorded {
  int Rounds = 0;  // measured rounds, the warm-up round not counted
  std::array<int, 2> PassesPerSample{};
  std::array<int, 2> CallsPerPass{};
  double ElapsedSeconds = 0.0;
  // "target reached", "budget spent", "round limit", "target out of reach"
  std::string StopReason;
  // The calibration kernel: its length and the median of each round's samples.
  std::int64_t CalibrationIterations = 0;
  std::vector<double> CalibrationNs;  // one per measured round
  // The subject the relative figures are relative to; empty when none.
  std::string RelativeTo;
  // The subject sampled AnchorSamplesPerRound times per round and
  // sub-benchmark (the anchor the run measured; empty with one sample, and in
  // older files): its first sample in its series, the others here, one list
  // per measured round. The relative figures to it divide by the median of
  // all of them in the round.
  std::string AnchorSampled;
  int AnchorSamplesPerRound = 1;
  std::array<std::vector<std::vector<double>>, 2> AnchorFurtherNs;
  // Seconds since the start of the run at the end of each measured round
  // (empty in older files).
  std::vector<double> RoundEndSeconds;
  // The processes that measured the rounds (1 in older files), and per
  // measured round the one (0-based) that measured it (empty with one).
  int Processes = 1;
  std::vector<int> RoundProcesses;
  // The least span of time the run measures before its target may end it
  // (0: none; absent in older files): the host's state changes over tens of
  // seconds, and a run shorter than that has not seen what another run sees.
  double LeastSpanSeconds = 0.0;
  // Empty, or why the run's intervals hold for this run only: it ended
  // before the least span, or its rounds carry no times.
  std::string SpanVerdict;
};

// How far the subjects short of the target came: over their target series
// (both sub-benchmarks, every subject short in either), the half-width each
// reached (the wider of its interval and its interval for another run) and
// of it the part that more rounds do not narrow (SpanLastingPercent).
struct TTargetReach {
  int SubjectsShort = 0;
  double HalfWidthMedianPercent = 0.0;
  double HalfWidthWorstPercent = 0.0;
  std::string Worst;  // "Name SubBenchN", empty where no subject is short
  double LastingMedianPercent = 0.0;
  // Empty, or the plain statement of a run that stopped with its target out
  // of reach: what it reached and why more rounds would not reach it.
  std::string Verdict;
};

// What the analysis derives from the rest.
struct TPreciseDerived {
  TSampleSummary Calibration;  // of CalibrationNs
  int SubjectsWithinTarget = 0;
  int SubjectsWithManyOutliers = 0;
  // Empty, or one line saying why the asked precision was not reached.
  std::string NoiseVerdict;
  // Drift in time: per subject and sub-benchmark, how far the medians of the
  // run's four quarters (by round) lie apart beyond their intervals (the gap
  // between the highest lower and the lowest upper end), in percent of the
  // subject's median. A slowdown of the host that comes and goes shows here even when
  // interleaving keeps it out of the comparisons within the run; a run at
  // another time can differ by as much. Measured from DriftMinRounds rounds
  // on (fewer leave it 0: the quarters' intervals would be too wide to say).
  double DriftMedianPercent = 0.0;  // over subjects and sub-benchmarks
  double DriftWorstPercent = 0.0;
  std::string DriftWorst;    // "Name SubBenchN", empty when not measured
  int SubjectsDrifting = 0;  // beyond DriftLimitPercent in either sub-benchmark
  // Slow rounds: per measured round, the median over the subjects measured
  // in it of sample / the subject's median, and the calibration over its
  // median; a round where either lies more than SlowRoundLimitPercent above
  // 1 ran slow. Their numbers (1-based), in order.
  std::vector<double> RoundSubjectsRatio;
  std::vector<double> RoundCalibrationRatio;
  std::vector<int> SlowRounds;
  // How far the medians depend on which processes measured them
  // (ProcessSpreadPercent of the series the target is held to): the median
  // over subjects and sub-benchmarks, the worst and where, and the subjects
  // beyond DriftLimitPercent in either sub-benchmark. 0 and empty with one
  // process.
  double ProcessSpreadMedianPercent = 0.0;
  double ProcessSpreadWorstPercent = 0.0;
  std::string ProcessSpreadWorst;
  int SubjectsSpreadOverProcesses = 0;
  // The host's states (measurement/HostStates.h): per measured round its
  // speed (the median over the subjects but the anchor of their sample over
  // their median; 0 where none was measured) and the index of its state
  // among HostStates (-1: none), and the states, the fastest first.
  std::vector<double> RoundSpeed;
  std::vector<int> RoundStates;
  std::vector<THostState> HostStates;
  // With two states and an anchor, per sub-benchmark: the median over the
  // other subjects of how far their relative figure in the slow state lies
  // from the one in the fast state, in percent (0 otherwise).
  std::array<double, 2> SlowStateShiftPercent{};
  // The user's (or a scan point's) workload the run timed; none: the fixed one.
  std::optional<TWorkloadIdentity> Workload;
  TTargetReach Reach;
};

struct TPreciseContext : TPreciseAsked, TPreciseMachine, TPreciseRecorded, TPreciseDerived {};

// See TPreciseContext::SlowRounds.
inline constexpr double SlowRoundLimitPercent = 15.0;

inline constexpr int DriftMinRounds = 40;
inline constexpr std::size_t DriftMinStretchSamples = 25;
// The stretches of time (equal spans of the run's seconds) the interval for
// another run is taken over, and the samples each needs.
inline constexpr int SpanStretches = 6;
inline constexpr std::size_t SpanMinStretchSamples = DriftMinStretchSamples;
// The default threshold of comparisons between runs.
inline constexpr double DriftLimitPercent = 2.0;

struct TPreciseRun {
  TPreciseContext Context;
  std::vector<TSubjectResult> Subjects;
  std::vector<TCopyComparison> CopyComparisons;
};

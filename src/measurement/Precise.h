// The precise run: the two sub-benchmarks' timed loop over the workload,
// measured in interleaved rounds so that every subject sees the same
// machine, with a calibration kernel in every round against clock drift and
// confidence intervals that say how sure each figure is.
//
// Anyone with routines of the CandidateFunction signature (the candidate
// table, baselines, sweep copies) hands them in as a plain list of subjects.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "contract/Candidate.h"
#include "measurement/Statistics.h"

enum class TSubjectKind { Candidate, Baseline, Sweep, Loaded };

// "candidate", "baseline", "sweep", "loaded"; and back (nothing for an unknown text).
const char* SubjectKindName(TSubjectKind Kind);
std::optional<TSubjectKind> SubjectKindFromName(const std::string& Name);

struct TPreciseSubject {
  std::string Name;
  TSubjectKind Kind = TSubjectKind::Candidate;
  char AlignDigit = '0';                // entry address modulo 16, one hexadecimal digit
  std::optional<int> EntryOffsetMod64;  // entry address modulo 64, where known
  CandidateFunction Function = nullptr;
  std::optional<int> LoopHeadOffsetMod64;  // head of the hottest loop modulo 64, where known
  std::string Library{};                   // kind loaded: the shared library it came from, as given
};

// A routine as a subject: its align digit, entry offset and loop head
// (where one is known) from where it lies in this program.
TPreciseSubject PlacedSubject(std::string Name, TSubjectKind Kind, CandidateFunction Function);

// The candidate table's entries 0 .. 72 as subjects (digit and offset from
// their entry addresses).
std::vector<TPreciseSubject> CandidateSubjects(const std::vector<int>& Indexes);

struct TPreciseRun;

// Which series the verdicts (intervals, targets, comparisons) rest on.
enum class TVerdictSeries { Raw, Normalised };

struct TPreciseOptions {
  // Stop when every subject's interval is this narrow (half-width, percent
  // of the median) in both sub-benchmarks ... Half of the 1% a user asks of
  // the whole run, so that the medians of its odd and its even rounds, each
  // from half the samples, still agree within 1% (see README) ...
  double TargetHalfWidthPercent = 0.5;
  // ... or when the next round would end after this many seconds ...
  double BudgetSeconds = 600.0;
  // ... or after this many rounds (0: no limit). Never before MinRounds.
  int MaxRounds = 0;
  int MinRounds = 12;
  // The seed of the round order (the same seed repeats the same order).
  std::uint64_t Seed = 1;
  // A sample makes the sub-benchmark's passes divided by this (same calls
  // per pass): 10 passes of SubBench1 and one of SubBench2. Short samples fit
  // between the preemptions of a loaded host, and a SubBench2 sample of one
  // pass spread little more widely here than one of ten, at a tenth of the
  // time; they make fast subjects slower per call, which every run of the
  // same divisor shares (see README).
  int PassDivisor = 1000;
  // Take a subject's SubBench2 sample straight after its SubBench1 sample,
  // without an untimed pass of its own: the SubBench1 sample warms the
  // routine's code as that pass did, the sample reads its strings into the
  // cache first, and an untimed pass of SubBench2 was half of the run's
  // time. Its samples spread about as widely here as those after a pass of
  // their own (see README), and since the two always go together, no
  // round's make-up decides what precedes a sample. False: every sample
  // after an untimed pass of its own, anywhere in the round.
  bool PairedSamples = true;
  double Level = 0.95;
  // Significance level of the comparisons of copies (Holm-corrected over all of them).
  double Alpha = 0.05;
  // Normalised: on this machine the calibration of the round narrowed the
  // intervals of a full run (see README).
  TVerdictSeries Verdicts = TVerdictSeries::Normalised;
  // Pin the thread to the processor it starts on for the whole run.
  bool Pin = false;
  // Calibration samples per round, at seeded places in the round's order.
  int CalibrationsPerRound = 3;
  // Samples of the relative anchor per round and sub-benchmark, at seeded
  // places in the round's order; the relative figures divide by their median.
  // A single sample of the anchor was most of the relative figures' noise:
  // with 7 the same intervals took two thirds of the samples, for about a
  // fifth of a millisecond each (see README). A round that measures only some
  // subjects takes fewer, in proportion (the anchor runs faster the larger
  // its share of a round); a run of two takes one of each per round (a pair
  // compared round by round).
  int AnchorSamplesPerRound = 7;
  // The subject every other one is also given relative to, per round (empty:
  // DefaultRelativeAnchor where it is measured, else the first subject).
  std::string RelativeTo;
  // Keep the rounds that ran slow in the summaries (see SlowRoundLimitPercent).
  bool KeepSlowRounds = false;
  // Measure a group of subjects whose intervals all reached the target only
  // every SettledPeriod-th round; a group (the copies of one algorithm, or
  // the two subjects of a run of two) is always measured in the same rounds,
  // and the anchor in every round. False: everyone in every round.
  bool Adaptive = true;
  // Called after every round with the run so far (summaries up to date,
  // Context.Rounds 0 after the warm-up round); may throw to stop the run
  // (the run then passes the error on).
  std::function<void(const TPreciseRun& SoFar)> AfterRound;
  // Seconds the job spent before the run began, counted against the budget.
  double SpentBeforeSeconds = 0.0;
  // The rounds are measured by this many copies of the process (made by
  // fork after the warm-up round, each with pages of its own), a seeded
  // share each, one copy at a time; 1: in this process. A process has a
  // state of its own that holds for its life: four such copies measuring
  // the same rounds of one run gave one subject medians up to 6% apart here
  // (see README). Spread over several, a run's median takes in several such
  // states, and how far it depends on them shows in the run instead of only
  // between runs.
  int Processes = 8;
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

struct TPreciseContext {
  // The build and the machine (filled by the front end that starts the run).
  std::string ProgramVersion;
  std::string Processor;
  std::string DateTime;  // when the run ended, e.g. 2026-12-26T02:41:07+0000; empty if unknown
  std::uint64_t Seed = 0;
  int Rounds = 0;  // measured rounds, the warm-up round not counted
  int WarmupRounds = 1;
  int PassDivisor = 100;
  std::array<int, 2> PassesPerSample{};
  std::array<int, 2> CallsPerPass{};
  // TPreciseOptions::PairedSamples (false in older files).
  bool PairedSamples = false;
  double BudgetSeconds = 0.0;
  double TargetHalfWidthPercent = 0.0;
  double Level = 0.95;
  double Alpha = 0.05;
  TVerdictSeries Verdicts = TVerdictSeries::Raw;
  double ElapsedSeconds = 0.0;
  std::string StopReason;  // "target reached", "budget spent", "round limit"
  // The calibration kernel: its length and the median of each round's samples.
  std::int64_t CalibrationIterations = 0;
  std::vector<double> CalibrationNs;  // one per measured round
  TSampleSummary Calibration;
  std::array<double, 3> LoadAverageStart{};
  std::array<double, 3> LoadAverageEnd{};
  int PinnedCpu = -1;  // -1: not pinned
  // "off" when the process ran at the same addresses as every other run
  // with it off, "on" when they were drawn anew; empty in older files.
  std::string AddressRandomisation;
  // Empty, or why it stayed on although off was asked for.
  std::string AddressRandomisationNote;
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
  // Slow rounds: per measured round, the median over the subjects measured
  // in it of sample / the subject's median, and the calibration over its
  // median; a round where either lies more than SlowRoundLimitPercent above
  // 1 ran slow. Their numbers (1-based), in order.
  std::vector<double> RoundSubjectsRatio;
  std::vector<double> RoundCalibrationRatio;
  std::vector<int> SlowRounds;
  bool KeepSlowRounds = false;  // false: slow rounds are left out of the summaries
  bool Adaptive = false;        // settled groups were measured in fewer rounds
  // The processes that measured the rounds (1 in older files), and per
  // measured round the one (0-based) that measured it (empty with one).
  int Processes = 1;
  std::vector<int> RoundProcesses;
  // How far the medians depend on which processes measured them
  // (ProcessSpreadPercent of the series the target is held to): the median
  // over subjects and sub-benchmarks, the worst and where, and the subjects
  // beyond DriftLimitPercent in either sub-benchmark. 0 and empty with one
  // process.
  double ProcessSpreadMedianPercent = 0.0;
  double ProcessSpreadWorstPercent = 0.0;
  std::string ProcessSpreadWorst;
  int SubjectsSpreadOverProcesses = 0;
};

// The anchor of the relative figures when none is asked for: a candidate,
// since the host's state moved the SIMD baselines apart from the candidates
// by up to 5% between runs here, and the candidates little apart from each
// other; of those, one whose figures reproduced among the best in every pair
// of runs (see README).
inline constexpr const char* DefaultRelativeAnchor = "Skavix_MVR_Pas_20_a";
// See TPreciseContext::SlowRounds.
inline constexpr double SlowRoundLimitPercent = 15.0;
// A settled group is measured every this many rounds (odd, so that its rounds
// alternate between odd and even ones): the rounds go to the groups that
// still need them.
inline constexpr int SettledPeriod = 9;

// The most processes a run may spread its rounds over.
inline constexpr int MaxProcesses = 64;

inline constexpr int DriftMinRounds = 40;
inline constexpr std::size_t DriftMinStretchSamples = 25;
// A comparison of two runs also holds each row to the drift of its series
// over this many stretches of the run: a figure that wanders by a few percent
// for tens of seconds at a time shows there, while the quarters average it
// out (and a run at another time need not).
inline constexpr int CompareStretches = 16;
// The default threshold of comparisons between runs.
inline constexpr double DriftLimitPercent = 2.0;
// The rows of one kind (times, or relative figures) a comparison needs before
// it judges their median (see TRunComparisonRow::MovedAsAWhole): with fewer, a
// change of one routine would be the median.
inline constexpr std::size_t CommonShiftMinRows = 16;

struct TPreciseRun {
  TPreciseContext Context;
  std::vector<TSubjectResult> Subjects;
  std::vector<TCopyComparison> CopyComparisons;
};

// The order of the Count items of round Round: a permutation drawn from Seed
// and Round alone.
std::vector<int> RoundOrder(std::uint64_t Seed, int Round, int Count);

// Which of Processes processes measures round Round (1-based; 0 for the
// warm-up round and with one process): drawn from Seed in blocks of
// Processes rounds, each process once per block, so that every process
// gets the same share of the rounds, of the odd and the even ones, and of
// the rounds a settled group is measured in.
int RoundProcess(std::uint64_t Seed, int Round, int Processes);

// A round's items in the order they are measured when the anchor has
// further samples: none of the anchor's items (IsAnchor) straight after
// another one, since a sample of the anchor right after one of the same
// sub-benchmark ran 8.5% faster in SubBench2 here, and the short rounds of
// few subjects late in a run would make that common. Such an item waits for
// the next other item (a subject's or a calibration); one that finds no
// place is left out unless Kept (the anchor's own samples, which go last).
std::vector<int> SpreadAnchorItems(const std::vector<int>& Order,
                                   const std::function<bool(int)>& IsAnchor,
                                   const std::function<bool(int)>& Kept);

// Measures the subjects; a subject whose call raises an error is marked
// failed and left out of the later rounds.
TPreciseRun RunPrecise(const std::vector<TPreciseSubject>& Subjects,
                       const TPreciseOptions& Options);

// Fills in the summaries, scores and copy comparisons of a run from its
// samples (RunPrecise does it; a run read back from a file needs it again).
void AnalysePrecise(TPreciseRun& Run);

// How far the medians of the four quarters (in time) of a series lie apart
// beyond their intervals, in percent of its median; nothing below
// DriftMinRounds samples. See TPreciseContext::DriftMedianPercent. With more
// Stretches, the series is cut into that many parts instead, as far as each
// keeps DriftMinStretchSamples samples (never fewer than four parts).
std::optional<double> DriftPercent(const TSeries& Series, double Level, int Stretches = 4);

// How far the medians of a series in the run's faster and in its slower half
// of rounds (by TPreciseContext::RoundSubjectsRatio, split at its median over
// the series' rounds) lie apart beyond their intervals, in percent of its
// median; nothing below DriftMinRounds samples. A subject whose speed, or
// whose speed relative to the anchor, depends on how busy the host is moves
// by about that much between two runs under different load, even when its
// quarters in time agree.
std::optional<double> HostStatePercent(const TSeries& Series, const TPreciseContext& Context);

// How far a series' median depends on which processes measured it: the 95%
// half-width, in percent of its median, of the mean of the medians of its
// samples in each process's rounds (Student's t times their standard
// error); nothing with one process, below DriftMinRounds samples or where
// fewer than two processes measured DriftMinStretchSamples of them. A
// subject whose speed depends on the process's state (where its pages lie,
// whatever else holds for a process's life) differs between two runs by
// about that much although neither drifts in time. Compare holds a row to
// both runs' figures together (the root of their squares).
std::optional<double> ProcessSpreadPercent(const TSeries& Series, const TPreciseContext& Context);

// The series of a subject's sub-benchmark that the run's target is held to:
// the relative figures where the run has a measured anchor (what compare
// compares), the verdict series for the anchor itself and in a run without
// one.
const TSeries& TargetSeries(const TPreciseRun& Run, const TSubjectResult& Subject, int SubBench);

// The series of a subject's sub-benchmark that the run's verdicts use.
const TSeries& VerdictSeries(const TPreciseRun& Run, const TSubjectResult& Subject, int SubBench);

// Name without its copy suffix "_a" .. "_d", or the whole name.
std::string CopyGroupName(const std::string& Name);

// Splits the run's rounds into odd and even ones (an A/A pair of one run).
std::array<TPreciseRun, 2> SplitRunByRoundParity(const TPreciseRun& Run);

// ---- comparing two runs -------------------------------------------------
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
  // (ProcessSpreadPercent); 0 where not measured: within one run this
  // subject's speed differed by that much.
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
  // A row of times where the times as a whole (the median over such rows)
  // moved beyond the threshold between the runs: the host's state, or every
  // routine, changed, and no row can tell its own change from that; and
  // every row where the relative figures as a whole moved so (the host's
  // state, or the anchor, changed). Undecided, never flagged.
  bool MovedAsAWhole = false;
  // Not flagged, and a run drifted by more than the threshold (a change of the
  // threshold's size could hide in that drift) or the samples differ: the row
  // cannot tell.
  bool Undecided = false;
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
  // The median over the rows that compare times (relative figures) of their
  // ratio B/A, in percent from 1, where at least CommonShiftMinRows rows
  // compare them; 0 otherwise.
  double CommonShiftPercent = 0.0;
  double RelativeShiftPercent = 0.0;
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
// samples it: 7 samples per round moved every relative figure by about 3%).
bool SameAnchor(const TPreciseRun& A, const TPreciseRun& B);

// ---- two subjects of one run ----------------------------------------------
enum class TPairVerdict { Same, Faster, Slower, Undecided };
const char* PairVerdictName(TPairVerdict Verdict);  // "the same", "faster", ...

struct TPairRow {
  int SubBench = 0;
  double MedianA = 0.0;  // ns per call, the run's verdict series
  double MedianB = 0.0;
  // Per round both were measured in: B's raw sample over A's; the median of
  // those ratios and its interval (the host's drift cancels in each ratio).
  double Ratio = 1.0;
  TInterval RatioInterval;
  int Rounds = 0;
  double PValue = 1.0;  // Mann-Whitney U of the two series of those rounds
  TPairVerdict Verdict = TPairVerdict::Same;
};

struct TPairComparison {
  std::string A;
  std::string B;
  std::array<TPairRow, 2> Rows;
  // Slower when a sub-benchmark is slower, else faster when one is faster,
  // else undecided when one is, else the same.
  TPairVerdict Verdict = TPairVerdict::Same;
};

// B against A in the same rounds of one run. A row is faster or slower when
// the test is significant at Alpha, the ratio's interval excludes 1 and the
// ratio lies beyond the threshold; undecided when it is none of that but its
// interval reaches beyond the threshold; else the same. Raises
// std::invalid_argument when a name is not a measured subject of the run.
TPairComparison ComparePair(const TPreciseRun& Run, const std::string& A, const std::string& B,
                            double ThresholdPercent, double Alpha);

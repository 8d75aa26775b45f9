// The precise run: the two sub-benchmarks' timed loop over the workload,
// measured in interleaved rounds so that every subject sees the same
// machine, with a calibration kernel in every round against clock drift and
// confidence intervals that say how sure each figure is.
//
// Anyone with routines of the CandidateFunction signature (the candidate
// table, baselines, sweep copies) hands them in as a plain list of subjects.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "contract/Candidate.h"
#include "measurement/Statistics.h"

enum class TSubjectKind { Candidate, Baseline, Sweep };

// "candidate", "baseline", "sweep"; and back (nothing for an unknown text).
const char* SubjectKindName(TSubjectKind Kind);
std::optional<TSubjectKind> SubjectKindFromName(const std::string& Name);

struct TPreciseSubject {
  std::string Name;
  TSubjectKind Kind = TSubjectKind::Candidate;
  char AlignDigit = '0';                // entry address modulo 16, one hexadecimal digit
  std::optional<int> EntryOffsetMod64;  // entry address modulo 64, where known
  CandidateFunction Function = nullptr;
  std::optional<int> LoopHeadOffsetMod64;  // head of the hottest loop modulo 64, where known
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
  // per pass). Short samples fit between the preemptions of a loaded host:
  // 1/100 gave the narrowest intervals here (see README).
  int PassDivisor = 100;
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
  // Called after every round with the run so far (summaries up to date,
  // Context.Rounds 0 after the warm-up round); may throw to stop the run
  // (the run then passes the error on).
  std::function<void(const TPreciseRun& SoFar)> AfterRound;
};

// One series of samples in ns per call, with its summary.
struct TSeries {
  std::vector<double> SamplesNs;
  TSampleSummary Summary;
};

struct TSubBenchMeasurement {
  TSeries Raw;
  TSeries Normalised;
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
  double Ratio = 1.0;  // median(B) / median(A)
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
};

inline constexpr int DriftMinRounds = 40;
// The default threshold of comparisons between runs.
inline constexpr double DriftLimitPercent = 2.0;

struct TPreciseRun {
  TPreciseContext Context;
  std::vector<TSubjectResult> Subjects;
  std::vector<TCopyComparison> CopyComparisons;
};

// The order of the Count items of round Round: a permutation drawn from Seed
// and Round alone.
std::vector<int> RoundOrder(std::uint64_t Seed, int Round, int Count);

// Measures the subjects; a subject whose call raises an error is marked
// failed and left out of the later rounds.
TPreciseRun RunPrecise(const std::vector<TPreciseSubject>& Subjects,
                       const TPreciseOptions& Options);

// Fills in the summaries, scores and copy comparisons of a run from its
// samples (RunPrecise does it; a run read back from a file needs it again).
void AnalysePrecise(TPreciseRun& Run);

// How far the medians of the four quarters (in time) of a series lie apart
// beyond their intervals, in percent of its median; nothing below
// DriftMinRounds samples. See TPreciseContext::DriftMedianPercent.
std::optional<double> DriftPercent(const TSeries& Series, double Level);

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
  // The larger drift of the two runs' series (DriftPercent; 0 where not
  // measured): within one run this subject changed speed by that much.
  double DriftPercent = 0.0;
  // Significant and beyond the threshold, but not beyond the drift: a run
  // at another time could differ by as much. Not flagged.
  bool WithinDrift = false;
  bool Flagged = false;  // significant, beyond the threshold and beyond the drift
};

struct TRunComparison {
  std::vector<TRunComparisonRow> Rows;
  std::vector<std::string> OnlyInA;
  std::vector<std::string> OnlyInB;
  int Faster = 0;  // subjects with a flagged row faster in B (and none slower)
  int Slower = 0;
  int Unchanged = 0;
  int WithinDrift = 0;  // subjects with a row within the drift and none flagged
  double MedianAbsoluteDifferencePercent = 0.0;
  // What B's times were multiplied by: on normalised times, the speed of
  // A's calibration kernel over B's (1 on raw times).
  double CalibrationScale = 1.0;
};

// Rows per subject present in both (by name), both sub-benchmarks. On
// normalised times B is taken at A's calibration speed: the comparison is
// then of the code at an equal clock (raw times compare the clocks too).
TRunComparison CompareRuns(const TPreciseRun& A, const TPreciseRun& B, double ThresholdPercent,
                           double Alpha);

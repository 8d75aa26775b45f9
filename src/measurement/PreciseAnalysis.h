// The analysis of a precise run from its samples: slow rounds, the
// normalised and relative series and their summaries, the scores, the
// comparisons of copies, drift in time, with the host's state and between
// processes, and the run's noise verdict. The runner calls it during and
// after the run; a run read back from a file goes through it again.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "measurement/PreciseRun.h"

// Fills in the summaries, scores and copy comparisons of a run from its
// samples (RunPrecise does it; a run read back from a file needs it again).
void AnalysePrecise(TPreciseRun& Run);

// The summaries and the counts of subjects within the target and with many
// outliers, without the copies, drift and noise verdict (what the runner
// needs between rounds).
void AnalyseSummaries(TPreciseRun& Run);

// Whether both sub-benchmarks' target series of Subject are within the run's
// target half-width, in the interval for another run (MeasureSpan) where
// the run has one, and the run has spanned its least span of time.
bool WithinTarget(const TPreciseRun& Run, const TSubjectResult& Subject);

// How many rounds the run's per-round figures cover (a half of a run keeps
// the numbers of its rounds and the whole run's calibrations).
std::size_t RoundSlots(const TPreciseContext& Context);

// The index of the run's anchor among its subjects, if it has one that was
// measured.
std::optional<std::size_t> AnchorIndex(const TPreciseRun& Run);

// Per sub-benchmark and round (indexed by the round's number, 0 unused), the
// anchor's figure the relative figures of that round divide by: its sample,
// or the median of its samples there; 0 where it was not measured, and
// everywhere in a run without a measured anchor.
std::array<std::vector<double>, 2> AnchorPerRound(const TPreciseRun& Run);

// B's raw sample over A's in every round both were measured in (and that
// did not run slow, unless the run keeps slow rounds), with the samples
// themselves: in one round the host's state is the same for both, so it
// cancels in each ratio.
struct TPairedSamples {
  std::vector<double> Ratios;
  std::vector<double> OfA;
  std::vector<double> OfB;
};
TPairedSamples PairedSamples(const TPreciseRun& Run, const TSubjectResult& First,
                             const TSubjectResult& Second, int SubBench);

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

// The interval that holds another run's median of Series, not only this
// run's (Series.Span): the run's seconds cut into SpanStretches equal spans,
// the median of the series in each that holds SpanMinStretchSamples of its
// samples, Student's t over their logarithms, combined (root of squares)
// with the spread over processes (ProcessSpreadPercent), and widened by the
// root of two for the other run's own variation. Around the series' median,
// never narrower than its interval; none where fewer than two stretches
// hold SpanMinStretchSamples of the series' samples. Rounds
// measured one after another differ little; stretches of time and the
// host's state differ far more, and another run sees other ones. And of
// it the parts (Series.SpanParts) and the half-width that more rounds do not
// narrow (Series.SpanLastingPercent).
void MeasureSpan(TSeries& Series, const TPreciseContext& Context);

// Seconds the run's measured rounds span (0 where they carry no times).
double MeasuredSpanSeconds(const TPreciseContext& Context);

// The series of a subject's sub-benchmark that the run's target is held to:
// the relative figures where the run has a measured anchor (what compare
// compares), the verdict series for the anchor itself and in a run without
// one.
const TSeries& TargetSeries(const TPreciseRun& Run, const TSubjectResult& Subject, int SubBench);

// The series of a subject's sub-benchmark that the run's verdicts use.
const TSeries& VerdictSeries(const TPreciseRun& Run, const TSubjectResult& Subject, int SubBench);

// The precise run: the two sub-benchmarks' timed loop over the workload,
// measured in interleaved rounds so that every subject sees the same
// machine, with a calibration kernel in every round against clock drift and
// confidence intervals that say how sure each figure is. The rounds may be
// spread over forked copies of the process (measurement/PreciseMessages.h
// carries their requests and answers).
//
// Anyone with routines of the CandidateFunction signature (the candidate
// table, baselines, sweep copies) hands them in as a plain list of subjects.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "measurement/PreciseRun.h"

struct TPreciseOptions {
  // Stop when every subject's interval is this narrow (half-width, percent
  // of the median) in both sub-benchmarks ... Half of the 1% a user asks of
  // the whole run, so that the medians of its odd and its even rounds, each
  // from half the samples, still agree within 1% (docs/precise.md) ...
  double TargetHalfWidthPercent = 0.5;
  // The target ends a run only once its rounds span this many seconds (0:
  // at once): what varies between stretches of time is seen only over time.
  double LeastSpanSeconds = 30.0;
  // ... or when the next round would end after this many seconds ...
  double BudgetSeconds = 600.0;
  // ... or, once past the least span, when every subject short of the
  // target is out of reach within the budget (TargetOutOfReach; false: it
  // measures on to the budget) ...
  bool StopOutOfReach = true;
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
  // same divisor shares (docs/precise.md).
  int PassDivisor = 1000;
  // Take a subject's SubBench2 sample straight after its SubBench1 sample,
  // without an untimed pass of its own: the SubBench1 sample warms the
  // routine's code as that pass did, the sample reads its strings into the
  // cache first, and an untimed pass of SubBench2 was half of the run's
  // time. Its samples spread about as widely here as those after a pass of
  // their own (docs/precise.md), and since the two always go together, no
  // round's make-up decides what precedes a sample. False: every sample
  // after an untimed pass of its own, anywhere in the round.
  bool PairedSamples = true;
  double Level = 0.95;
  // Significance level of the comparisons of copies (Holm-corrected over all of them).
  double Alpha = 0.05;
  // Normalised: on the development machine the calibration of the round
  // narrowed the intervals of a full skavix precise run (docs/precise.md).
  TVerdictSeries Verdicts = TVerdictSeries::Normalised;
  // Pin the thread to the processor it starts on for the whole run.
  bool Pin = false;
  // Calibration samples per round, at seeded places in the round's order.
  int CalibrationsPerRound = 3;
  // Samples of the relative anchor per round and sub-benchmark, at seeded
  // places in the round's order; the relative figures divide by their median.
  // A single sample of the anchor was most of the relative figures' noise:
  // with 7 the same intervals took two thirds of the samples, for about a
  // fifth of a millisecond each (docs/precise.md). A round that measures only some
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
  // the same rounds of one run gave one subject medians up to 6% apart in
  // skavix precise runs on the development machine (docs/precise.md).
  // Spread over several, a run's median takes in several such states, and
  // how far it depends on them shows in the run instead of only between runs.
  int Processes = 8;
  // Subjects without a function here (loaded routines: only a measuring
  // process opens their libraries) are measured only by measuring
  // processes (one at least), confined then (ForkConfinedChild: at most
  // MemoryLimitBytes, 0 for no limit, their standard output and error to
  // OutputFd), each of which first gives them their functions through
  // OpenSubjects. A subject that takes its measuring process down (a crash,
  // an exit) or one sample of which takes longer than ItemTimeoutSeconds
  // (0: no limit) fails, with why; the process is started again and the
  // round measured again without it.
  std::function<void(std::vector<TPreciseSubject>& Subjects)> OpenSubjects;
  // In a measuring process, each subject OpenSubjects gave a function there
  // answers this check before it is timed: a text back (a wrong answer)
  // fails it with that text; a crash or a hang in it fails it as a sample's
  // would. Empty: no check.
  std::function<std::string(const TPreciseSubject& Subject)> CheckOpened;
  std::uint64_t MemoryLimitBytes = 0;
  int OutputFd = -1;
  double ItemTimeoutSeconds = 0.0;
  // Asked while a measuring process is waited for: yes ends the run
  // (EJobInterrupted) at once.
  std::function<bool()> StopRequested;
  // The cases the run times: its two halves as the two sub-benchmarks
  // (WorkloadDefinitions), one call per case and pass; null: the fixed
  // workload. It must outlive the run.
  const TWorkload* Workload = nullptr;
};

// The anchor of the relative figures when none is asked for: a candidate,
// since the host's state moved the SIMD baselines apart from the candidates
// by up to 5% between skavix precise runs on the development machine, and
// the candidates little apart from each other; of those, one whose figures
// reproduced among the best in every pair of runs (docs/precise.md).
inline constexpr const char* DefaultRelativeAnchor = "Skavix_MVR_Pas_20_a";
// A settled group is measured every this many rounds (odd, so that its rounds
// alternate between odd and even ones): the rounds go to the groups that
// still need them.
inline constexpr int SettledPeriod = 9;

// The most processes a run may spread its rounds over.
inline constexpr int MaxProcesses = 64;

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
// sub-benchmark ran 8.5% faster in SubBench2 (skavix precise runs on the
// development machine, docs/precise.md), and the short rounds of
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

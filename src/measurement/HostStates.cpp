/*
 * Sorts the rounds of a precise run into one or two speed states and summarises the samples of
 * each state apart. ClassifyHostStates comes first: it stores the rounds' speeds, their states and
 * the list of states in the run's context. SummariseHostStates reads these to divide each
 * subject's samples into series per state, and MeasureStateShift then compares the relative
 * medians of those series. The two text functions only read the context.
 */
#include "measurement/HostStates.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

#include "measurement/PreciseAnalysis.h"
#include "measurement/Statistics.h"

namespace {

// A round this many times (e) faster or slower than the run's median counts
// as that far only in the split, so that a few rounds stopped for long do
// not make a state of their own.
constexpr double LongestLogFromMedian = 1.0;

// Per round slot, the median over the subjects but the anchor (all of them
// where the anchor is the only one) of their sample over their median, both
// sub-benchmarks; 0 where none was measured.
std::vector<double> RoundSpeeds(const TPreciseRun& Run) {
  const std::size_t Slots = RoundSlots(Run.Context);
  const std::optional<std::size_t> Anchor = AnchorIndex(Run);
  const auto Live = [&Run](std::size_t K) { return !Run.Subjects[K].Failed; };
  const auto Other = [&Anchor](std::size_t K) { return !Anchor || K != *Anchor; };
  // The anchor is left out only if another subject succeeded; otherwise its own samples have to
  // supply the speeds.
  bool Others = false;
  for (std::size_t K = 0; K < Run.Subjects.size(); ++K) Others = Others || (Live(K) && Other(K));
  std::vector<std::vector<double>> Ratios(Slots);
  for (std::size_t K = 0; K < Run.Subjects.size(); ++K) {
    if (!Live(K) || (Others && !Other(K))) continue;
    const TSubjectResult& Subject = Run.Subjects[K];
    for (const TSubBenchMeasurement& Measurement : Subject.SubBench) {
      const std::vector<double>& Samples = Measurement.Raw.SamplesNs;
      // Dividing by the subject's own median puts quick and slow subjects on one scale: samples of
      // 10, 10 and 12 become 1, 1 and 1.2. A value above 1 means a slower round.
      const double Centre = Median(Samples);
      if (Centre <= 0.0) continue;
      for (std::size_t S = 0; S < Samples.size() && S < Subject.Rounds.size(); ++S) {
        // Rounds count from 1 and slots from 0. A round of 0 would become a huge index here, which
        // the test on the round number keeps from being used.
        const auto Slot = static_cast<std::size_t>(Subject.Rounds[S] - 1);
        if (Subject.Rounds[S] >= 1 && Slot < Slots) Ratios[Slot].push_back(Samples[S] / Centre);
      }
    }
  }
  std::vector<double> Speeds(Slots, 0.0);
  for (std::size_t Slot = 0; Slot < Slots; ++Slot) {
    if (!Ratios[Slot].empty()) Speeds[Slot] = Median(std::move(Ratios[Slot]));
  }
  return Speeds;
}

// The median of a sorted range [First, Last).
double SortedMedian(const std::vector<double>& Sorted, std::size_t First, std::size_t Last) {
  // The range must not be empty. For [2, 6) Middle is 4, and the even length averages elements 3
  // and 4.
  const std::size_t Middle = First + (Last - First) / 2;
  return (Last - First) % 2 == 1 ? Sorted[Middle] : (Sorted[Middle - 1] + Sorted[Middle]) / 2.0;
}

// Where the logarithms of the rounds' speeds split into two states: the
// split of least squares (two-means) that leaves HostStateMinRounds on
// either side, taken halfway between the two sides' medians; none where
// those lie less than HostStateRatio apart.
std::optional<double> StateSplit(const std::vector<double>& Speeds) {
  // On a logarithmic scale, twice as fast and twice as slow lie equally far from the middle. Slots
  // without a measurement hold 0, which has no logarithm, and are left out.
  std::vector<double> Logs;
  for (const double Speed : Speeds) {
    if (Speed > 0.0) Logs.push_back(std::log(Speed));
  }
  const auto Least = static_cast<std::size_t>(HostStateMinRounds);
  // With fewer values no split could leave the minimum on both sides; this also guarantees that
  // the search below has at least one candidate.
  if (Logs.size() < 2 * Least) return std::nullopt;
  SortValues(Logs);
  const double Centre = SortedMedian(Logs, 0, Logs.size());
  // Clamping cannot change the order of sorted values, so the ranges below can still be treated as
  // sorted.
  for (double& Log : Logs) {
    Log = std::clamp(Log, Centre - LongestLogFromMedian, Centre + LongestLogFromMedian);
  }
  const std::size_t Count = Logs.size();
  // Running totals: element K covers the first K logarithms, so the total of a range is one
  // subtraction and each split is judged without another pass over the data.
  std::vector<double> Sum{0.0};
  std::vector<double> Squares{0.0};
  for (const double Log : Logs) {
    Sum.push_back(Sum.back() + Log);
    Squares.push_back(Squares.back() + Log * Log);
  }
  // The squares of a side's logarithms about their mean: [0, Split) or
  // [Split, Count).
  const auto Scatter = [&Sum, &Squares, Count](std::size_t Split, bool Upper) {
    const std::size_t From = Upper ? Split : 0;
    const std::size_t To = Upper ? Count : Split;
    const double Total = Sum[To] - Sum[From];
    // The sum of squares less the squared total over the count. For logarithms 0, 0 and 2, the
    // upper side from index 1 gives 4 - 4 / 2 = 2, while from index 2 it gives 0.
    return Squares[To] - Squares[From] - Total * Total / static_cast<double>(To - From);
  };
  std::size_t Best = Least;
  double BestScatter = std::numeric_limits<double>::infinity();
  // K is the size of the lower side, and the bounds keep both sides at the minimum or above. Of
  // equal splits the first one stays, as only a smaller scatter replaces it.
  for (std::size_t K = Least; K + Least <= Count; ++K) {
    const double Total = Scatter(K, false) + Scatter(K, true);
    if (Total < BestScatter) {
      BestScatter = Total;
      Best = K;
    }
  }
  const double Fast = SortedMedian(Logs, 0, Best);
  const double Slow = SortedMedian(Logs, Best, Count);
  // A difference of logarithms is the logarithm of a ratio, so this compares the ratio of the two
  // medians with HostStateRatio.
  if (Slow - Fast < std::log(HostStateRatio)) return std::nullopt;
  // Halfway between logarithms is the geometric mean of the speeds: medians of 0.9 and 1.6 split
  // at 1.2.
  return (Fast + Slow) / 2.0;
}

// The series of the kept samples and their rounds, with its summary and its
// interval for another run.
TSeries KeptSeries(std::vector<double> Kept, std::vector<int> Rounds,
                   const TPreciseContext& Context) {
  // Kept and Rounds run in parallel: the sample at an index belongs to the round at the same
  // index.
  TSeries Series;
  Series.KeptNs = std::move(Kept);
  Series.KeptRounds = std::move(Rounds);
  Series.Summary = Summarise(Series.KeptNs, Context.Level);
  MeasureSpan(Series, Context);
  return Series;
}

}  // namespace

void ClassifyHostStates(TPreciseRun& Run) {
  TPreciseContext& Context = Run.Context;
  Context.RoundSpeed = RoundSpeeds(Run);
  const std::optional<double> Split = StateSplit(Context.RoundSpeed);
  const std::vector<double>& Speeds = Context.RoundSpeed;
  // A state of -1 stays on slots that have no speed, and SummariseHostStates skips them.
  Context.RoundStates.assign(Speeds.size(), -1);
  std::vector<std::vector<double>> Members(Split ? 2 : 1);
  for (std::size_t Slot = 0; Slot < Speeds.size(); ++Slot) {
    if (Speeds[Slot] <= 0.0) continue;
    // The split is a logarithm, so the speed is converted before the comparison. A speed exactly
    // on the split counts as fast, and without a split the state is 0.
    const int State = Split && std::log(Speeds[Slot]) > *Split ? 1 : 0;
    Context.RoundStates[Slot] = State;
    Members[static_cast<std::size_t>(State)].push_back(Speeds[Slot]);
  }
  // A side the halfway point leaves too few rounds is of the other state.
  if (Members.size() == 2 && (Members[0].size() < static_cast<std::size_t>(HostStateMinRounds) ||
                              Members[1].size() < static_cast<std::size_t>(HostStateMinRounds))) {
    // Both groups become state 0, and unmeasured slots keep their -1, so the states per round
    // still agree with the list built below.
    Members[0].insert(Members[0].end(), Members[1].begin(), Members[1].end());
    Members.pop_back();
    for (int& State : Context.RoundStates) State = State < 0 ? -1 : 0;
  }
  // Only rounds with a speed are counted, so the shares of the states add up to 1.
  std::size_t Classed = 0;
  for (const std::vector<double>& Group : Members) Classed += Group.size();
  Context.HostStates.clear();
  // Without a classed round the list stays empty, which also avoids dividing by zero for the
  // share.
  if (Classed == 0) return;
  for (std::vector<double>& Group : Members) {
    THostState State;
    State.Rounds = static_cast<int>(Group.size());
    State.Share = static_cast<double>(Group.size()) / static_cast<double>(Classed);
    // The group is moved from here, so its size has to be read before this line.
    State.Speed = Median(std::move(Group));
    Context.HostStates.push_back(State);
  }
}

void SummariseHostStates(TPreciseRun& Run) {
  const TPreciseContext& Context = Run.Context;
  // A run of one state keeps none per state: its series are the state's.
  const std::size_t States = Context.HostStates.size() > 1 ? Context.HostStates.size() : 0;
  // Per round (by its number), the state whose series keep it, or -1.
  std::vector<int> KeptIn(Context.RoundStates.size() + 1, -1);
  const double Limit = 1.0 + SlowRoundLimitPercent / 100.0;
  for (std::size_t Slot = 0; Slot < Context.RoundStates.size(); ++Slot) {
    const int State = Context.RoundStates[Slot];
    // For a run of one state States is 0, so this skips every slot and no sample is kept below.
    if (State < 0 || static_cast<std::size_t>(State) >= States) continue;
    // A slot without a calibration ratio gets 0, which never makes the round count as slow.
    const double Calibration =
        Slot < Context.RoundCalibrationRatio.size() ? Context.RoundCalibrationRatio[Slot] : 0.0;
    // A round is judged against its own state's speed, so the slow state is not discarded as a
    // whole. With a limit of 1.1 and a state speed of 1.3, a round is slow above 1.43.
    const bool Slow = Context.RoundSpeed[Slot] >
                          Context.HostStates[static_cast<std::size_t>(State)].Speed * Limit ||
                      Calibration > Limit;
    // KeptIn is indexed by round number, one more than the slot; its element 0 is unused.
    KeptIn[Slot + 1] = Slow && !Context.KeepSlowRounds ? -1 : State;
  }
  const std::optional<std::size_t> Anchor = AnchorIndex(Run);
  const std::array<std::vector<double>, 2> AnchorByRound = AnchorPerRound(Run);
  for (TSubjectResult& Subject : Run.Subjects) {
    // Comparing addresses works because Subject refers to the element inside Run.Subjects, not to
    // a copy.
    const bool IsAnchor = Anchor && &Subject == &Run.Subjects[*Anchor];
    for (std::size_t B = 0; B < 2; ++B) {
      TSubBenchMeasurement& Measurement = Subject.SubBench[B];
      const std::vector<double>& Raw = Measurement.Raw.SamplesNs;
      const std::vector<double>& Normalised = Measurement.Normalised.SamplesNs;
      std::vector<std::vector<double>> RawOf(States);
      std::vector<std::vector<double>> NormalisedOf(States);
      std::vector<std::vector<double>> RelativeOf(States);
      std::vector<std::vector<int>> RoundsOf(States);
      std::vector<std::vector<int>> RelativeRoundsOf(States);
      for (std::size_t K = 0; K < Raw.size() && K < Subject.Rounds.size(); ++K) {
        const int Round = Subject.Rounds[K];
        if (Round < 1 || static_cast<std::size_t>(Round) >= KeptIn.size()) continue;
        const int State = KeptIn[static_cast<std::size_t>(Round)];
        if (State < 0) continue;
        const auto S = static_cast<std::size_t>(State);
        RawOf[S].push_back(Raw[K]);
        // Where there is no normalised value for a sample the raw one stands in, so both series
        // have the same length and can share one list of rounds.
        NormalisedOf[S].push_back(K < Normalised.size() ? Normalised[K] : Raw[K]);
        RoundsOf[S].push_back(Round);
        const std::vector<double>& AnchorRound = AnchorByRound.at(B);
        // The anchor is divided by itself and gives 1. Without an anchor, or in a round beyond its
        // values, the denominator is 0 and the sample gets no relative value.
        const double Denominator = !Anchor    ? 0.0
                                   : IsAnchor ? Raw[K]
                                   : static_cast<std::size_t>(Round) < AnchorRound.size()
                                       ? AnchorRound[static_cast<std::size_t>(Round)]
                                       : 0.0;
        if (Denominator > 0.0) {
          RelativeOf[S].push_back(Raw[K] / Denominator);
          // Relative values can be missing for some rounds, so they need their own list of rounds
          // to stay paired.
          RelativeRoundsOf[S].push_back(Round);
        }
      }
      // Replaces the series of an earlier call, and leaves none when the run has one state.
      Measurement.ByState.assign(States, {});
      for (std::size_t S = 0; S < States; ++S) {
        TStateSeries& Series = Measurement.ByState[S];
        // The raw series takes a copy of the rounds because the normalised one, built next, moves
        // them away.
        Series.Raw = KeptSeries(std::move(RawOf[S]), RoundsOf[S], Context);
        Series.Normalised = KeptSeries(std::move(NormalisedOf[S]), std::move(RoundsOf[S]), Context);
        Series.Relative =
            KeptSeries(std::move(RelativeOf[S]), std::move(RelativeRoundsOf[S]), Context);
      }
    }
  }
}

void MeasureStateShift(TPreciseRun& Run) {
  TPreciseContext& Context = Run.Context;
  // Cleared before the early return, so a run with one state or no anchor does not keep shifts
  // from an earlier call.
  Context.SlowStateShiftPercent = {};
  const std::optional<std::size_t> Anchor = AnchorIndex(Run);
  if (Context.HostStates.size() != 2 || !Anchor) return;
  for (std::size_t B = 0; B < 2; ++B) {
    std::vector<double> Shifts;
    for (std::size_t K = 0; K < Run.Subjects.size(); ++K) {
      const std::vector<TStateSeries>& States = Run.Subjects[K].SubBench[B].ByState;
      // The anchor's ratio to itself is 1 in both states, so including it would pull the median
      // shift towards 0.
      if (K == *Anchor || Run.Subjects[K].Failed || States.size() != 2) continue;
      const TSampleSummary& Fast = States[0].Relative.Summary;
      const TSampleSummary& Slow = States[1].Relative.Summary;
      if (Fast.Count < static_cast<int>(DriftMinStretchSamples) ||
          Slow.Count < static_cast<int>(DriftMinStretchSamples) || Fast.Median <= 0.0) {
        continue;
      }
      // Relative medians of 1.20 in the fast state and 1.26 in the slow one give a shift of 5
      // percent; a negative shift means the subject gained on the anchor in the slow state.
      Shifts.push_back(100.0 * (Slow.Median / Fast.Median - 1.0));
    }
    if (!Shifts.empty()) Context.SlowStateShiftPercent.at(B) = Median(std::move(Shifts));
  }
}

// State 0 is the fast one because ClassifyHostStates gives 1 to speeds above the split.
std::string HostStateName(const TPreciseContext& Context, std::size_t State) {
  if (Context.HostStates.size() == 2) return State == 0 ? "fast" : "slow";
  return "one";
}

std::string HostStateMix(const TPreciseContext& Context) {
  const std::vector<THostState>& States = Context.HostStates;
  if (States.empty()) return "no rounds";
  int Rounds = 0;
  for (const THostState& State : States) Rounds += State.Rounds;
  char Text[160];
  if (States.size() == 1) {
    std::snprintf(Text, sizeof Text, "one state in %d rounds", Rounds);
  } else {
    // For 30 fast and 10 slow rounds with speeds of 0.95 and 1.52, this prints 75.0% and 25.0% of
    // 40 rounds, and 1.60x.
    std::snprintf(Text, sizeof Text,
                  "fast %.1f%%, slow %.1f%% of %d rounds (the slow one %.2fx as slow)",
                  100.0 * States[0].Share, 100.0 * States[1].Share, Rounds,
                  States[0].Speed > 0.0 ? States[1].Speed / States[0].Speed : 0.0);
  }
  return Text;
}

#include "comparison/RunComparison.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>

#include "measurement/HostStates.h"
#include "measurement/PreciseAnalysis.h"

namespace {

// Resamples of the ratio intervals: enough for steady 2.5% and 97.5% points,
// few enough that a run of 73 candidates and thousands of rounds is analysed
// in seconds.
constexpr int BootstrapResamples = 1000;

// How many times per round the run sampled its relative anchor.
int AnchorSamplesOf(const TPreciseContext& Context) {
  return Context.AnchorSampled == Context.RelativeTo ? Context.AnchorSamplesPerRound : 1;
}

}  // namespace

bool SameAnchor(const TPreciseRun& A, const TPreciseRun& B) {
  return !A.Context.RelativeTo.empty() && A.Context.RelativeTo == B.Context.RelativeTo &&
         AnchorSamplesOf(A.Context) == AnchorSamplesOf(B.Context) && AnchorIndex(A) &&
         AnchorIndex(B);
}

namespace {

// A run's calibration kernel in ns per iteration (0 without calibrations).
double KernelNsPerIteration(const TPreciseRun& Run) {
  const double Iterations =
      static_cast<double>(std::max<std::int64_t>(Run.Context.CalibrationIterations, 1));
  return Run.Context.CalibrationNs.empty() ? 0.0 : Median(Run.Context.CalibrationNs) / Iterations;
}

// The figures of one row: A's series against B's, B's samples times Scale.
TRunComparisonRow CompareSeries(const TSeries& SeriesA, const TSeries& SeriesB, double Scale,
                                const TPreciseRun& A, const TPreciseRun& B, std::uint64_t Seed) {
  std::vector<double> SamplesB = SeriesB.KeptNs;
  for (double& Sample : SamplesB) Sample *= Scale;
  TRunComparisonRow Row;
  Row.MedianA = SeriesA.Summary.Median;
  Row.MedianB = SeriesB.Summary.Median * Scale;
  Row.Ratio = Row.MedianA > 0.0 ? Row.MedianB / Row.MedianA : 1.0;
  Row.RatioInterval =
      RatioOfMediansInterval(SeriesA.KeptNs, SamplesB, A.Context.Level, BootstrapResamples, Seed);
  Row.PValue = MannWhitneyU(SeriesA.KeptNs, SamplesB).PValue;
  Row.DriftPercent =
      std::max({DriftPercent(SeriesA, A.Context.Level).value_or(0.0),
                DriftPercent(SeriesB, B.Context.Level).value_or(0.0),
                DriftPercent(SeriesA, A.Context.Level, CompareStretches).value_or(0.0),
                DriftPercent(SeriesB, B.Context.Level, CompareStretches).value_or(0.0),
                HostStatePercent(SeriesA, A.Context).value_or(0.0),
                HostStatePercent(SeriesB, B.Context).value_or(0.0),
                // Both runs' medians depend on their processes' states.
                std::hypot(ProcessSpreadPercent(SeriesA, A.Context).value_or(0.0),
                           ProcessSpreadPercent(SeriesB, B.Context).value_or(0.0)),
                // Each run's interval for another run holds a run's own
                // variation over time and processes twice (its own and the
                // other's): the two together, once each.
                std::hypot(SeriesA.SpanHalfWidthPercent(), SeriesB.SpanHalfWidthPercent()) /
                    std::sqrt(2.0)});
  return Row;
}

// A measurement's median time in a state of its run: the state's, or the
// whole series' in a run of one state (which keeps none per state).
double RawMedianIn(const TSubBenchMeasurement& Measurement, std::size_t State) {
  return State < Measurement.ByState.size() ? Measurement.ByState[State].Raw.Summary.Median
                                            : Measurement.Raw.Summary.Median;
}

// B's times in its state StateB over A's in its state StateA: the anchor's
// (the geometric mean over its sub-benchmarks) where Anchor names it, else
// the median over the subjects in both runs and their sub-benchmarks; 0 where
// none was measured in both.
double TimesRatioOfStates(const TPreciseRun& A, const TPreciseRun& B, std::size_t StateA,
                          std::size_t StateB, const std::string& Anchor) {
  std::map<std::string, const TSubjectResult*> InB;
  for (const TSubjectResult& Subject : B.Subjects) {
    if (!Subject.Failed) InB[Subject.Subject.Name] = &Subject;
  }
  std::vector<double> Ratios;
  for (const TSubjectResult& Subject : A.Subjects) {
    if (Subject.Failed || (!Anchor.empty() && Subject.Subject.Name != Anchor)) continue;
    const auto Found = InB.find(Subject.Subject.Name);
    if (Found == InB.end()) continue;
    for (std::size_t SubBench = 0; SubBench < 2; ++SubBench) {
      const double MedianA = RawMedianIn(Subject.SubBench[SubBench], StateA);
      const double MedianB = RawMedianIn(Found->second->SubBench[SubBench], StateB);
      if (MedianA > 0.0 && MedianB > 0.0) Ratios.push_back(std::log(MedianB / MedianA));
    }
  }
  return Ratios.empty() ? 0.0 : std::exp(Median(std::move(Ratios)));
}

// The states the rows compare (TComparedHostStates).
TComparedHostStates ChooseHostStates(const TPreciseRun& A, const TPreciseRun& B,
                                     const std::string& Anchor) {
  TComparedHostStates Chosen;
  const std::vector<THostState>& OfA = A.Context.HostStates;
  const std::vector<THostState>& OfB = B.Context.HostStates;
  if (OfA.empty() || OfB.empty()) return Chosen;
  const auto Same = [](double Ratio) {
    return Ratio > 0.0 && std::fabs(std::log(Ratio)) < std::log(HostStateMatchRatio);
  };
  Chosen.TimesRatio = TimesRatioOfStates(A, B, 0, 0, Anchor);
  if (OfA.size() == 1 && OfB.size() == 1 && Same(Chosen.TimesRatio)) return Chosen;
  Chosen.WholeRuns = false;
  Chosen.Shared = false;
  int Most = -1;
  for (std::size_t StateA = 0; StateA < OfA.size(); ++StateA) {
    for (std::size_t StateB = 0; StateB < OfB.size(); ++StateB) {
      const int Fewer = std::min(OfA[StateA].Rounds, OfB[StateB].Rounds);
      if (Fewer < HostStateMinRounds || Fewer <= Most) continue;
      const double Ratio = TimesRatioOfStates(A, B, StateA, StateB, Anchor);
      if (!Same(Ratio)) continue;
      Most = Fewer;
      Chosen = {false, static_cast<int>(StateA), static_cast<int>(StateB), true, Ratio};
    }
  }
  return Chosen;
}

// Where the runs share no state, every row is undecided, with a note.
void HoldRowsToTheSharedState(TRunComparison& Comparison, const TPreciseRun& A,
                              const TPreciseRun& B) {
  if (Comparison.HostStates.Shared) return;
  for (TRunComparisonRow& Row : Comparison.Rows) Row.OtherHostStates = true;
  char Ratio[64] = "";
  if (Comparison.HostStates.TimesRatio > 0.0) {
    std::snprintf(Ratio, sizeof Ratio, ", B's times %.2fx A's in their fastest states",
                  Comparison.HostStates.TimesRatio);
  }
  Comparison.Notes.push_back(
      "the runs share no state of the host with " + std::to_string(HostStateMinRounds) +
      " rounds or more (A: " + HostStateMix(A.Context) + "; B: " + HostStateMix(B.Context) + Ratio +
      "): the figures differ between the host's states, so every row is undecided (?)");
}

// Where the rows of one kind and sub-benchmark moved together (their median
// ratio beyond the threshold), no row of them can tell its own change from
// that (TRunComparisonRow::MovedAsAWhole). Times: B's host ran faster or
// slower as a whole, or every routine changed; a host that turned 1.5 times
// slower for minutes made every time row of an unchanged build "slower"
// (skavix precise runs on the development machine, docs/precise.md).
// Relative figures: the host's state (they differ between its states
// there, by 5 to 20% in SubBench2) or the anchor changed; a run wholly in
// the slow state against one in the fast state made 63 subjects "faster".
// Then every row of that sub-benchmark is held, the anchor's own row of
// times too. Each sub-benchmark is held on its own: the host's states move
// SubBench2's relative figures without SubBench1's (two runs 20 minutes
// apart: every SubBench2 row 2.0 to 3.4% up, SubBench1 where it was, and a
// median over both that stayed within the threshold).
void HoldRowsToTheirCommonShift(TRunComparison& Comparison, const std::vector<bool>& TimesRows,
                                double ThresholdPercent) {
  for (const bool Times : {true, false}) {
    for (int SubBench = 0; SubBench < 2; ++SubBench) {
      const auto InGroup = [&](std::size_t K) {
        return K < TimesRows.size() && TimesRows[K] == Times &&
               Comparison.Rows[K].SubBench == SubBench;
      };
      std::vector<double> Ratios;
      for (std::size_t K = 0; K < Comparison.Rows.size(); ++K) {
        if (InGroup(K)) Ratios.push_back(Comparison.Rows[K].Ratio);
      }
      if (Ratios.size() < CommonShiftMinRows) continue;
      const double Shift = 100.0 * (Median(Ratios) - 1.0);
      (Times ? Comparison.CommonShiftPercent : Comparison.RelativeShiftPercent)
          .at(static_cast<std::size_t>(SubBench)) = Shift;
      if (std::fabs(Shift) <= ThresholdPercent) continue;
      for (std::size_t K = 0; K < Comparison.Rows.size(); ++K) {
        if (Comparison.Rows[K].SubBench == SubBench && (!Times || InGroup(K))) {
          Comparison.Rows[K].MovedAsAWhole = true;
        }
      }
      char Text[440];
      if (Times) {
        std::snprintf(Text, sizeof Text,
                      "the times of SubBench%d as a whole (the median of the %zu rows that "
                      "compare them) are %.1f%% %s in B: the host's state or every routine "
                      "changed between the runs, so those rows are undecided (?); relative "
                      "figures cancel such a change",
                      SubBench + 1, Ratios.size(), std::fabs(Shift),
                      Shift > 0.0 ? "slower" : "faster");
      } else {
        std::snprintf(Text, sizeof Text,
                      "the relative figures of SubBench%d as a whole (the median of the %zu rows "
                      "that compare them) are %.1f%% %s in B: the host's state (relative figures "
                      "differ between its states) or the anchor changed between the runs, so "
                      "every SubBench%d row is undecided (?)",
                      SubBench + 1, Ratios.size(), std::fabs(Shift),
                      Shift > 0.0 ? "higher" : "lower", SubBench + 1);
      }
      Comparison.Notes.push_back(Text);
    }
  }
}

// With relative figures, the anchor's own rows compare its times, and no
// other times are there to hold them to: the host's state moves them as
// much as a change of the anchor would (two byte-identical routines in runs
// 45 minutes apart: the anchor's times 20 and 30% "faster", the
// calibration kernel unmoved; skavix precise runs on the development
// machine, docs/precise.md). A row of them beyond the threshold is
// undecided, never flagged; a change of the anchor's code shows in every
// relative figure at once, which the common shift holds.
void HoldTheAnchorsTimes(TRunComparison& Comparison, const std::vector<bool>& TimesRows,
                         double ThresholdPercent) {
  if (Comparison.RelativeTo.empty()) return;
  std::vector<std::string> Moved;
  for (std::size_t K = 0; K < Comparison.Rows.size() && K < TimesRows.size(); ++K) {
    TRunComparisonRow& Row = Comparison.Rows[K];
    if (!TimesRows[K] || Row.MovedAsAWhole) continue;
    if (100.0 * std::fabs(Row.Ratio - 1.0) <= ThresholdPercent) continue;
    Row.MovedAsAWhole = true;
    char Text[64];
    std::snprintf(Text, sizeof Text, "SubBench%d %.1f%% %s", Row.SubBench + 1,
                  100.0 * std::fabs(Row.Ratio - 1.0), Row.Ratio > 1.0 ? "slower" : "faster");
    Moved.push_back(Text);
  }
  if (Moved.empty()) return;
  std::string Which;
  for (const std::string& Part : Moved) Which += (Which.empty() ? "" : ", ") + Part;
  Comparison.Notes.push_back(
      "the anchor's own times (" + Comparison.RelativeTo + ": " + Which +
      " in B) have no other times to be held to: the host's state moves them as much as a "
      "change of its code, so those rows are undecided (?); the other subjects' figures are "
      "relative to it in each round");
}

// Flags, undecided and within-drift rows (Holm over all rows), and the
// subjects counted by their rows.
void JudgeRows(TRunComparison& Comparison, double ThresholdPercent, double Alpha) {
  std::vector<double> PValues;
  std::vector<double> Differences;
  for (const TRunComparisonRow& Row : Comparison.Rows) {
    PValues.push_back(Row.PValue);
    Differences.push_back(100.0 * std::fabs(Row.Ratio - 1.0));
  }
  const std::vector<bool> Rejected = HolmRejections(PValues, Alpha);
  std::map<std::string, int> Direction;  // -1 faster, +1 slower, 0 unchanged
  std::vector<std::string> Names;
  std::set<std::string> Drifted;
  std::set<std::string> Undecided;
  for (std::size_t K = 0; K < Comparison.Rows.size(); ++K) {
    TRunComparisonRow& Row = Comparison.Rows[K];
    Row.Significant = Rejected[K] && ExcludesOne(Row.RatioInterval);
    const double Difference = Differences[K];
    const bool Beyond = Row.Significant && Difference > ThresholdPercent;
    Row.WithinDrift = Beyond && Difference <= Row.DriftPercent;
    Row.Flagged = Beyond && !Row.WithinDrift && !Row.SamplesDiffer && !Row.MovedAsAWhole &&
                  !Row.OtherHostStates;
    Row.Undecided = !Row.Flagged && (Row.DriftPercent > ThresholdPercent || Row.SamplesDiffer ||
                                     Row.MovedAsAWhole || Row.OtherHostStates);
    if (!Direction.contains(Row.Name)) {
      Direction[Row.Name] = 0;
      Names.push_back(Row.Name);
    }
    if (Row.WithinDrift) Drifted.insert(Row.Name);
    if (Row.Undecided) Undecided.insert(Row.Name);
    if (Row.Flagged) {
      int& Way = Direction[Row.Name];
      // A subject slower in one sub-benchmark counts as slower.
      Way = Row.Ratio > 1.0 ? 1 : (Way == 1 ? 1 : -1);
    }
  }
  for (const std::string& Name : Names) {
    const int Way = Direction[Name];
    if (Way > 0) {
      ++Comparison.Slower;
    } else if (Way < 0) {
      ++Comparison.Faster;
    } else if (Undecided.contains(Name)) {
      ++Comparison.Undecided;
    } else {
      ++Comparison.Unchanged;
    }
    if (Way == 0 && Drifted.contains(Name)) ++Comparison.WithinDrift;
  }
  Comparison.MedianAbsoluteDifferencePercent = Median(Differences);
}

// Per sub-benchmark whether A's and B's samples were taken by other rules
// (another share of the passes, SubBench2 warmed otherwise), with a note
// for each rule that differs.
std::array<bool, 2> SampleRulesDiffer(const TPreciseRun& A, const TPreciseRun& B,
                                      std::vector<std::string>& Notes) {
  std::array<bool, 2> SamplesDiffer{};
  for (std::size_t SubBench = 0; SubBench < 2; ++SubBench) {
    const int OfA = A.Context.PassesPerSample[SubBench];
    const int OfB = B.Context.PassesPerSample[SubBench];
    SamplesDiffer[SubBench] = OfA > 0 && OfB > 0 && OfA != OfB;  // 0: not known
  }
  if (SamplesDiffer[0] || SamplesDiffer[1]) {
    const auto Rule = [](const TPreciseContext& Context) {
      return "1/" + std::to_string(Context.PassDivisor) + " (" +
             std::to_string(Context.PassesPerSample[0]) + ", " +
             std::to_string(Context.PassesPerSample[1]) + ")";
    };
    Notes.push_back(
        "A took " + Rule(A.Context) + " of the passes per sample (SubBench1, SubBench2) and B " +
        Rule(B.Context) +
        ": a sample of another length measures another time per call, so the rows of such a "
        "sub-benchmark are undecided (?)");
  }
  // A SubBench2 sample after the routine's SubBench1 sample is warmed
  // otherwise than one after an untimed pass of its own.
  if (A.Context.PairedSamples != B.Context.PairedSamples) {
    SamplesDiffer[1] = true;
    const auto Rule = [](const TPreciseContext& Context) {
      return Context.PairedSamples ? "straight after the subject's SubBench1 sample"
                                   : "after an untimed pass of their own";
    };
    Notes.push_back(
        std::string("A took its SubBench2 samples ") + Rule(A.Context) + " and B " +
        Rule(B.Context) +
        ": a sample warmed otherwise measures another time per call, so the SubBench2 rows are "
        "undecided (?)");
  }
  return SamplesDiffer;
}

}  // namespace

TRunComparison CompareRuns(const TPreciseRun& A, const TPreciseRun& B, double ThresholdPercent,
                           double Alpha, bool Relative) {
  TRunComparison Comparison;
  Relative = Relative && SameAnchor(A, B);
  if (Relative) Comparison.RelativeTo = A.Context.RelativeTo;
  // Normalised series are comparable only when both runs use them.
  const bool Normalised = A.Context.Verdicts == TVerdictSeries::Normalised &&
                          B.Context.Verdicts == TVerdictSeries::Normalised;
  // With relative figures the anchor's own row compares its times.
  const auto IsRelative = [&Comparison](const TSubjectResult& Subject) {
    return !Comparison.RelativeTo.empty() && Subject.Subject.Name != Comparison.RelativeTo;
  };
  Comparison.HostStates = ChooseHostStates(A, B, Comparison.RelativeTo);
  // The whole series, or those of the state compared (State: its index; a
  // run of one state keeps none but its whole series).
  const auto Series = [Normalised, &IsRelative](const TSubjectResult& Subject, int SubBench,
                                                int State) -> const TSeries& {
    const TSubBenchMeasurement& Measurement =
        Subject.SubBench.at(static_cast<std::size_t>(SubBench));
    if (State >= 0 && static_cast<std::size_t>(State) < Measurement.ByState.size()) {
      const TStateSeries& InState = Measurement.ByState[static_cast<std::size_t>(State)];
      if (IsRelative(Subject)) return InState.Relative;
      return Normalised ? InState.Normalised : InState.Raw;
    }
    if (IsRelative(Subject)) return Measurement.Relative;
    return Normalised ? Measurement.Normalised : Measurement.Raw;
  };
  // A run's normalised times are in the unit of its own median calibration.
  // B's are put into A's, so that a clock that ran slower during the whole of
  // one run cancels as it does between the rounds of one run.
  const double KernelA = KernelNsPerIteration(A);
  const double KernelB = KernelNsPerIteration(B);
  if (Normalised && KernelA > 0.0 && KernelB > 0.0) Comparison.CalibrationScale = KernelA / KernelB;
  std::map<std::string, const TSubjectResult*> InB;
  for (const TSubjectResult& Subject : B.Subjects) {
    if (!Subject.Failed) InB[Subject.Subject.Name] = &Subject;
  }
  const std::array<bool, 2> SamplesDiffer = SampleRulesDiffer(A, B, Comparison.Notes);
  std::set<std::string> Seen;
  std::vector<bool> TimesRows;  // per row: it compares times, not relative figures
  for (const TSubjectResult& Subject : A.Subjects) {
    if (Subject.Failed) continue;
    Seen.insert(Subject.Subject.Name);
    const auto Found = InB.find(Subject.Subject.Name);
    if (Found == InB.end()) {
      Comparison.OnlyInA.push_back(Subject.Subject.Name);
      continue;
    }
    const double Scale = IsRelative(Subject) ? 1.0 : Comparison.CalibrationScale;
    for (int SubBench = 0; SubBench < 2; ++SubBench) {
      TRunComparisonRow Row =
          CompareSeries(Series(Subject, SubBench, Comparison.HostStates.StateA),
                        Series(*Found->second, SubBench, Comparison.HostStates.StateB), Scale, A, B,
                        0x5EED + Comparison.Rows.size());
      Row.Name = Subject.Subject.Name;
      Row.SubBench = SubBench;
      Row.SamplesDiffer = SamplesDiffer.at(static_cast<std::size_t>(SubBench));
      Comparison.Rows.push_back(Row);
      TimesRows.push_back(!IsRelative(Subject));
    }
  }
  for (const TSubjectResult& Subject : B.Subjects) {
    if (!Subject.Failed && !Seen.contains(Subject.Subject.Name)) {
      Comparison.OnlyInB.push_back(Subject.Subject.Name);
    }
  }
  HoldRowsToTheSharedState(Comparison, A, B);
  HoldRowsToTheirCommonShift(Comparison, TimesRows, ThresholdPercent);
  HoldTheAnchorsTimes(Comparison, TimesRows, ThresholdPercent);
  JudgeRows(Comparison, ThresholdPercent, Alpha);
  return Comparison;
}

std::array<TPreciseRun, 2> SplitRunByRoundParity(const TPreciseRun& Run) {
  std::array<TPreciseRun, 2> Halves;
  for (int Half = 0; Half < 2; ++Half) {
    TPreciseRun& Part = Halves[static_cast<std::size_t>(Half)];
    Part.Context = Run.Context;
    // Rounds 1, 3, 5 ... go to the first half, 2, 4, 6 ... to the second.
    std::set<int> Rounds;
    for (const TSubjectResult& Subject : Run.Subjects) {
      TSubjectResult Kept = Subject;
      Kept.Rounds.clear();
      for (auto& Measurement : Kept.SubBench) {
        Measurement.Raw.SamplesNs.clear();
        Measurement.Normalised.SamplesNs.clear();
      }
      for (std::size_t K = 0; K < Subject.Rounds.size(); ++K) {
        if ((Subject.Rounds[K] % 2 == 1) != (Half == 0)) continue;
        Kept.Rounds.push_back(Subject.Rounds[K]);
        Rounds.insert(Subject.Rounds[K]);
        for (std::size_t B = 0; B < 2; ++B) {
          Kept.SubBench[B].Raw.SamplesNs.push_back(Subject.SubBench[B].Raw.SamplesNs[K]);
        }
      }
      Part.Subjects.push_back(std::move(Kept));
    }
    Part.Context.Rounds = static_cast<int>(Rounds.size());
    AnalysePrecise(Part);
  }
  return Halves;
}

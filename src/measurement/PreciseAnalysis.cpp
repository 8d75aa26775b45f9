#include "measurement/PreciseAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <map>
#include <set>

#include "measurement/HostStates.h"
#include "measurement/PreciseReach.h"
#include "measurement/SubBenchmarks.h"

namespace {

// A subject with more high outliers than this share of its samples is named
// in the run's warning.
constexpr double ManyOutliersShare = 0.05;

// Samples and the summary of the kept ones (Slow: per sample, whether its
// round is left out; Rounds: per sample, its round).
TSeries MakeSeries(std::vector<double> Samples, const std::vector<bool>& Slow,
                   const std::vector<int>& Rounds, double Level) {
  TSeries Series;
  Series.KeptNs.reserve(Samples.size());
  Series.KeptRounds.reserve(Samples.size());
  for (std::size_t K = 0; K < Samples.size(); ++K) {
    if (K < Slow.size() && Slow[K]) continue;
    Series.KeptNs.push_back(Samples[K]);
    Series.KeptRounds.push_back(K < Rounds.size() ? Rounds[K] : 0);
  }
  Series.Summary = Summarise(Series.KeptNs, Level);
  Series.SamplesNs = std::move(Samples);
  return Series;
}

}  // namespace

std::size_t RoundSlots(const TPreciseContext& Context) {
  return std::max(static_cast<std::size_t>(std::max(Context.Rounds, 0)),
                  Context.CalibrationNs.size());
}

// The index of the run's anchor among its subjects, if it has one that was
// measured.
std::optional<std::size_t> AnchorIndex(const TPreciseRun& Run) {
  if (Run.Context.RelativeTo.empty()) return std::nullopt;
  for (std::size_t K = 0; K < Run.Subjects.size(); ++K) {
    const TSubjectResult& Subject = Run.Subjects[K];
    if (Subject.Subject.Name == Run.Context.RelativeTo && !Subject.Failed) return K;
  }
  return std::nullopt;
}

namespace {

// Which rounds ran slow: per round, the median over the subjects measured in
// it of sample / the subject's median (both sub-benchmarks), and the
// calibration over its median.
void FindSlowRounds(TPreciseRun& Run) {
  TPreciseContext& Context = Run.Context;
  const std::size_t Rounds = RoundSlots(Context);
  std::vector<std::vector<double>> Ratios(Rounds);
  for (const TSubjectResult& Subject : Run.Subjects) {
    for (const TSubBenchMeasurement& Measurement : Subject.SubBench) {
      const std::vector<double>& Samples = Measurement.Raw.SamplesNs;
      const double Centre = Median(Samples);
      if (Centre <= 0.0) continue;
      for (std::size_t K = 0; K < Samples.size() && K < Subject.Rounds.size(); ++K) {
        const auto Slot = static_cast<std::size_t>(Subject.Rounds[K] - 1);
        if (Subject.Rounds[K] >= 1 && Slot < Rounds) Ratios[Slot].push_back(Samples[K] / Centre);
      }
    }
  }
  const double Calibration = Median(Context.CalibrationNs);
  const double Limit = 1.0 + SlowRoundLimitPercent / 100.0;
  Context.RoundSubjectsRatio.assign(Rounds, 0.0);
  Context.RoundCalibrationRatio.assign(Rounds, 0.0);
  Context.SlowRounds.clear();
  for (std::size_t Slot = 0; Slot < Rounds; ++Slot) {
    const double Subjects = Ratios[Slot].empty() ? 0.0 : Median(std::move(Ratios[Slot]));
    const double Kernel = Slot < Context.CalibrationNs.size() && Calibration > 0.0
                              ? Context.CalibrationNs[Slot] / Calibration
                              : 0.0;
    Context.RoundSubjectsRatio[Slot] = Subjects;
    Context.RoundCalibrationRatio[Slot] = Kernel;
    if (Subjects > Limit || Kernel > Limit)
      Context.SlowRounds.push_back(static_cast<int>(Slot) + 1);
  }
}

// The anchor's figure of a round that the relative figures divide by: its
// sample, or the median of all its samples in the round where the run took
// several of it.
double AnchorReference(const TPreciseContext& Context, const std::string& Anchor, std::size_t B,
                       int Round, double First) {
  const auto Slot = static_cast<std::size_t>(Round - 1);
  const std::vector<std::vector<double>>& Further = Context.AnchorFurtherNs[B];
  if (Anchor != Context.AnchorSampled || Round < 1 || Slot >= Further.size() ||
      Further[Slot].empty()) {
    return First;
  }
  std::vector<double> All = Further[Slot];
  All.push_back(First);
  return Median(std::move(All));
}

}  // namespace

std::array<std::vector<double>, 2> AnchorPerRound(const TPreciseRun& Run) {
  std::array<std::vector<double>, 2> ByRound;
  const std::size_t Slots = RoundSlots(Run.Context) + 1;
  ByRound[0].assign(Slots, 0.0);
  ByRound[1].assign(Slots, 0.0);
  const std::optional<std::size_t> Anchor = AnchorIndex(Run);
  if (!Anchor) return ByRound;
  const TSubjectResult& Subject = Run.Subjects[*Anchor];
  for (std::size_t B = 0; B < 2; ++B) {
    const std::vector<double>& Samples = Subject.SubBench[B].Raw.SamplesNs;
    for (std::size_t K = 0; K < Samples.size() && K < Subject.Rounds.size(); ++K) {
      const int Round = Subject.Rounds[K];
      if (Round >= 1 && static_cast<std::size_t>(Round) < Slots) {
        ByRound[B][static_cast<std::size_t>(Round)] =
            AnchorReference(Run.Context, Subject.Subject.Name, B, Round, Samples[K]);
      }
    }
  }
  return ByRound;
}

namespace {

// Summaries (and the normalised and relative series) of every subject from
// its raw samples.
void SummariseSubjects(TPreciseRun& Run) {
  FindSlowRounds(Run);
  const TPreciseContext& Context = Run.Context;
  const double Reference = Median(Context.CalibrationNs);
  const std::array<TSubBenchDefinition, 2> Definitions = SubBenchDefinitions();
  std::vector<bool> SlowRound(RoundSlots(Context) + 1, false);
  if (!Context.KeepSlowRounds) {
    for (const int Round : Context.SlowRounds) SlowRound[static_cast<std::size_t>(Round)] = true;
  }
  const auto IsSlow = [&SlowRound](int Round) {
    return Round >= 1 && static_cast<std::size_t>(Round) < SlowRound.size() &&
           SlowRound[static_cast<std::size_t>(Round)];
  };
  const std::optional<std::size_t> Anchor = AnchorIndex(Run);
  const std::array<std::vector<double>, 2> AnchorByRound = AnchorPerRound(Run);
  for (TSubjectResult& Subject : Run.Subjects) {
    // The anchor's own relative figures stay its sample over itself.
    const bool IsAnchor = Anchor && &Subject == &Run.Subjects[*Anchor];
    std::vector<bool> Slow(Subject.Rounds.size(), false);
    for (std::size_t K = 0; K < Subject.Rounds.size(); ++K) Slow[K] = IsSlow(Subject.Rounds[K]);
    for (std::size_t B = 0; B < 2; ++B) {
      TSubBenchMeasurement& Measurement = Subject.SubBench[B];
      std::vector<double> Raw = std::move(Measurement.Raw.SamplesNs);
      std::vector<double> Normalised;
      std::vector<double> Relative;
      std::vector<int> RelativeRounds;
      Normalised.reserve(Raw.size());
      for (std::size_t K = 0; K < Raw.size(); ++K) {
        const int Round = K < Subject.Rounds.size() ? Subject.Rounds[K] : 0;
        const auto Slot = static_cast<std::size_t>(Round - 1);
        const double Calibration =
            Round >= 1 && Slot < Context.CalibrationNs.size() ? Context.CalibrationNs[Slot] : 0.0;
        Normalised.push_back(Calibration > 0.0 ? Raw[K] * Reference / Calibration : Raw[K]);
        if (Anchor && Round >= 1 && static_cast<std::size_t>(Round) < SlowRound.size() &&
            !IsSlow(Round)) {
          const double AnchorSample =
              IsAnchor ? Raw[K] : AnchorByRound[B][static_cast<std::size_t>(Round)];
          if (AnchorSample > 0.0) {
            Relative.push_back(Raw[K] / AnchorSample);
            RelativeRounds.push_back(Round);
          }
        }
      }
      const TSubBenchDefinition& Definition = Definitions[B];
      const double FullRunCalls =
          static_cast<double>(Definition.Passes) * Definition.CallsPerPass();
      // The score rests on the fastest of all samples, slow rounds or not;
      // a workload of the user's has none.
      Measurement.Score = Raw.empty() || Context.Workload
                              ? 0.0
                              : std::nearbyint(*std::min_element(Raw.begin(), Raw.end()) * 1e-9 *
                                               FullRunCalls * Definition.Scale);
      Measurement.Raw = MakeSeries(std::move(Raw), Slow, Subject.Rounds, Context.Level);
      Measurement.Normalised =
          MakeSeries(std::move(Normalised), Slow, Subject.Rounds, Context.Level);
      Measurement.Relative = MakeSeries(std::move(Relative), {}, RelativeRounds, Context.Level);
      for (TSeries* Series : {&Measurement.Raw, &Measurement.Normalised, &Measurement.Relative}) {
        MeasureSpan(*Series, Context);
      }
    }
  }
}

}  // namespace

bool WithinTarget(const TPreciseRun& Run, const TSubjectResult& Subject) {
  const double Least = Run.Context.LeastSpanSeconds;
  if (Least > 0.0 && MeasuredSpanSeconds(Run.Context) < Least) return false;
  for (int B = 0; B < 2; ++B) {
    const TSeries& Series = TargetSeries(Run, Subject, B);
    const TSampleSummary& Summary = Series.Summary;
    if (Summary.Count == 0 || (Least > 0.0 && !Series.Span)) return false;
    const double HalfWidth = std::max(Summary.HalfWidthPercent(), Series.SpanHalfWidthPercent());
    if (HalfWidth > Run.Context.TargetHalfWidthPercent) return false;
  }
  return true;
}

namespace {

void CountVerdicts(TPreciseRun& Run) {
  TPreciseContext& Context = Run.Context;
  Context.SubjectsWithinTarget = 0;
  Context.SubjectsWithManyOutliers = 0;
  for (const TSubjectResult& Subject : Run.Subjects) {
    if (Subject.Failed) continue;
    if (WithinTarget(Run, Subject)) ++Context.SubjectsWithinTarget;
    bool Many = false;
    for (int B = 0; B < 2; ++B) {
      const TSampleSummary& Summary = VerdictSeries(Run, Subject, B).Summary;
      Many = Many || Summary.HighOutliers > ManyOutliersShare * Summary.Count;
    }
    if (Many) ++Context.SubjectsWithManyOutliers;
  }
}

}  // namespace

TPairedSamples PairedSamples(const TPreciseRun& Run, const TSubjectResult& First,
                             const TSubjectResult& Second, int SubBench) {
  std::set<int> Slow;
  if (!Run.Context.KeepSlowRounds) {
    Slow.insert(Run.Context.SlowRounds.begin(), Run.Context.SlowRounds.end());
  }
  std::map<int, std::size_t> RoundsOfA;
  for (std::size_t K = 0; K < First.Rounds.size(); ++K) RoundsOfA[First.Rounds[K]] = K;
  const auto Index = static_cast<std::size_t>(SubBench);
  const std::vector<double>& SamplesA = First.SubBench[Index].Raw.SamplesNs;
  const std::vector<double>& SamplesB = Second.SubBench[Index].Raw.SamplesNs;
  TPairedSamples Paired;
  for (std::size_t KB = 0; KB < Second.Rounds.size(); ++KB) {
    const auto Found = RoundsOfA.find(Second.Rounds[KB]);
    if (Found == RoundsOfA.end() || Slow.contains(Second.Rounds[KB])) continue;
    const std::size_t KA = Found->second;
    if (KA >= SamplesA.size() || KB >= SamplesB.size() || SamplesA[KA] <= 0.0) continue;
    Paired.Ratios.push_back(SamplesB[KB] / SamplesA[KA]);
    Paired.OfA.push_back(SamplesA[KA]);
    Paired.OfB.push_back(SamplesB[KB]);
  }
  return Paired;
}

namespace {

void CompareCopies(TPreciseRun& Run) {
  Run.CopyComparisons.clear();
  // Copies of one algorithm of one kind, in the order the run lists them.
  std::map<std::pair<int, std::string>, std::vector<std::size_t>> Groups;
  std::vector<std::pair<int, std::string>> GroupOrder;
  for (std::size_t K = 0; K < Run.Subjects.size(); ++K) {
    const TSubjectResult& Subject = Run.Subjects[K];
    if (Subject.Failed) continue;
    const std::string Group = CopyGroupName(Subject.Subject.Name);
    if (Group == Subject.Subject.Name) continue;
    const std::pair<int, std::string> Key{static_cast<int>(Subject.Subject.Kind), Group};
    if (Groups[Key].empty()) GroupOrder.push_back(Key);
    Groups[Key].push_back(K);
  }
  std::vector<double> PValues;
  for (const auto& Key : GroupOrder) {
    std::vector<std::size_t> Members = Groups[Key];
    std::sort(Members.begin(), Members.end(), [&](std::size_t L, std::size_t R) {
      return Run.Subjects[L].Subject.Name < Run.Subjects[R].Subject.Name;
    });
    for (std::size_t I = 0; I < Members.size(); ++I) {
      for (std::size_t J = I + 1; J < Members.size(); ++J) {
        for (int B = 0; B < 2; ++B) {
          const TSubjectResult& SubjectA = Run.Subjects[Members[I]];
          const TSubjectResult& SubjectB = Run.Subjects[Members[J]];
          // Copies are measured in the same rounds: their ratio is taken
          // round by round.
          const TPairedSamples Paired = PairedSamples(Run, SubjectA, SubjectB, B);
          const TSampleSummary Ratios = Summarise(Paired.Ratios, Run.Context.Level);
          TCopyComparison Comparison;
          Comparison.SubBench = B;
          Comparison.A = SubjectA.Subject.Name;
          Comparison.B = SubjectB.Subject.Name;
          Comparison.Ratio = Ratios.Count > 0 ? Ratios.Median : 1.0;
          Comparison.RatioInterval = Ratios.Count > 0
                                         ? Ratios.MedianInterval
                                         : TInterval{Comparison.Ratio, Comparison.Ratio};
          Comparison.PValue = SignTestPValue(Paired.Ratios);
          PValues.push_back(Comparison.PValue);
          Run.CopyComparisons.push_back(Comparison);
        }
      }
    }
  }
  const std::vector<bool> Rejected = HolmRejections(PValues, Run.Context.Alpha);
  for (std::size_t K = 0; K < Rejected.size(); ++K) {
    TCopyComparison& Comparison = Run.CopyComparisons[K];
    Comparison.Significant = Rejected[K] && ExcludesOne(Comparison.RatioInterval);
  }
}

std::string NoiseVerdictOf(const TPreciseRun& Run) {
  const TPreciseContext& Context = Run.Context;
  int Live = 0;
  for (const TSubjectResult& Subject : Run.Subjects) Live += Subject.Failed ? 0 : 1;
  if (Context.SubjectsWithinTarget >= Live) return {};
  char Text[256];
  std::snprintf(Text, sizeof Text,
                "too noisy for +-%.2g%%: %d of %d subjects reached it in %d rounds "
                "(calibration CV %.2f%%, load %.2f to %.2f)",
                Context.TargetHalfWidthPercent, Context.SubjectsWithinTarget, Live, Context.Rounds,
                Context.Calibration.CvPercent, Context.LoadAverageStart[0],
                Context.LoadAverageEnd[0]);
  return Text;
}

std::string SpanVerdictOf(const TPreciseContext& Context) {
  if (Context.LeastSpanSeconds <= 0.0) return {};
  const double Span = MeasuredSpanSeconds(Context);
  if (Span >= Context.LeastSpanSeconds) return {};
  char Text[256];
  std::snprintf(Text, sizeof Text,
                "not enough variation seen: the rounds span %.1f s of the least %.3g s "
                "(--least-span); the intervals hold for this run only, another run may differ "
                "by more",
                Span, Context.LeastSpanSeconds);
  return Text;
}

// A figure per subject and sub-benchmark (in percent; none where it is not
// measured) summed up over the run's live subjects: its median, the worst and
// where, and how many subjects lie beyond DriftLimitPercent in either
// sub-benchmark.
struct TFigureOverSubjects {
  double MedianPercent = 0.0;
  double WorstPercent = 0.0;
  std::string Worst;  // "Name SubBenchN", empty when measured nowhere
  int SubjectsOverLimit = 0;
};

TFigureOverSubjects OverSubjects(
    const TPreciseRun& Run,
    const std::function<std::optional<double>(const TSubjectResult&, int)>& Figure) {
  TFigureOverSubjects Result;
  std::vector<double> Values;
  for (const TSubjectResult& Subject : Run.Subjects) {
    if (Subject.Failed) continue;
    bool Over = false;
    for (int B = 0; B < 2; ++B) {
      const std::optional<double> Percent = Figure(Subject, B);
      if (!Percent) continue;
      Values.push_back(*Percent);
      Over = Over || *Percent > DriftLimitPercent;
      if (*Percent > Result.WorstPercent || Result.Worst.empty()) {
        Result.WorstPercent = *Percent;
        Result.Worst = Subject.Subject.Name + " " + SubBenchNames.at(static_cast<std::size_t>(B));
      }
    }
    if (Over) ++Result.SubjectsOverLimit;
  }
  if (!Values.empty()) Result.MedianPercent = Median(std::move(Values));
  return Result;
}

void MeasureDrift(TPreciseRun& Run) {
  TPreciseContext& Context = Run.Context;
  const TFigureOverSubjects Drift = OverSubjects(Run, [&Run](const TSubjectResult& Subject, int B) {
    return DriftPercent(VerdictSeries(Run, Subject, B), Run.Context.Level);
  });
  Context.DriftMedianPercent = Drift.MedianPercent;
  Context.DriftWorstPercent = Drift.WorstPercent;
  Context.DriftWorst = Drift.Worst;
  Context.SubjectsDrifting = Drift.SubjectsOverLimit;
  // Between processes, in the figures the target is held to (what compare compares).
  const TFigureOverSubjects Spread =
      OverSubjects(Run, [&Run](const TSubjectResult& Subject, int B) {
        return ProcessSpreadPercent(TargetSeries(Run, Subject, B), Run.Context);
      });
  Context.ProcessSpreadMedianPercent = Spread.MedianPercent;
  Context.ProcessSpreadWorstPercent = Spread.WorstPercent;
  Context.ProcessSpreadWorst = Spread.Worst;
  Context.SubjectsSpreadOverProcesses = Spread.SubjectsOverLimit;
}

}  // namespace

void AnalyseSummaries(TPreciseRun& Run) {
  SummariseSubjects(Run);
  Run.Context.Calibration = Summarise(Run.Context.CalibrationNs, Run.Context.Level);
  CountVerdicts(Run);
}

namespace {

// How far the medians of groups of samples lie apart beyond what their own
// sampling noise explains: the gap between the highest lower and the lowest
// upper end of their intervals, in percent of Median (0 where they overlap).
// Sorts the groups.
double IntervalGapPercent(std::vector<std::vector<double>>& Groups, double Level, double Median) {
  double HighestLow = 0.0;
  double LowestHigh = 0.0;
  for (std::size_t K = 0; K < Groups.size(); ++K) {
    SortValues(Groups[K]);
    const TInterval Interval = MedianInterval(Groups[K], Level);
    HighestLow = K == 0 ? Interval.Low : std::max(HighestLow, Interval.Low);
    LowestHigh = K == 0 ? Interval.High : std::min(LowestHigh, Interval.High);
  }
  return 100.0 * std::max(0.0, HighestLow - LowestHigh) / Median;
}

// The per-round figure of round Round (1-based), or Missing.
template <typename T>
T PerRound(const std::vector<T>& Values, int Round, T Missing) {
  const auto Slot = static_cast<std::size_t>(Round - 1);
  return Round >= 1 && Slot < Values.size() ? Values[Slot] : Missing;
}

}  // namespace

std::optional<double> DriftPercent(const TSeries& Series, double Level, int Stretches) {
  const std::size_t Count = Series.KeptNs.size();
  if (Count < static_cast<std::size_t>(DriftMinRounds) || Series.Summary.Median <= 0.0) return {};
  // The samples lie in the order of their rounds: stretch s holds the s-th
  // part of them. The gap between the stretches' intervals says how far
  // apart their medians lie beyond what their own sampling noise explains.
  const auto Most = static_cast<std::size_t>(std::max(Stretches, 4));
  const std::size_t Parts =
      std::max<std::size_t>(4, std::min(Most, Count / DriftMinStretchSamples));
  std::vector<std::vector<double>> Pieces(Parts);
  for (std::size_t Stretch = 0; Stretch < Parts; ++Stretch) {
    const auto First = static_cast<std::ptrdiff_t>(Stretch * Count / Parts);
    const auto Last = static_cast<std::ptrdiff_t>((Stretch + 1) * Count / Parts);
    Pieces[Stretch].assign(Series.KeptNs.begin() + First, Series.KeptNs.begin() + Last);
  }
  return IntervalGapPercent(Pieces, Level, Series.Summary.Median);
}

std::optional<double> HostStatePercent(const TSeries& Series, const TPreciseContext& Context) {
  const std::size_t Count = Series.KeptNs.size();
  if (Count < static_cast<std::size_t>(DriftMinRounds) || Series.Summary.Median <= 0.0 ||
      Series.KeptRounds.size() != Count) {
    return {};
  }
  std::vector<double> States;
  States.reserve(Count);
  for (const int Round : Series.KeptRounds) {
    States.push_back(PerRound(Context.RoundSubjectsRatio, Round, 0.0));
  }
  const double Split = Median(States);
  std::vector<std::vector<double>> Halves(2);  // faster, slower
  for (std::size_t K = 0; K < Count; ++K) {
    Halves[States[K] > Split ? 1 : 0].push_back(Series.KeptNs[K]);
  }
  if (Halves[0].empty() || Halves[1].empty()) return 0.0;
  return IntervalGapPercent(Halves, Context.Level, Series.Summary.Median);
}

namespace {

// The kept samples of Series by the process that measured their rounds,
// those with DriftMinStretchSamples at least (none with one process or below
// DriftMinRounds samples).
std::vector<std::vector<double>> ProcessGroups(const TSeries& Series,
                                               const TPreciseContext& Context) {
  const std::size_t Count = Series.KeptNs.size();
  if (Context.Processes < 2 || Count < static_cast<std::size_t>(DriftMinRounds) ||
      Series.Summary.Median <= 0.0 || Series.KeptRounds.size() != Count) {
    return {};
  }
  std::vector<std::vector<double>> Groups(static_cast<std::size_t>(Context.Processes));
  for (std::size_t K = 0; K < Count; ++K) {
    const int Process = PerRound(Context.RoundProcesses, Series.KeptRounds[K], -1);
    if (Process >= 0 && Process < Context.Processes) {
      Groups[static_cast<std::size_t>(Process)].push_back(Series.KeptNs[K]);
    }
  }
  std::erase_if(Groups, [](const std::vector<double>& Group) {
    return Group.size() < DriftMinStretchSamples;
  });
  return Groups;
}

// The kept samples of Series by stretch of the run's seconds (Count equal
// spans), those with SpanMinStretchSamples at least (none where the rounds
// carry no times).
std::vector<std::vector<double>> StretchGroups(const TSeries& Series,
                                               const TPreciseContext& Context, int Count) {
  const std::size_t Samples = Series.KeptNs.size();
  const double Span = MeasuredSpanSeconds(Context);
  if (Samples == 0 || Series.KeptRounds.size() != Samples || Span <= 0.0) return {};
  const double Start =
      *std::min_element(Context.RoundEndSeconds.begin(), Context.RoundEndSeconds.end());
  std::vector<std::vector<double>> Groups(static_cast<std::size_t>(Count));
  for (std::size_t K = 0; K < Samples; ++K) {
    const double End = PerRound(Context.RoundEndSeconds, Series.KeptRounds[K], -1.0);
    if (End < 0.0 || Series.KeptNs[K] <= 0.0) continue;
    const auto Stretch = std::min<std::size_t>(
        Groups.size() - 1, static_cast<std::size_t>((End - Start) / Span * Count));
    Groups[Stretch].push_back(Series.KeptNs[K]);
  }
  std::erase_if(Groups, [](const std::vector<double>& Group) {
    return Group.size() < SpanMinStretchSamples;
  });
  return Groups;
}

// The variance of the groups' medians (in logarithms), and of it the part
// that the groups' own sampling noise does not explain: what more samples in
// the same groups leave as it is. A group median's own variance is taken
// from its 95% interval (order statistics, so rather too wide than too
// narrow: the lasting part errs low). Sorts the groups.
struct TGroupVariance {
  double Whole = 0.0;
  double Lasting = 0.0;
};

TGroupVariance GroupVariance(std::vector<std::vector<double>>& Groups) {
  std::vector<double> Logs;
  double Sampling = 0.0;
  for (std::vector<double>& Group : Groups) {
    SortValues(Group);
    const TInterval Interval = MedianInterval(Group, 0.95);
    if (Interval.Low <= 0.0) continue;
    Logs.push_back(std::log(Median(Group)));
    const double StandardError = std::log(Interval.High / Interval.Low) / (2.0 * 1.96);
    Sampling += StandardError * StandardError;
  }
  if (Logs.size() < 2) return {};
  Sampling /= static_cast<double>(Logs.size());
  const double Deviation = Summarise(std::move(Logs)).StdDev;
  const double Whole = Deviation * Deviation;
  return {Whole, std::max(0.0, Whole - Sampling)};
}

// The share of the variance of the groups' medians that is lasting (0 to 1).
double LastingShare(const TGroupVariance& Variance) {
  return Variance.Whole > 0.0 ? std::clamp(Variance.Lasting / Variance.Whole, 0.0, 1.0) : 0.0;
}

// How the lasting variance between stretches of time falls as they grow:
// the power of their length (0: not at all, the host's states outlast the
// stretches; 1: as the noise of independent stretches would), from the
// stretches of half the length. 1 where too few samples tell.
double StretchFalloff(const TSeries& Series, const TPreciseContext& Context,
                      double LastingOfStretches) {
  std::vector<std::vector<double>> Halves = StretchGroups(Series, Context, 2 * SpanStretches);
  if (LastingOfStretches <= 0.0 || Halves.size() < static_cast<std::size_t>(SpanStretches)) {
    return 1.0;
  }
  const double LastingOfHalves = GroupVariance(Halves).Lasting;
  if (LastingOfHalves <= LastingOfStretches) return 0.0;
  return std::min(1.0, std::log2(LastingOfHalves / LastingOfStretches));
}

// See TSpanParts; none where fewer than two stretches hold
// SpanMinStretchSamples of the series' samples.
std::optional<TSpanParts> PartsOfSpan(const TSeries& Series, const TPreciseContext& Context) {
  if (Series.Summary.Median <= 0.0) return {};
  std::vector<std::vector<double>> Stretches = StretchGroups(Series, Context, SpanStretches);
  if (Stretches.size() < 2) return {};
  std::vector<double> Logs;
  Logs.reserve(Stretches.size());
  for (const std::vector<double>& Stretch : Stretches) Logs.push_back(std::log(Median(Stretch)));
  const int Parts = static_cast<int>(Logs.size());
  TSpanParts Result;
  Result.OverTime = StudentT95(Parts - 1) * Summarise(std::move(Logs), Context.Level).StdDev /
                    std::sqrt(static_cast<double>(Parts));
  Result.OverProcesses = ProcessSpreadPercent(Series, Context).value_or(0.0) / 100.0;
  const TGroupVariance OverTime = GroupVariance(Stretches);
  Result.LastingOverTime = Result.OverTime * std::sqrt(LastingShare(OverTime));
  Result.Falloff = StretchFalloff(Series, Context, OverTime.Lasting);
  if (Result.OverProcesses > 0.0) {
    std::vector<std::vector<double>> Processes = ProcessGroups(Series, Context);
    Result.LastingOverProcesses =
        Result.OverProcesses * std::sqrt(LastingShare(GroupVariance(Processes)));
  }
  return Result;
}

}  // namespace

std::optional<double> ProcessSpreadPercent(const TSeries& Series, const TPreciseContext& Context) {
  std::vector<std::vector<double>> Groups = ProcessGroups(Series, Context);
  if (Groups.size() < 2) return {};
  // The processes as a sample of the states a process can be in: the
  // spread of their medians, as the standard error of their mean, at 95%.
  std::vector<double> Medians;
  Medians.reserve(Groups.size());
  for (std::vector<double>& Group : Groups) Medians.push_back(Median(std::move(Group)));
  const int Processes = static_cast<int>(Medians.size());
  const double StandardError = Summarise(std::move(Medians), Context.Level).StdDev /
                               std::sqrt(static_cast<double>(Processes));
  return 100.0 * StudentT95(Processes - 1) * StandardError / Series.Summary.Median;
}

double MeasuredSpanSeconds(const TPreciseContext& Context) {
  const std::vector<double>& Ends = Context.RoundEndSeconds;
  if (Ends.size() < 2) return 0.0;
  const auto [Low, High] = std::minmax_element(Ends.begin(), Ends.end());
  return *High - *Low;
}

void MeasureSpan(TSeries& Series, const TPreciseContext& Context) {
  const std::optional<TSpanParts> Parts = PartsOfSpan(Series, Context);
  Series.Span.reset();
  Series.SpanParts = {};
  Series.SpanLastingPercent = 0.0;
  if (!Parts) return;
  Series.SpanParts = *Parts;
  const double Centre = Series.Summary.Median;
  const double HalfWidth = std::sqrt(2.0) * std::hypot(Parts->OverTime, Parts->OverProcesses);
  Series.Span =
      TInterval{std::min(Centre * std::exp(-HalfWidth), Series.Summary.MedianInterval.Low),
                std::max(Centre * std::exp(HalfWidth), Series.Summary.MedianInterval.High)};
  Series.SpanLastingPercent =
      100.0 *
      std::sinh(std::sqrt(2.0) * std::hypot(Parts->LastingOverTime, Parts->LastingOverProcesses));
}

const TSeries& TargetSeries(const TPreciseRun& Run, const TSubjectResult& Subject, int SubBench) {
  const std::optional<std::size_t> Anchor = AnchorIndex(Run);
  if (Anchor && &Run.Subjects[*Anchor] != &Subject) {
    return Subject.SubBench.at(static_cast<std::size_t>(SubBench)).Relative;
  }
  return VerdictSeries(Run, Subject, SubBench);
}

const TSeries& VerdictSeries(const TPreciseRun& Run, const TSubjectResult& Subject, int SubBench) {
  return Subject.SubBench.at(static_cast<std::size_t>(SubBench)).Verdict(Run.Context.Verdicts);
}

void AnalysePrecise(TPreciseRun& Run) {
  AnalyseSummaries(Run);
  ClassifyHostStates(Run);
  SummariseHostStates(Run);
  MeasureStateShift(Run);
  CompareCopies(Run);
  MeasureDrift(Run);
  Run.Context.NoiseVerdict = NoiseVerdictOf(Run);
  Run.Context.SpanVerdict = SpanVerdictOf(Run.Context);
  MeasureReach(Run);
}

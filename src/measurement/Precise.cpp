#include "measurement/Precise.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <stdexcept>
#include <type_traits>

#include "measurement/LoopHeadOffsets.h"
#include "measurement/Registry.h"
#include "measurement/SubBenchmarks.h"
#include "measurement/Workload.h"
#include "platform/AccessFaultGuard.h"
#include "platform/ForkedWorker.h"
#include "platform/PerformanceCounter.h"
#include "platform/RunConditions.h"
#include "records/JobInterrupted.h"

namespace {

// A subject with more high outliers than this share of its samples is named
// in the run's warning.
constexpr double ManyOutliersShare = 0.05;

// Resamples of the ratio intervals: enough for steady 2.5% and 97.5% points,
// few enough that a run of 73 candidates and thousands of rounds is analysed
// in seconds.
constexpr int BootstrapResamples = 1000;

std::int64_t ReadTicks() {
  std::int64_t Value = 0;
  if (!QueryPerformanceCounter(Value)) throw std::runtime_error("QueryPerformanceCounter failed");
  return Value;
}

std::int64_t TicksPerSecond() {
  std::int64_t Value = 0;
  if (!QueryPerformanceFrequency(Value) || Value <= 0) {
    throw std::runtime_error("QueryPerformanceFrequency failed");
  }
  return Value;
}

// A chain of dependent multiply-adds in registers: its time depends on the
// core's clock and on nothing else (no memory, no branches to mispredict).
__attribute__((noinline)) std::uint64_t CalibrationKernel(std::int64_t Iterations) {
  std::uint64_t X = 1;
  for (std::int64_t I = 0; I < Iterations; ++I) {
    X = X * 6364136223846793005ULL + 1442695040888963407ULL;
    asm volatile("" : "+r"(X));
  }
  return X;
}

volatile std::uint64_t CalibrationSink = 0;
volatile unsigned DataSink = 0;

class TSampler {
 public:
  TSampler() : Frequency(static_cast<double>(TicksPerSecond())) {}

  double Seconds(std::int64_t Ticks) const { return static_cast<double>(Ticks) / Frequency; }

  // One timed run of Passes passes of the sub-benchmark; ns per call. An
  // untimed pass goes first (unless Warm is false: the routine ran just
  // before), so that every sample starts with the routine's code and
  // branches warm: a sample straight after the routine's other
  // sub-benchmark ran 2 to 3.5% faster than one after another routine, and
  // how often that happens would depend on which subjects a round still
  // measures.
  double Sample(const TSubBenchDefinition& Definition, int Passes, CandidateFunction Function,
                bool Warm = true) {
    Current = Function;
    Slots.assign(Definition.Offsets.size(), 0);
    const TCandidateCallScope FaultsBecomeErrors;
    if (Warm) {
      RunSubBenchPasses(Definition, 1, &Current, Slots.data());
    } else {
      // The routine's code is warm; its data need not be (another process,
      // with a copy of its own, may have measured the round before).
      DataSink = TouchSubBenchData(Definition);
    }
    const std::int64_t Start = ReadTicks();
    RunSubBenchPasses(Definition, Passes, &Current, Slots.data());
    const std::int64_t Stop = ReadTicks();
    if (Stop < Start) throw std::runtime_error("Tick counter wrapped around");
    const double Calls = static_cast<double>(Passes) * Definition.CallsPerPass();
    return Seconds(Stop - Start) * 1e9 / Calls;
  }

  // The calibration kernel's time in ns.
  double Calibrate(std::int64_t Iterations) const {
    const std::int64_t Start = ReadTicks();
    CalibrationSink = CalibrationKernel(Iterations);
    const std::int64_t Stop = ReadTicks();
    return Seconds(Stop - Start) * 1e9;
  }

 private:
  double Frequency;
  CandidateFunction Current = nullptr;
  std::vector<std::int32_t> Slots;
};

// The test and the interval of the ratio must agree before a difference is
// reported: a shift of the rank distribution alone, with medians whose ratio
// may still be 1, is not an effect on the time per call.
bool ExcludesOne(const TInterval& Interval) {
  return Interval.Low > 1.0 || Interval.High < 1.0;
}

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

// How many rounds the run's per-round figures cover (a half of a run keeps
// the numbers of its rounds and the whole run's calibrations).
std::size_t RoundSlots(const TPreciseContext& Context) {
  return std::max(static_cast<std::size_t>(std::max(Context.Rounds, 0)),
                  Context.CalibrationNs.size());
}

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
  // The anchor's raw samples by round, per sub-benchmark.
  const std::optional<std::size_t> Anchor = AnchorIndex(Run);
  std::array<std::vector<double>, 2> AnchorByRound;
  if (Anchor) {
    const TSubjectResult& Subject = Run.Subjects[*Anchor];
    for (std::size_t B = 0; B < 2; ++B) {
      AnchorByRound[B].assign(SlowRound.size(), 0.0);
      const std::vector<double>& Samples = Subject.SubBench[B].Raw.SamplesNs;
      for (std::size_t K = 0; K < Samples.size() && K < Subject.Rounds.size(); ++K) {
        const int Round = Subject.Rounds[K];
        if (Round >= 1 && static_cast<std::size_t>(Round) < SlowRound.size()) {
          AnchorByRound[B][static_cast<std::size_t>(Round)] =
              AnchorReference(Context, Subject.Subject.Name, B, Round, Samples[K]);
        }
      }
    }
  }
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
      // The score rests on the fastest of all samples, slow rounds or not.
      Measurement.Score = Raw.empty() ? 0.0
                                      : std::nearbyint(*std::min_element(Raw.begin(), Raw.end()) *
                                                       1e-9 * FullRunCalls * Definition.Scale);
      Measurement.Raw = MakeSeries(std::move(Raw), Slow, Subject.Rounds, Context.Level);
      Measurement.Normalised =
          MakeSeries(std::move(Normalised), Slow, Subject.Rounds, Context.Level);
      Measurement.Relative = MakeSeries(std::move(Relative), {}, RelativeRounds, Context.Level);
    }
  }
}

bool WithinTarget(const TPreciseRun& Run, const TSubjectResult& Subject) {
  for (int B = 0; B < 2; ++B) {
    const TSampleSummary& Summary = TargetSeries(Run, Subject, B).Summary;
    if (Summary.Count == 0 || Summary.HalfWidthPercent() > Run.Context.TargetHalfWidthPercent) {
      return false;
    }
  }
  return true;
}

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

void AnalyseSummaries(TPreciseRun& Run) {
  SummariseSubjects(Run);
  Run.Context.Calibration = Summarise(Run.Context.CalibrationNs, Run.Context.Level);
  CountVerdicts(Run);
}

}  // namespace

namespace {

// How far the medians of groups of samples lie apart beyond what their own
// sampling noise explains: the gap between the highest lower and the lowest
// upper end of their intervals, in percent of Median (0 where they overlap).
// Sorts the groups.
double IntervalGapPercent(std::vector<std::vector<double>>& Groups, double Level, double Median) {
  double HighestLow = 0.0;
  double LowestHigh = 0.0;
  for (std::size_t K = 0; K < Groups.size(); ++K) {
    std::sort(Groups[K].begin(), Groups[K].end());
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

std::optional<double> ProcessSpreadPercent(const TSeries& Series, const TPreciseContext& Context) {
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

int RoundProcess(std::uint64_t Seed, int Round, int Processes) {
  if (Processes <= 1 || Round < 1) return 0;
  // A stream of its own, apart from the round orders drawn from the same seed.
  const std::uint64_t ProcessSeed = Seed ^ 0x9E3779B97F4A7C15ULL;
  const std::vector<int> Block = RoundOrder(ProcessSeed, (Round - 1) / Processes, Processes);
  return Block[static_cast<std::size_t>((Round - 1) % Processes)];
}

const char* SubjectKindName(TSubjectKind Kind) {
  switch (Kind) {
    case TSubjectKind::Candidate:
      return "candidate";
    case TSubjectKind::Baseline:
      return "baseline";
    case TSubjectKind::Sweep:
      return "sweep";
    case TSubjectKind::Loaded:
      return "loaded";
  }
  return "candidate";
}

std::optional<TSubjectKind> SubjectKindFromName(const std::string& Name) {
  for (const TSubjectKind Kind : {TSubjectKind::Candidate, TSubjectKind::Baseline,
                                  TSubjectKind::Sweep, TSubjectKind::Loaded}) {
    if (Name == SubjectKindName(Kind)) return Kind;
  }
  return std::nullopt;
}

TPreciseSubject PlacedSubject(std::string Name, TSubjectKind Kind, CandidateFunction Function) {
  TPreciseSubject Subject;
  Subject.LoopHeadOffsetMod64 = LoopHeadOffset64(Name);
  Subject.Name = std::move(Name);
  Subject.Kind = Kind;
  Subject.AlignDigit = AlignDigit(Function);
  Subject.EntryOffsetMod64 = EntryOffset64(Function);
  Subject.Function = Function;
  return Subject;
}

std::vector<TPreciseSubject> CandidateSubjects(const std::vector<int>& Indexes) {
  std::vector<TPreciseSubject> Subjects;
  for (const int Index : Indexes) {
    const TCandidateEntry& Entry = CandidateTable.at(static_cast<std::size_t>(Index));
    Subjects.push_back(PlacedSubject(Entry.Name, TSubjectKind::Candidate, Entry.Function));
  }
  return Subjects;
}

std::vector<int> RoundOrder(std::uint64_t Seed, int Round, int Count) {
  std::vector<int> Order(static_cast<std::size_t>(std::max(Count, 0)));
  std::iota(Order.begin(), Order.end(), 0);
  // Fisher-Yates with a generator of its own for every round.
  TSplitMix64 Generator(Seed ^ (0xA24BAED4963EE407ULL * (static_cast<std::uint64_t>(Round) + 1)));
  for (std::size_t K = Order.size(); K > 1; --K) {
    std::swap(Order[K - 1], Order[Generator.Below(K)]);
  }
  return Order;
}

std::vector<int> SpreadAnchorItems(const std::vector<int>& Order,
                                   const std::function<bool(int)>& IsAnchor,
                                   const std::function<bool(int)>& Kept) {
  std::vector<int> Spread;
  std::vector<int> Waiting;
  bool AfterAnchor = false;
  for (const int Item : Order) {
    if (!IsAnchor(Item)) {
      Spread.push_back(Item);
      AfterAnchor = false;
      if (Waiting.empty()) continue;
      const auto KeptOne = std::find_if(Waiting.begin(), Waiting.end(), Kept);
      const auto Next = KeptOne != Waiting.end() ? KeptOne : Waiting.begin();
      Spread.push_back(*Next);
      Waiting.erase(Next);
      AfterAnchor = true;
    } else if (AfterAnchor) {
      Waiting.push_back(Item);
    } else {
      Spread.push_back(Item);
      AfterAnchor = true;
    }
  }
  for (const int Item : Waiting) {
    if (Kept(Item)) Spread.push_back(Item);
  }
  return Spread;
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

std::string CopyGroupName(const std::string& Name) {
  const std::size_t N = Name.size();
  if (N >= 3 && Name[N - 2] == '_' && Name[N - 1] >= 'a' && Name[N - 1] <= 'd') {
    return Name.substr(0, N - 2);
  }
  return Name;
}

void AnalysePrecise(TPreciseRun& Run) {
  AnalyseSummaries(Run);
  CompareCopies(Run);
  MeasureDrift(Run);
  Run.Context.NoiseVerdict = NoiseVerdictOf(Run);
}

namespace {

std::string ResolveAnchor(const std::vector<TPreciseSubject>& Subjects, const std::string& Asked) {
  const auto Has = [&Subjects](const std::string& Name) {
    return std::any_of(Subjects.begin(), Subjects.end(),
                       [&Name](const TPreciseSubject& Subject) { return Subject.Name == Name; });
  };
  if (!Asked.empty()) {
    if (!Has(Asked))
      throw std::invalid_argument("--relative-to " + Asked + ": not measured in this run");
    return Asked;
  }
  if (Has(DefaultRelativeAnchor)) return DefaultRelativeAnchor;
  return Subjects.empty() ? std::string() : Subjects.front().Name;
}

std::vector<int> MeasurementGroups(const std::vector<TPreciseSubject>& Subjects) {
  std::vector<int> Groups(Subjects.size(), 0);
  // Two subjects are one pair: always measured together.
  if (Subjects.size() <= 2) return Groups;
  std::map<std::pair<int, std::string>, int> Known;
  for (std::size_t K = 0; K < Subjects.size(); ++K) {
    const std::pair<int, std::string> Key{static_cast<int>(Subjects[K].Kind),
                                          CopyGroupName(Subjects[K].Name)};
    const auto Found = Known.try_emplace(Key, static_cast<int>(Known.size())).first;
    Groups[K] = Found->second;
  }
  return Groups;
}

void CheckOptions(const TPreciseOptions& Options) {
  if (Options.PassDivisor < 1) throw std::invalid_argument("the pass divisor must be at least 1");
  if (!std::isfinite(Options.BudgetSeconds) || Options.BudgetSeconds <= 0.0) {
    throw std::invalid_argument("the budget must be a positive number of seconds");
  }
  if (!std::isfinite(Options.TargetHalfWidthPercent) || Options.TargetHalfWidthPercent < 0.0) {
    throw std::invalid_argument("the target must be a percentage of at least 0");
  }
  if (Options.MaxRounds > 0 && Options.MinRounds > Options.MaxRounds) {
    throw std::invalid_argument("--min-rounds must not exceed --max-rounds");
  }
  if (Options.AnchorSamplesPerRound < 1) {
    throw std::invalid_argument("the anchor needs at least one sample per round");
  }
  if (Options.Processes < 1 || Options.Processes > MaxProcesses) {
    throw std::invalid_argument("the processes must be 1 to " + std::to_string(MaxProcesses));
  }
}

// The run's context from the options and a result for every subject, before
// the first round.
TPreciseRun StartRun(const std::vector<TPreciseSubject>& Subjects, const TPreciseOptions& Options,
                     const std::array<TSubBenchDefinition, 2>& Definitions) {
  TPreciseRun Run;
  TPreciseContext& Context = Run.Context;
  Context.Seed = Options.Seed;
  Context.PassDivisor = Options.PassDivisor;
  Context.PairedSamples = Options.PairedSamples;
  for (std::size_t B = 0; B < 2; ++B) {
    Context.PassesPerSample[B] = std::max(1, Definitions[B].Passes / Options.PassDivisor);
    Context.CallsPerPass[B] = Definitions[B].CallsPerPass();
  }
  Context.BudgetSeconds = Options.BudgetSeconds;
  Context.TargetHalfWidthPercent = Options.TargetHalfWidthPercent;
  Context.Level = Options.Level;
  Context.Alpha = Options.Alpha;
  Context.Verdicts = Options.Verdicts;
  Context.RelativeTo = ResolveAnchor(Subjects, Options.RelativeTo);
  if (!Context.RelativeTo.empty() && Subjects.size() > 2 && Options.AnchorSamplesPerRound > 1) {
    Context.AnchorSampled = Context.RelativeTo;
    Context.AnchorSamplesPerRound = Options.AnchorSamplesPerRound;
  }
  Context.KeepSlowRounds = Options.KeepSlowRounds;
  Context.Adaptive = Options.Adaptive;
  Context.LoadAverageStart = LoadAverages();
  for (const TPreciseSubject& Subject : Subjects) {
    TSubjectResult Result;
    Result.Subject = Subject;
    Run.Subjects.push_back(std::move(Result));
  }
  return Run;
}

// Messages between a run and the processes that measure its rounds: the
// values' bytes as they lie in memory (the processes are copies of one
// program).
class TMessageWriter {
 public:
  template <typename T>
  TMessageWriter& Put(const T& Value) {
    static_assert(std::is_trivially_copyable_v<T>);
    Bytes.append(reinterpret_cast<const char*>(&Value), sizeof Value);
    return *this;
  }
  template <typename T>
  TMessageWriter& PutAll(const std::vector<T>& Values) {
    static_assert(std::is_trivially_copyable_v<T>);
    Put(Values.size());
    Bytes.append(reinterpret_cast<const char*>(Values.data()), Values.size() * sizeof(T));
    return *this;
  }
  TMessageWriter& PutText(const std::string& Text) {
    Put(Text.size());
    Bytes += Text;
    return *this;
  }
  [[nodiscard]] std::string Take() { return std::move(Bytes); }

 private:
  std::string Bytes;
};

class TMessageReader {
 public:
  explicit TMessageReader(const std::string& Message) : Bytes(Message) {}
  template <typename T>
  T Get() {
    static_assert(std::is_trivially_copyable_v<T>);
    T Value{};
    std::memcpy(&Value, Take(sizeof Value), sizeof Value);
    return Value;
  }
  template <typename T>
  std::vector<T> GetAll() {
    const auto Count = Get<std::size_t>();
    if (Count > Bytes.size() / std::max<std::size_t>(sizeof(T), 1)) Fail();
    std::vector<T> Values(Count);
    if (Count > 0) std::memcpy(Values.data(), Take(Count * sizeof(T)), Count * sizeof(T));
    return Values;
  }
  std::string GetText() {
    const auto Count = Get<std::size_t>();
    if (Count > Bytes.size()) Fail();
    return {Take(Count), Count};
  }

 private:
  const char* Take(std::size_t Count) {
    if (Count > Bytes.size() - At) Fail();
    const char* Start = Bytes.data() + At;
    At += Count;
    return Start;
  }
  [[noreturn]] static void Fail() {
    throw std::runtime_error("a measuring process sent a message cut short");
  }
  const std::string& Bytes;
  std::size_t At = 0;
};

// What one round measured, before it is kept.
struct TRoundSamples {
  std::vector<double> Calibrations;
  std::vector<double> SampleNs;  // the length of every sample (the warm-up round sizes the kernel)
  std::vector<std::array<double, 2>> Samples;
  std::vector<bool> Measured;
  std::array<std::vector<double>, 2> AnchorFurther;  // the anchor's samples after its first
  bool OutOfTime = false;                            // a sample would have ended after the budget
  int Process = -1;  // the measuring process (0-based); -1: this one
};

// One precise run, round by round: which subjects a round measures, the
// round itself, what is kept of it and when the run stops.
class TPreciseRunner {
 public:
  TPreciseRunner(const std::vector<TPreciseSubject>& Subjects, const TPreciseOptions& Options)
      : Options(Options),
        Definitions(SubBenchDefinitions()),
        Run(StartRun(Subjects, Options, Definitions)),
        Groups(MeasurementGroups(Subjects)),
        SubjectItems(static_cast<int>(Subjects.size()) * 2),
        AnchorItems(2 * (Run.Context.AnchorSamplesPerRound - 1)),
        ItemCount(SubjectItems + AnchorItems + std::max(Options.CalibrationsPerRound, 1)) {
    const int GroupCount = Groups.empty() ? 0 : *std::max_element(Groups.begin(), Groups.end()) + 1;
    for (std::size_t K = 0; K < Subjects.size(); ++K) {
      if (Subjects[K].Name == Run.Context.RelativeTo) {
        AnchorGroup = Groups[K];
        AnchorSubject = K;
      }
    }
    Settled.assign(static_cast<std::size_t>(GroupCount), false);
  }

  TPreciseRun Measure() {
    TPreciseContext& Context = Run.Context;
    std::optional<TProcessorPin> Pin;
    if (Options.Pin) Pin.emplace();
    Context.PinnedCpu = Pin ? Pin->Cpu() : -1;
    Context.AddressRandomisation = AddressRandomisationOff() ? "off" : "on";
    Begin = ReadTicks();
    ProbeCalibration();
    for (int Round = 0;; ++Round) {
      const TRoundSamples Samples = MeasureRound(Round);
      if (Samples.OutOfTime) {
        Context.StopReason = "budget spent";
        break;
      }
      if (Round == 0) {
        EndWarmup(Samples);
        if (Options.AfterRound) Options.AfterRound(Run);
        continue;
      }
      const double Now = KeepRound(Round, Samples);
      AnalyseWhenDue(Round, Now);
      if (Options.AfterRound) Options.AfterRound(Run);
      Context.StopReason = StopReason(Round, Now);
      if (!Context.StopReason.empty()) break;
    }
    Processes.clear();
    Context.LoadAverageEnd = LoadAverages();
    AnalysePrecise(Run);
    Context.ElapsedSeconds = Elapsed() + Options.SpentBeforeSeconds;
    return std::move(Run);
  }

 private:
  [[nodiscard]] double Elapsed() const { return Sampler.Seconds(ReadTicks() - Begin); }

  // The budget covers the analysis at the end and the output too: the run
  // stops that long (three times the last analysis during the run, at least
  // 1% of the budget up to half a second) before the budget ends.
  [[nodiscard]] double StopAt() const {
    return Options.BudgetSeconds - Options.SpentBeforeSeconds -
           std::max(3.0 * AnalysisSeconds, std::min(0.5, 0.01 * Options.BudgetSeconds));
  }

  // The kernel's speed, to give it the length of a typical sample later; the
  // warm-up round's calibrations have the probe's length.
  void ProbeCalibration() {
    double ProbeNs = Sampler.Calibrate(ProbeIterations);
    for (int K = 0; K < 4; ++K) ProbeNs = std::min(ProbeNs, Sampler.Calibrate(ProbeIterations));
    NsPerIteration = std::max(ProbeNs, 1.0) / ProbeIterations;
    Run.Context.CalibrationIterations = ProbeIterations;
  }

  // Whether round Round measures subject Index: every subject in the
  // warm-up round and without adaptive rounds, the anchor always (and the
  // other subject of a run of two with it), a settled group every
  // SettledPeriod-th round. The anchor's copies are a group like any other:
  // they stay paired with it in every round they are measured in, and once
  // settled they no longer lengthen the rounds that the last groups need.
  [[nodiscard]] bool Measures(int Round, std::size_t Index) const {
    if (Round == 0 || !Options.Adaptive) return true;
    const int Group = Groups[Index];
    const bool Anchor = AnchorGroup >= 0 && (Index == AnchorSubject ||
                                             (Group == AnchorGroup && Run.Subjects.size() <= 2));
    return Anchor || !Settled[static_cast<std::size_t>(Group)] ||
           Round % SettledPeriod == Group % SettledPeriod;
  }

  [[nodiscard]] bool IsAnchorItem(int Item) const {
    return Item < SubjectItems ? static_cast<std::size_t>(Item / 2) == AnchorSubject
                               : Item < SubjectItems + AnchorItems;
  }

  // The items of round Round in the order they are measured: the seeded
  // order without the subjects the round leaves out. Where the anchor has
  // further samples, the round takes as many of them as keep the anchor's
  // share of its items that of a round of every subject (the anchor runs
  // faster the larger its share, see README), and spreads them
  // (SpreadAnchorItems). With paired samples, a SubBench1 item (even)
  // stands for its pair: the seeded order and the spreading see the pairs,
  // and each SubBench2 item follows its SubBench1 item.
  [[nodiscard]] std::vector<int> MeasuredOrder(int Round) const {
    std::vector<int> Order = SeededOrder(Round);
    if (AnchorItems > 0) {
      Order = SpreadAnchorItems(
          Order, [this](int Item) { return IsAnchorItem(Item); },
          [this](int Item) { return Item < SubjectItems; });
    }
    if (!Options.PairedSamples) return Order;
    std::vector<int> Paired;
    Paired.reserve(2 * Order.size());
    for (const int Item : Order) {
      Paired.push_back(Item);
      if (IsPairedFirst(Item)) Paired.push_back(Item + 1);
    }
    return Paired;
  }

  // A SubBench1 item of a subject or of the anchor's further samples, with
  // paired samples: its SubBench2 item goes with it.
  [[nodiscard]] bool IsPairedFirst(int Item) const {
    return Options.PairedSamples && Item < SubjectItems + AnchorItems &&
           (Item < SubjectItems ? Item : Item - SubjectItems) % 2 == 0;
  }

  // Its SubBench2 item.
  [[nodiscard]] bool IsPairedSecond(int Item) const {
    return Options.PairedSamples && Item < SubjectItems + AnchorItems && !IsPairedFirst(Item);
  }

  [[nodiscard]] std::vector<int> SeededOrder(int Round) const {
    std::vector<int> Order;
    int Others = 0;    // subjects other than the anchor, alive
    int Measured = 0;  // ... measured in this round
    for (std::size_t K = 0; K < Run.Subjects.size(); ++K) {
      if (K == AnchorSubject || Run.Subjects[K].Failed) continue;
      ++Others;
      Measured += Measures(Round, K) ? 1 : 0;
    }
    const int Further = AnchorItems == 0 || Others == 0
                            ? 0
                            : static_cast<int>(std::lround(AnchorItems / 2.0 * Measured / Others));
    std::array<int, 2> Taken{};
    for (const int Item : RoundOrder(Options.Seed, Round, ItemCount)) {
      if (IsPairedSecond(Item)) continue;  // with its pair's first item
      if (Item < SubjectItems) {
        const auto Index = static_cast<std::size_t>(Item / 2);
        if (Run.Subjects[Index].Failed || !Measures(Round, Index)) continue;
      } else if (Item < SubjectItems + AnchorItems) {
        const auto B = static_cast<std::size_t>((Item - SubjectItems) % 2);
        if (Taken[B]++ >= Further) continue;
      }
      Order.push_back(Item);
    }
    return Order;
  }

  // A round, measured here (the warm-up round, and runs in one process) or
  // by the process whose round it is.
  TRoundSamples MeasureRound(int Round) {
    const std::vector<int> Order = MeasuredOrder(Round);
    if (Round == 0 || Processes.empty()) return MeasureItems(Round, Order);
    const int Process = RoundProcess(Options.Seed, Round, static_cast<int>(Processes.size()));
    TRoundSamples Taken = MeasureElsewhere(static_cast<std::size_t>(Process), Round, Order);
    Taken.Process = Process;
    return Taken;
  }

  // The processes that measure the rounds after the warm-up, started one
  // after the other: each makes its own copy of the workload (in pages of
  // its own; a fork shares this process's pages until they are written) and
  // measures a warm-up round of its own, which goes.
  void StartProcesses() {
    if (Options.Processes <= 1) return;
    Run.Context.Processes = Options.Processes;
    for (int K = 0; K < Options.Processes; ++K) {
      try {
        Processes.push_back(std::make_unique<TForkedWorker>(
            [this] {
              TakeOwnPages();
              BuildBenchmarkWorkload();
              MeasureItems(0, MeasuredOrder(0));
            },
            [this](const std::string& Request) { return ServeRound(Request); }));
      } catch (const std::runtime_error& Error) {
        throw std::runtime_error(ProcessName(static_cast<std::size_t>(K)) +
                                 ", in its warm-up round: " + Error.what());
      }
    }
  }

  [[nodiscard]] std::string ProcessName(std::size_t Process) const {
    return "measuring process " + std::to_string(Process + 1) + " of " +
           std::to_string(Options.Processes);
  }

  TRoundSamples MeasureElsewhere(std::size_t Process, int Round, std::vector<int> Order) {
    if (Run.Subjects[AnchorSubject].Failed) {
      std::erase_if(Order, [this](int Item) { return IsAnchorItem(Item); });
    }
    TMessageWriter Request;
    Request.Put(Round).Put(AnalysisSeconds).Put(LongestItem).PutAll(Order);
    std::string Answer;
    try {
      Answer = Processes[Process]->Ask(Request.Take());
    } catch (const std::runtime_error& Error) {
      throw std::runtime_error(ProcessName(Process) + ", round " + std::to_string(Round) + ": " +
                               Error.what());
    }
    TMessageReader Reader(Answer);
    TRoundSamples Taken;
    Taken.Calibrations = Reader.GetAll<double>();
    Taken.SampleNs = Reader.GetAll<double>();
    Taken.Samples = Reader.GetAll<std::array<double, 2>>();
    const auto Measured = Reader.GetAll<char>();
    Taken.Measured.assign(Measured.begin(), Measured.end());
    for (std::vector<double>& Further : Taken.AnchorFurther) Further = Reader.GetAll<double>();
    Taken.OutOfTime = Reader.Get<bool>();
    LongestItem = Reader.Get<double>();
    for (auto Failures = Reader.Get<std::size_t>(); Failures > 0; --Failures) {
      const auto Index = Reader.Get<std::size_t>();
      std::string Error = Reader.GetText();
      if (Index >= Run.Subjects.size()) continue;
      TSubjectResult& Subject = Run.Subjects[Index];
      if (!Subject.Failed) Subject.Error = std::move(Error);
      Subject.Failed = true;
    }
    if (Taken.Samples.size() != Run.Subjects.size() ||
        Taken.Measured.size() != Run.Subjects.size()) {
      throw std::runtime_error("a measuring process answered for other subjects");
    }
    return Taken;
  }

  // In a measuring process: the round the run asks for, and every subject
  // that has failed here.
  std::string ServeRound(const std::string& Request) {
    TMessageReader Reader(Request);
    const auto Round = Reader.Get<int>();
    AnalysisSeconds = Reader.Get<double>();
    LongestItem = Reader.Get<double>();
    const TRoundSamples Taken = MeasureItems(Round, Reader.GetAll<int>());
    TMessageWriter Answer;
    Answer.PutAll(Taken.Calibrations).PutAll(Taken.SampleNs).PutAll(Taken.Samples);
    Answer.PutAll(std::vector<char>(Taken.Measured.begin(), Taken.Measured.end()));
    for (const std::vector<double>& Further : Taken.AnchorFurther) Answer.PutAll(Further);
    Answer.Put(Taken.OutOfTime).Put(LongestItem);
    std::vector<std::size_t> Failed;
    for (std::size_t K = 0; K < Run.Subjects.size(); ++K) {
      if (Run.Subjects[K].Failed) Failed.push_back(K);
    }
    Answer.Put(Failed.size());
    for (const std::size_t K : Failed) Answer.Put(K).PutText(Run.Subjects[K].Error);
    return Answer.Take();
  }

  TRoundSamples MeasureItems(int Round, const std::vector<int>& Order) {
    TRoundSamples Taken;
    Taken.Samples.assign(Run.Subjects.size(), {0.0, 0.0});
    Taken.Measured.assign(Run.Subjects.size(), false);
    for (const int Item : Order) {
      // The second item of a pair comes straight after its first (and goes
      // with it where the subject failed there): no untimed pass of its own.
      const bool Warm = !IsPairedSecond(Item);
      // A round that would end after the budget is dropped.
      const double Now = Elapsed();
      if (Round > 0 && Now + 2.0 * LongestItem > StopAt()) {
        Taken.OutOfTime = true;
        break;
      }
      if (Item >= SubjectItems + AnchorItems) {
        Taken.Calibrations.push_back(Sampler.Calibrate(Run.Context.CalibrationIterations));
      } else if (Item >= SubjectItems) {
        // One of the anchor's further samples (the anchor is in every round).
        if (Run.Subjects[AnchorSubject].Failed) continue;
        const auto B = static_cast<std::size_t>((Item - SubjectItems) % 2);
        if (const std::optional<double> Ns = TakeSample(AnchorSubject, B, Warm)) {
          Taken.AnchorFurther[B].push_back(*Ns);
        }
      } else {
        const auto Index = static_cast<std::size_t>(Item / 2);
        if (Run.Subjects[Index].Failed) continue;
        MeasureSample(Index, static_cast<std::size_t>(Item % 2), Warm, Taken);
      }
      LongestItem = std::max(LongestItem, Elapsed() - Now);
    }
    return Taken;
  }

  // One sample of a subject in ns per call; an error marks the subject
  // failed and gives nothing.
  std::optional<double> TakeSample(std::size_t Index, std::size_t B, bool Warm) {
    TSubjectResult& Subject = Run.Subjects[Index];
    try {
      return Sampler.Sample(Definitions[B], Run.Context.PassesPerSample[B],
                            Subject.Subject.Function, Warm);
    } catch (const EJobInterrupted&) {
      throw;
    } catch (const std::exception& Error) {
      Subject.Failed = true;
      Subject.Error = Error.what();
    } catch (...) {
      Subject.Failed = true;
      Subject.Error = "unknown error";
    }
    return std::nullopt;
  }

  void MeasureSample(std::size_t Index, std::size_t B, bool Warm, TRoundSamples& Taken) {
    const std::optional<double> Ns = TakeSample(Index, B, Warm);
    if (!Ns) return;
    const TPreciseContext& Context = Run.Context;
    Taken.Samples[Index][B] = *Ns;
    Taken.Measured[Index] = true;
    Taken.SampleNs.push_back(*Ns * Context.PassesPerSample[B] * Context.CallsPerPass[B]);
  }

  // The warm-up round's samples go; its sample lengths size the kernel.
  void EndWarmup(const TRoundSamples& Samples) {
    TPreciseContext& Context = Run.Context;
    if (!Samples.SampleNs.empty()) {
      Context.CalibrationIterations = std::max<std::int64_t>(
          1, static_cast<std::int64_t>(Median(Samples.SampleNs) / NsPerIteration));
    }
    // Kernels of the new length may take longer than the probe's.
    LongestItem = std::max(LongestItem, Median(Samples.SampleNs) * 1e-9);
    StartProcesses();
    MeasuredStart = Elapsed();
    Context.ElapsedSeconds = MeasuredStart;
  }

  // Appends the round's samples to the run; the seconds since the start.
  double KeepRound(int Round, const TRoundSamples& Samples) {
    TPreciseContext& Context = Run.Context;
    Context.Rounds = Round;
    Context.CalibrationNs.push_back(Median(Samples.Calibrations));
    for (std::size_t K = 0; K < Run.Subjects.size(); ++K) {
      TSubjectResult& Subject = Run.Subjects[K];
      if (Subject.Failed || !Samples.Measured[K]) continue;
      Subject.SubBench[0].Raw.SamplesNs.push_back(Samples.Samples[K][0]);
      Subject.SubBench[1].Raw.SamplesNs.push_back(Samples.Samples[K][1]);
      Subject.Rounds.push_back(Round);
    }
    if (AnchorItems > 0) {
      for (std::size_t B = 0; B < 2; ++B)
        Context.AnchorFurtherNs[B].push_back(Samples.AnchorFurther[B]);
    }
    if (Samples.Process >= 0) Context.RoundProcesses.push_back(Samples.Process);
    const double Now = Elapsed();
    Context.ElapsedSeconds = Now;
    Context.RoundEndSeconds.push_back(Now + Options.SpentBeforeSeconds);
    return Now;
  }

  // The summaries behind the stop decision and the settled groups, at most
  // about once a second and for no more than a tenth of the time: sorting
  // every series after every short round would cost more than the decision
  // is worth.
  void AnalyseWhenDue(int Round, double Now) {
    if (Now - LastAnalysed < std::max(1.0, 9.0 * AnalysisSeconds) && Round != Options.MinRounds &&
        !(Options.MaxRounds > 0 && Round >= Options.MaxRounds)) {
      return;
    }
    AnalyseSummaries(Run);
    const double Analysed = Elapsed();
    AnalysisSeconds = Analysed - Now;
    LastAnalysed = Analysed;
    std::fill(Settled.begin(), Settled.end(), true);
    for (std::size_t K = 0; K < Run.Subjects.size(); ++K) {
      const TSubjectResult& Subject = Run.Subjects[K];
      if (!Subject.Failed && !WithinTarget(Run, Subject)) {
        Settled[static_cast<std::size_t>(Groups[K])] = false;
      }
    }
  }

  // Why the run stops after round Round, or empty to go on.
  [[nodiscard]] std::string StopReason(int Round, double Now) const {
    int Live = 0;
    for (const TSubjectResult& Subject : Run.Subjects) Live += Subject.Failed ? 0 : 1;
    if (Round >= Options.MinRounds && Run.Context.SubjectsWithinTarget >= Live) {
      return "target reached";
    }
    if (Options.MaxRounds > 0 && Round >= Options.MaxRounds) return "round limit";
    const double RoundSeconds = (Now - MeasuredStart) / Round;
    if (Now + RoundSeconds > StopAt()) return "budget spent";
    return {};
  }

  static constexpr std::int64_t ProbeIterations = 1 << 20;

  const TPreciseOptions& Options;
  const std::array<TSubBenchDefinition, 2> Definitions;
  TPreciseRun Run;
  const std::vector<int> Groups;
  int AnchorGroup = -1;
  // Settled: every live member within the target at the last analysis.
  std::vector<bool> Settled;
  std::size_t AnchorSubject = 0;
  const int SubjectItems;
  const int AnchorItems;  // the anchor's further samples, both sub-benchmarks
  const int ItemCount;
  TSampler Sampler;
  std::int64_t Begin = 0;
  double NsPerIteration = 1.0;
  double MeasuredStart = 0.0;
  double LastAnalysed = 0.0;
  double AnalysisSeconds = 0.0;
  double LongestItem = 0.0;  // seconds of the longest sample or calibration so far
  // The processes that measure the rounds; none: this one does.
  std::vector<std::unique_ptr<TForkedWorker>> Processes;
};

}  // namespace

TPreciseRun RunPrecise(const std::vector<TPreciseSubject>& Subjects,
                       const TPreciseOptions& Options) {
  CheckOptions(Options);
  return TPreciseRunner(Subjects, Options).Measure();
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

namespace {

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
                           ProcessSpreadPercent(SeriesB, B.Context).value_or(0.0))});
  return Row;
}

// Where the rows of one kind moved together (their median ratio beyond the
// threshold), no row of them can tell its own change from that
// (TRunComparisonRow::MovedAsAWhole). Times: B's host ran faster or slower
// as a whole, or every routine changed; a host that turned 1.5 times
// slower for minutes made every time row of an unchanged build "slower"
// here. Relative figures: the host's state (they differ between its states
// here, by 5 to 20% in SubBench2) or the anchor changed; a run wholly in
// the slow state against one in the fast state made 63 subjects "faster".
// Then every row is held, the anchor's own rows of times too.
void HoldRowsToTheirCommonShift(TRunComparison& Comparison, const std::vector<bool>& TimesRows,
                                double ThresholdPercent) {
  for (const bool Times : {true, false}) {
    std::vector<double> Ratios;
    for (std::size_t K = 0; K < Comparison.Rows.size() && K < TimesRows.size(); ++K) {
      if (TimesRows[K] == Times) Ratios.push_back(Comparison.Rows[K].Ratio);
    }
    if (Ratios.size() < CommonShiftMinRows) continue;
    const double Shift = 100.0 * (Median(Ratios) - 1.0);
    (Times ? Comparison.CommonShiftPercent : Comparison.RelativeShiftPercent) = Shift;
    if (std::fabs(Shift) <= ThresholdPercent) continue;
    for (std::size_t K = 0; K < Comparison.Rows.size() && K < TimesRows.size(); ++K) {
      if (!Times || TimesRows[K]) Comparison.Rows[K].MovedAsAWhole = true;
    }
    char Text[400];
    if (Times) {
      std::snprintf(Text, sizeof Text,
                    "the times as a whole (the median of the %zu rows that compare times) are "
                    "%.1f%% %s in B: the host's state or every routine changed between the runs, "
                    "so those rows are undecided (?); relative figures cancel such a change",
                    Ratios.size(), std::fabs(Shift), Shift > 0.0 ? "slower" : "faster");
    } else {
      std::snprintf(Text, sizeof Text,
                    "the relative figures as a whole (the median of the %zu rows that compare "
                    "them) are %.1f%% %s in B: the host's state (relative figures differ between "
                    "its states) or the anchor changed between the runs, so every row is "
                    "undecided (?)",
                    Ratios.size(), std::fabs(Shift), Shift > 0.0 ? "higher" : "lower");
    }
    Comparison.Notes.push_back(Text);
  }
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
    Row.Flagged = Beyond && !Row.WithinDrift && !Row.SamplesDiffer && !Row.MovedAsAWhole;
    Row.Undecided = !Row.Flagged &&
                    (Row.DriftPercent > ThresholdPercent || Row.SamplesDiffer || Row.MovedAsAWhole);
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
  const auto Series = [Normalised, &IsRelative](const TSubjectResult& Subject,
                                                int SubBench) -> const TSeries& {
    const TSubBenchMeasurement& Measurement =
        Subject.SubBench.at(static_cast<std::size_t>(SubBench));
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
    Comparison.Notes.push_back(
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
    Comparison.Notes.push_back(
        std::string("A took its SubBench2 samples ") + Rule(A.Context) + " and B " +
        Rule(B.Context) +
        ": a sample warmed otherwise measures another time per call, so the SubBench2 rows are "
        "undecided (?)");
  }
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
          CompareSeries(Series(Subject, SubBench), Series(*Found->second, SubBench), Scale, A, B,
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
  HoldRowsToTheirCommonShift(Comparison, TimesRows, ThresholdPercent);
  JudgeRows(Comparison, ThresholdPercent, Alpha);
  return Comparison;
}

const char* PairVerdictName(TPairVerdict Verdict) {
  switch (Verdict) {
    case TPairVerdict::Same:
      return "the same";
    case TPairVerdict::Faster:
      return "faster";
    case TPairVerdict::Slower:
      return "slower";
    case TPairVerdict::Undecided:
      return "undecided";
  }
  return "the same";
}

TPairComparison ComparePair(const TPreciseRun& Run, const std::string& A, const std::string& B,
                            double ThresholdPercent, double Alpha) {
  const auto Find = [&Run](const std::string& Name) -> const TSubjectResult& {
    for (const TSubjectResult& Subject : Run.Subjects) {
      if (Subject.Subject.Name != Name) continue;
      if (Subject.Failed) throw std::invalid_argument(Name + " failed in this run");
      return Subject;
    }
    throw std::invalid_argument("no subject " + Name + " in this run");
  };
  const TSubjectResult& First = Find(A);
  const TSubjectResult& Second = Find(B);
  if (&First == &Second) throw std::invalid_argument("a pair needs two different subjects");
  TPairComparison Comparison;
  Comparison.A = A;
  Comparison.B = B;
  const double Threshold = ThresholdPercent / 100.0;
  bool AnySlower = false;
  bool AnyFaster = false;
  bool AnyUndecided = false;
  for (int SubBench = 0; SubBench < 2; ++SubBench) {
    const auto Index = static_cast<std::size_t>(SubBench);
    const TPairedSamples Paired = PairedSamples(Run, First, Second, SubBench);
    TPairRow& Row = Comparison.Rows[Index];
    Row.SubBench = SubBench;
    Row.MedianA = VerdictSeries(Run, First, SubBench).Summary.Median;
    Row.MedianB = VerdictSeries(Run, Second, SubBench).Summary.Median;
    const TSampleSummary Summary = Summarise(Paired.Ratios, Run.Context.Level);
    Row.Ratio = Summary.Median;
    Row.RatioInterval = Summary.MedianInterval;
    Row.Rounds = Summary.Count;
    Row.PValue = MannWhitneyU(Paired.OfA, Paired.OfB).PValue;
    const bool Significant = Row.PValue < Alpha && ExcludesOne(Row.RatioInterval);
    if (Significant && Row.Ratio > 1.0 + Threshold) {
      Row.Verdict = TPairVerdict::Slower;
    } else if (Significant && Row.Ratio < 1.0 - Threshold) {
      Row.Verdict = TPairVerdict::Faster;
    } else if (Row.Rounds == 0 || Row.RatioInterval.Low < 1.0 - Threshold ||
               Row.RatioInterval.High > 1.0 + Threshold) {
      Row.Verdict = TPairVerdict::Undecided;
    }
    AnySlower = AnySlower || Row.Verdict == TPairVerdict::Slower;
    AnyFaster = AnyFaster || Row.Verdict == TPairVerdict::Faster;
    AnyUndecided = AnyUndecided || Row.Verdict == TPairVerdict::Undecided;
  }
  Comparison.Verdict = AnySlower      ? TPairVerdict::Slower
                       : AnyFaster    ? TPairVerdict::Faster
                       : AnyUndecided ? TPairVerdict::Undecided
                                      : TPairVerdict::Same;
  return Comparison;
}

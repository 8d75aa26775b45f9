#include "measurement/Precise.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <map>
#include <numeric>
#include <set>
#include <stdexcept>

#include "measurement/LoopHeadOffsets.h"
#include "measurement/Registry.h"
#include "measurement/SubBenchmarks.h"
#include "platform/AccessFaultGuard.h"
#include "platform/PerformanceCounter.h"
#include "platform/RunConditions.h"
#include "view/JobInterrupted.h"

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

class TSampler {
 public:
  TSampler() : Frequency(static_cast<double>(TicksPerSecond())) {}

  double Seconds(std::int64_t Ticks) const { return static_cast<double>(Ticks) / Frequency; }

  // One timed run of Passes passes of the sub-benchmark; ns per call.
  double Sample(const TSubBenchDefinition& Definition, int Passes, CandidateFunction Function) {
    Current = Function;
    Slots.assign(Definition.Offsets.size(), 0);
    const TCandidateCallScope FaultsBecomeErrors;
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

TSeries MakeSeries(std::vector<double> Samples, double Level) {
  TSeries Series;
  Series.Summary = Summarise(Samples, Level);
  Series.SamplesNs = std::move(Samples);
  return Series;
}

// Summaries (and the normalised series) of every subject from its raw samples.
void SummariseSubjects(TPreciseRun& Run) {
  const TPreciseContext& Context = Run.Context;
  const double Reference = Median(Context.CalibrationNs);
  const std::array<TSubBenchDefinition, 2> Definitions = SubBenchDefinitions();
  for (TSubjectResult& Subject : Run.Subjects) {
    for (std::size_t B = 0; B < 2; ++B) {
      TSubBenchMeasurement& Measurement = Subject.SubBench[B];
      std::vector<double> Raw = std::move(Measurement.Raw.SamplesNs);
      std::vector<double> Normalised;
      Normalised.reserve(Raw.size());
      for (std::size_t K = 0; K < Raw.size(); ++K) {
        const int Round = K < Subject.Rounds.size() ? Subject.Rounds[K] : 0;
        const auto Slot = static_cast<std::size_t>(Round - 1);
        const double Calibration =
            Round >= 1 && Slot < Context.CalibrationNs.size() ? Context.CalibrationNs[Slot] : 0.0;
        Normalised.push_back(Calibration > 0.0 ? Raw[K] * Reference / Calibration : Raw[K]);
      }
      Measurement.Raw = MakeSeries(std::move(Raw), Context.Level);
      Measurement.Normalised = MakeSeries(std::move(Normalised), Context.Level);
      const TSubBenchDefinition& Definition = Definitions[B];
      const double FullRunCalls =
          static_cast<double>(Definition.Passes) * Definition.CallsPerPass();
      Measurement.Score = Measurement.Raw.SamplesNs.empty()
                              ? 0.0
                              : std::nearbyint(Measurement.Raw.Summary.Min * 1e-9 * FullRunCalls *
                                               Definition.Scale);
    }
  }
}

bool WithinTarget(const TPreciseRun& Run, const TSubjectResult& Subject) {
  for (int B = 0; B < 2; ++B) {
    const TSampleSummary& Summary = VerdictSeries(Run, Subject, B).Summary;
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
          const TSeries& A = VerdictSeries(Run, SubjectA, B);
          const TSeries& Other = VerdictSeries(Run, SubjectB, B);
          TCopyComparison Comparison;
          Comparison.SubBench = B;
          Comparison.A = SubjectA.Subject.Name;
          Comparison.B = SubjectB.Subject.Name;
          Comparison.Ratio = A.Summary.Median > 0.0 ? Other.Summary.Median / A.Summary.Median : 1.0;
          Comparison.RatioInterval = RatioOfMediansInterval(
              A.SamplesNs, Other.SamplesNs, Run.Context.Level, BootstrapResamples,
              Run.Context.Seed + Run.CopyComparisons.size());
          Comparison.PValue = MannWhitneyU(A.SamplesNs, Other.SamplesNs).PValue;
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

void MeasureDrift(TPreciseRun& Run) {
  TPreciseContext& Context = Run.Context;
  Context.DriftMedianPercent = Context.DriftWorstPercent = 0.0;
  Context.DriftWorst.clear();
  Context.SubjectsDrifting = 0;
  std::vector<double> Drifts;
  for (const TSubjectResult& Subject : Run.Subjects) {
    if (Subject.Failed) continue;
    bool Drifting = false;
    for (int B = 0; B < 2; ++B) {
      const std::optional<double> Drift =
          DriftPercent(VerdictSeries(Run, Subject, B), Context.Level);
      if (!Drift) continue;
      Drifts.push_back(*Drift);
      Drifting = Drifting || *Drift > DriftLimitPercent;
      if (*Drift > Context.DriftWorstPercent || Context.DriftWorst.empty()) {
        Context.DriftWorstPercent = *Drift;
        Context.DriftWorst =
            Subject.Subject.Name + " " + SubBenchNames.at(static_cast<std::size_t>(B));
      }
    }
    if (Drifting) ++Context.SubjectsDrifting;
  }
  if (!Drifts.empty()) Context.DriftMedianPercent = Median(std::move(Drifts));
}

void AnalyseSummaries(TPreciseRun& Run) {
  SummariseSubjects(Run);
  Run.Context.Calibration = Summarise(Run.Context.CalibrationNs, Run.Context.Level);
  CountVerdicts(Run);
}

}  // namespace

std::optional<double> DriftPercent(const TSeries& Series, double Level) {
  const std::size_t Count = Series.SamplesNs.size();
  if (Count < static_cast<std::size_t>(DriftMinRounds) || Series.Summary.Median <= 0.0) return {};
  // The samples lie in the order of their rounds: quarter q holds the q-th
  // fourth of them. The gap between the quarters' intervals says how far
  // apart their medians lie beyond what their own sampling noise explains.
  double HighestLow = 0.0;
  double LowestHigh = 0.0;
  for (std::size_t Quarter = 0; Quarter < 4; ++Quarter) {
    const auto First = static_cast<std::ptrdiff_t>(Quarter * Count / 4);
    const auto Last = static_cast<std::ptrdiff_t>((Quarter + 1) * Count / 4);
    const TInterval Interval =
        Summarise({Series.SamplesNs.begin() + First, Series.SamplesNs.begin() + Last}, Level)
            .MedianInterval;
    HighestLow = Quarter == 0 ? Interval.Low : std::max(HighestLow, Interval.Low);
    LowestHigh = Quarter == 0 ? Interval.High : std::min(LowestHigh, Interval.High);
  }
  return 100.0 * std::max(0.0, HighestLow - LowestHigh) / Series.Summary.Median;
}

const char* SubjectKindName(TSubjectKind Kind) {
  switch (Kind) {
    case TSubjectKind::Candidate:
      return "candidate";
    case TSubjectKind::Baseline:
      return "baseline";
    case TSubjectKind::Sweep:
      return "sweep";
  }
  return "candidate";
}

std::optional<TSubjectKind> SubjectKindFromName(const std::string& Name) {
  for (const TSubjectKind Kind :
       {TSubjectKind::Candidate, TSubjectKind::Baseline, TSubjectKind::Sweep}) {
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

TPreciseRun RunPrecise(const std::vector<TPreciseSubject>& Subjects,
                       const TPreciseOptions& Options) {
  if (Options.PassDivisor < 1) throw std::invalid_argument("the pass divisor must be at least 1");
  const std::array<TSubBenchDefinition, 2> Definitions = SubBenchDefinitions();
  TPreciseRun Run;
  TPreciseContext& Context = Run.Context;
  Context.Seed = Options.Seed;
  Context.PassDivisor = Options.PassDivisor;
  for (std::size_t B = 0; B < 2; ++B) {
    Context.PassesPerSample[B] = std::max(1, Definitions[B].Passes / Options.PassDivisor);
    Context.CallsPerPass[B] = Definitions[B].CallsPerPass();
  }
  Context.BudgetSeconds = Options.BudgetSeconds;
  Context.TargetHalfWidthPercent = Options.TargetHalfWidthPercent;
  Context.Level = Options.Level;
  Context.Alpha = Options.Alpha;
  Context.Verdicts = Options.Verdicts;
  Context.LoadAverageStart = LoadAverages();
  for (const TPreciseSubject& Subject : Subjects) {
    TSubjectResult Result;
    Result.Subject = Subject;
    Run.Subjects.push_back(std::move(Result));
  }

  std::optional<TProcessorPin> Pin;
  if (Options.Pin) Pin.emplace();
  Context.PinnedCpu = Pin ? Pin->Cpu() : -1;
  Context.AddressRandomisation = AddressRandomisationOff() ? "off" : "on";

  TSampler Sampler;
  const std::int64_t Begin = ReadTicks();
  const auto Elapsed = [&] { return Sampler.Seconds(ReadTicks() - Begin); };

  // The kernel's speed, to give it the length of a typical sample later.
  constexpr std::int64_t ProbeIterations = 1 << 20;
  double ProbeNs = Sampler.Calibrate(ProbeIterations);
  for (int K = 0; K < 4; ++K) ProbeNs = std::min(ProbeNs, Sampler.Calibrate(ProbeIterations));
  const double NsPerIteration = std::max(ProbeNs, 1.0) / ProbeIterations;
  // The warm-up round's calibrations have the probe's length.
  Context.CalibrationIterations = ProbeIterations;

  const int SubjectItems = static_cast<int>(Subjects.size()) * 2;
  const int ItemCount = SubjectItems + std::max(Options.CalibrationsPerRound, 1);
  double MeasuredStart = 0.0;
  double LastAnalysed = 0.0;
  for (int Round = 0;; ++Round) {
    const std::vector<int> Order = RoundOrder(Options.Seed, Round, ItemCount);
    std::vector<double> Calibrations;
    std::vector<double> SampleNs;  // warm-up: the length of every sample
    std::vector<std::array<double, 2>> Samples(Subjects.size(), {0.0, 0.0});
    for (const int Item : Order) {
      if (Item >= SubjectItems) {
        Calibrations.push_back(Sampler.Calibrate(Context.CalibrationIterations));
        continue;
      }
      const auto Index = static_cast<std::size_t>(Item / 2);
      const auto B = static_cast<std::size_t>(Item % 2);
      TSubjectResult& Subject = Run.Subjects[Index];
      if (Subject.Failed) continue;
      try {
        const double Ns =
            Sampler.Sample(Definitions[B], Context.PassesPerSample[B], Subject.Subject.Function);
        Samples[Index][B] = Ns;
        SampleNs.push_back(Ns * Context.PassesPerSample[B] * Context.CallsPerPass[B]);
      } catch (const EJobInterrupted&) {
        throw;
      } catch (const std::exception& Error) {
        Subject.Failed = true;
        Subject.Error = Error.what();
      } catch (...) {
        Subject.Failed = true;
        Subject.Error = "unknown error";
      }
    }
    if (Round == 0) {
      // The warm-up round's samples go; its sample lengths size the kernel.
      if (!SampleNs.empty()) {
        Context.CalibrationIterations =
            std::max<std::int64_t>(1, static_cast<std::int64_t>(Median(SampleNs) / NsPerIteration));
      }
      MeasuredStart = Elapsed();
      Context.ElapsedSeconds = MeasuredStart;
      if (Options.AfterRound) Options.AfterRound(Run);
      continue;
    }
    Context.Rounds = Round;
    Context.CalibrationNs.push_back(Median(Calibrations));
    for (std::size_t K = 0; K < Run.Subjects.size(); ++K) {
      TSubjectResult& Subject = Run.Subjects[K];
      if (Subject.Failed) continue;
      Subject.SubBench[0].Raw.SamplesNs.push_back(Samples[K][0]);
      Subject.SubBench[1].Raw.SamplesNs.push_back(Samples[K][1]);
      Subject.Rounds.push_back(Round);
    }
    const double Now = Elapsed();
    Context.ElapsedSeconds = Now;
    // The summaries behind the stop decision, at most about once a second:
    // sorting every series after every short round would cost more than the
    // decision is worth.
    if (Now - LastAnalysed >= 1.0 || Round == Options.MinRounds ||
        (Options.MaxRounds > 0 && Round >= Options.MaxRounds)) {
      AnalyseSummaries(Run);
      LastAnalysed = Now;
    }
    if (Options.AfterRound) Options.AfterRound(Run);
    int Live = 0;
    for (const TSubjectResult& Subject : Run.Subjects) Live += Subject.Failed ? 0 : 1;
    if (Round >= Options.MinRounds && Context.SubjectsWithinTarget >= Live) {
      Context.StopReason = "target reached";
      break;
    }
    if (Options.MaxRounds > 0 && Round >= Options.MaxRounds) {
      Context.StopReason = "round limit";
      break;
    }
    const double RoundSeconds = (Now - MeasuredStart) / Round;
    if (Now + RoundSeconds > Options.BudgetSeconds) {
      Context.StopReason = "budget spent";
      break;
    }
  }
  Context.ElapsedSeconds = Elapsed();
  Context.LoadAverageEnd = LoadAverages();
  AnalysePrecise(Run);
  return Run;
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

TRunComparison CompareRuns(const TPreciseRun& A, const TPreciseRun& B, double ThresholdPercent,
                           double Alpha) {
  TRunComparison Comparison;
  // Normalised series are comparable only when both runs use them.
  const bool Normalised = A.Context.Verdicts == TVerdictSeries::Normalised &&
                          B.Context.Verdicts == TVerdictSeries::Normalised;
  const auto Series = [Normalised](const TSubjectResult& Subject, int SubBench) -> const TSeries& {
    const TSubBenchMeasurement& Measurement =
        Subject.SubBench.at(static_cast<std::size_t>(SubBench));
    return Normalised ? Measurement.Normalised : Measurement.Raw;
  };
  // A run's normalised times are in the unit of its own median calibration.
  // B's are put into A's, so that a clock that ran slower during the whole of
  // one run cancels as it does between the rounds of one run.
  const auto KernelNsPerIteration = [](const TPreciseRun& Run) {
    const double Iterations =
        static_cast<double>(std::max<std::int64_t>(Run.Context.CalibrationIterations, 1));
    return Run.Context.CalibrationNs.empty() ? 0.0 : Median(Run.Context.CalibrationNs) / Iterations;
  };
  const double KernelA = KernelNsPerIteration(A);
  const double KernelB = KernelNsPerIteration(B);
  if (Normalised && KernelA > 0.0 && KernelB > 0.0) Comparison.CalibrationScale = KernelA / KernelB;
  const double Scale = Comparison.CalibrationScale;
  std::map<std::string, const TSubjectResult*> InB;
  for (const TSubjectResult& Subject : B.Subjects) {
    if (!Subject.Failed) InB[Subject.Subject.Name] = &Subject;
  }
  std::map<std::string, bool> Seen;
  std::vector<double> PValues;
  std::vector<double> Differences;
  for (const TSubjectResult& Subject : A.Subjects) {
    if (Subject.Failed) continue;
    Seen[Subject.Subject.Name] = true;
    const auto Found = InB.find(Subject.Subject.Name);
    if (Found == InB.end()) {
      Comparison.OnlyInA.push_back(Subject.Subject.Name);
      continue;
    }
    for (int SubBench = 0; SubBench < 2; ++SubBench) {
      const TSeries& SeriesA = Series(Subject, SubBench);
      std::vector<double> SamplesB = Series(*Found->second, SubBench).SamplesNs;
      for (double& Sample : SamplesB) Sample *= Scale;
      TRunComparisonRow Row;
      Row.Name = Subject.Subject.Name;
      Row.SubBench = SubBench;
      Row.MedianA = SeriesA.Summary.Median;
      Row.MedianB = Series(*Found->second, SubBench).Summary.Median * Scale;
      Row.Ratio = Row.MedianA > 0.0 ? Row.MedianB / Row.MedianA : 1.0;
      Row.RatioInterval =
          RatioOfMediansInterval(SeriesA.SamplesNs, SamplesB, A.Context.Level, BootstrapResamples,
                                 0x5EED + Comparison.Rows.size());
      Row.PValue = MannWhitneyU(SeriesA.SamplesNs, SamplesB).PValue;
      Row.DriftPercent =
          std::max(DriftPercent(SeriesA, A.Context.Level).value_or(0.0),
                   DriftPercent(Series(*Found->second, SubBench), B.Context.Level).value_or(0.0));
      PValues.push_back(Row.PValue);
      Differences.push_back(100.0 * std::fabs(Row.Ratio - 1.0));
      Comparison.Rows.push_back(Row);
    }
  }
  for (const TSubjectResult& Subject : B.Subjects) {
    if (!Subject.Failed && !Seen.contains(Subject.Subject.Name)) {
      Comparison.OnlyInB.push_back(Subject.Subject.Name);
    }
  }
  const std::vector<bool> Rejected = HolmRejections(PValues, Alpha);
  std::map<std::string, int> Direction;  // -1 faster, +1 slower, 0 unchanged
  std::vector<std::string> Names;
  std::set<std::string> Drifted;
  for (std::size_t K = 0; K < Comparison.Rows.size(); ++K) {
    TRunComparisonRow& Row = Comparison.Rows[K];
    Row.Significant = Rejected[K] && ExcludesOne(Row.RatioInterval);
    const double Difference = 100.0 * std::fabs(Row.Ratio - 1.0);
    const bool Beyond = Row.Significant && Difference > ThresholdPercent;
    Row.WithinDrift = Beyond && Difference <= Row.DriftPercent;
    Row.Flagged = Beyond && !Row.WithinDrift;
    if (!Direction.contains(Row.Name)) {
      Direction[Row.Name] = 0;
      Names.push_back(Row.Name);
    }
    if (Row.WithinDrift) Drifted.insert(Row.Name);
    if (Row.Flagged) {
      int& Way = Direction[Row.Name];
      // A subject slower in one sub-benchmark counts as slower.
      Way = Row.Ratio > 1.0 ? 1 : (Way == 1 ? 1 : -1);
    }
  }
  for (const std::string& Name : Names) {
    const int Way = Direction[Name];
    (Way > 0 ? Comparison.Slower : Way < 0 ? Comparison.Faster : Comparison.Unchanged) += 1;
    if (Way == 0 && Drifted.contains(Name)) ++Comparison.WithinDrift;
  }
  Comparison.MedianAbsoluteDifferencePercent = Median(Differences);
  return Comparison;
}

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <set>
#include <stdexcept>

#include "comparison/RunComparison.h"
#include "measurement/PreciseAnalysis.h"
#include "measurement/PreciseRunner.h"
#include "measurement/SubBenchmarks.h"
#include "measurement/Workload.h"
#include "platform/PerformanceCounter.h"
#include "results/PreciseChart.h"
#include "support/PlainSearch.h"
#include "support/PreciseRuns.h"

namespace {

using precise_test::Around;
using precise_test::HostRun;
using precise_test::MadeRun;

// Every reading lies Step ticks (plus a jitter) after the one before: the
// run's mechanics show without a real clock.
class TSteppingCounter final : public ICounterSource {
 public:
  TSteppingCounter() : Previous(SetCounterSource(this)) {}
  ~TSteppingCounter() override { SetCounterSource(Previous); }
  TSteppingCounter(const TSteppingCounter&) = delete;
  TSteppingCounter& operator=(const TSteppingCounter&) = delete;
  bool ReadCounter(std::int64_t& Value) override {
    Now += Step + Jitter * (Reads++ % 3);
    Value = Now;
    return true;
  }
  bool ReadFrequency(std::int64_t& Value) override {
    Value = 1000000000;
    return true;
  }
  std::int64_t Step = 1000;
  std::int64_t Jitter = 0;  // readings vary by 0, 1 or 2 times this
  std::int64_t Reads = 0;
  std::int64_t Now = 0;

 private:
  ICounterSource* Previous;
};

int CallsOfCounted = 0;
std::int32_t Counted(CountedString /*SubStr*/, CountedString /*S*/, std::int32_t /*Offset*/) {
  ++CallsOfCounted;
  return 0;
}
std::int32_t Quiet(CountedString /*SubStr*/, CountedString /*S*/, std::int32_t /*Offset*/) {
  return 0;
}
std::int32_t Throwing(CountedString /*SubStr*/, CountedString /*S*/, std::int32_t /*Offset*/) {
  throw std::runtime_error("broken");
}

// The fakes answer 0 to everything: their timed answers are not checked.
TPreciseSubject Subject(const std::string& Name, CandidateFunction Function) {
  TPreciseSubject Result;
  Result.Name = Name;
  Result.Function = Function;
  Result.KeepsContract = false;
  return Result;
}

// A stepping counter is this process's alone: runs that read it are
// measured here, not in copies of the process.
TPreciseOptions InThisProcess() {
  TPreciseOptions Options;
  Options.Processes = 1;
  Options.LeastSpanSeconds = 0.0;  // these runs last milliseconds
  return Options;
}

// A run of MinRounds to MaxRounds rounds, one pass per sample; its target of
// 0% is never reached, so the round limit ends it.
TPreciseOptions OnePassRounds(int MinRounds, int MaxRounds) {
  TPreciseOptions Options = InThisProcess();
  Options.MinRounds = MinRounds;
  Options.MaxRounds = MaxRounds;
  Options.TargetHalfWidthPercent = 0.0;
  Options.PassDivisor = 1000000;
  return Options;
}

class PreciseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (BenchSubStrings.empty()) BuildBenchmarkWorkload();
  }
};

TEST_F(PreciseTest, RoundOrderIsAPermutationFixedBySeedAndRound) {
  const std::vector<int> First = RoundOrder(42, 1, 149);
  std::vector<int> Sorted = First;
  std::sort(Sorted.begin(), Sorted.end());
  std::vector<int> Identity(149);
  std::iota(Identity.begin(), Identity.end(), 0);
  EXPECT_EQ(Sorted, Identity);
  EXPECT_EQ(RoundOrder(42, 1, 149), First);  // repeatable
  EXPECT_NE(RoundOrder(42, 2, 149), First);  // changes from round to round
  EXPECT_NE(RoundOrder(43, 1, 149), First);  // and with the seed
  // Over many rounds every item comes first sometimes (no position is favoured).
  std::set<int> Leaders;
  for (int Round = 0; Round < 400; ++Round) Leaders.insert(RoundOrder(7, Round, 10).front());
  EXPECT_EQ(Leaders.size(), 10U);
  EXPECT_TRUE(RoundOrder(1, 0, 0).empty());
  EXPECT_EQ(RoundOrder(1, 0, 1), std::vector<int>{0});
}

TEST_F(PreciseTest, CopyGroupNameDropsOnlyACopySuffix) {
  EXPECT_EQ(CopyGroupName("Skavix_MVR_Pas_23_c"), "Skavix_MVR_Pas_23");
  EXPECT_EQ(CopyGroupName("Skavix_Ref_a"), "Skavix_Ref");
  EXPECT_EQ(CopyGroupName("Skavix_WPN_e"), "Skavix_WPN_e");
  EXPECT_EQ(CopyGroupName("strcasestr"), "strcasestr");
  EXPECT_EQ(CopyGroupName("_a"), "_a");
}

TEST_F(PreciseTest, SubjectKindNamesRoundTrip) {
  for (const TSubjectKind Kind :
       {TSubjectKind::Candidate, TSubjectKind::Baseline, TSubjectKind::Sweep}) {
    EXPECT_EQ(SubjectKindFromName(SubjectKindName(Kind)), Kind);
  }
  EXPECT_FALSE(SubjectKindFromName("copy").has_value());
}

TEST_F(PreciseTest, WarmupIsDiscardedAndEveryRoundSamplesEverySubjectOnce) {
  TSteppingCounter Counter;
  Counter.Jitter = 10;
  TPreciseOptions Options = OnePassRounds(4, 4);
  std::vector<int> Reported;
  Options.AfterRound = [&](const TPreciseRun& SoFar) { Reported.push_back(SoFar.Context.Rounds); };
  CallsOfCounted = 0;
  const TPreciseRun Run = RunPrecise({Subject("One_a", Counted), Subject("Two_a", Quiet)}, Options);
  EXPECT_EQ(Reported, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(Run.Context.Rounds, 4);
  EXPECT_EQ(Run.Context.StopReason, "round limit");
  EXPECT_EQ(Run.Context.CalibrationNs.size(), 4U);
  const std::array<TSubBenchDefinition, 2> Definitions = SubBenchDefinitions();
  // Five rounds (warm-up included) of one pass of each sub-benchmark, the
  // SubBench1 sample after an untimed pass of its own, SubBench2 straight
  // after it.
  EXPECT_EQ(CallsOfCounted,
            5 * (2 * Definitions[0].CallsPerPass() + Definitions[1].CallsPerPass()));
  for (const TSubjectResult& Result : Run.Subjects) {
    EXPECT_EQ(Result.Rounds, (std::vector<int>{1, 2, 3, 4}));
    for (const TSubBenchMeasurement& Measurement : Result.SubBench) {
      EXPECT_EQ(Measurement.Raw.SamplesNs.size(), 4U);
      EXPECT_EQ(Measurement.Normalised.SamplesNs.size(), 4U);
    }
    // One reading apart: 1000 to 1020 ns for one pass.
    EXPECT_GE(Result.SubBench[0].Raw.Summary.Min, 1000.0 / Definitions[0].CallsPerPass());
    EXPECT_LE(Result.SubBench[0].Raw.Summary.Min, 1020.0 / Definitions[0].CallsPerPass());
  }
  EXPECT_EQ(Run.Context.PassesPerSample, (std::array<int, 2>{1, 1}));
  EXPECT_FALSE(Run.Context.NoiseVerdict.empty());  // a target of 0% is never met
}

TEST_F(PreciseTest, AReachedTargetEndsTheRunAfterTheMinimumRounds) {
  const TSteppingCounter Counter;
  TPreciseOptions Options = InThisProcess();
  Options.MinRounds = 3;
  Options.PassDivisor = 1000000;
  const TPreciseRun Run = RunPrecise({Subject("Steady", Quiet)}, Options);
  EXPECT_EQ(Run.Context.StopReason, "target reached");
  EXPECT_EQ(Run.Context.Rounds, 3);
  EXPECT_EQ(Run.Context.SubjectsWithinTarget, 1);
  EXPECT_TRUE(Run.Context.NoiseVerdict.empty());
}

TEST_F(PreciseTest, AFailingSubjectIsMarkedAndTheOthersGoOn) {
  const TSteppingCounter Counter;
  TPreciseOptions Options = InThisProcess();
  Options.MaxRounds = 2;
  Options.MinRounds = 2;
  Options.PassDivisor = 1000000;
  const TPreciseRun Run =
      RunPrecise({Subject("Bad_a", Throwing), Subject("Good_a", Quiet)}, Options);
  EXPECT_TRUE(Run.Subjects[0].Failed);
  EXPECT_EQ(Run.Subjects[0].Error, "broken");
  EXPECT_TRUE(Run.Subjects[0].SubBench[0].Raw.SamplesNs.empty());
  EXPECT_FALSE(Run.Subjects[1].Failed);
  EXPECT_EQ(Run.Subjects[1].SubBench[1].Raw.SamplesNs.size(), 2U);
  EXPECT_TRUE(Run.CopyComparisons.empty());  // a failed copy is compared with nothing
}

// A subject that keeps the contract is held to the reference's answers on
// the last calls of every timed sample: one that answers 0 fails, saying
// where, and the one that searches is measured.
TEST_F(PreciseTest, ASubjectThatAnswersWronglyWhileTimedFailsWithWhy) {
  const TSteppingCounter Counter;
  TPreciseOptions Options = InThisProcess();
  Options.MaxRounds = 2;
  Options.MinRounds = 2;
  Options.PassDivisor = 1000000;
  TPreciseSubject Wrong = Subject("Wrong_a", Quiet);
  Wrong.KeepsContract = true;
  TPreciseSubject Right = Subject("Right_a", PlainSearch);
  Right.KeepsContract = true;
  const TPreciseRun Run = RunPrecise({Wrong, Right}, Options);
  EXPECT_TRUE(Run.Subjects[0].Failed);
  EXPECT_NE(Run.Subjects[0].Error.find("answered 0 where the reference answers "),
            std::string::npos)
      << Run.Subjects[0].Error;
  EXPECT_NE(Run.Subjects[0].Error.find(" while timed (workload pair "), std::string::npos);
  EXPECT_FALSE(Run.Subjects[1].Failed) << Run.Subjects[1].Error;
}

TEST_F(PreciseTest, AnErrorFromTheRoundCallbackStopsTheRun) {
  const TSteppingCounter Counter;
  TPreciseOptions Options = InThisProcess();
  Options.PassDivisor = 1000000;
  Options.AfterRound = [](const TPreciseRun& SoFar) {
    if (SoFar.Context.Rounds == 2) throw std::logic_error("stop");
  };
  EXPECT_THROW(RunPrecise({Subject("One", Quiet)}, Options), std::logic_error);
}

TEST_F(PreciseTest, NormalisedSamplesCancelARoundThatRanSlow) {
  // Round 3 ran 10% slow for everyone, the calibration included.
  TPreciseRun Run = MadeRun({{"A", {100, 100, 110, 100}}});
  Run.Context.CalibrationNs = {50, 50, 55, 50};
  AnalysePrecise(Run);
  EXPECT_EQ(Run.Subjects[0].SubBench[0].Normalised.SamplesNs,
            (std::vector<double>{100, 100, 100, 100}));
  EXPECT_EQ(Run.Subjects[0].SubBench[0].Raw.Summary.Median, 100.0);
}

TEST_F(PreciseTest, DriftInTimeIsMeasuredOverTheRunsQuarters) {
  // One subject ran 10% slow in the second half of the run, the other stayed.
  std::vector<double> Stepping = Around(100, 40, 1);
  for (std::size_t K = 20; K < 40; ++K) Stepping[K] *= 1.10;
  TPreciseRun Run = MadeRun({{"Steady", Around(100, 40, 2)}, {"Stepping", Stepping}});
  EXPECT_EQ(Run.Context.SubjectsDrifting, 1);
  EXPECT_NEAR(Run.Context.DriftWorstPercent, 10.0, 2.0);
  EXPECT_EQ(Run.Context.DriftWorst.rfind("Stepping SubBench", 0), 0U);
  EXPECT_LT(Run.Context.DriftMedianPercent, Run.Context.DriftWorstPercent);
  // Too few rounds for quarters: nothing is claimed.
  const TPreciseRun Short = MadeRun({{"Stepping", {100, 100, 100, 100, 110, 110, 110, 110}}});
  EXPECT_EQ(Short.Context.SubjectsDrifting, 0);
  EXPECT_TRUE(Short.Context.DriftWorst.empty());
}

TEST_F(PreciseTest, ScoreComesFromTheFastestSampleScaledToTheFullRun) {
  const std::array<TSubBenchDefinition, 2> Definitions = SubBenchDefinitions();
  // ns per call such that the full run takes 0.1 s: score 265 and 134.
  const double Ns1 = 0.1e9 / (Definitions[0].Passes * Definitions[0].CallsPerPass());
  TPreciseRun Run = MadeRun({{"A", {2 * Ns1, Ns1, 3 * Ns1}}});
  EXPECT_EQ(Run.Subjects[0].SubBench[0].Score, 265.0);
}

TEST_F(PreciseTest, CopiesAreComparedPairwiseAndOnlyARealDifferenceIsSignificant) {
  const TPreciseRun Run = MadeRun({{"Alg_a", Around(100, 80, 1)},
                                   {"Alg_b", Around(100, 80, 2)},
                                   {"Alg_c", Around(110, 80, 3)},
                                   {"Single", Around(50, 80, 4)}});
  // a-b, a-c, b-c in both sub-benchmarks; the single copy has no partner.
  ASSERT_EQ(Run.CopyComparisons.size(), 6U);
  for (const TCopyComparison& Comparison : Run.CopyComparisons) {
    const bool WithC = Comparison.B == "Alg_c";
    EXPECT_EQ(Comparison.Significant, WithC) << Comparison.A << " " << Comparison.B;
    if (WithC) {
      EXPECT_NEAR(Comparison.Ratio, 1.10, 0.01);
      EXPECT_LT(Comparison.RatioInterval.Low, 1.10);
      EXPECT_GT(Comparison.RatioInterval.High, 1.10);
      EXPECT_GT(Comparison.RatioInterval.Low, 1.0);
    }
  }
}

TEST_F(PreciseTest, CopiesAreComparedRoundByRoundSoTheHostsSwingsCancel) {
  // The host runs each round at one of five speeds, 20% apart, the same for
  // both copies of the round; b is 2% slower than a. Taken round by round the
  // 2% stands out; the two medians alone would drown it in the swings.
  std::vector<double> A = Around(100, 200, 1);
  std::vector<double> B = Around(102, 200, 2);
  for (std::size_t K = 0; K < A.size(); ++K) {
    const double Host = 1.0 + 0.2 * static_cast<double>((K * 7) % 5);
    A[K] *= Host;
    B[K] *= Host;
  }
  const TPreciseRun Run = MadeRun({{"Alg_a", A}, {"Alg_b", B}});
  ASSERT_EQ(Run.CopyComparisons.size(), 2U);
  for (const TCopyComparison& Comparison : Run.CopyComparisons) {
    EXPECT_TRUE(Comparison.Significant);
    EXPECT_NEAR(Comparison.Ratio, 1.02, 0.004);
    EXPECT_GT(Comparison.RatioInterval.Low, 1.01);
    EXPECT_LT(Comparison.RatioInterval.High, 1.03);
  }
  EXPECT_DOUBLE_EQ(SignTestPValue({1.1, 0.9, 1.0}), 1.0);
  EXPECT_DOUBLE_EQ(SignTestPValue({}), 1.0);
  EXPECT_NEAR(SignTestPValue(std::vector<double>(10, 1.1)), 2.0 / 1024.0, 1e-12);
}

TEST_F(PreciseTest, SplitHalvesKeepOddAndEvenRounds) {
  const TPreciseRun Run = MadeRun({{"A", {1, 2, 3, 4, 5}}});
  const std::array<TPreciseRun, 2> Halves = SplitRunByRoundParity(Run);
  EXPECT_EQ(Halves[0].Subjects[0].SubBench[0].Raw.SamplesNs, (std::vector<double>{1, 3, 5}));
  EXPECT_EQ(Halves[0].Subjects[0].Rounds, (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(Halves[1].Subjects[0].SubBench[1].Raw.SamplesNs, (std::vector<double>{2, 4}));
  EXPECT_EQ(Halves[1].Context.Rounds, 2);
}

TEST_F(PreciseTest, ChartDataGroupsCopiesFastestFirstAndMarksEffects) {
  TPreciseRun Run = MadeRun({{"Slow_a", Around(300, 60, 1)},
                             {"Fast_b", Around(100, 60, 2)},
                             {"Fast_a", Around(100, 60, 3)},
                             {"Fast_d", Around(120, 60, 4)},
                             {"baseline", Around(200, 60, 5)}});
  Run.Subjects[0].Failed = true;
  AnalysePrecise(Run);
  const TPreciseChartData Data = BuildPreciseChartData(Run, 1);
  ASSERT_EQ(Data.Groups.size(), 2U);
  EXPECT_EQ(Data.Groups[0].Algorithm, "Fast");
  EXPECT_EQ(Data.Groups[1].Algorithm, "baseline");
  EXPECT_EQ(Data.FailedNames, std::vector<std::string>{"Slow_a"});
  const auto& Copies = Data.Groups[0].Copies;
  ASSERT_TRUE(Copies[0] && Copies[1] && Copies[3]);
  EXPECT_FALSE(Copies[2].has_value());
  EXPECT_EQ(Copies[1]->Name, "Fast_b");
  EXPECT_EQ(Data.Groups[0].Best, std::min(Copies[0]->MedianNs, Copies[1]->MedianNs));
  // d is 20% slower than a and b: every copy takes part in an effect.
  EXPECT_TRUE(Copies[0]->Effect && Copies[1]->Effect && Copies[3]->Effect);
  EXPECT_FALSE(Data.Groups[1].Copies[0]->Effect);
  EXPECT_LE(Copies[3]->LowNs, Copies[3]->MedianNs);
  EXPECT_GE(Copies[3]->HighNs, Copies[3]->MedianNs);
}

}  // namespace

TEST_F(PreciseTest, TheTargetIsHeldToTheRelativeFiguresAndTheAnchorToItsTimes) {
  // The host's speed wanders by up to 10% from round to round, the same for
  // every subject: the times' intervals are wide, the ratios to the anchor
  // narrow. With an anchor the others reach a 1% target; the anchor itself
  // is held to its times and does not; without one nobody does.
  TSplitMix64 Generator(7);
  std::vector<double> Host;
  Host.reserve(60);
  for (int K = 0; K < 60; ++K) {
    Host.push_back(0.9 + 0.2 * static_cast<double>(Generator.Below(1000)) / 1000.0);
  }
  const TPreciseRun Run =
      HostRun({{"Anchor", 50}, {"Same", 100}, {"Other", 200}}, Host, 3, "Anchor");
  ASSERT_TRUE(Run.Context.SlowRounds.empty());
  EXPECT_GT(VerdictSeries(Run, Run.Subjects[1], 0).Summary.HalfWidthPercent(), 1.0);
  EXPECT_LT(TargetSeries(Run, Run.Subjects[1], 0).Summary.HalfWidthPercent(), 1.0);
  EXPECT_EQ(&TargetSeries(Run, Run.Subjects[0], 0), &VerdictSeries(Run, Run.Subjects[0], 0));
  EXPECT_EQ(Run.Context.SubjectsWithinTarget, 2);
  TPreciseRun Without = Run;
  Without.Context.RelativeTo.clear();
  AnalysePrecise(Without);
  EXPECT_EQ(Without.Context.SubjectsWithinTarget, 0);
}

TEST_F(PreciseTest, SlowRoundsAreFoundAndLeftOutUnlessKept) {
  // Rounds 21 to 30 ran 1.6 times slower for every subject: the calibration
  // (registers only) did not see it.
  std::vector<double> Host(60, 1.0);
  for (std::size_t K = 20; K < 30; ++K) Host[K] = 1.6;
  TPreciseRun Run = HostRun({{"X", 100}, {"Y", 300}}, Host, 1, "X");
  std::vector<int> Expected(10);
  std::iota(Expected.begin(), Expected.end(), 21);
  EXPECT_EQ(Run.Context.SlowRounds, Expected);
  EXPECT_NEAR(Run.Context.RoundSubjectsRatio[24], 1.6, 0.03);
  EXPECT_NEAR(Run.Context.RoundCalibrationRatio[24], 1.0, 1e-12);
  const TSubBenchMeasurement& Y = Run.Subjects[1].SubBench[0];
  EXPECT_EQ(Y.Raw.SamplesNs.size(), 60U);  // every sample stays in the run
  EXPECT_EQ(Y.Raw.Summary.Count, 50);
  EXPECT_EQ(Y.Relative.Summary.Count, 50);
  EXPECT_LT(Y.Raw.Summary.MedianInterval.High, 303.0);
  // The fastest sample, and so the score, are those of all rounds.
  const double Score = Y.Score;
  Run.Context.KeepSlowRounds = true;
  AnalysePrecise(Run);
  EXPECT_EQ(Run.Context.SlowRounds.size(), 10U);
  EXPECT_EQ(Run.Subjects[1].SubBench[0].Raw.Summary.Count, 60);
  EXPECT_EQ(Run.Subjects[1].SubBench[0].Score, Score);
  // A round where the calibration alone ran slow counts too.
  TPreciseRun Clock = HostRun({{"X", 100}}, std::vector<double>(20, 1.0), 1, "X");
  Clock.Context.CalibrationNs[4] *= 1.5;
  AnalysePrecise(Clock);
  EXPECT_EQ(Clock.Context.SlowRounds, std::vector<int>{5});
}

TEST_F(PreciseTest, RelativeFiguresDivideByTheMedianOfTheAnchorsSamplesInTheRound) {
  // The anchor's first sample of every fourth round is 30% off; its two
  // further samples of every round are not.
  std::vector<double> First(40, 100.0);
  for (std::size_t K = 3; K < First.size(); K += 4) First[K] = 130.0;
  TPreciseRun Run =
      MadeRun({{"Anchor", First}, {"Subject", std::vector<double>(40, 200.0)}, {"Other", {}}});
  Run.Subjects[2].SubBench[0].Raw.SamplesNs.assign(40, 300.0);
  Run.Subjects[2].SubBench[1].Raw.SamplesNs.assign(40, 300.0);
  Run.Subjects[2].Rounds = Run.Subjects[1].Rounds;
  Run.Context.RelativeTo = "Anchor";
  Run.Context.AnchorSampled = "Anchor";
  Run.Context.AnchorSamplesPerRound = 3;
  for (auto& PerRound : Run.Context.AnchorFurtherNs) {
    PerRound.assign(40, std::vector<double>{97.0, 100.0});
  }
  AnalysePrecise(Run);
  const std::vector<double>& Ratios = Run.Subjects[1].SubBench[1].Relative.KeptNs;
  ASSERT_EQ(Ratios.size(), 40U);
  for (const double Ratio : Ratios) EXPECT_DOUBLE_EQ(Ratio, 2.0);
  EXPECT_DOUBLE_EQ(Run.Subjects[0].SubBench[0].Relative.Summary.Median, 1.0);  // the anchor itself

  // One sample per round (an older file): the lone sample's rounds show.
  TPreciseRun One = Run;
  One.Context.AnchorSampled.clear();
  AnalysePrecise(One);
  EXPECT_DOUBLE_EQ(One.Subjects[1].SubBench[1].Relative.KeptNs[3], 200.0 / 130.0);
  // Runs that sampled the anchor differently compare their times.
  EXPECT_TRUE(SameAnchor(Run, Run));
  EXPECT_FALSE(SameAnchor(Run, One));
  EXPECT_TRUE(CompareRuns(Run, One, 2.0, 0.05, true).RelativeTo.empty());
  // Another anchor (compare --relative-to) has one sample per round.
  TPreciseRun Other = Run;
  Other.Context.RelativeTo = "Other";
  AnalysePrecise(Other);
  EXPECT_DOUBLE_EQ(Other.Subjects[0].SubBench[0].Relative.KeptNs[3], 130.0 / 300.0);
}

TEST_F(PreciseTest, TheAnchorsSamplesNeverFollowEachOther) {
  // Items 0 (the anchor's own sample, kept) and 7, 8, 9 (further samples)
  // are the anchor's.
  const auto IsAnchor = [](int Item) { return Item == 0 || Item >= 7; };
  const auto Kept = [](int Item) { return Item == 0; };
  struct TCase {
    std::vector<int> Order;
    std::vector<int> Spread;
  };
  for (const TCase& Case : std::vector<TCase>{
           {{1, 7, 2, 0, 3}, {1, 7, 2, 0, 3}},        // nothing to move
           {{1, 7, 8, 2, 9, 3}, {1, 7, 2, 8, 3, 9}},  // each waits for the next other item
           {{7, 8, 9, 0, 1}, {7, 1, 0}},              // the kept one first; no place for 8, 9
           {{0, 7}, {0}},
           {{7, 0}, {7, 0}},  // the anchor's own sample is never left out
       }) {
    EXPECT_EQ(SpreadAnchorItems(Case.Order, IsAnchor, Kept), Case.Spread);
  }
}

TEST_F(PreciseTest, TheAnchorIsSampledSeveralTimesPerRoundOnlyInRunsOfMoreThanTwo) {
  TSteppingCounter Counter;
  TPreciseOptions Options = OnePassRounds(4, 4);
  Options.AnchorSamplesPerRound = 3;
  Options.RelativeTo = "One_a";
  CallsOfCounted = 0;
  const TPreciseRun Run = RunPrecise(
      {Subject("One_a", Counted), Subject("Two_a", Quiet), Subject("Three_a", Quiet)}, Options);
  const std::array<TSubBenchDefinition, 2> Definitions = SubBenchDefinitions();
  // A pair of samples: SubBench1 after its untimed pass, SubBench2 straight after.
  const int CallsPerPair = 2 * Definitions[0].CallsPerPass() + Definitions[1].CallsPerPass();
  // Five rounds (warm-up included) of up to three pairs: with two other
  // pairs and three calibrations, not every further pair finds a place away
  // from another one.
  EXPECT_GT(CallsOfCounted, 5 * CallsPerPair);
  EXPECT_LE(CallsOfCounted, 5 * 3 * CallsPerPair);
  EXPECT_EQ(Run.Context.AnchorSampled, "One_a");
  EXPECT_EQ(Run.Context.AnchorSamplesPerRound, 3);
  std::size_t Further = 0;
  for (const auto& PerRound : Run.Context.AnchorFurtherNs) {
    ASSERT_EQ(PerRound.size(), 4U);
    for (const std::vector<double>& Round : PerRound) {
      EXPECT_LE(Round.size(), 2U);
      Further += Round.size();
    }
  }
  EXPECT_GT(Further, 0U);
  EXPECT_EQ(Run.Subjects[0].Rounds, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(Run.Subjects[0].SubBench[0].Raw.SamplesNs.size(), 4U);

  // A run of two is a pair: one sample of each per round.
  const TPreciseRun Pair =
      RunPrecise({Subject("One_a", Counted), Subject("Two_a", Quiet)}, Options);
  EXPECT_TRUE(Pair.Context.AnchorSampled.empty());
  EXPECT_EQ(Pair.Context.AnchorSamplesPerRound, 1);
  EXPECT_TRUE(Pair.Context.AnchorFurtherNs[0].empty());
}

namespace {

// Which routine made each call, in order: a subject's samples show as runs
// of its calls.
std::vector<char> CallLog;
std::int32_t LogsA(CountedString /*SubStr*/, CountedString /*S*/, std::int32_t /*Offset*/) {
  CallLog.push_back('a');
  return 0;
}
std::int32_t LogsB(CountedString /*SubStr*/, CountedString /*S*/, std::int32_t /*Offset*/) {
  CallLog.push_back('b');
  return 0;
}
std::int32_t LogsC(CountedString /*SubStr*/, CountedString /*S*/, std::int32_t /*Offset*/) {
  CallLog.push_back('c');
  return 0;
}

// The lengths of the runs of one routine's calls in CallLog.
std::vector<int> CallRuns() {
  std::vector<int> Runs;
  for (std::size_t K = 0; K < CallLog.size(); ++K) {
    if (K == 0 || CallLog[K] != CallLog[K - 1]) Runs.push_back(0);
    ++Runs.back();
  }
  return Runs;
}

}  // namespace

TEST_F(PreciseTest, ASubjectsSubBench2SampleFollowsItsSubBench1SampleWithoutAPassOfItsOwn) {
  const std::array<TSubBenchDefinition, 2> Definitions = SubBenchDefinitions();
  const int One = Definitions[0].CallsPerPass();
  const int Two = Definitions[1].CallsPerPass();
  TSteppingCounter Counter;
  TPreciseOptions Options = OnePassRounds(6, 6);
  Options.AnchorSamplesPerRound = 3;  // the anchor's further samples are paired too
  Options.RelativeTo = "A";
  CallLog.clear();
  const TPreciseRun Run =
      RunPrecise({Subject("A", LogsA), Subject("B", LogsB), Subject("C", LogsC)}, Options);
  EXPECT_TRUE(Run.Context.PairedSamples);
  for (const int Length : CallRuns()) {
    // A pair: SubBench1's untimed and timed pass, then SubBench2's pass (the
    // anchor's pairs may follow each other where no other item is left).
    EXPECT_EQ(Length % (2 * One + Two), 0) << Length;
  }
  EXPECT_FALSE(Run.Context.AnchorFurtherNs[1].empty());
  for (std::size_t Round = 0; Round < 6; ++Round) {
    EXPECT_EQ(Run.Context.AnchorFurtherNs[0][Round].size(),
              Run.Context.AnchorFurtherNs[1][Round].size());
  }

  // Unpaired: each sample after an untimed pass of its own, anywhere.
  Options.PairedSamples = false;
  CallLog.clear();
  const TPreciseRun Apart =
      RunPrecise({Subject("A", LogsA), Subject("B", LogsB), Subject("C", LogsC)}, Options);
  EXPECT_FALSE(Apart.Context.PairedSamples);
  std::set<int> Lengths;
  for (const int Length : CallRuns()) Lengths.insert(Length);
  EXPECT_TRUE(Lengths.contains(2 * One));
  EXPECT_TRUE(Lengths.contains(2 * Two));
}

namespace {

// Reads the counter a changing number of times per call: its samples vary,
// while those of subjects that read it never stay the same.
int NoisyCalls = 0;
std::int32_t Noisy(CountedString /*SubStr*/, CountedString /*S*/, std::int32_t /*Offset*/) {
  std::int64_t Ticks = 0;
  const int Reads = ++NoisyCalls % 7;
  for (int K = 0; K < Reads; ++K) QueryPerformanceCounter(Ticks);
  return 0;
}

}  // namespace

TEST_F(PreciseTest, SettledGroupsAreMeasuredLessOftenAndAlwaysTogether) {
  TSteppingCounter Counter;
  TPreciseOptions Options = InThisProcess();
  Options.MinRounds = 30;
  Options.MaxRounds = 30;
  Options.PassDivisor = 1000000;
  Options.RelativeTo = "Wobbly";
  const TPreciseRun Run = RunPrecise({Subject("Steady_a", Quiet), Subject("Steady_b", Quiet),
                                      Subject("Wobbly", Noisy), Subject("Calm", Quiet)},
                                     Options);
  ASSERT_EQ(Run.Context.Rounds, 30);
  EXPECT_TRUE(Run.Context.Adaptive);
  EXPECT_EQ(Run.Context.RelativeTo, "Wobbly");
  const std::vector<int>& Copies = Run.Subjects[0].Rounds;
  // The copies share their rounds; the anchor is in every round.
  EXPECT_EQ(Run.Subjects[1].Rounds, Copies);
  EXPECT_EQ(Run.Subjects[2].Rounds.size(), 30U);
  // Settled at the 30th round's analysis at the latest (the first analysis
  // comes a second into a run): with a counter that ticks a microsecond per
  // reading, the copies were measured in every round until then.
  EXPECT_EQ(Copies.size(), 30U);

  // The same with a first analysis after round 2 (MinRounds): from then on
  // the steady ones, steady relative to a calm anchor, come every
  // SettledPeriod-th round; the wobbly one never settles and keeps the run
  // going, in every round with the anchor.
  Options.MinRounds = 2;
  Options.MaxRounds = 31;
  Options.TargetHalfWidthPercent = 0.0;
  Options.RelativeTo = "Calm";
  const TPreciseRun Later = RunPrecise({Subject("Steady_a", Quiet), Subject("Steady_b", Quiet),
                                        Subject("Wobbly", Noisy), Subject("Calm", Quiet)},
                                       Options);
  const std::vector<int>& Sparse = Later.Subjects[0].Rounds;
  EXPECT_EQ(Later.Subjects[1].Rounds, Sparse);
  EXPECT_EQ(Later.Subjects[2].Rounds.size(), 31U);
  EXPECT_EQ(Later.Subjects[3].Rounds.size(), 31U);
  ASSERT_GE(Sparse.size(), 2U);
  EXPECT_LT(Sparse.size(), 31U);
  for (std::size_t K = 1; K < Sparse.size(); ++K) {
    if (Sparse[K - 1] > 2) {
      EXPECT_EQ(Sparse[K] - Sparse[K - 1], SettledPeriod) << Sparse[K];
    }
  }

  // The anchor's own copies settle like any group; the anchor stays in
  // every round.
  Options.RelativeTo = "Steady_a";
  const TPreciseRun AnchorCopies =
      RunPrecise({Subject("Steady_a", Quiet), Subject("Steady_b", Quiet), Subject("Wobbly", Noisy),
                  Subject("Calm", Quiet)},
                 Options);
  EXPECT_EQ(AnchorCopies.Subjects[0].Rounds.size(), 31U);
  EXPECT_LT(AnchorCopies.Subjects[1].Rounds.size(), 31U);
  EXPECT_EQ(AnchorCopies.Subjects[2].Rounds.size(), 31U);
}

TEST_F(PreciseTest, TheAnchorsShareOfARoundStaysAsInARoundOfEverySubject) {
  TSteppingCounter Counter;
  TPreciseOptions Options = OnePassRounds(2, 31);
  Options.RelativeTo = "Calm";
  Options.AnchorSamplesPerRound = 5;
  const TPreciseRun Run = RunPrecise({Subject("Steady_a", Quiet), Subject("Steady_b", Quiet),
                                      Subject("Wobbly", Noisy), Subject("Calm", Quiet)},
                                     Options);
  const std::vector<int>& Sparse = Run.Subjects[0].Rounds;
  ASSERT_LT(Sparse.size(), 31U);  // the steady copies settled
  std::size_t MostInAFullRound = 0;
  for (int Round = 1; Round <= Run.Context.Rounds; ++Round) {
    const bool Full = std::find(Sparse.begin(), Sparse.end(), Round) != Sparse.end();
    for (const auto& PerRound : Run.Context.AnchorFurtherNs) {
      const std::size_t Further = PerRound.at(static_cast<std::size_t>(Round - 1)).size();
      // One of the three others measured: a third of the four further samples.
      if (!Full) {
        EXPECT_LE(Further, 1U) << Round;
      }
      if (Full) MostInAFullRound = std::max(MostInAFullRound, Further);
    }
  }
  EXPECT_GT(MostInAFullRound, 1U);
}

namespace {

pid_t ParentProcess = 0;
std::int32_t FailsElsewhere(CountedString /*SubStr*/, CountedString /*S*/,
                            std::int32_t /*Offset*/) {
  if (getpid() != ParentProcess) throw std::runtime_error("broken there");
  return 0;
}
std::int32_t EndsElsewhere(CountedString /*SubStr*/, CountedString /*S*/, std::int32_t /*Offset*/) {
  if (getpid() != ParentProcess) _exit(3);
  return 0;
}

}  // namespace

std::int32_t EndsItsProcess(CountedString /*SubStr*/, CountedString /*S*/,
                            std::int32_t /*Offset*/) {
  _exit(0);
}
std::int32_t NeverReturns(CountedString /*SubStr*/, CountedString /*S*/, std::int32_t /*Offset*/) {
  for (;;) pause();
}

// Subjects this process cannot call (no function: loaded routines) are
// measured only by measuring processes, which give them their functions;
// even a run of one process gets one. One that ends its process or never
// answers fails with why, and the run goes on without it.
TEST_F(PreciseTest, SubjectsThatOnlyMeasuringProcessesCallFailAloneWhenTheyTakeThemDown) {
  for (const int Processes : {1, 2}) {
    TPreciseOptions Options;
    Options.Processes = Processes;
    Options.MinRounds = Options.MaxRounds = 4;
    Options.TargetHalfWidthPercent = 0.0;
    Options.PassDivisor = 1000000;
    Options.ItemTimeoutSeconds = 0.3;
    Options.OpenSubjects = [](std::vector<TPreciseSubject>& Subjects) {
      Subjects[1].Function = EndsItsProcess;
      Subjects[2].Function = NeverReturns;
      Subjects[3].Function = Quiet;
    };
    const TPreciseRun Run = RunPrecise({Subject("Quiet_a", Quiet), Subject("Exits", nullptr),
                                        Subject("Hangs", nullptr), Subject("Elsewhere", nullptr)},
                                       Options);
    EXPECT_FALSE(Run.Subjects[0].Failed) << Run.Subjects[0].Error;
    EXPECT_EQ(Run.Subjects[0].SubBench[0].Raw.SamplesNs.size(), 4U);
    EXPECT_TRUE(Run.Subjects[1].Failed);
    EXPECT_NE(Run.Subjects[1].Error.find("it ended its measuring process while timed ("),
              std::string::npos)
        << Run.Subjects[1].Error;
    EXPECT_TRUE(Run.Subjects[2].Failed);
    EXPECT_EQ(Run.Subjects[2].Error, "no answer within 0.3 s (--timeout) while timed");
    EXPECT_FALSE(Run.Subjects[3].Failed) << Run.Subjects[3].Error;
    EXPECT_EQ(Run.Subjects[3].SubBench[1].Raw.SamplesNs.size(), 4U) << Processes;
  }
}

TEST_F(PreciseTest, RoundsAreSpreadOverProcessesInEqualSeededShares) {
  for (int Block = 0; Block < 5; ++Block) {
    std::vector<int> Seen;
    for (int Round = 1 + 4 * Block; Round <= 4 * (Block + 1); ++Round) {
      Seen.push_back(RoundProcess(9, Round, 4));
    }
    std::sort(Seen.begin(), Seen.end());
    EXPECT_EQ(Seen, (std::vector<int>{0, 1, 2, 3})) << Block;
  }
  EXPECT_EQ(RoundProcess(9, 0, 4), 0);  // the warm-up round
  EXPECT_EQ(RoundProcess(9, 7, 1), 0);

  // Real processes, with the real clock: every round measured by its own
  // process, a subject that fails only there marked failed with its error.
  ParentProcess = getpid();
  TPreciseOptions Options;
  Options.Processes = 3;
  Options.MinRounds = Options.MaxRounds = 30;
  Options.TargetHalfWidthPercent = 0.0;
  Options.PassDivisor = 1000000;
  Options.Seed = 5;
  const TPreciseRun Run = RunPrecise(
      {Subject("Quiet_a", Quiet), Subject("Quiet_b", Quiet), Subject("Fails", FailsElsewhere)},
      Options);
  EXPECT_EQ(Run.Context.Processes, 3);
  ASSERT_EQ(Run.Context.RoundProcesses.size(), 30U);
  std::array<int, 3> Shares{};
  for (int Round = 1; Round <= 30; ++Round) {
    const int Process = Run.Context.RoundProcesses[static_cast<std::size_t>(Round - 1)];
    EXPECT_EQ(Process, RoundProcess(5, Round, 3));
    ++Shares.at(static_cast<std::size_t>(Process));
  }
  EXPECT_EQ(Shares, (std::array<int, 3>{10, 10, 10}));
  EXPECT_EQ(Run.Subjects[0].Rounds.size(), 30U);
  EXPECT_EQ(Run.Subjects[1].SubBench[1].Raw.SamplesNs.size(), 30U);
  EXPECT_TRUE(Run.Subjects[2].Failed);
  EXPECT_EQ(Run.Subjects[2].Error, "broken there");
  EXPECT_TRUE(Run.Subjects[2].SubBench[0].Raw.SamplesNs.empty());

  // A process that ends instead of answering fails the subject it was
  // measuring, with the reason; a new process measures the others.
  const TPreciseRun Ended =
      RunPrecise({Subject("Ends", EndsElsewhere), Subject("Quiet_a", Quiet)}, Options);
  EXPECT_TRUE(Ended.Subjects[0].Failed);
  const std::string& What = Ended.Subjects[0].Error;
  EXPECT_NE(What.find("it ended its measuring process while timed ("), std::string::npos) << What;
  EXPECT_NE(What.find("ended with exit code 3 before it answered"), std::string::npos) << What;
  EXPECT_FALSE(Ended.Subjects[1].Failed);
  EXPECT_EQ(Ended.Subjects[1].Rounds.size(), 30U);
}

TEST_F(PreciseTest, TheBudgetIsKeptAndNonsenseIsRefused) {
  TSteppingCounter Counter;
  Counter.Step = 100000;  // 0.1 ms per reading
  Counter.Jitter = 1000;
  TPreciseOptions Options = InThisProcess();
  Options.PassDivisor = 1000000;
  Options.TargetHalfWidthPercent = 0.0;
  Options.BudgetSeconds = 0.5;
  Options.SpentBeforeSeconds = 0.1;
  const TPreciseRun Run = RunPrecise({Subject("One", Quiet)}, Options);
  EXPECT_EQ(Run.Context.StopReason, "budget spent");
  EXPECT_LE(Run.Context.ElapsedSeconds, 0.5 * 1.02);
  EXPECT_GT(Run.Context.ElapsedSeconds, 0.45);
  const std::vector<std::function<void(TPreciseOptions&)>> Nonsense = {
      [](TPreciseOptions& O) { O.BudgetSeconds = std::nan(""); },
      [](TPreciseOptions& O) { O.BudgetSeconds = std::numeric_limits<double>::infinity(); },
      [](TPreciseOptions& O) { O.TargetHalfWidthPercent = std::nan(""); },
      [](TPreciseOptions& O) {
        O.MinRounds = 10;
        O.MaxRounds = 3;
      },
      [](TPreciseOptions& O) { O.RelativeTo = "Nobody"; },
      [](TPreciseOptions& O) { O.AnchorSamplesPerRound = 0; },
      [](TPreciseOptions& O) { O.Processes = 0; },
      [](TPreciseOptions& O) { O.Processes = MaxProcesses + 1; }};
  for (std::size_t K = 0; K < Nonsense.size(); ++K) {
    TPreciseOptions Bad;
    Nonsense[K](Bad);
    EXPECT_THROW(static_cast<void>(RunPrecise({Subject("One", Quiet)}, Bad)), std::invalid_argument)
        << K;
  }
}

namespace {

// A run of one subject whose rounds end evenly over Seconds (none: no times).
TPreciseRun SpannedRun(const std::vector<double>& Samples, double Seconds, double LeastSpan) {
  TPreciseRun Run = precise_test::MadeRun({{"Subject", Samples}});
  for (std::size_t K = 0; K < Samples.size() && Seconds > 0.0; ++K) {
    Run.Context.RoundEndSeconds.push_back(Seconds * static_cast<double>(K + 1) /
                                          static_cast<double>(Samples.size()));
  }
  Run.Context.LeastSpanSeconds = LeastSpan;
  AnalysePrecise(Run);
  return Run;
}

}  // namespace

// Rounds one after another agree more closely than stretches of time do: the
// interval for another run is taken over stretches of the run's seconds. A
// host that changed half way holds both halves' medians in it, where the
// interval of the rounds holds neither.
TEST_F(PreciseTest, TheIntervalForAnotherRunHoldsWhatStretchesOfTimeShow) {
  std::vector<double> Shifted = precise_test::Around(100.0, 300, 5);
  for (std::size_t K = 150; K < Shifted.size(); ++K) Shifted[K] *= 1.04;
  const struct {
    const char* Name;
    std::vector<double> Samples;
    double Seconds;
    bool HasSpan;
    double LeastPercent, MostPercent;  // of the interval's half-width
  } Cases[] = {
      {"steady", precise_test::Around(100.0, 300, 3), 60.0, true, 0.0, 1.0},
      {"shifted", Shifted, 60.0, true, 2.5, 6.0},
      {"no round times", Shifted, 0.0, false, 0.0, 0.0},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TPreciseRun Run = SpannedRun(Case.Samples, Case.Seconds, 0.0);
    const TSeries& Series = Run.Subjects[0].SubBench[0].Raw;
    ASSERT_EQ(Series.Span.has_value(), Case.HasSpan);
    if (!Case.HasSpan) continue;
    EXPECT_LE(Series.Span->Low, Series.Summary.MedianInterval.Low);
    EXPECT_GE(Series.Span->High, Series.Summary.MedianInterval.High);
    EXPECT_GE(Series.SpanHalfWidthPercent(), Case.LeastPercent);
    EXPECT_LE(Series.SpanHalfWidthPercent(), Case.MostPercent);
  }
  const TPreciseRun ShiftedRun = SpannedRun(Shifted, 60.0, 0.0);
  const TSeries& Both = ShiftedRun.Subjects[0].SubBench[0].Raw;
  for (const double HalfMedian : {Median({Shifted.begin(), Shifted.begin() + 150}),
                                  Median({Shifted.begin() + 150, Shifted.end()})}) {
    EXPECT_FALSE(HalfMedian >= Both.Summary.MedianInterval.Low &&
                 HalfMedian <= Both.Summary.MedianInterval.High);
    EXPECT_TRUE(HalfMedian >= Both.Span->Low && HalfMedian <= Both.Span->High);
  }
}

// The target ends a run only once its rounds span the least span, in the
// interval for another run; a run that ended sooner says it saw too little.
TEST_F(PreciseTest, TheTargetWaitsForTheLeastSpanAndARunShortOfItSaysSo) {
  const std::vector<double> Steady = precise_test::Around(100.0, 300, 7);
  const struct {
    double Seconds, LeastSpan;
    bool Within;
    const char* Verdict;  // in SpanVerdict, or empty
  } Cases[] = {
      {10.0, 30.0, false, "the rounds span 10.0 s of the least 30 s"},
      {40.0, 30.0, true, ""},
      {0.0, 30.0, false, "the rounds span 0.0 s of the least 30 s"},  // no times: unseen
      {10.0, 0.0, true, ""},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.Seconds << " s, least " << Case.LeastSpan);
    const TPreciseRun Run = SpannedRun(Steady, Case.Seconds, Case.LeastSpan);
    EXPECT_EQ(WithinTarget(Run, Run.Subjects[0]), Case.Within);
    EXPECT_EQ(Run.Context.SubjectsWithinTarget, Case.Within ? 1 : 0);
    if (*Case.Verdict == '\0') {
      EXPECT_EQ(Run.Context.SpanVerdict, "");
    } else {
      EXPECT_NE(Run.Context.SpanVerdict.find(Case.Verdict), std::string::npos)
          << Run.Context.SpanVerdict;
    }
  }
  // The target is held to the wider interval: a host that changed half way
  // keeps a steady-looking run from its target of 1%.
  std::vector<double> Shifted = Steady;
  for (std::size_t K = 150; K < Shifted.size(); ++K) Shifted[K] *= 1.04;
  const TPreciseRun Run = SpannedRun(Shifted, 60.0, 30.0);
  EXPECT_FALSE(WithinTarget(Run, Run.Subjects[0]));
}

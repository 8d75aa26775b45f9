#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <set>
#include <stdexcept>

#include "comparison/PairComparison.h"
#include "comparison/RunComparison.h"
#include "measurement/PreciseAnalysis.h"
#include "measurement/PreciseRunner.h"
#include "measurement/SubBenchmarks.h"
#include "measurement/Workload.h"
#include "platform/PerformanceCounter.h"
#include "results/PreciseChart.h"
#include "support/PlainSearch.h"

namespace {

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

// A run built from samples: subject K's samples in both sub-benchmarks,
// rounds 1 .. n, a steady calibration.
TPreciseRun MadeRun(const std::vector<std::pair<std::string, std::vector<double>>>& Samples) {
  TPreciseRun Run;
  std::size_t Rounds = 0;
  for (const auto& [Name, Values] : Samples) {
    TSubjectResult Result;
    Result.Subject.Name = Name;
    for (auto& Measurement : Result.SubBench) Measurement.Raw.SamplesNs = Values;
    Result.Rounds.resize(Values.size());
    std::iota(Result.Rounds.begin(), Result.Rounds.end(), 1);
    Rounds = std::max(Rounds, Values.size());
    Run.Subjects.push_back(Result);
  }
  Run.Context.Rounds = static_cast<int>(Rounds);
  Run.Context.CalibrationNs.assign(Rounds, 5e6);
  Run.Context.TargetHalfWidthPercent = 1.0;
  AnalysePrecise(Run);
  return Run;
}

// n values around Centre with a spread of about +-1%, in a fixed order.
std::vector<double> Around(double Centre, int Count, std::uint64_t Seed) {
  TSplitMix64 Generator(Seed);
  std::vector<double> Values;
  Values.reserve(static_cast<std::size_t>(Count));
  for (int K = 0; K < Count; ++K) {
    Values.push_back(Centre * (0.99 + 0.02 * static_cast<double>(Generator.Below(1000)) / 1000.0));
  }
  return Values;
}

// A stepping counter is this process's alone: runs that read it are
// measured here, not in copies of the process.
TPreciseOptions InThisProcess() {
  TPreciseOptions Options;
  Options.Processes = 1;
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

TEST_F(PreciseTest, CompareFlagsOnlySignificantDifferencesBeyondTheThreshold) {
  const TPreciseRun A = MadeRun({{"Same", Around(100, 60, 1)},
                                 {"Doubled", Around(100, 60, 2)},
                                 {"Slightly", Around(100, 60, 3)},
                                 {"Gone", Around(100, 60, 4)}});
  const TPreciseRun B = MadeRun({{"Same", Around(100, 60, 5)},
                                 {"Doubled", Around(200, 60, 6)},
                                 {"Slightly", Around(98.5, 60, 7)},
                                 {"New", Around(100, 60, 8)}});
  const TRunComparison Comparison = CompareRuns(A, B, 2.0, 0.05);
  ASSERT_EQ(Comparison.Rows.size(), 6U);
  for (const TRunComparisonRow& Row : Comparison.Rows) {
    EXPECT_EQ(Row.Flagged, Row.Name == "Doubled") << Row.Name;
    if (Row.Name == "Doubled") {
      EXPECT_NEAR(Row.Ratio, 2.0, 0.03);
      EXPECT_LT(Row.RatioInterval.Low, Row.Ratio);
      EXPECT_GT(Row.RatioInterval.High, Row.Ratio);
    }
    // 1.5% faster is significant with these samples, but within the threshold.
    if (Row.Name == "Slightly") {
      EXPECT_TRUE(Row.Significant);
    }
  }
  EXPECT_EQ(Comparison.Slower, 1);
  EXPECT_EQ(Comparison.Faster, 0);
  EXPECT_EQ(Comparison.Unchanged, 2);
  EXPECT_EQ(Comparison.OnlyInA, std::vector<std::string>{"Gone"});
  EXPECT_EQ(Comparison.OnlyInB, std::vector<std::string>{"New"});
  // A lower threshold flags the small difference too, as faster.
  EXPECT_EQ(CompareRuns(A, B, 1.0, 0.05).Faster, 1);
}

// Samples of other passes measure another time per call: the rows of such
// a sub-benchmark cannot tell, however far apart they lie.
TEST_F(PreciseTest, RowsOfSamplesOfOtherPassesAreUndecidedNotFlagged) {
  TPreciseRun A = MadeRun({{"One", Around(100, 60, 1)}});
  TPreciseRun B = MadeRun({{"One", Around(110, 60, 2)}});
  A.Context.PassDivisor = 100;
  A.Context.PassesPerSample = {100, 10};
  B.Context.PassDivisor = 1000;
  B.Context.PassesPerSample = {100, 1};
  const TRunComparison Comparison = CompareRuns(A, B, 2.0, 0.05);
  ASSERT_EQ(Comparison.Rows.size(), 2U);
  EXPECT_TRUE(Comparison.Rows[0].Flagged);
  EXPECT_FALSE(Comparison.Rows[1].Flagged);
  EXPECT_TRUE(Comparison.Rows[1].SamplesDiffer && Comparison.Rows[1].Undecided);
  EXPECT_EQ(Comparison.Notes,
            (std::vector<std::string>{
                "A took 1/100 (100, 10) of the passes per sample (SubBench1, SubBench2) and B "
                "1/1000 (100, 1): a sample of another length measures another time per call, so "
                "the rows of such a sub-benchmark are undecided (?)"}));
  B.Context.PassesPerSample = {100, 10};
  EXPECT_EQ(CompareRuns(A, B, 2.0, 0.05).Slower, 1);
  EXPECT_TRUE(CompareRuns(A, B, 2.0, 0.05).Notes.empty());
  // Samples warmed otherwise: SubBench2 after SubBench1 against after a pass.
  B.Context.PairedSamples = true;
  const TRunComparison Paired = CompareRuns(A, B, 2.0, 0.05);
  EXPECT_TRUE(Paired.Rows[0].Flagged);
  EXPECT_TRUE(Paired.Rows[1].SamplesDiffer && Paired.Rows[1].Undecided);
  ASSERT_EQ(Paired.Notes.size(), 1U);
  EXPECT_EQ(Paired.Notes[0].rfind("A took its SubBench2 samples after an untimed pass of "
                                  "their own and B straight after the subject's SubBench1 "
                                  "sample: ",
                                  0),
            0U);
}

TEST_F(PreciseTest, FiguresThatMovedAsAWholeAreUndecidedNotFlagged) {
  // Sixteen subjects (32 rows of times); in B every one Factor times as
  // slow, and subject 0 by Own on top.
  const auto Runs = [](double Factor, double Own) {
    std::vector<std::pair<std::string, std::vector<double>>> OfA;
    std::vector<std::pair<std::string, std::vector<double>>> OfB;
    for (int K = 0; K < 16; ++K) {
      const std::string Name = "S" + std::to_string(K);
      OfA.emplace_back(Name, Around(100, 60, static_cast<std::uint64_t>(K) + 1));
      OfB.emplace_back(Name, Around(100 * Factor * (K == 0 ? Own : 1.0), 60,
                                    static_cast<std::uint64_t>(K) + 101));
    }
    return CompareRuns(MadeRun(OfA), MadeRun(OfB), 2.0, 0.05);
  };
  struct TCase {
    double Factor;
    double Own;
    int Slower;
    int Undecided;
    bool Note;
  };
  for (const TCase& Case : std::vector<TCase>{
           {1.0, 1.1, 1, 0, false},   // one routine changed: flagged
           {1.5, 1.0, 0, 16, true},   // the host: nobody flagged
           {1.5, 1.1, 0, 16, true},   // a change on top of it cannot be told either
           {1.01, 1.1, 1, 0, false},  // a shift within the threshold stays a shift
       }) {
    const TRunComparison Comparison = Runs(Case.Factor, Case.Own);
    EXPECT_EQ(Comparison.Slower, Case.Slower) << Case.Factor;
    EXPECT_EQ(Comparison.Undecided, Case.Undecided) << Case.Factor;
    EXPECT_EQ(Comparison.Notes.size(), Case.Note ? 1U : 0U) << Case.Factor;
    EXPECT_NEAR(Comparison.CommonShiftPercent, 100.0 * (Case.Factor - 1.0), 1.0);
    for (const TRunComparisonRow& Row : Comparison.Rows) {
      EXPECT_EQ(Row.MovedAsAWhole, Case.Note);
      EXPECT_FALSE(Row.Flagged && Row.MovedAsAWhole);
    }
  }

  // Relative figures that moved as a whole: every subject 10% faster
  // against an anchor whose times held, as between the host's states here.
  std::vector<std::pair<std::string, std::vector<double>>> OfA{{"Anchor", Around(50, 60, 7)}};
  std::vector<std::pair<std::string, std::vector<double>>> OfB{{"Anchor", Around(50, 60, 8)}};
  for (int K = 0; K < 16; ++K) {
    const std::string Name = "S" + std::to_string(K);
    OfA.emplace_back(Name, Around(100, 60, static_cast<std::uint64_t>(K) + 1));
    OfB.emplace_back(Name, Around(90, 60, static_cast<std::uint64_t>(K) + 101));
  }
  TPreciseRun A = MadeRun(OfA);
  TPreciseRun B = MadeRun(OfB);
  for (TPreciseRun* Run : {&A, &B}) {
    Run->Context.RelativeTo = "Anchor";
    AnalysePrecise(*Run);
  }
  const TRunComparison Relative = CompareRuns(A, B, 2.0, 0.05, true);
  EXPECT_EQ(Relative.RelativeTo, "Anchor");
  EXPECT_NEAR(Relative.RelativeShiftPercent, -10.0, 1.0);
  EXPECT_EQ(Relative.Faster, 0);
  EXPECT_EQ(Relative.Undecided, 17);  // the anchor's own rows of times too
  ASSERT_EQ(Relative.Notes.size(), 1U);
  EXPECT_EQ(Relative.Notes[0].rfind("the relative figures as a whole", 0), 0U);
}

TEST_F(PreciseTest, NormalisedCompareCancelsAClockThatRanSlowForAWholeRun) {
  // B ran 5% slow throughout, its calibration kernel too; the kernel was
  // sized twice as long in B. Raw times flag everyone, normalised ones nobody,
  // and a real change still shows.
  TPreciseRun A = MadeRun({{"X", Around(100, 60, 1)}, {"Y", Around(300, 60, 2)}});
  A.Context.CalibrationIterations = 1000;
  std::vector<double> Y = Around(300 * 1.05, 60, 4);
  for (double& Sample : Y) Sample *= 1.10;
  TPreciseRun B = MadeRun({{"X", Around(100 * 1.05, 60, 3)}, {"Y", Y}});
  B.Context.CalibrationIterations = 2000;
  B.Context.CalibrationNs.assign(B.Context.CalibrationNs.size(), 2 * 5e6 * 1.05);
  for (TPreciseRun* Run : {&A, &B}) {
    Run->Context.Verdicts = TVerdictSeries::Normalised;
    AnalysePrecise(*Run);
  }
  const TRunComparison Normalised = CompareRuns(A, B, 2.0, 0.05);
  EXPECT_NEAR(Normalised.CalibrationScale, 1 / 1.05, 1e-12);
  for (const TRunComparisonRow& Row : Normalised.Rows) {
    EXPECT_EQ(Row.Flagged, Row.Name == "Y") << Row.Name;
    EXPECT_NEAR(Row.Ratio, Row.Name == "Y" ? 1.10 : 1.0, 0.01) << Row.Name;
  }
  for (TPreciseRun* Run : {&A, &B}) Run->Context.Verdicts = TVerdictSeries::Raw;
  const TRunComparison Raw = CompareRuns(A, B, 2.0, 0.05);
  EXPECT_EQ(Raw.CalibrationScale, 1.0);
  EXPECT_EQ(Raw.Slower, 2);
}

TEST_F(PreciseTest, ADifferenceWithinARunsOwnDriftIsUndecidedNotFlagged) {
  // In A, "Drifting" ran 10% slower in its second half; in B it runs at
  // that slower speed throughout. That is no more than A itself changed
  // within the run: the compare cannot tell. A 3% change of a steady
  // subject is flagged.
  std::vector<double> Drifting = Around(100, 40, 1);
  for (std::size_t K = 20; K < 40; ++K) Drifting[K] *= 1.10;
  const TPreciseRun A = MadeRun({{"Drifting", Drifting}, {"Steady", Around(100, 40, 2)}});
  const TPreciseRun B = MadeRun({{"Drifting", Around(110, 40, 3)}, {"Steady", Around(103, 40, 4)}});
  const TRunComparison Comparison = CompareRuns(A, B, 2.0, 0.05);
  for (const TRunComparisonRow& Row : Comparison.Rows) {
    const bool IsDrifting = Row.Name == "Drifting";
    EXPECT_TRUE(Row.Significant) << Row.Name;
    EXPECT_EQ(Row.WithinDrift, IsDrifting) << Row.Name;
    EXPECT_EQ(Row.Undecided, IsDrifting) << Row.Name;
    EXPECT_EQ(Row.Flagged, !IsDrifting) << Row.Name;
    EXPECT_GT(Row.DriftPercent, IsDrifting ? 3.0 : -1.0) << Row.Name;
  }
  EXPECT_EQ(Comparison.Slower, 1);
  EXPECT_EQ(Comparison.Unchanged, 0);
  EXPECT_EQ(Comparison.Undecided, 1);
  EXPECT_EQ(Comparison.WithinDrift, 1);
}

TEST_F(PreciseTest, AFigureThatWandersInShortStretchesIsHeldToThatWanderingNotFlagged) {
  // "Wandering" runs 4% slower in every other stretch of 25 rounds: each
  // quarter of the run holds as many slow stretches as fast ones, so the
  // quarters agree, but a run that happened to catch more slow stretches
  // would differ by up to that much. B at the slow speed throughout is held
  // to it; a steady subject 3% slower is flagged.
  std::vector<double> Wandering = Around(100, 400, 1);
  for (std::size_t K = 0; K < Wandering.size(); ++K) {
    if ((K / 25) % 2 == 1) Wandering[K] *= 1.04;
  }
  const TPreciseRun A = MadeRun({{"Wandering", Wandering}, {"Steady", Around(100, 400, 2)}});
  const TPreciseRun B =
      MadeRun({{"Wandering", Around(104, 400, 3)}, {"Steady", Around(103, 400, 4)}});
  EXPECT_EQ(DriftPercent(A.Subjects[0].SubBench[0].Raw, A.Context.Level).value_or(-1.0), 0.0);
  EXPECT_GT(
      DriftPercent(A.Subjects[0].SubBench[0].Raw, A.Context.Level, CompareStretches).value_or(0.0),
      2.5);
  const TRunComparison Comparison = CompareRuns(A, B, 2.0, 0.05);
  for (const TRunComparisonRow& Row : Comparison.Rows) {
    EXPECT_EQ(Row.Flagged, Row.Name == "Steady") << Row.Name;
  }
  EXPECT_EQ(Comparison.Slower, 1);
  EXPECT_EQ(Comparison.Undecided, 1);
}

TEST_F(PreciseTest, ARunComparedWithItselfFlagsNothing) {
  const TPreciseRun A = MadeRun({{"X", Around(100, 40, 1)}, {"Y", Around(300, 40, 2)}});
  const TRunComparison Comparison = CompareRuns(A, A, 2.0, 0.05);
  EXPECT_EQ(Comparison.Unchanged, 2);
  EXPECT_EQ(Comparison.MedianAbsoluteDifferencePercent, 0.0);
  for (const TRunComparisonRow& Row : Comparison.Rows) EXPECT_FALSE(Row.Significant);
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

namespace {

// A run in which every subject's samples of round r are multiplied by
// Host[r - 1] (the host's speed in that round); Anchor is the relative anchor.
TPreciseRun HostRun(const std::vector<std::pair<std::string, double>>& Centres,
                    const std::vector<double>& Host, std::uint64_t Seed,
                    const std::string& Anchor) {
  std::vector<std::pair<std::string, std::vector<double>>> Samples;
  for (const auto& [Name, Centre] : Centres) {
    std::vector<double> Values = Around(Centre, static_cast<int>(Host.size()), Seed++);
    for (std::size_t K = 0; K < Values.size(); ++K) Values[K] *= Host[K];
    Samples.emplace_back(Name, Values);
  }
  TPreciseRun Run = MadeRun(Samples);
  Run.Context.RelativeTo = Anchor;
  AnalysePrecise(Run);
  return Run;
}

}  // namespace

TEST_F(PreciseTest, RelativeFiguresCancelAHostThatRanSlowerForAWholeRun) {
  // B's host ran 6% slower throughout, and "Changed" does 3% more work in B.
  // Times: everything is slower. Relative to the anchor: only "Changed".
  const std::vector<double> Steady(60, 1.0);
  const std::vector<double> Slower(60, 1.06);
  const TPreciseRun A =
      HostRun({{"Anchor", 50}, {"Same", 100}, {"Changed", 200}}, Steady, 1, "Anchor");
  const TPreciseRun B =
      HostRun({{"Anchor", 50}, {"Same", 100}, {"Changed", 206}}, Slower, 11, "Anchor");
  ASSERT_TRUE(SameAnchor(A, B));
  const TSeries& Relative = A.Subjects[2].SubBench[0].Relative;
  EXPECT_EQ(Relative.Summary.Count, 60);
  EXPECT_NEAR(Relative.Summary.Median, 4.0, 0.1);
  EXPECT_EQ(A.Subjects[0].SubBench[1].Relative.Summary.Median, 1.0);  // the anchor itself

  const TRunComparison Relatives = CompareRuns(A, B, 2.0, 0.05, true);
  EXPECT_EQ(Relatives.RelativeTo, "Anchor");
  for (const TRunComparisonRow& Row : Relatives.Rows) {
    // The anchor's own row compares its times: 6% slower.
    EXPECT_EQ(Row.Flagged, Row.Name != "Same") << Row.Name;
    if (Row.Name == "Changed") {
      EXPECT_NEAR(Row.Ratio, 1.03, 0.01);
    }
  }
  const TRunComparison Times = CompareRuns(A, B, 2.0, 0.05, false);
  EXPECT_TRUE(Times.RelativeTo.empty());
  EXPECT_EQ(Times.Slower, 3);
  // Different anchors: times only.
  TPreciseRun Other = B;
  Other.Context.RelativeTo = "Same";
  AnalysePrecise(Other);
  EXPECT_FALSE(SameAnchor(A, Other));
  EXPECT_TRUE(CompareRuns(A, Other, 2.0, 0.05, true).RelativeTo.empty());
}

TEST_F(PreciseTest, AFigureThatDiffersBetweenTheRunsProcessesIsUndecidedNotFlagged) {
  // A's rounds go to four processes in turn, in two of which "Placed" runs
  // 5% slower relative to the anchor (where its pages lie, say); B's one
  // process is like those two. Neither drifts in time, so only the
  // processes tell that a difference of that size between the runs cannot
  // tell; "Changed", 3% more work in B and alike in every process, is
  // flagged.
  const auto Run = [](int Processes, double Changed, std::uint64_t Seed) {
    TPreciseRun Made = HostRun({{"Anchor", 50}, {"Placed", 150}, {"Changed", Changed}},
                               std::vector<double>(160, 1.0), Seed, "Anchor");
    Made.Context.Processes = Processes;
    for (int Round = 1; Round <= 160 && Processes > 1; ++Round) {
      Made.Context.RoundProcesses.push_back((Round - 1) % Processes);
    }
    for (auto& Measurement : Made.Subjects[1].SubBench) {
      std::vector<double>& Samples = Measurement.Raw.SamplesNs;
      for (std::size_t K = 0; K < Samples.size(); ++K) {
        Samples[K] *= Processes == 1 || K % 4 >= 2 ? 1.05 : 1.0;
      }
    }
    AnalysePrecise(Made);
    return Made;
  };
  const TPreciseRun A = Run(4, 200, 1);
  const TPreciseRun B = Run(1, 206, 11);
  // Medians of 1, 1, 1.05 and 1.05 times 3: t(3) times their standard
  // error is about 4.5% of the median.
  EXPECT_NEAR(ProcessSpreadPercent(A.Subjects[1].SubBench[0].Relative, A.Context).value_or(0.0),
              4.5, 0.5);
  EXPECT_LT(ProcessSpreadPercent(A.Subjects[2].SubBench[0].Relative, A.Context).value_or(-1.0),
            1.0);
  EXPECT_FALSE(ProcessSpreadPercent(B.Subjects[1].SubBench[0].Relative, B.Context).has_value());
  EXPECT_EQ(DriftPercent(A.Subjects[1].SubBench[0].Relative, A.Context.Level).value_or(-1.0), 0.0);
  EXPECT_EQ(A.Context.SubjectsSpreadOverProcesses, 1);
  EXPECT_EQ(A.Context.ProcessSpreadWorst, "Placed SubBench1");

  const TRunComparison Comparison = CompareRuns(A, B, 2.0, 0.05, true);
  for (const TRunComparisonRow& Row : Comparison.Rows) {
    if (Row.Name == "Placed") {
      EXPECT_GT(Row.Ratio, 1.02);
      EXPECT_TRUE(Row.Undecided && !Row.Flagged);
    }
    if (Row.Name == "Changed") {
      EXPECT_TRUE(Row.Flagged);
    }
  }
  EXPECT_EQ(Comparison.Slower, 1);
  EXPECT_EQ(Comparison.Undecided, 1);
}

TEST_F(PreciseTest, ARatioThatMovesWithTheHostsStateIsUndecidedNotFlagged) {
  // In A every other round is busy (all 8% slower, below the slow-round
  // limit, evenly spread in time); "Sensitive" slows by 6% more than the rest
  // then. B runs busy throughout. Its relative figure moves by that much
  // within A, so a difference of that size between the runs cannot tell;
  // "Changed", 3% more work in B and steady relative to the anchor, is flagged.
  const auto Busy = [](int Rounds, bool Alternating) {
    std::vector<double> Host(static_cast<std::size_t>(Rounds), 1.08);
    for (std::size_t K = 0; Alternating && K < Host.size(); K += 2) Host[K] = 1.0;
    return Host;
  };
  const auto Run = [&Busy](bool Alternating, double Changed, std::uint64_t Seed) {
    const std::vector<double> Host = Busy(80, Alternating);
    TPreciseRun Made =
        HostRun({{"Anchor", 50}, {"Same", 100}, {"Sensitive", 150}, {"Changed", Changed}}, Host,
                Seed, "Anchor");
    for (auto& Measurement : Made.Subjects[2].SubBench) {
      std::vector<double>& Samples = Measurement.Raw.SamplesNs;
      for (std::size_t K = 0; K < Samples.size(); ++K) Samples[K] *= Host[K] > 1.0 ? 1.06 : 1.0;
    }
    AnalysePrecise(Made);
    return Made;
  };
  const TPreciseRun A = Run(true, 200, 1);
  const TPreciseRun B = Run(false, 206, 11);
  ASSERT_TRUE(A.Context.SlowRounds.empty());
  EXPECT_GT(HostStatePercent(A.Subjects[2].SubBench[0].Relative, A.Context).value_or(0.0), 3.0);
  EXPECT_EQ(HostStatePercent(A.Subjects[3].SubBench[0].Relative, A.Context).value_or(-1.0), 0.0);
  EXPECT_EQ(DriftPercent(A.Subjects[2].SubBench[0].Relative, A.Context.Level).value_or(-1.0), 0.0);

  const TRunComparison Comparison = CompareRuns(A, B, 2.0, 0.05, true);
  for (const TRunComparisonRow& Row : Comparison.Rows) {
    if (Row.Name == "Sensitive") {
      EXPECT_GT(Row.Ratio, 1.02);
      EXPECT_FALSE(Row.Flagged);
      EXPECT_TRUE(Row.Undecided);
    }
    if (Row.Name == "Changed") {
      EXPECT_TRUE(Row.Flagged);
    }
    // The anchor's own row compares its times, which moved with the host.
    if (Row.Name == "Anchor") {
      EXPECT_TRUE(Row.Undecided && !Row.Flagged);
    }
  }
  EXPECT_EQ(Comparison.Undecided, 2);
  EXPECT_EQ(Comparison.Slower, 1);
}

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

TEST_F(PreciseTest, APairIsComparedRoundByRound) {
  // The host's speed swings by +-10% from round to round: ratios of one
  // round cancel it, and a 3% difference shows with an interval that
  // excludes 1.
  std::vector<double> Host(80);
  for (std::size_t K = 0; K < Host.size(); ++K)
    Host[K] = 1.0 + 0.1 * std::sin(static_cast<double>(K) * 0.7);
  struct TCase {
    double Centre;
    TPairVerdict Verdict;
  };
  for (const TCase& Case : {TCase{103, TPairVerdict::Slower}, TCase{97, TPairVerdict::Faster},
                            TCase{100.2, TPairVerdict::Same}}) {
    const TPreciseRun Run = HostRun({{"A", 100}, {"B", Case.Centre}}, Host, 1, "A");
    const TPairComparison Pair = ComparePair(Run, "A", "B", 2.0, 0.05);
    EXPECT_EQ(Pair.Verdict, Case.Verdict) << Case.Centre;
    for (const TPairRow& Row : Pair.Rows) {
      EXPECT_EQ(Row.Rounds, 80);
      EXPECT_NEAR(Row.Ratio, Case.Centre / 100, 0.006) << Case.Centre;
      EXPECT_LT(Row.RatioInterval.High - Row.RatioInterval.Low, 0.012) << Case.Centre;
    }
  }
  // Twelve rounds with a spread of +-10% each: the interval is too wide to tell.
  std::vector<std::pair<std::string, std::vector<double>>> Wide = {{"A", {}}, {"B", {}}};
  TSplitMix64 Generator(5);
  for (auto& [Name, Values] : Wide) {
    for (int K = 0; K < 12; ++K) {
      Values.push_back(100 * (0.9 + 0.2 * static_cast<double>(Generator.Below(1000)) / 1000));
    }
  }
  const TPreciseRun Noisy = MadeRun(Wide);
  EXPECT_EQ(ComparePair(Noisy, "A", "B", 2.0, 0.05).Verdict, TPairVerdict::Undecided);
  EXPECT_THROW(ComparePair(Noisy, "A", "C", 2.0, 0.05), std::invalid_argument);
  EXPECT_THROW(ComparePair(Noisy, "A", "A", 2.0, 0.05), std::invalid_argument);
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

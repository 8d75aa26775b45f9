#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "measurement/Statistics.h"

namespace {

std::vector<double> Ramp(int Count, double First = 1.0) {
  std::vector<double> Values(static_cast<std::size_t>(Count));
  std::iota(Values.begin(), Values.end(), First);
  return Values;
}

// A fixed, shuffled series (the statistics must not depend on input order).
std::vector<double> Shuffled(std::vector<double> Values) {
  TSplitMix64 Generator(7);
  for (std::size_t K = Values.size(); K > 1; --K) {
    std::swap(Values[K - 1], Values[Generator.Below(K)]);
  }
  return Values;
}

TEST(StatisticsTest, MedianOfOddEvenAndEmptySeries) {
  EXPECT_EQ(Median({5, 1, 9, 3, 7}), 5.0);
  EXPECT_EQ(Median({4, 1, 3, 2}), 2.5);
  EXPECT_EQ(Median({42}), 42.0);
  EXPECT_EQ(Median({}), 0.0);
}

// The ranks of the distribution-free 95% interval of the median, as the
// binomial tables give them: x(k) .. x(n + 1 - k).
TEST(StatisticsTest, MedianIntervalTakesTheOrderStatisticsOfTheBinomialTables) {
  struct TCase {
    int Count;
    int LowRank;  // 1-based
  };
  for (const TCase Case :
       {TCase{6, 1}, TCase{10, 2}, TCase{20, 6}, TCase{50, 18}, TCase{100, 40}, TCase{1000, 469}}) {
    const std::vector<double> Sorted = Ramp(Case.Count);
    const TInterval Interval = MedianInterval(Sorted);
    EXPECT_EQ(Interval.Low, Case.LowRank) << Case.Count;
    EXPECT_EQ(Interval.High, Case.Count + 1 - Case.LowRank) << Case.Count;
  }
}

TEST(StatisticsTest, StudentsTFromTheTableAndBeyondItMeetsTheNormal) {
  EXPECT_DOUBLE_EQ(StudentT95(1), 12.706);
  EXPECT_DOUBLE_EQ(StudentT95(3), 3.182);
  EXPECT_DOUBLE_EQ(StudentT95(30), 2.042);
  // Beyond the table: the published 2.021 (40) and 1.984 (100), falling to 1.960.
  EXPECT_NEAR(StudentT95(40), 2.021, 0.001);
  EXPECT_NEAR(StudentT95(100), 1.984, 0.001);
  EXPECT_LT(StudentT95(31), StudentT95(30));
  EXPECT_NEAR(StudentT95(100000), 1.960, 0.001);
  EXPECT_THROW(static_cast<void>(StudentT95(0)), std::invalid_argument);
}

TEST(StatisticsTest, TooFewSamplesForAnIntervalGiveTheWholeRange) {
  const TInterval Five = MedianInterval({1, 2, 3, 4, 5});
  EXPECT_EQ(Five.Low, 1.0);
  EXPECT_EQ(Five.High, 5.0);
  const TInterval Empty = MedianInterval({});
  EXPECT_EQ(Empty.Low, 0.0);
  EXPECT_EQ(Empty.High, 0.0);
}

TEST(StatisticsTest, AWiderLevelGivesAWiderInterval) {
  const std::vector<double> Sorted = Ramp(100);
  const TInterval At95 = MedianInterval(Sorted, 0.95);
  const TInterval At99 = MedianInterval(Sorted, 0.99);
  EXPECT_LT(At99.Low, At95.Low);
  EXPECT_GT(At99.High, At95.High);
  EXPECT_EQ(At99.Low, 37.0);  // binomial tables: n = 100 at 99% gives ranks 37 and 64
}

TEST(StatisticsTest, SummaryOfAKnownSeries) {
  const TSampleSummary Summary = Summarise(Shuffled({2, 4, 4, 4, 5, 5, 7, 9}));
  EXPECT_EQ(Summary.Count, 8);
  EXPECT_EQ(Summary.Min, 2.0);
  EXPECT_EQ(Summary.Median, 4.5);
  EXPECT_DOUBLE_EQ(Summary.Mean, 5.0);
  EXPECT_NEAR(Summary.StdDev, std::sqrt(32.0 / 7.0), 1e-12);
  EXPECT_NEAR(Summary.CvPercent, 100.0 * std::sqrt(32.0 / 7.0) / 5.0, 1e-9);
  EXPECT_EQ(Summary.MedianInterval.Low, 2.0);  // n = 8: ranks 1 and 8
  EXPECT_EQ(Summary.MedianInterval.High, 9.0);
  EXPECT_EQ(Summary.HighOutliers, 1);  // 9 lies 4.5 above the median, nine MADs
}

TEST(StatisticsTest, HalfWidthIsRelativeToTheMedian) {
  const TSampleSummary Summary = Summarise(Shuffled(Ramp(100, 951)));  // 951 .. 1050
  // Median 1000.5, interval x(40) = 990 .. x(61) = 1011.
  EXPECT_EQ(Summary.MedianInterval.Low, 990.0);
  EXPECT_EQ(Summary.MedianInterval.High, 1011.0);
  EXPECT_NEAR(Summary.HalfWidthPercent(), 100.0 * 10.5 / 1000.5, 1e-9);
  EXPECT_EQ(TSampleSummary{}.HalfWidthPercent(), 0.0);
}

TEST(StatisticsTest, OutliersAreCountedAboveTheMedianOnly) {
  std::vector<double> Values = {10.0, 10.1, 9.9, 10.2, 9.8, 10.0, 10.1, 9.9, 10.0, 10.0};
  EXPECT_EQ(CountHighOutliers(Values), 0);
  Values.push_back(30.0);  // far above
  Values.push_back(1.0);   // far below: fast samples are not outliers of a timing
  Values.push_back(10.4);  // within the spread
  EXPECT_EQ(CountHighOutliers(Values), 1);
  // No spread at all: anything above the median stands out.
  EXPECT_EQ(CountHighOutliers({5, 5, 5, 5, 6}), 1);
  EXPECT_EQ(CountHighOutliers({}), 0);
}

// The quick sort of long series and the summary's outliers taken from the
// sorted series give what std::sort and CountHighOutliers give, to the bit:
// short and long, odd and even counts, ties, a MAD of 0, negative values
// (logarithms) and both zeros.
TEST(StatisticsTest, SortedAndSummarisedAsTheStraightWayDoes) {
  TSplitMix64 Generator(11);
  const auto Times = [&Generator](std::size_t Count, double Level, double Spread) {
    std::vector<double> Out(Count);
    for (double& V : Out) {
      V = Level * (1.0 + Spread * static_cast<double>(Generator.Below(1000000)) / 1e6);
    }
    return Out;
  };
  std::vector<double> Ties = Times(3001, 100.0, 0.0);
  Ties.back() = 250.0;
  std::vector<double> Logs = Times(4000, 1.0, 0.5);
  for (double& V : Logs) V = std::log(V) - 0.2;
  Logs[17] = 0.0;
  Logs[18] = -0.0;
  const std::vector<std::vector<double>> Cases = {
      Times(7, 20000.0, 0.3),     Times(256, 5.0, 0.05),
      Times(257, 5.0, 0.05),      Times(10000, 6.1, 0.25),
      Times(10001, 6.1, 0.25),    Ties,
      Times(5000, 1e-3, 100.0),   Logs,
      Shuffled(Ramp(1000, -500)),
  };
  for (std::size_t K = 0; K < Cases.size(); ++K) {
    std::vector<double> Quick = Cases[K];
    std::vector<double> Straight = Cases[K];
    SortValues(Quick);
    std::sort(Straight.begin(), Straight.end());
    ASSERT_TRUE(std::equal(Quick.begin(), Quick.end(), Straight.begin())) << "case " << K;
    EXPECT_EQ(Summarise(Cases[K]).HighOutliers, CountHighOutliers(Cases[K])) << "case " << K;
    EXPECT_EQ(Summarise(Cases[K]).Median, Median(Cases[K])) << "case " << K;
  }
  EXPECT_EQ(Summarise(Ties).HighOutliers, 1);  // a MAD of 0: the one above the median
  // Short series with long tails, where the two middle deviations of an even
  // count lie far apart.
  for (std::size_t Count = 2; Count < 80; ++Count) {
    std::vector<double> Tailed(Count);
    for (double& V : Tailed) {
      V = 1.0 / (1e-3 + static_cast<double>(Generator.Below(1000)) / 1000.0);
    }
    EXPECT_EQ(Summarise(Tailed).HighOutliers, CountHighOutliers(Tailed)) << Count;
  }
}

TEST(StatisticsTest, MannWhitneyOnKnownSamples) {
  // Complete separation of three against three: U = 0, z = -(4.5 - 0.5) / sqrt(5.25).
  const TMannWhitney Separated = MannWhitneyU({1, 2, 3}, {4, 5, 6});
  EXPECT_EQ(Separated.U, 0.0);
  EXPECT_NEAR(Separated.Z, -4.0 / std::sqrt(5.25), 1e-12);
  EXPECT_NEAR(Separated.PValue, 0.080856, 1e-5);
  // The test is symmetric in its samples.
  const TMannWhitney Swapped = MannWhitneyU({4, 5, 6}, {1, 2, 3});
  EXPECT_EQ(Swapped.U, 9.0);
  EXPECT_NEAR(Swapped.PValue, Separated.PValue, 1e-15);
  // Ties share their average rank: A holds ranks 1, 2.5 and 4.5.
  const TMannWhitney Tied = MannWhitneyU({1, 2, 3}, {2, 3, 4});
  EXPECT_EQ(Tied.U, 1 + 2.5 + 4.5 - 6.0);
}

TEST(StatisticsTest, MannWhitneyFindsAShiftAndNotItsAbsence) {
  const std::vector<double> A = Shuffled(Ramp(200, 1000));
  std::vector<double> Shifted;
  Shifted.reserve(A.size());
  for (const double Value : A) Shifted.push_back(Value + 40.0);
  EXPECT_LT(MannWhitneyU(A, Shifted).PValue, 1e-3);
  // Interleaved values of one distribution: no difference.
  std::vector<double> Odd;
  std::vector<double> Even;
  for (int K = 0; K < 200; ++K) (K % 2 == 0 ? Even : Odd).push_back(A[static_cast<std::size_t>(K)]);
  EXPECT_GT(MannWhitneyU(Odd, Even).PValue, 0.05);
  EXPECT_EQ(MannWhitneyU({3, 3, 3}, {3, 3}).PValue, 1.0);
  EXPECT_EQ(MannWhitneyU({}, {1, 2}).PValue, 1.0);
}

TEST(StatisticsTest, RatioIntervalOfAnExactlyScaledSampleIsThatRatio) {
  const std::vector<double> A = Shuffled(Ramp(60, 100));
  std::vector<double> Doubled;
  Doubled.reserve(A.size());
  for (const double Value : A) Doubled.push_back(2.0 * Value);
  const TInterval Exact = RatioOfMediansInterval(A, Doubled);
  EXPECT_GT(Exact.Low, 1.8);
  EXPECT_LT(Exact.High, 2.2);
  EXPECT_LE(Exact.Low, 2.0);
  EXPECT_GE(Exact.High, 2.0);
  // The same sample against itself straddles 1; the same seed repeats the interval.
  const TInterval Same = RatioOfMediansInterval(A, A, 0.95, 2000, 11);
  EXPECT_LT(Same.Low, 1.0);
  EXPECT_GT(Same.High, 1.0);
  const TInterval Again = RatioOfMediansInterval(A, A, 0.95, 2000, 11);
  EXPECT_EQ(Same.Low, Again.Low);
  EXPECT_EQ(Same.High, Again.High);
  const TInterval Constant = RatioOfMediansInterval({4, 4, 4}, {6, 6});
  EXPECT_EQ(Constant.Low, 1.5);
  EXPECT_EQ(Constant.High, 1.5);
}

TEST(StatisticsTest, LongSeriesGetTheIntervalsTheirSizeImplies) {
  // n = 100000: the median's 95% interval lies 1.96 sqrt(n) / 2 ranks either
  // side of the middle (49690 and 50311, 1-based) whatever is skipped below.
  const std::vector<double> Long = Ramp(100000);
  const TInterval Interval = MedianInterval(Long);
  EXPECT_NEAR(Interval.Low, 49690.0, 2.0);
  EXPECT_NEAR(Interval.High, 50311.0, 2.0);
  // The bootstrap of a ratio of medians, odd and even sizes: two independent
  // samples of 2001 and 2000 values uniform on [99, 101] have medians with a
  // standard error of 2 / sqrt(4 n), so the ratio's 95% interval has a
  // half-width of about 1.96 sqrt(2) 0.0224 / 100 = 0.062%.
  TSplitMix64 Generator(3);
  std::vector<double> A(2001);
  std::vector<double> B(2000);
  for (std::vector<double>* Sample : {&A, &B}) {
    for (double& Value : *Sample) {
      Value = 99 + 2 * static_cast<double>(Generator.Below(1 << 20)) / (1 << 20);
    }
  }
  const TInterval Ratio = RatioOfMediansInterval(A, B);
  const double HalfWidth = (Ratio.High - Ratio.Low) / 2;
  EXPECT_GT(HalfWidth, 0.0004);
  EXPECT_LT(HalfWidth, 0.0009);
  EXPECT_LT(Ratio.Low, Median(B) / Median(A));
  EXPECT_GT(Ratio.High, Median(B) / Median(A));
}

TEST(StatisticsTest, HolmStepsDownUntilTheFirstKeptHypothesis) {
  // Sorted: 0.005 <= 0.05/4, 0.01 <= 0.05/3, 0.03 > 0.05/2: stop there.
  EXPECT_EQ(HolmRejections({0.01, 0.04, 0.03, 0.005}, 0.05),
            (std::vector<bool>{true, false, false, true}));
  EXPECT_EQ(HolmRejections({0.001, 0.002}, 0.05), (std::vector<bool>{true, true}));
  EXPECT_EQ(HolmRejections({0.2, 0.001}, 0.05), (std::vector<bool>{false, true}));
  EXPECT_TRUE(HolmRejections({}, 0.05).empty());
}

TEST(StatisticsTest, GeneratorStaysBelowItsBoundAndRepeatsItsSequence) {
  TSplitMix64 First(123);
  TSplitMix64 Second(123);
  std::vector<int> Counts(3, 0);
  for (int K = 0; K < 3000; ++K) {
    const std::uint64_t Value = First.Below(3);
    ASSERT_LT(Value, 3U);
    ++Counts[Value];
    ASSERT_EQ(Value, Second.Below(3));
  }
  for (const int Count : Counts) EXPECT_GT(Count, 850);
}

TEST(StatisticsTest, SpearmanOnRanksWithTies) {
  EXPECT_EQ(AverageRanks({30, 10, 20, 10}), (std::vector<double>{4, 1.5, 3, 1.5}));
  // Any increasing relation is perfect, any decreasing one perfectly reversed.
  EXPECT_DOUBLE_EQ(SpearmanRankCorrelation({1, 2, 3, 4}, {1, 8, 27, 1000}), 1.0);
  EXPECT_DOUBLE_EQ(SpearmanRankCorrelation({1, 2, 3, 4}, {9, 7, 5, 1}), -1.0);
  // Textbook case without ties: d = (0, 1, -1, 0, 0) gives 1 - 6 * 2 / (5 * 24) = 0.9.
  EXPECT_NEAR(SpearmanRankCorrelation({1, 2, 3, 4, 5}, {1, 3, 2, 4, 5}), 0.9, 1e-12);
  // With ties it is Pearson's r of the average ranks: (1.5, 1.5, 3) against (1, 2, 3).
  EXPECT_NEAR(SpearmanRankCorrelation({5, 5, 7}, {1, 2, 3}), std::sqrt(0.75), 1e-12);
  EXPECT_EQ(SpearmanRankCorrelation({2, 2, 2}, {1, 2, 3}), 0.0);
  EXPECT_EQ(SpearmanRankCorrelation({1}, {1}), 0.0);
}

}  // namespace

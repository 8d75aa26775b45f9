// Distribution-free statistics of timing samples: medians with confidence
// intervals from order statistics, spread, outliers above the median, the
// Mann-Whitney U test, a bootstrap interval of a ratio of medians and Holm's
// correction for many tests made at once. No clock, no I/O: everything here
// is a function of the numbers it is given.
#pragma once

#include <cstdint>
#include <vector>

struct TInterval {
  double Low = 0.0;
  double High = 0.0;
};

// Whether the interval of a ratio lies wholly above or wholly below 1. The
// test and the interval of the ratio must agree before a difference is
// reported: a shift of the rank distribution alone, with medians whose ratio
// may still be 1, is not an effect on the time per call.
bool ExcludesOne(const TInterval& Interval);

// One series of samples, summarised.
struct TSampleSummary {
  int Count = 0;
  double Min = 0.0;
  double Median = 0.0;
  TInterval MedianInterval;  // confidence interval of the median
  double Mean = 0.0;
  double StdDev = 0.0;  // sample standard deviation (n - 1)
  double CvPercent = 0.0;
  int HighOutliers = 0;
  // Half the interval's width relative to the median, in percent.
  [[nodiscard]] double HalfWidthPercent() const;
};

// Median of Values (the mean of the two middle values for an even count).
// An empty series has median 0.
double Median(std::vector<double> Values);

// The confidence interval of the median of Sorted (ascending) at Level: the
// order statistics x(k) and x(n+1-k) with the largest k for which the
// binomial tail P(B < k), B ~ Bin(n, 1/2), stays at or below (1 - Level) / 2.
// It holds whatever the distribution. Below the smallest count that allows
// such a k (6 at 95%) it is the whole range of the samples.
TInterval MedianInterval(const std::vector<double>& Sorted, double Level = 0.95);

// Values in rising order, as std::sort puts them, in a time that grows
// linearly with their count (a radix sort of the doubles' bits for long
// series): the analysis of a long run sorts many.
void SortValues(std::vector<double>& Values);

// The two-sided 95% point of Student's t with DegreesOfFreedom (at least 1):
// exact to three decimals up to 30, a Cornish-Fisher expansion beyond.
double StudentT95(int DegreesOfFreedom);

// Samples far above the median: a modified z-score 0.6745 (x - median) / MAD
// above 3.5. With a MAD of 0 every sample above the median counts.
int CountHighOutliers(const std::vector<double>& Values);

TSampleSummary Summarise(std::vector<double> Values, double Level = 0.95);

struct TMannWhitney {
  double U = 0.0;       // U of the first sample
  double Z = 0.0;       // normal approximation, with continuity correction
  double PValue = 1.0;  // two-sided
};

// Two-sided Mann-Whitney U test with average ranks for ties, the tie-
// corrected variance and the normal approximation. Either sample empty or
// every value equal gives p = 1.
TMannWhitney MannWhitneyU(const std::vector<double>& A, const std::vector<double>& B);

// Two-sided sign test of paired ratios against 1: how many lie above and how
// many below (ratios of exactly 1 left out); exact binomial up to 50 of them,
// the normal approximation with continuity correction beyond. None gives 1.
double SignTestPValue(const std::vector<double>& Ratios);

// Percentile bootstrap interval of median(B) / median(A): Resamples draws of
// each sample with replacement from a generator seeded with Seed (the same
// seed gives the same interval on every machine).
TInterval RatioOfMediansInterval(const std::vector<double>& A, const std::vector<double>& B,
                                 double Level = 0.95, int Resamples = 2000,
                                 std::uint64_t Seed = 0x5EED);

// Holm's step-down procedure: which of the hypotheses with these p-values
// are rejected at family-wise level Alpha.
std::vector<bool> HolmRejections(const std::vector<double>& PValues, double Alpha);

// The ranks 1 .. n of Values in ascending order, equal values sharing the
// average of their ranks.
std::vector<double> AverageRanks(const std::vector<double>& Values);

// Spearman's rank correlation of X and Y (the same length, at least two):
// the Pearson correlation of their average ranks; 0 when either is constant.
double SpearmanRankCorrelation(const std::vector<double>& X, const std::vector<double>& Y);

// A small portable generator (splitmix64): the same sequence everywhere.
class TSplitMix64 {
 public:
  explicit TSplitMix64(std::uint64_t Seed) : State(Seed) {}
  std::uint64_t Next();
  // Uniform in 0 .. Bound - 1 (Bound > 0).
  std::uint64_t Below(std::uint64_t Bound);

 private:
  std::uint64_t State;
};

#include "measurement/Statistics.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <stdexcept>
#include <utility>

namespace {

// Median of a series that may be reordered (nth_element, no full sort).
double MedianInPlace(std::vector<double>& Values) {
  const std::size_t N = Values.size();
  if (N == 0) return 0.0;
  const auto Middle = Values.begin() + static_cast<std::ptrdiff_t>(N / 2);
  // Puts the value of rank N / 2 in its place with nothing larger before it. For an even N the
  // lower middle value is therefore the maximum of the front part: {4, 1, 3, 2} gives 3 and 2,
  // hence 2.5.
  std::nth_element(Values.begin(), Middle, Values.end());
  const double Upper = *Middle;
  if (N % 2 == 1) return Upper;
  const double Lower = *std::max_element(Values.begin(), Middle);
  return (Lower + Upper) / 2.0;
}

// The key of a double whose unsigned order is the doubles' order (negative
// values' bits flipped, positive values' sign bit set).
std::uint64_t OrderedBits(double Value) {
  const auto Bits = std::bit_cast<std::uint64_t>(Value);
  return (Bits >> 63U) != 0 ? ~Bits : Bits | (std::uint64_t{1} << 63U);
}

double ValueOfOrderedBits(std::uint64_t Key) {
  return std::bit_cast<double>((Key >> 63U) != 0 ? Key & ~(std::uint64_t{1} << 63U) : ~Key);
}

// Below this count std::sort is as quick.
constexpr std::size_t RadixFrom = 256;

// Least significant digit first, 11 bits a pass; a pass whose digit is the
// same for every key (the sign and the exponent of times of one size) is
// skipped.
void RadixSort(std::vector<double>& Values) {
  constexpr unsigned Bits = 11;
  constexpr std::size_t Buckets = std::size_t{1} << Bits;
  std::vector<std::uint64_t> Keys(Values.size());
  std::vector<std::uint64_t> Other(Values.size());
  for (std::size_t K = 0; K < Values.size(); ++K) Keys[K] = OrderedBits(Values[K]);
  std::vector<std::size_t> Count(Buckets);
  for (unsigned Shift = 0; Shift < 64; Shift += Bits) {
    std::fill(Count.begin(), Count.end(), 0);
    for (const std::uint64_t Key : Keys) ++Count[(Key >> Shift) & (Buckets - 1)];
    if (Count[(Keys.front() >> Shift) & (Buckets - 1)] == Keys.size()) continue;
    std::size_t Start = 0;
    for (std::size_t& C : Count) Start += std::exchange(C, Start);
    for (const std::uint64_t Key : Keys) Other[Count[(Key >> Shift) & (Buckets - 1)]++] = Key;
    Keys.swap(Other);
  }
  for (std::size_t K = 0; K < Values.size(); ++K) Values[K] = ValueOfOrderedBits(Keys[K]);
}

// CountHighOutliers of a series in rising order, without sorting again: the
// deviations from the median of the values at or below it fall as the values
// rise, those of the values above it rise, so walking out from the middle
// meets the deviations in rising order.
int CountHighOutliersOfSorted(const std::vector<double>& Sorted, double Centre) {
  const std::size_t N = Sorted.size();
  if (N == 0) return 0;
  const std::size_t Split = static_cast<std::size_t>(
      std::upper_bound(Sorted.begin(), Sorted.end(), Centre) - Sorted.begin());
  std::size_t Down = Split;  // the next below is Sorted[Down - 1]
  std::size_t Up = Split;    // the next above is Sorted[Up]
  double Previous = 0.0;
  double Deviation = 0.0;
  for (std::size_t Taken = 0; Taken <= N / 2; ++Taken) {
    Previous = Deviation;
    const bool Below = Up == N || (Down > 0 && Centre - Sorted[Down - 1] <= Sorted[Up] - Centre);
    Deviation = Below ? Centre - Sorted[--Down] : Sorted[Up++] - Centre;
  }
  const double Mad = N % 2 == 1 ? Deviation : (Previous + Deviation) / 2.0;
  int Count = 0;
  for (std::size_t K = Split; K < N; ++K) {
    if (Mad == 0.0 || 0.6745 * (Sorted[K] - Centre) / Mad > 3.5) ++Count;
  }
  return Count;
}

double SortedMedian(const std::vector<double>& Sorted) {
  const std::size_t N = Sorted.size();
  if (N == 0) return 0.0;
  return N % 2 == 1 ? Sorted[N / 2] : (Sorted[N / 2 - 1] + Sorted[N / 2]) / 2.0;
}

// Value at fraction P of a sorted series, linear between neighbours.
double SortedQuantile(const std::vector<double>& Sorted, double P) {
  if (Sorted.empty()) return 0.0;
  // With five values and P = 0.1 the position is 0.4, so the result lies 40 % of the way from the
  // first value to the second. P must stay within 0 .. 1 to keep the index in range.
  const double Position = P * static_cast<double>(Sorted.size() - 1);
  const auto Below = static_cast<std::size_t>(std::floor(Position));
  const std::size_t Above = std::min(Below + 1, Sorted.size() - 1);
  const double Fraction = Position - static_cast<double>(Below);
  return Sorted[Below] + Fraction * (Sorted[Above] - Sorted[Below]);
}

// Uniform in (0, 1), never 0 or 1.
double OpenUniform(TSplitMix64& Generator) {
  // The added half makes the least result 2^-54, so the callers' std::log never meets 0.
  return (static_cast<double>(Generator.Next() >> 11U) + 0.5) * 0x1.0p-53;
}

// Box-Muller transform: a call spends two uniforms and uses the cosine value only, so nothing is
// carried over to the next call.
double StandardNormal(TSplitMix64& Generator) {
  const double U = OpenUniform(Generator);
  const double V = OpenUniform(Generator);
  return std::sqrt(-2.0 * std::log(U)) * std::cos(2.0 * 3.141592653589793 * V);
}

// A Gamma(Shape, 1) variate for Shape >= 1 (Marsaglia and Tsang).
double GammaVariate(double Shape, TSplitMix64& Generator) {
  const double D = Shape - 1.0 / 3.0;
  const double C = 1.0 / std::sqrt(9.0 * D);
  for (;;) {
    const double X = StandardNormal(Generator);
    const double Cube = 1.0 + C * X;
    // The acceptance test takes the logarithm of V, so a draw without a positive cube is thrown
    // away first.
    if (Cube <= 0.0) continue;
    const double V = Cube * Cube * Cube;
    const double U = OpenUniform(Generator);
    if (std::log(U) < 0.5 * X * X + D - D * V + D * std::log(V)) return D * V;
  }
}

// The K-th smallest of N uniform variates (a Beta(K, N - K + 1) variate).
double UniformOrderStatistic(int K, int N, TSplitMix64& Generator) {
  // K must lie in 1 .. N, so that both shapes reach the 1 that GammaVariate needs.
  const double Below = GammaVariate(K, Generator);
  const double Above = GammaVariate(N - K + 1, Generator);
  return Below / (Below + Above);
}

// Sorted must not be empty, because size() - 1 would wrap around. The cap covers a Fraction that
// reaches 1; with four values, 0.6 picks index 2.
double AtFraction(const std::vector<double>& Sorted, double Fraction) {
  const auto Index = static_cast<std::size_t>(Fraction * static_cast<double>(Sorted.size()));
  return Sorted[std::min(Index, Sorted.size() - 1)];
}

// The median of a resample (n draws with replacement) of Sorted, drawn in
// constant time: a draw is Sorted[floor(n U)] for a uniform U, so the
// resample's middle values are Sorted at the middle order statistics of n
// uniforms. The same distribution as drawing the n values and taking their
// median, without the n draws.
double ResampledMedian(const std::vector<double>& Sorted, TSplitMix64& Generator) {
  const auto N = static_cast<int>(Sorted.size());
  if (N % 2 == 1) return AtFraction(Sorted, UniformOrderStatistic((N + 1) / 2, N, Generator));
  const int M = N / 2;
  // An even count needs ranks M and M + 1 of the same resample, so the upper one is drawn given
  // the lower one. Two independent draws could come out in the wrong order.
  const double Lower = UniformOrderStatistic(M, N, Generator);
  // The next of the n uniforms: the least of the N - M above Lower.
  const double Gap = 1.0 - std::pow(OpenUniform(Generator), 1.0 / static_cast<double>(N - M));
  const double Upper = Lower + (1.0 - Lower) * Gap;
  return (AtFraction(Sorted, Lower) + AtFraction(Sorted, Upper)) / 2.0;
}

}  // namespace

// Half the interval's width as a percentage of the median: 95 .. 105 around 100 gives 5. A zero
// median gives 0 instead of a division by zero.
double TSampleSummary::HalfWidthPercent() const {
  if (Median == 0.0) return 0.0;
  return 100.0 * (MedianInterval.High - MedianInterval.Low) / 2.0 / Median;
}

void SortValues(std::vector<double>& Values) {
  if (Values.size() < RadixFrom) {
    std::sort(Values.begin(), Values.end());
  } else {
    RadixSort(Values);
  }
}

// Works on a copy, because the selection reorders it and the caller's series must keep its order.
double Median(std::vector<double> Values) {
  return MedianInPlace(Values);
}

// Two-sided 95 % critical value of Student's t. Up to 30 degrees of freedom come from the table,
// whose entry 0 belongs to one degree; fewer than one throws.
double StudentT95(int DegreesOfFreedom) {
  static constexpr std::array<double, 30> Table = {
      12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228,
      2.201,  2.179, 2.160, 2.145, 2.131, 2.120, 2.110, 2.101, 2.093, 2.086,
      2.080,  2.074, 2.069, 2.064, 2.060, 2.056, 2.052, 2.048, 2.045, 2.042};
  if (DegreesOfFreedom < 1) throw std::invalid_argument("t needs a degree of freedom");
  if (DegreesOfFreedom <= 30) return Table.at(static_cast<std::size_t>(DegreesOfFreedom - 1));
  // Beyond the table, a series in 1 / N corrects the normal value Z: 60 degrees give about 2.000,
  // and the result nears Z as N grows.
  const double Z = 1.959964;
  const double N = DegreesOfFreedom;
  return Z + (Z * Z * Z + Z) / (4.0 * N) +
         (5.0 * std::pow(Z, 5) + 16.0 * Z * Z * Z + 3.0 * Z) / (96.0 * N * N);
}

// Interval between two order statistics equally far from both ends, with no assumption of a normal
// distribution. For ten values at level 0.95, Tail is 0.025: P(B <= 1) = 11/1024 fits and P(B <=
// 2) = 56/1024 does not, so Rank is 2 and the interval runs from the second value to the ninth.
TInterval MedianInterval(const std::vector<double>& Sorted, double Level) {
  const auto N = static_cast<int>(Sorted.size());
  if (N == 0) return {};
  const double Tail = (1.0 - Level) / 2.0;
  // Walk the binomial distribution from below: Cumulative is P(B <= K - 1)
  // when the loop looks at rank K.
  const double LogHalfPowerN = static_cast<double>(N) * std::log(0.5);
  const double LogGammaN = std::lgamma(static_cast<double>(N) + 1.0);
  double Cumulative = 0.0;
  // Below n/2 - 8 sd (sd = sqrt(n) / 2) the binomial's mass is under 1e-15:
  // the walk starts there, so that long series cost O(sqrt n), not O(n).
  const int Skipped =
      std::max(0, static_cast<int>(std::floor(N / 2.0 - 4.0 * std::sqrt(static_cast<double>(N)))));
  int Rank = Skipped;  // the largest rank K found so far with P(B < K) <= Tail
  for (int K = Skipped + 1; K <= N / 2 + 1; ++K) {
    const double J = K - 1;
    // Summing logarithms keeps the factorials of a long series from overflowing; only the finished
    // probability is exponentiated.
    Cumulative += std::exp(LogGammaN - std::lgamma(J + 1.0) -
                           std::lgamma(static_cast<double>(N) - J + 1.0) + LogHalfPowerN);
    if (Cumulative > Tail) break;
    Rank = K;
  }
  // Too few values for the level: with five, P(B = 0) = 1/32 already exceeds 0.025, so the whole
  // range is returned as the widest interval the data can give.
  if (Rank == 0) return {Sorted.front(), Sorted.back()};
  return {Sorted[static_cast<std::size_t>(Rank - 1)], Sorted[static_cast<std::size_t>(N - Rank)]};
}

// Counts values far above the median, measured in median absolute deviations. For 10, 11, 12, 13,
// 30 the centre is 12 and Mad is 1, so 30 scores about 12.1 and counts, while 13 scores 0.67 and
// does not.
int CountHighOutliers(const std::vector<double>& Values) {
  if (Values.empty()) return 0;
  const double Centre = Median(Values);
  std::vector<double> Deviations;
  Deviations.reserve(Values.size());
  for (const double Value : Values) Deviations.push_back(std::fabs(Value - Centre));
  const double Mad = MedianInPlace(Deviations);
  int Count = 0;
  for (const double Value : Values) {
    if (Value <= Centre) continue;
    // Mad is zero when more than half the values equal the centre; each value above it then
    // counts, and testing this first avoids the division.
    if (Mad == 0.0 || 0.6745 * (Value - Centre) / Mad > 3.5) ++Count;
  }
  return Count;
}

TSampleSummary Summarise(std::vector<double> Values, double Level) {
  TSampleSummary Summary;
  Summary.Count = static_cast<int>(Values.size());
  if (Values.empty()) return Summary;
  SortValues(Values);
  Summary.Min = Values.front();
  Summary.Median = SortedMedian(Values);
  Summary.HighOutliers = CountHighOutliersOfSorted(Values, Summary.Median);
  Summary.MedianInterval = MedianInterval(Values, Level);
  const double N = static_cast<double>(Values.size());
  Summary.Mean = std::accumulate(Values.begin(), Values.end(), 0.0) / N;
  if (Values.size() > 1) {
    double Squares = 0.0;
    for (const double Value : Values) Squares += (Value - Summary.Mean) * (Value - Summary.Mean);
    Summary.StdDev = std::sqrt(Squares / (N - 1.0));
  }
  if (Summary.Mean != 0.0) Summary.CvPercent = 100.0 * Summary.StdDev / Summary.Mean;
  return Summary;
}

// Ranks both series together and compares A's rank sum with its expectation. For A = {1, 2} and B
// = {2, 3} the ranks are 1, 2.5, 2.5, 4, so RankSumA is 3.5, U is 0.5 against a mean of 2, and Z
// is about -0.82. A negative Z means that A tends to the smaller values.
TMannWhitney MannWhitneyU(const std::vector<double>& A, const std::vector<double>& B) {
  TMannWhitney Result;
  if (A.empty() || B.empty()) return Result;
  struct TRanked {
    double Value;
    bool FromA;
  };
  std::vector<TRanked> Pooled;
  Pooled.reserve(A.size() + B.size());
  for (const double Value : A) Pooled.push_back({Value, true});
  for (const double Value : B) Pooled.push_back({Value, false});
  std::sort(Pooled.begin(), Pooled.end(),
            [](const TRanked& L, const TRanked& R) { return L.Value < R.Value; });
  const auto N = static_cast<double>(Pooled.size());
  double RankSumA = 0.0;
  double TieTerm = 0.0;  // sum of t^3 - t over groups of t equal values
  for (std::size_t First = 0; First < Pooled.size();) {
    std::size_t End = First + 1;
    while (End < Pooled.size() && Pooled[End].Value == Pooled[First].Value) ++End;
    const double Ties = static_cast<double>(End - First);
    // Ranks First + 1 .. End share their average.
    const double Rank = (static_cast<double>(First) + 1.0 + static_cast<double>(End)) / 2.0;
    for (std::size_t K = First; K < End; ++K) {
      if (Pooled[K].FromA) RankSumA += Rank;
    }
    TieTerm += Ties * Ties * Ties - Ties;
    First = End;
  }
  const auto NA = static_cast<double>(A.size());
  const auto NB = static_cast<double>(B.size());
  Result.U = RankSumA - NA * (NA + 1.0) / 2.0;
  const double Mean = NA * NB / 2.0;
  const double Variance = NA * NB / 12.0 * ((N + 1.0) - TieTerm / (N * (N - 1.0)));
  // When all pooled values are equal, the tie term cancels the variance; U is set by then, but Z
  // and PValue keep their initial values.
  if (Variance <= 0.0) return Result;
  // Continuity correction: half a unit comes off the distance, but never past zero, so the sign of
  // Z still follows U - Mean.
  const double Distance = std::max(0.0, std::fabs(Result.U - Mean) - 0.5);
  Result.Z = std::copysign(Distance / std::sqrt(Variance), Result.U - Mean);
  Result.PValue = std::min(1.0, std::erfc(Distance / std::sqrt(Variance) / std::sqrt(2.0)));
  return Result;
}

// Two-sided test of whether ratios fall above and below 1 equally often; ratios of exactly 1 are
// left out of the count. One below and nine above give 2 * 11/1024, about 0.021.
double SignTestPValue(const std::vector<double>& Ratios) {
  std::size_t Above = 0;
  std::size_t Below = 0;
  for (const double Ratio : Ratios) {
    Above += Ratio > 1.0 ? 1 : 0;
    Below += Ratio < 1.0 ? 1 : 0;
  }
  const std::size_t Count = Above + Below;
  if (Count == 0) return 1.0;
  const auto Fewer = static_cast<double>(std::min(Above, Below));
  const auto N = static_cast<double>(Count);
  // For larger counts a normal approximation with continuity correction replaces the exact sum.
  if (Count > 50) {
    const double Distance = std::max(0.0, N / 2.0 - Fewer - 0.5);
    return std::min(1.0, std::erfc(Distance / std::sqrt(N / 4.0) / std::sqrt(2.0)));
  }
  // P(X <= Fewer) for X ~ Binomial(N, 1/2), doubled.
  double Tail = 0.0;
  for (double K = 0.0; K <= Fewer; K += 1.0) {
    Tail += std::exp(std::lgamma(N + 1.0) - std::lgamma(K + 1.0) - std::lgamma(N - K + 1.0) -
                     N * std::log(2.0));
  }
  // Doubling can pass 1: five above and five below would give about 1.25.
  return std::min(1.0, 2.0 * Tail);
}

TInterval RatioOfMediansInterval(const std::vector<double>& A, const std::vector<double>& B,
                                 double Level, int Resamples, std::uint64_t Seed) {
  if (A.empty() || B.empty() || Resamples <= 0) return {};
  TSplitMix64 Generator(Seed);
  std::vector<double> SortedA = A;
  std::vector<double> SortedB = B;
  SortValues(SortedA);
  SortValues(SortedB);
  std::vector<double> Ratios;
  Ratios.reserve(static_cast<std::size_t>(Resamples));
  for (int R = 0; R < Resamples; ++R) {
    const double MedianA = ResampledMedian(SortedA, Generator);
    const double MedianB = ResampledMedian(SortedB, Generator);
    if (MedianA == 0.0) continue;
    Ratios.push_back(MedianB / MedianA);
  }
  if (Ratios.empty()) return {};
  SortValues(Ratios);
  const double Tail = (1.0 - Level) / 2.0;
  return {SortedQuantile(Ratios, Tail), SortedQuantile(Ratios, 1.0 - Tail)};
}

std::vector<bool> HolmRejections(const std::vector<double>& PValues, double Alpha) {
  std::vector<std::size_t> Order(PValues.size());
  std::iota(Order.begin(), Order.end(), std::size_t{0});
  std::stable_sort(Order.begin(), Order.end(),
                   [&](std::size_t L, std::size_t R) { return PValues[L] < PValues[R]; });
  std::vector<bool> Rejected(PValues.size(), false);
  const std::size_t M = PValues.size();
  for (std::size_t K = 0; K < M; ++K) {
    if (PValues[Order[K]] > Alpha / static_cast<double>(M - K)) break;
    Rejected[Order[K]] = true;
  }
  return Rejected;
}

// State moves by a fixed odd step modulo 2^64, so it takes every 64-bit value before it repeats.
// The mixing works on a copy and must not be written back to State.
std::uint64_t TSplitMix64::Next() {
  State += 0x9E3779B97F4A7C15ULL;
  std::uint64_t Z = State;
  Z = (Z ^ (Z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
  Z = (Z ^ (Z >> 27U)) * 0x94D049BB133111EBULL;
  return Z ^ (Z >> 31U);
}

// Uniform in 0 .. Bound - 1; Bound must not be 0. Limit equals 2^64 mod Bound, and values under it
// are drawn again, which leaves a whole multiple of Bound. For Bound 10, Limit is 6.
std::uint64_t TSplitMix64::Below(std::uint64_t Bound) {
  // Reject the top values that would make some results more likely.
  const std::uint64_t Limit = (0 - Bound) % Bound;
  for (;;) {
    const std::uint64_t Value = Next();
    if (Value >= Limit) return Value % Bound;
  }
}

// Ranks start at 1 and are returned in input order: {30, 10, 30} gives 2.5, 1, 2.5. Equal values
// share one rank, so the unstable sort cannot affect the result.
std::vector<double> AverageRanks(const std::vector<double>& Values) {
  std::vector<std::size_t> Order(Values.size());
  for (std::size_t I = 0; I < Order.size(); ++I) Order[I] = I;
  std::sort(Order.begin(), Order.end(),
            [&Values](std::size_t L, std::size_t R) { return Values[L] < Values[R]; });
  std::vector<double> Ranks(Values.size(), 0.0);
  for (std::size_t First = 0; First < Order.size();) {
    std::size_t End = First + 1;
    while (End < Order.size() && Values[Order[End]] == Values[Order[First]]) ++End;
    const double Rank = (static_cast<double>(First) + 1.0 + static_cast<double>(End)) / 2.0;
    for (std::size_t K = First; K < End; ++K) Ranks[Order[K]] = Rank;
    First = End;
  }
  return Ranks;
}

// Pearson correlation of the two sets of ranks, which stays valid with ties. X and Y are paired by
// index; unequal lengths or fewer than two pairs give 0.
double SpearmanRankCorrelation(const std::vector<double>& X, const std::vector<double>& Y) {
  if (X.size() != Y.size() || X.size() < 2) return 0.0;
  const std::vector<double> RX = AverageRanks(X);
  const std::vector<double> RY = AverageRanks(Y);
  const double Mean = (static_cast<double>(X.size()) + 1.0) / 2.0;  // of either set of ranks
  double Sxy = 0.0;
  double Sxx = 0.0;
  double Syy = 0.0;
  for (std::size_t I = 0; I < X.size(); ++I) {
    Sxy += (RX[I] - Mean) * (RY[I] - Mean);
    Sxx += (RX[I] - Mean) * (RX[I] - Mean);
    Syy += (RY[I] - Mean) * (RY[I] - Mean);
  }
  // A constant series has no spread in its ranks, so 0 is returned instead of 0 / 0.
  if (Sxx <= 0.0 || Syy <= 0.0) return 0.0;
  return Sxy / std::sqrt(Sxx * Syy);
}

bool ExcludesOne(const TInterval& Interval) {
  return Interval.Low > 1.0 || Interval.High < 1.0;
}

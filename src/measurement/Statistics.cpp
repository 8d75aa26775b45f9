#include "measurement/Statistics.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>

namespace {

// Median of a series that may be reordered (nth_element, no full sort).
double MedianInPlace(std::vector<double>& Values) {
  const std::size_t N = Values.size();
  if (N == 0) return 0.0;
  const auto Middle = Values.begin() + static_cast<std::ptrdiff_t>(N / 2);
  std::nth_element(Values.begin(), Middle, Values.end());
  const double Upper = *Middle;
  if (N % 2 == 1) return Upper;
  const double Lower = *std::max_element(Values.begin(), Middle);
  return (Lower + Upper) / 2.0;
}

double SortedMedian(const std::vector<double>& Sorted) {
  const std::size_t N = Sorted.size();
  if (N == 0) return 0.0;
  return N % 2 == 1 ? Sorted[N / 2] : (Sorted[N / 2 - 1] + Sorted[N / 2]) / 2.0;
}

// Value at fraction P of a sorted series, linear between neighbours.
double SortedQuantile(const std::vector<double>& Sorted, double P) {
  if (Sorted.empty()) return 0.0;
  const double Position = P * static_cast<double>(Sorted.size() - 1);
  const auto Below = static_cast<std::size_t>(std::floor(Position));
  const std::size_t Above = std::min(Below + 1, Sorted.size() - 1);
  const double Fraction = Position - static_cast<double>(Below);
  return Sorted[Below] + Fraction * (Sorted[Above] - Sorted[Below]);
}

}  // namespace

double TSampleSummary::HalfWidthPercent() const {
  if (Median == 0.0) return 0.0;
  return 100.0 * (MedianInterval.High - MedianInterval.Low) / 2.0 / Median;
}

double Median(std::vector<double> Values) {
  return MedianInPlace(Values);
}

TInterval MedianInterval(const std::vector<double>& Sorted, double Level) {
  const auto N = static_cast<int>(Sorted.size());
  if (N == 0) return {};
  const double Tail = (1.0 - Level) / 2.0;
  // Walk the binomial distribution from below: Cumulative is P(B <= K - 1)
  // when the loop looks at rank K.
  const double LogHalfPowerN = static_cast<double>(N) * std::log(0.5);
  const double LogGammaN = std::lgamma(static_cast<double>(N) + 1.0);
  double Cumulative = 0.0;
  int Rank = 0;  // the largest rank K found so far with P(B < K) <= Tail
  for (int K = 1; K <= N / 2 + 1; ++K) {
    const double J = K - 1;
    Cumulative += std::exp(LogGammaN - std::lgamma(J + 1.0) -
                           std::lgamma(static_cast<double>(N) - J + 1.0) + LogHalfPowerN);
    if (Cumulative > Tail) break;
    Rank = K;
  }
  if (Rank == 0) return {Sorted.front(), Sorted.back()};
  return {Sorted[static_cast<std::size_t>(Rank - 1)], Sorted[static_cast<std::size_t>(N - Rank)]};
}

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
    if (Mad == 0.0 || 0.6745 * (Value - Centre) / Mad > 3.5) ++Count;
  }
  return Count;
}

TSampleSummary Summarise(std::vector<double> Values, double Level) {
  TSampleSummary Summary;
  Summary.Count = static_cast<int>(Values.size());
  if (Values.empty()) return Summary;
  Summary.HighOutliers = CountHighOutliers(Values);
  std::sort(Values.begin(), Values.end());
  Summary.Min = Values.front();
  Summary.Median = SortedMedian(Values);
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
  if (Variance <= 0.0) return Result;
  const double Distance = std::max(0.0, std::fabs(Result.U - Mean) - 0.5);
  Result.Z = std::copysign(Distance / std::sqrt(Variance), Result.U - Mean);
  Result.PValue = std::min(1.0, std::erfc(Distance / std::sqrt(Variance) / std::sqrt(2.0)));
  return Result;
}

TInterval RatioOfMediansInterval(const std::vector<double>& A, const std::vector<double>& B,
                                 double Level, int Resamples, std::uint64_t Seed) {
  if (A.empty() || B.empty() || Resamples <= 0) return {};
  TSplitMix64 Generator(Seed);
  std::vector<double> DrawA(A.size());
  std::vector<double> DrawB(B.size());
  std::vector<double> Ratios;
  Ratios.reserve(static_cast<std::size_t>(Resamples));
  for (int R = 0; R < Resamples; ++R) {
    for (double& Value : DrawA) Value = A[Generator.Below(A.size())];
    for (double& Value : DrawB) Value = B[Generator.Below(B.size())];
    const double MedianA = MedianInPlace(DrawA);
    if (MedianA == 0.0) continue;
    Ratios.push_back(MedianInPlace(DrawB) / MedianA);
  }
  if (Ratios.empty()) return {};
  std::sort(Ratios.begin(), Ratios.end());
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

std::uint64_t TSplitMix64::Next() {
  State += 0x9E3779B97F4A7C15ULL;
  std::uint64_t Z = State;
  Z = (Z ^ (Z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
  Z = (Z ^ (Z >> 27U)) * 0x94D049BB133111EBULL;
  return Z ^ (Z >> 31U);
}

std::uint64_t TSplitMix64::Below(std::uint64_t Bound) {
  // Reject the top values that would make some results more likely.
  const std::uint64_t Limit = (0 - Bound) % Bound;
  for (;;) {
    const std::uint64_t Value = Next();
    if (Value >= Limit) return Value % Bound;
  }
}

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
  if (Sxx <= 0.0 || Syy <= 0.0) return 0.0;
  return Sxy / std::sqrt(Sxx * Syy);
}

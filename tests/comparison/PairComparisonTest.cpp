// ComparePair: two subjects of one run, round by round.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "comparison/PairComparison.h"
#include "support/PreciseRuns.h"

namespace {

using namespace precise_test;

TEST(PairComparison, APairIsComparedRoundByRound) {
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

}  // namespace

// The sweep's comparison of its offsets on constructed runs: the samples are
// made up, so the curve, its verdict and the copies' places are known in
// advance.
#include <gtest/gtest.h>

#include <string>

#include "comparison/SweepComparison.h"
#include "measurement/Registry.h"
#include "support/PreciseRuns.h"

namespace {

using precise_test::SlowSecondHalfLine;
using precise_test::SweepRun;

const std::string Algorithm = "Skavix_MVR_Pas_21";

TEST(SweepComparison, CurveRanksOffsetsAndJudgesTheEffect) {
  const TSweepResult Sweep = AnalyseSweep(Algorithm, SweepRun(Algorithm, SlowSecondHalfLine));
  const TSweepCurve& Curve = Sweep.Curves[0];
  ASSERT_EQ(Curve.Points.size(), 16U);
  for (std::size_t K = 0; K < 16; ++K) {
    EXPECT_EQ(Curve.Points[K].Offset, static_cast<int>(K) * 4);
    EXPECT_EQ(Curve.Points[K].Name, Algorithm + (K < 3 ? "_s0" : "_s") + std::to_string(K * 4));
  }
  EXPECT_EQ(Curve.Points[Curve.Fastest].Offset, 0);
  EXPECT_EQ(Curve.Points[Curve.Slowest].Offset, 44);
  EXPECT_EQ(Curve.Points[0].Rank, 1);
  EXPECT_EQ(Curve.Points[11].Rank, 16);
  EXPECT_EQ(Curve.Points[7].Rank, 8);  // 28: the slowest of the fast offsets
  EXPECT_NEAR(Curve.Ratio, 136.0 / 100.0, 0.005);
  EXPECT_LE(Curve.RatioInterval.Low, Curve.Ratio);
  EXPECT_GE(Curve.RatioInterval.High, Curve.Ratio);
  EXPECT_GT(Curve.RatioInterval.Low, 1.3);
  EXPECT_TRUE(Curve.Significant);
  EXPECT_LT(Curve.PValue, 0.05);
  // The flat sub-benchmark: a ratio of about 1, nothing significant.
  EXPECT_NEAR(Sweep.Curves[1].Ratio, 1.0, 0.011);
  EXPECT_FALSE(Sweep.Curves[1].Significant);
  EXPECT_EQ(SweepVerdict(Sweep), TSweepVerdict::Sensitive);
}

TEST(SweepComparison, VerdictNeedsANarrowIntervalToCallAnAlgorithmInsensitive) {
  const auto Flat = [](int, int SubBench) { return SubBench == 0 ? 100.0 : 200.0; };
  EXPECT_EQ(SweepVerdict(AnalyseSweep(Algorithm, SweepRun(Algorithm, Flat))),
            TSweepVerdict::Insensitive);
  // Three samples per point: the interval of the median is the whole range,
  // and the picked extremes are no evidence after the correction.
  const auto Noisy = [](int Offset, int) { return 100.0 + (Offset % 12); };
  const TSweepResult Few = AnalyseSweep(Algorithm, SweepRun(Algorithm, Noisy, 3));
  EXPECT_FALSE(Few.Curves[0].Significant);
  EXPECT_EQ(SweepVerdict(Few), TSweepVerdict::Undecided);
  // No sweep subjects at all: empty curves, no verdict either way.
  const TSweepResult Empty = AnalyseSweep(Algorithm, TPreciseRun{});
  EXPECT_EQ(Empty.Curves[0].Fastest, -1);
  EXPECT_EQ(SweepVerdict(Empty), TSweepVerdict::Undecided);
}

TEST(SweepComparison, TheCandidatesCopiesArePlacedOnTheCurve) {
  const TSweepResult Sweep = AnalyseSweep(Algorithm, SweepRun(Algorithm, SlowSecondHalfLine));
  ASSERT_EQ(Sweep.Copies.size(), 4U);
  for (const TSweepCopyPlace& Copy : Sweep.Copies) {
    const CandidateFunction Function =
        CandidateTable[static_cast<std::size_t>(CandidateIndexOf(Copy.Name))].Function;
    EXPECT_EQ(Copy.Offset, EntryOffset64(Function)) << Copy.Name;
    EXPECT_EQ(Copy.AlignDigit, AlignDigit(Function)) << Copy.Name;
    EXPECT_EQ(Copy.Rank[0], Sweep.Curves[0].Points[static_cast<std::size_t>(Copy.Offset / 4)].Rank);
    // Its made-up samples are those of the sweep point at its offset.
    ASSERT_TRUE(Copy.Measured[0]) << Copy.Name;
    EXPECT_TRUE(Copy.AgreesWithSweep[0]) << Copy.Name;
    EXPECT_TRUE(Copy.AgreesWithSweep[1]) << Copy.Name;
  }
  // A copy that is faster than the sweep point at its offset disagrees.
  TPreciseRun Run = SweepRun(Algorithm, SlowSecondHalfLine);
  for (TSubjectResult& Subject : Run.Subjects) {
    if (Subject.Subject.Name != Algorithm + "_a") continue;
    for (double& Sample : Subject.SubBench[0].Raw.SamplesNs) Sample *= 0.5;
  }
  AnalysePrecise(Run);
  const TSweepResult Changed = AnalyseSweep(Algorithm, Run);
  EXPECT_FALSE(Changed.Copies[0].AgreesWithSweep[0]);
  EXPECT_TRUE(Changed.Copies[0].AgreesWithSweep[1]);
}

}  // namespace

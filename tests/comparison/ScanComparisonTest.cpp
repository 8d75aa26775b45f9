// Two scans point by point, built in code: a winner that changes only
// between tied subjects is no change, and a point whose subjects all moved
// together (the host, not the code) decides nothing.
#include <gtest/gtest.h>

#include "candidates/Candidates.h"
#include "comparison/ScanComparison.h"

namespace {

// One point (S 64, SubStr 4, match at the end) of Count subjects, the k-th
// taking 10 + k ns per call within +-0.1%.
TScanRun OnePointScan(int Count) {
  TScanRun Scan;
  Scan.Grid = {{64}, {4}, {TMatchPlace::End}, {TMatchCase::Mixed}};
  TScanPointResult Point;
  Point.Point = ScanPoints(Scan.Grid, 1)[0];
  Point.Workload = ScanPointWorkload(Point.Point, 4).Id();
  for (int K = 0; K < Count; ++K) {
    Scan.Subjects.push_back(
        PlacedSubject("S" + std::to_string(K), TSubjectKind::Candidate, &Skavix_Ref_a));
    TScanFigure Figure;
    Figure.NsPerCall = 10.0 + K;
    Figure.Interval = {Figure.NsPerCall * 0.999, Figure.NsPerCall * 1.001};
    Figure.Samples = 40;
    Point.Figures.push_back(Figure);
  }
  FindWinner(Point);
  Scan.Points.push_back(Point);
  return Scan;
}

void Scale(TScanRun& Scan, std::size_t Subject, double By) {
  TScanFigure& F = Scan.Points[0].Figures[Subject];
  F.NsPerCall *= By;
  F.Interval = {F.Interval.Low * By, F.Interval.High * By};
  FindWinner(Scan.Points[0]);
}

TEST(ScanComparison, WinnersAndCommonShifts) {
  const TScanRun Base = OnePointScan(8);
  // S0 20% slower: S1 wins, S0 is flagged, the rest unchanged.
  TScanRun Head = Base;
  Scale(Head, 0, 1.2);
  TScanComparison C = CompareScans(Base, Head, 2.0);
  ASSERT_EQ(C.Points.size(), 1U);
  EXPECT_TRUE(C.Points[0].WinnerChanged);
  EXPECT_EQ(C.Points[0].HeadWinner, "S1");
  EXPECT_EQ(C.Slower, 1);
  EXPECT_EQ(C.Unchanged, 7);
  // S1 wins in the head, but there its interval reaches S0's: tied, no change.
  Head = Base;
  Scale(Head, 0, 1.15);
  Head.Points[0].Figures[0].AnotherRun = TInterval{9.0, 12.0};
  FindWinner(Head.Points[0]);
  C = CompareScans(Base, Head, 2.0);
  EXPECT_FALSE(C.Points[0].WinnerChanged);
  EXPECT_TRUE(C.Points[0].WinnerTied);
  EXPECT_EQ(C.WinnersChanged, 0);
  // Every subject 5% slower: the host moved, no row is flagged.
  Head = Base;
  for (std::size_t K = 0; K < 8; ++K) Scale(Head, K, 1.05);
  C = CompareScans(Base, Head, 2.0);
  EXPECT_NEAR(C.Points[0].CommonShiftPercent, 5.0, 1e-9);
  EXPECT_EQ(C.MovedAsAWhole, 1);
  EXPECT_EQ(C.Slower, 0);
  EXPECT_EQ(C.Undecided, 8);
  // With fewer subjects than a common shift needs, each row is its own.
  const TScanRun Few = OnePointScan(3);
  TScanRun FewHead = Few;
  for (std::size_t K = 0; K < 3; ++K) Scale(FewHead, K, 1.05);
  EXPECT_EQ(CompareScans(Few, FewHead, 2.0).Slower, 3);
}

}  // namespace

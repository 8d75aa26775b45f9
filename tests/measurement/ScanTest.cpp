// The scan's generated points and their cases, the winner map and the scan
// file, without timing anything.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "candidates/Candidates.h"
#include "measurement/Scan.h"
#include "measurement/Workload.h"
#include "results/ScanFile.h"

namespace {

int CountCase(const std::string& Text, bool Upper) {
  int Count = 0;
  for (const char C : Text) Count += (Upper ? (C >= 'A' && C <= 'Z') : (C >= 'a' && C <= 'z'));
  return Count;
}

// Every case of a point has its first match where the point says, in the
// letter case it says, and the same seed makes the same cases.
TEST(ScanPoints, CasesMatchWhereAndAsThePointSays) {
  TScanGrid Grid{{8, 64, 4096}, {1, 8, 16}, {}, {}};
  Grid.Places = {TMatchPlace::None, TMatchPlace::Start, TMatchPlace::Middle, TMatchPlace::End};
  Grid.Cases = {TMatchCase::Same, TMatchCase::Other, TMatchCase::Mixed};
  const std::vector<TScanPoint> Points = ScanPoints(Grid, 7);
  // SubStr 16 is longer than S 8: those 12 points are left out.
  ASSERT_EQ(Points.size(), 3U * 3U * 4U * 3U - 12U);
  for (const TScanPoint& Point : Points) {
    ASSERT_LE(Point.SubStrLength, Point.SLength);
    const TWorkload Cases = ScanPointWorkload(Point, 6);
    EXPECT_EQ(Cases.Id().Hash, ScanPointWorkload(Point, 6).Id().Hash);
    const int Room = Point.SLength - Point.SubStrLength;
    const int Expected = Point.Place == TMatchPlace::None     ? 0
                         : Point.Place == TMatchPlace::Start  ? 1
                         : Point.Place == TMatchPlace::Middle ? Room / 2 + 1
                                                              : Room + 1;
    for (int K = 0; K < Cases.Count(); ++K) {
      const std::size_t J = static_cast<std::size_t>(K);
      EXPECT_EQ(Cases.Strings[J].Length(), Point.SLength);
      EXPECT_EQ(Cases.SubStrings[J].Length(), Point.SubStrLength);
      ASSERT_EQ(Cases.Expected[J], Expected) << Cases.Id().Name << " case " << K;
      if (Expected == 0 || Point.SubStrLength < 4) continue;
      const std::string Match(Cases.Strings[J].View().substr(
          static_cast<std::size_t>(Expected - 1), static_cast<std::size_t>(Point.SubStrLength)));
      if (Point.Case == TMatchCase::Same) EXPECT_EQ(Match, Cases.SubStrings[J].ToStd());
      if (Point.Case == TMatchCase::Other) EXPECT_EQ(CountCase(Match, false), 0) << Match;
    }
  }
  EXPECT_NE(ScanPoints(Grid, 7)[0].Seed, ScanPoints(Grid, 8)[0].Seed);
}

TScanFigure Timed(double Ns, double Low, double High) {
  TScanFigure Figure;
  Figure.NsPerCall = Ns;
  Figure.Interval = {Low, High};
  Figure.Samples = 20;
  return Figure;
}

// The winner is the lowest median; tied is whoever's interval reaches into
// the winner's; a failed subject is neither.
TEST(ScanWinner, TiesAreTheOverlappingIntervals) {
  TScanPointResult Point;
  TScanFigure Failed;
  Failed.Failed = true;
  Failed.Error = "case 1 gave 0, the reference 3";
  Point.Figures = {Timed(10.0, 9.9, 10.1), Timed(9.0, 8.9, 9.1), Timed(9.2, 9.05, 9.3), Failed,
                   Timed(9.5, 9.2, 9.8)};
  FindWinner(Point);
  EXPECT_EQ(Point.Winner, 1);
  EXPECT_EQ(Point.Tied, (std::vector<int>{2}));
  // Apart within the run, but another run may find either fastest: tied
  // when the intervals for another run overlap, whichever side has one.
  Point.Figures[0].AnotherRun = TInterval{9.05, 10.5};
  FindWinner(Point);
  EXPECT_EQ(Point.Tied, (std::vector<int>{0, 2}));
  Point.Figures[0].AnotherRun.reset();
  Point.Figures[1].AnotherRun = TInterval{8.5, 9.95};
  FindWinner(Point);
  EXPECT_EQ(Point.Tied, (std::vector<int>{0, 2, 4}));
  Point.Figures = {Failed};
  FindWinner(Point);
  EXPECT_EQ(Point.Winner, -1);
}

TScanRun SmallScan() {
  TScanRun Scan;
  Scan.Context.Seed = 3;
  Scan.Context.CasesPerPoint = 4;
  Scan.Context.TargetHalfWidthPercent = 1.0;
  Scan.Grid = {{16}, {4}, {TMatchPlace::End}, {TMatchCase::Mixed}};
  Scan.Subjects = {PlacedSubject("Skavix_Ref_a", TSubjectKind::Candidate, &Skavix_Ref_a),
                   PlacedSubject("Skavix_Ref_b", TSubjectKind::Candidate, &Skavix_Ref_b)};
  TScanPointResult Point;
  Point.Point = ScanPoints(Scan.Grid, 3)[0];
  Point.Workload = ScanPointWorkload(Point.Point, 4).Id();
  Point.Figures = {Timed(5.0, 4.99, 5.01), Timed(4.0, 3.9, 4.2)};
  Point.Figures[1].AnotherRun = TInterval{3.5, 5.5};
  Point.Rounds = 20;
  FindWinner(Point);
  Scan.Points.push_back(Point);
  return Scan;
}

// A scan read back is the scan written; the winner follows from the figures.
TEST(ScanFile, RoundTripsAndRefusesBrokenDocuments) {
  const TScanRun Scan = SmallScan();
  nlohmann::json Document = ScanRunToJson(Scan);
  const TScanRun Read = ScanRunFromJson(Document);
  EXPECT_EQ(Read.Grid, Scan.Grid);
  ASSERT_EQ(Read.Points.size(), 1U);
  EXPECT_EQ(Read.Points[0].Winner, 1);
  EXPECT_EQ(Read.Points[0].Point.Seed, Scan.Points[0].Point.Seed);
  EXPECT_TRUE(Read.Points[0].Workload.SameCases(Scan.Points[0].Workload));
  EXPECT_EQ(Read.Points[0].Figures[0].Interval.High, 5.01);
  EXPECT_EQ(Read.Points[0].Figures[1].AnotherRun->Low, 3.5);
  EXPECT_FALSE(Read.Points[0].Figures[0].AnotherRun);
  EXPECT_EQ(ScanRunToJson(Read), Document);
  // A scan written before the interval for another run reads, and ties on its own.
  nlohmann::json Older = Document;
  for (nlohmann::json& Figure : Older["points"][0]["figures"]) {
    Figure.erase("another_run_low_ns");
    Figure.erase("another_run_high_ns");
  }
  EXPECT_TRUE(ScanRunFromJson(Older).Points[0].Tied.empty());

  const auto Broken = [&Document](const std::function<void(nlohmann::json&)>& Break) {
    nlohmann::json Copy = Document;
    Break(Copy);
    try {
      (void)ScanRunFromJson(Copy);
    } catch (const EScanFileError& Error) {
      return std::string(Error.what());
    }
    return std::string();
  };
  EXPECT_NE(Broken([](nlohmann::json& D) { D["schema_version"] = 2; }), "");
  EXPECT_NE(Broken([](nlohmann::json& D) { D["points"][0]["match"] = "nowhere"; }), "");
  EXPECT_NE(Broken([](nlohmann::json& D) { D["points"][0]["figures"][0]["subject"] = "X"; }), "");
  EXPECT_NE(Broken([](nlohmann::json& D) { D["points"][0]["figures"].erase(1); }), "");
  EXPECT_NE(Broken([](nlohmann::json& D) { D["points"][0]["figures"][0]["ci_low_ns"] = 6.0; }), "");
  EXPECT_NE(Broken([](nlohmann::json& D) { D["subjects"][1]["name"] = "Skavix_Ref_a"; }), "");
  EXPECT_NE(
      Broken([](nlohmann::json& D) { D["points"][0]["figures"][1]["another_run_high_ns"] = 3.8; }),
      "");
}

std::int32_t NeverFinds(CountedString /*SubStr*/, CountedString /*S*/, std::int32_t /*Offset*/) {
  return 0;
}

// A subject without a function here (a loaded routine) is opened only in
// the measuring process, and checked there against the point's cases
// before it is timed: a wrong answer fails it at that point, with the case.
TEST(ScanRun, ASubjectOpenedInTheMeasuringProcessIsCheckedThere) {
  if (BenchSubStrings.empty()) BuildBenchmarkWorkload();  // as skavix does at its start
  TScanOptions Options;
  Options.Grid = {{64}, {4}, {TMatchPlace::End}, {TMatchCase::Same}};
  Options.CasesPerPoint = 4;
  Options.BudgetSeconds = 0.5;
  Options.Run.MinRounds = 2;
  Options.Run.MaxRounds = 3;
  Options.Run.Processes = 1;
  Options.Run.OpenSubjects = [](std::vector<TPreciseSubject>& Subjects) {
    for (TPreciseSubject& Subject : Subjects) {
      if (Subject.Name == "fx_never_finds") Subject.Function = &NeverFinds;
      if (Subject.Name == "fx_ref") Subject.Function = &Skavix_Ref_b;
    }
  };
  std::vector<TPreciseSubject> Subjects = {
      PlacedSubject("Skavix_Ref_a", TSubjectKind::Candidate, &Skavix_Ref_a),
      PlacedSubject("fx_never_finds", TSubjectKind::Loaded, &NeverFinds),
      PlacedSubject("fx_ref", TSubjectKind::Loaded, &Skavix_Ref_b)};
  Subjects[1].Function = nullptr;
  Subjects[2].Function = nullptr;
  const TScanRun Scan = RunScan(Subjects, Options);
  ASSERT_EQ(Scan.Points.size(), 1U);
  const std::vector<TScanFigure>& Figures = Scan.Points[0].Figures;
  EXPECT_FALSE(Figures[0].Failed) << Figures[0].Error;
  EXPECT_GT(Figures[0].NsPerCall, 0.0);
  ASSERT_TRUE(Figures[1].Failed);
  EXPECT_EQ(Figures[1].Error.rfind("case 1 gave 0, the reference 61", 0), 0U) << Figures[1].Error;
  EXPECT_FALSE(Figures[2].Failed) << Figures[2].Error;
  EXPECT_GT(Figures[2].NsPerCall, 0.0);
}

}  // namespace

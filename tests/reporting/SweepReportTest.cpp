// The sweep's three output formats, on constructed runs: the samples are
// made up, so the curve, its verdict and every figure are known in advance.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "comparison/SweepComparison.h"
#include "measurement/LoopHeadOffsets.h"
#include "measurement/PreciseAnalysis.h"
#include "measurement/Registry.h"
#include "reporting/SweepReport.h"
#include "results/PreciseFile.h"
#include "support/PreciseRuns.h"

namespace {

using precise_test::SlowSecondHalfLine;
using precise_test::SweepRun;

// The expected texts below spell this name out, and they also count on its loops having no label,
// so another algorithm here means new expectations.
const std::string SweptAlgorithm = "Skavix_MVR_Pas_21";

TEST(Sweep, ConsoleCsvAndJsonCarryTheSameFigures) {
  const std::vector<TSweepResult> Sweeps = {
      AnalyseSweep(SweptAlgorithm, SweepRun(SweptAlgorithm, SlowSecondHalfLine))};
  const std::string Console = FormatSweeps(Sweeps, TOutputFormat::Console);
  // Searching backwards from position 0 can only match at the very start, so this and the similar
  // checks below compare a prefix.
  EXPECT_EQ(Console.rfind("Skavix_MVR_Pas_21: 16 entry offsets modulo 64, 24 rounds", 0), 0U)
      << Console;
  // The row of offset 0: a dash for the unknown loop head, the median, its interval and rank 1 as
  // the fastest.
  EXPECT_NE(Console.find("\n   0   -  100.50 [100.20, 100.70]      1\n"), std::string::npos)
      << Console;
  // The ratio is the slowest median over the fastest: 136.68 / 100.50 = 1.36.
  EXPECT_NE(Console.find("  fastest 0 (100.50 ns), slowest 44 (136.68 ns): ratio 1.3600 ["),
            std::string::npos)
      << Console;
  EXPECT_NE(Console.find("significant\nSubBench2"), std::string::npos) << Console;
  EXPECT_NE(Console.find("\n  Skavix_MVR_Pas_21_a    align 0  offset "), std::string::npos);
  EXPECT_NE(Console.find("\n  Skavix_MVR_Pas_21     1.360*  1.000   sensitive\n"),
            std::string::npos)
      << Console;

  std::istringstream Csv(FormatSweeps(Sweeps, TOutputFormat::Csv));
  std::string Line;
  std::getline(Csv, Line);
  EXPECT_EQ(Line,
            "algorithm,kind,name,align_digit,entry_offset_mod64,loop_head_offset_mod64,"
            "sub_benchmark,samples_count,median_ns,ci_low_ns,ci_high_ns,rank");
  // The second line read is the first row of data. The two commas after its entry offset enclose
  // the empty loop head field.
  std::getline(Csv, Line);
  EXPECT_EQ(Line.rfind("Skavix_MVR_Pas_21,sweep,Skavix_MVR_Pas_21_s00,0,0,,SubBench1,24,100.500,"
                       "100.200,100.700,1",
                       0),
            0U)
      << Line;
  // Starts at 1 because the first row of data has been read already; the loop counts the rest, up
  // to 40.
  int Rows = 1;
  while (std::getline(Csv, Line)) ++Rows;
  EXPECT_EQ(Rows, 2 * (16 + 4));  // every sweep copy and every copy, in both sub-benchmarks

  const nlohmann::json Document = nlohmann::json::parse(FormatSweeps(Sweeps, TOutputFormat::Json));
  EXPECT_EQ(Document["job"], "sweep");
  EXPECT_TRUE(Document["context"].contains("processor"));
  const nlohmann::json& Sweep = Document["sweeps"][0];
  EXPECT_EQ(Sweep["algorithm"], SweptAlgorithm);
  EXPECT_EQ(Sweep["verdict"], "sensitive");
  const nlohmann::json& First = Sweep["sub_benchmarks"][0];
  EXPECT_EQ(First["name"], "SubBench1");
  EXPECT_EQ(First["points"].size(), 16U);
  // The 16 points divide 64 bytes into steps of 4, so the point at index 11 stands at 11 * 4 = 44.
  // It is the slowest, hence rank 16 below.
  EXPECT_EQ(First["points"][11]["entry_offset_mod64"], 44);
  EXPECT_EQ(First["points"][11]["loop_head_offset_mod64"], nullptr);  // compiled loops
  EXPECT_EQ(First["points"][11]["rank"], 16);
  EXPECT_EQ(First["slowest_offset"], 44);
  EXPECT_EQ(First["significant"], true);
  // The JSON carries the ratio as a number and not in the console's four decimals, so it is
  // compared within a tolerance.
  EXPECT_NEAR(First["ratio_slowest_to_fastest"].get<double>(), 1.36, 0.005);
  // The run behind it, as the precise run's document has it.
  EXPECT_TRUE(IsPreciseDocument(Sweep["precise_run"]));
  // Reading the embedded run back gives 16 sweep copies and the algorithm's 4 ordinary copies, 20
  // subjects.
  EXPECT_EQ(PreciseRunFromJson(Sweep["precise_run"]).Subjects.size(), 20U);
  const nlohmann::json& Copy = Sweep["copies"][0];
  EXPECT_EQ(Copy["name"], SweptAlgorithm + "_a");
  EXPECT_EQ(Copy["align_digit"], "0");
  EXPECT_EQ(Copy["sub_benchmarks"][0]["agrees_with_sweep"], true);
}

// An algorithm whose hottest loop is labelled: every point and copy carries
// its loop head's offset, in every format.
TEST(Sweep, LoopHeadsStandBesideTheEntryOffsets) {
  const std::string Labelled = "Skavix_WPN_IA32_1";
  const std::vector<TSweepResult> Sweeps = {
      AnalyseSweep(Labelled, SweepRun(Labelled, SlowSecondHalfLine))};
  const TSweepCurve& Curve = Sweeps[0].Curves[0];
  // Stops the test on a wrong count, as Points[0] is used further down.
  ASSERT_EQ(Curve.Points.size(), 16U);
  for (const TSweepPoint& Point : Curve.Points) {
    ASSERT_TRUE(Point.LoopHead.has_value()) << Point.Name;
    // The expected value is looked up by the point's name, since the offset depends on where the
    // build placed the code.
    EXPECT_EQ(Point.LoopHead, LoopHeadOffset64(Point.Name));
  }
  ASSERT_EQ(Sweeps[0].Copies.size(), 4U);
  const TSweepCopyPlace& Copy = Sweeps[0].Copies[0];
  ASSERT_TRUE(Copy.LoopHead.has_value());
  // The first point's offset serves as the expected text in the console and CSV rows of offset 0.
  const std::string Head = std::to_string(*Curve.Points[0].LoopHead);

  const std::string Console = FormatSweeps(Sweeps, TOutputFormat::Console);
  // The loop head is right-aligned, so a one-digit offset needs one more space in front: both " 8"
  // and "12" fill two characters.
  EXPECT_NE(
      Console.find("\n   0  " + std::string(Head.size() < 2 ? 1 : 0, ' ') + Head + "  100.50"),
      std::string::npos)
      << Console;
  EXPECT_NE(Console.find("  loop head " + std::to_string(*Copy.LoopHead)), std::string::npos)
      << Console;
  std::istringstream Csv(FormatSweeps(Sweeps, TOutputFormat::Csv));
  std::string Line;
  // The first call skips the header, the second reads the row of offset 0.
  std::getline(Csv, Line);
  std::getline(Csv, Line);
  EXPECT_EQ(Line.rfind(Labelled + ",sweep," + Labelled + "_s00,0,0," + Head + ",SubBench1,", 0), 0U)
      << Line;
  // Held by value, because the parsed document is a temporary that is gone after this statement; a
  // reference into it would dangle.
  const nlohmann::json Sweep =
      nlohmann::json::parse(FormatSweeps(Sweeps, TOutputFormat::Json))["sweeps"][0];
  // Looks at the second sub-benchmark, while the expected value comes from the first curve: the
  // loop head belongs to the code and is the same for both.
  EXPECT_EQ(Sweep["sub_benchmarks"][1]["points"][0]["loop_head_offset_mod64"],
            *Curve.Points[0].LoopHead);
  EXPECT_EQ(Sweep["copies"][0]["loop_head_offset_mod64"], *Copy.LoopHead);
  // The offset must also survive in the embedded run, whose first subject is the copy behind the
  // first point.
  const TPreciseRun Back = PreciseRunFromJson(Sweep["precise_run"]);
  EXPECT_EQ(Back.Subjects[0].Subject.LoopHeadOffsetMod64, Curve.Points[0].LoopHead);
}

}  // namespace

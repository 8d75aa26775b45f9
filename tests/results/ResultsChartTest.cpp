// Turning benchmark records, and the lines of a saved report, into the
// chart's groups and bars.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "results/ResultsChart.h"

namespace {

const std::vector<std::string> Report = {
    "Skavix_Ref_a\t0\t300\t500\t800",
    "Skavix_MVR_Pas_19_b\t8\t100\t150\t250",
    "Skavix_Ref_a\t0\t280\t540\t820",  // a second run of one copy
    "Skavix_Ref_c\t8\t310\t480\t790",
    "Skavix_MVR_Pas_19_a\t0\t120\t140\t260",
    "Skavix_WPN_IA32_1_a\tFailed\t9999\t9999\t9999",
    "Skavix_Ref_b\t4\tPassed",  // a validation line
    "Skavix_MVR_Pas_19_c\t0",   // an Align Check line
    "Skavix_MVR_MMX_7_a\tC\t200\t200\t400",
};

TChartData BuildChartData(const std::vector<std::string>& Lines, TChartMeasure Measure) {
  return ::BuildChartData(BenchmarkRecordsOfLines(Lines), Measure);
}

TEST(ResultsChart, GroupsBarsAndSpansByTotal) {
  const TChartData Data = BuildChartData(Report, TChartMeasure::Total);
  ASSERT_EQ(Data.Groups.size(), 3U);
  EXPECT_EQ(Data.Groups[0].Algorithm, "Skavix_MVR_Pas_19");  // best 250
  EXPECT_EQ(Data.Groups[1].Algorithm, "Skavix_MVR_MMX_7");   // best 400
  EXPECT_EQ(Data.Groups[2].Algorithm, "Skavix_Ref");         // best 790
  const TChartGroup& Ref = Data.Groups[2];
  ASSERT_TRUE(Ref.Copies[0].has_value());
  EXPECT_EQ(Ref.Copies[0]->LineCount, 2);
  EXPECT_EQ(Ref.Copies[0]->Value(TChartMeasure::Total), 800);  // the fastest run
  EXPECT_EQ(Ref.Copies[0]->Slowest, 820);
  EXPECT_EQ(Ref.Copies[0]->Fastest.SubBench1, 300);  // the scores of that run
  EXPECT_FALSE(Ref.Copies[1].has_value());           // only a validation line for copy b
  EXPECT_EQ(Ref.Copies[2]->Align, '8');
  EXPECT_FALSE(Ref.Copies[3].has_value());
  EXPECT_FALSE(Data.Groups[0].Copies[2].has_value());  // Align Check lines are left out
  EXPECT_EQ(Data.FailedNames, std::vector<std::string>{"Skavix_WPN_IA32_1_a"});
}

TEST(ResultsChart, BaselinesAreBarsOfTheirOwnInTheBaselinesOrder) {
  std::vector<std::string> Lines = Report;
  Lines.push_back("Baseline_AVX2\t0\t50\t20\t70");
  Lines.push_back("Baseline_SSE2\t4\t60\t30\t90");
  Lines.push_back("Baseline_SSE2\t4\t58\t36\t94");
  Lines.push_back("Baseline_Unknown\t0\t1\t1\t2");  // not a baseline: left out
  const TChartData Data = BuildChartData(Lines, TChartMeasure::SubBench1);
  ASSERT_EQ(Data.Groups.size(), 3U);  // the candidates' groups as before
  ASSERT_EQ(Data.Baselines.size(), 2U);
  EXPECT_EQ(Data.Baselines[0].Name, "Baseline_SSE2");
  EXPECT_EQ(Data.Baselines[0].LineCount, 2);
  EXPECT_EQ(Data.Baselines[0].Value(TChartMeasure::SubBench1), 58);
  EXPECT_EQ(Data.Baselines[0].Slowest, 60);
  EXPECT_EQ(Data.Baselines[0].Align, '4');
  EXPECT_EQ(Data.Baselines[1].Name, "Baseline_AVX2");
}

TEST(ResultsChart, TheMeasureChoosesValuesFastestRunAndOrder) {
  const TChartData Data = BuildChartData(Report, TChartMeasure::SubBench1);
  ASSERT_EQ(Data.Groups.size(), 3U);
  EXPECT_EQ(Data.Groups[0].Algorithm, "Skavix_MVR_Pas_19");  // 100
  EXPECT_EQ(Data.Groups[1].Algorithm, "Skavix_MVR_MMX_7");   // 200
  const TChartBar& RefA = *Data.Groups[2].Copies[0];
  EXPECT_EQ(RefA.Value(TChartMeasure::SubBench1), 280);  // now the second run is fastest
  EXPECT_EQ(RefA.Fastest.Total, 820);
  EXPECT_EQ(RefA.Slowest, 300);
  const TChartData Second = BuildChartData(Report, TChartMeasure::SubBench2);
  EXPECT_EQ(Second.Groups[0].Algorithm, "Skavix_MVR_Pas_19");  // 140
  EXPECT_EQ(Second.Groups[0].Best, 140);
}

TEST(ResultsChart, OnlyWellFormedBenchmarkLinesCount) {
  for (const std::string& Line :
       {std::string("Skavix_Ref_a\tG\t1\t2\t3"), std::string("Skavix_Ref_a\t0\t1\t2"),
        std::string("Skavix_Ref_a\t0\t1\tx\t3"), std::string("Skavix_Ref_a\t0\t1\t2\t-3"),
        std::string("NoCopySuffix\t0\t1\t2\t3")}) {
    EXPECT_TRUE(BuildChartData({Line}, TChartMeasure::Total).Groups.empty()) << Line;
  }
  EXPECT_TRUE(BuildChartData(std::vector<std::string>{}, TChartMeasure::Total).Groups.empty());
}

TEST(ResultsChart, SavedLinesBecomeRecordsWithoutRunTimes) {
  const std::vector<TBenchmarkRecord> Records = BenchmarkRecordsOfLines(Report);
  ASSERT_EQ(Records.size(), 7U);  // six benchmark lines and one failure line
  EXPECT_EQ(Records[0].Name, "Skavix_Ref_a");
  EXPECT_EQ(Records[0].Align, '0');
  EXPECT_EQ(Records[0].Total, 800.0);
  EXPECT_TRUE(Records[0].SubBench1Seconds.empty());
  EXPECT_TRUE(Records[5].Failed);
  EXPECT_EQ(Records[5].Name, "Skavix_WPN_IA32_1_a");
  // Every record's own tab line is the line it was read from.
  EXPECT_EQ(ReportLine(Records[5]), Report[5]);
  EXPECT_EQ(ReportLine(Records[6]), Report[8]);
}

}  // namespace

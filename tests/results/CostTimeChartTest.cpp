// Time per call beside instructions per call: matching, order, correlation.
#include <gtest/gtest.h>

#include "results/CostTimeChart.h"

namespace {

// Both sub-benchmarks get the same median, with an interval of one percent to either side. Only
// the Raw series is filled, so a run made of these has to take its verdicts from Raw.
TSubjectResult Timed(const std::string& Name, double MedianNs, bool Failed = false) {
  TSubjectResult Result;
  Result.Subject.Name = Name;
  Result.Failed = Failed;
  for (TSubBenchMeasurement& Sub : Result.SubBench) {
    Sub.Raw.Summary.Median = MedianNs;
    Sub.Raw.Summary.MedianInterval = {MedianNs * 0.99, MedianNs * 1.01};
  }
  return Result;
}

// The count is for a whole pass, harness included; the chart has to subtract the harness and
// divide by the calls.
TCostRecord Counted(const std::string& Name, std::uint64_t InstructionsPerPass) {
  TCostRecord Record;
  Record.Subject.Name = Name;
  for (TCostCounts& Pass : Record.PerPass) Pass.Instructions = InstructionsPerPass;
  return Record;
}

TEST(CostTimeChart, MatchesByNameOrdersByTimeAndRanksTheCounts) {
  TPreciseRun Run;
  // Needed because Timed fills no other series.
  Run.Context.Verdicts = TVerdictSeries::Raw;
  // Listed out of order on purpose, so the order of the points below can only come from the times.
  Run.Subjects = {Timed("Skavix_D_a", 4.0),     Timed("Skavix_A_a", 1.0),
                  Timed("Skavix_C_a", 3.0),     Timed("Skavix_B_a", 2.0),
                  Timed("Skavix_Timed_a", 9.0), Timed("Skavix_Broken_a", 1.5, true)};
  TCostRun Cost;
  Cost.CallsPerPass = {10, 10};
  Cost.HarnessPerPass[0].Instructions = 50;  // 5 per call, subtracted
  Cost.HarnessPerPass[1].Instructions = 50;
  Cost.Records = {Counted("Skavix_A_a", 150),     Counted("Skavix_B_a", 250),
                  Counted("Skavix_C_a", 450),     Counted("Skavix_D_a", 350),
                  Counted("Skavix_Broken_a", 10), Counted("Skavix_Counted_a", 10)};
  const TCostTimeChart Chart = BuildCostTimeChart(Run, Cost, 1);
  ASSERT_EQ(Chart.Points.size(), 4U);
  EXPECT_EQ(Chart.Points[0].Name, "Skavix_A_a");
  EXPECT_EQ(Chart.Points[3].Name, "Skavix_D_a");
  // (150 - 50) / 10 calls = 10. In the same way B has 20, C 40 and D 30.
  EXPECT_DOUBLE_EQ(Chart.Points[0].NetInstructions, 10.0);
  EXPECT_DOUBLE_EQ(Chart.Points[2].CostRank, 4.0);  // C: third in time, most instructions
  // Ranks (1, 2, 3, 4) against (1, 2, 4, 3): 1 - 6 * 2 / (4 * 15).
  EXPECT_NEAR(Chart.Spearman, 0.8, 1e-12);
  // C is third in time and fourth in instructions, D the reverse; A and B have the same rank in
  // both.
  ASSERT_EQ(Chart.Disagreements.size(), 2U);
  EXPECT_EQ(Chart.Disagreements[0].Name, "Skavix_C_a");
  EXPECT_EQ(Chart.Disagreements[1].Name, "Skavix_D_a");
  EXPECT_EQ(Chart.TimedOnly, std::vector<std::string>{"Skavix_Timed_a"});
  // The broken subject was timed but failed, so it is treated as if it had only been counted.
  EXPECT_EQ(Chart.CountedOnly, (std::vector<std::string>{"Skavix_Broken_a", "Skavix_Counted_a"}));
}

}  // namespace

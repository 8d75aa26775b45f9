/*
 * Makes a precise run by hand, analyses it, turns it into JSON and turns that back into a run. The
 * analysis must come after the samples, round ends and context limits are set, because it fills in
 * the verdict and span figures that the JSON, and then the run read back, are compared with.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "measurement/PreciseAnalysis.h"
#include "measurement/PreciseReach.h"
#include "results/PreciseFile.h"
#include "support/PreciseRuns.h"

// A run that stopped out of reach: the file carries each series' interval
// for another run with its parts and the run's reach, and reading it back
// derives the same verdict from the samples.
TEST(PreciseSpanFile, TheIntervalsPartsAndTheReachGoIntoTheFileAndReadBack) {
  std::vector<double> Samples = precise_test::Around(100.0, 1200, 9);
  // Every sample from index 600 on is raised by 3 %, so the level shifts with time instead of only
  // scattering.
  for (std::size_t K = 600; K < Samples.size(); ++K) Samples[K] *= 1.03;
  TPreciseRun Run = precise_test::MadeRun({{"Subject", Samples}});
  for (std::size_t K = 0; K < Samples.size(); ++K) {
    // One round end per sample, 0.05 s apart: sample 0 ends at 0.05 s, and a sample at index 1199
    // would end at 60 s.
    Run.Context.RoundEndSeconds.push_back(0.05 * static_cast<double>(K + 1));
  }
  Run.Context.LeastSpanSeconds = 30.0;
  Run.Context.TargetHalfWidthPercent = 0.5;
  Run.Context.StopReason = OutOfReachStopReason;
  AnalysePrecise(Run);
  // Without a verdict the later comparisons would hold trivially, one empty text equalling
  // another.
  ASSERT_FALSE(Run.Context.Reach.Verdict.empty());

  const nlohmann::json Document = PreciseRunToJson(Run);
  const nlohmann::json& Raw = Document["subjects"][0]["sub_benchmarks"][0]["raw"];
  const TSeries& Series = Run.Subjects[0].SubBench[0].Raw;
  EXPECT_DOUBLE_EQ(Raw["span_lasting_half_width_percent"].get<double>(), Series.SpanLastingPercent);
  const nlohmann::json& Parts = Raw["span_parts"];
  // The document gives this part in percent while the run keeps a fraction, so 0.02 is written as
  // 2; the falloff is written unscaled.
  EXPECT_DOUBLE_EQ(Parts["over_time_percent"].get<double>(), 100.0 * Series.SpanParts.OverTime);
  EXPECT_DOUBLE_EQ(Parts["falloff"].get<double>(), Series.SpanParts.Falloff);
  EXPECT_LE(Parts["lasting_over_time_percent"].get<double>(),
            Parts["over_time_percent"].get<double>());
  const nlohmann::json& Reach = Document["context"]["reach"];
  EXPECT_EQ(Reach["subjects_short_count"], 1);
  EXPECT_EQ(Reach["verdict"], Run.Context.Reach.Verdict);

  const TPreciseRun Read = PreciseRunFromJson(Document);
  EXPECT_EQ(Read.Context.StopReason, OutOfReachStopReason);
  EXPECT_EQ(Read.Context.Reach.Verdict, Run.Context.Reach.Verdict);
  EXPECT_DOUBLE_EQ(Read.Subjects[0].SubBench[0].Raw.SpanLastingPercent, Series.SpanLastingPercent);
}

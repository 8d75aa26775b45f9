// A sweep's JSON document: what the writer writes reads back to the same
// sweep, and the reader refuses what no writer writes.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "comparison/SweepComparison.h"
#include "results/PreciseFile.h"
#include "results/SweepFile.h"
#include "support/PreciseRuns.h"

namespace {

using nlohmann::json;

const std::string Algorithm = "Skavix_MVR_Pas_21";

// Goes through the writer's real text and parses it, so the tests start from what the writer puts
// out. Each call returns a document of its own, which a test may change freely.
json Written() {
  const TSweepResult Sweep =
      AnalyseSweep(Algorithm, precise_test::SweepRun(Algorithm, precise_test::SlowSecondHalfLine));
  TRunContext Context;
  Context.ProgramVersion = "2.0.41";
  Context.Processor = "AMD EPYC (AuthenticAMD, family 019, model 01, stepping 1), 2445.4 MHz";
  Context.DateTime = "2027-01-04T11:00:00+0000";
  return json::parse(SweepDocumentText({Sweep}, Context));
}

TEST(SweepFile, WhatIsWrittenReadsBackAndWritesTheSameText) {
  const json Document = Written();
  const TSweepDocument Read = SweepDocumentFromJson(Document, true);
  ASSERT_EQ(Read.Sweeps.size(), 1U);
  ASSERT_TRUE(Read.Context.has_value());
  EXPECT_EQ(Read.Context->ProgramVersion, "2.0.41");
  const TSweepOfDocument& Sweep = Read.Sweeps[0];
  EXPECT_TRUE(Sweep.HasRun);
  EXPECT_EQ(Sweep.Sweep.Verdict, TSweepVerdict::Sensitive);
  EXPECT_EQ(Sweep.Sweep.Curves[0].Points.size(), 16U);
  // Slowest is an index into Points, not an offset; the point it picks is the one at offset 44.
  EXPECT_EQ(
      Sweep.Sweep.Curves[0].Points[static_cast<std::size_t>(Sweep.Sweep.Curves[0].Slowest)].Offset,
      44);
  EXPECT_EQ(Sweep.Sweep.Run.Subjects.size(), 20U);
  // Every figure, the copies, the run and the context come back: written
  // again, they are the same text.
  EXPECT_EQ(SweepDocumentText({Sweep.Sweep}, *Read.Context), Document.dump(2) + '\n');
  // Without the runs the figures are the same and the run is left unread.
  const TSweepDocument Figures = SweepDocumentFromJson(Document, false);
  // HasRun tells that the document carries a run, not that it was loaded: it stays true here
  // although the subjects are empty.
  EXPECT_TRUE(Figures.Sweeps[0].HasRun);
  EXPECT_TRUE(Figures.Sweeps[0].Sweep.Run.Subjects.empty());
  EXPECT_EQ(Figures.Sweeps[0].Sweep.Curves[1].Ratio, Sweep.Sweep.Curves[1].Ratio);
}

TEST(SweepFile, AnOlderSweepWithoutRelativeFiguresOrRunReads) {
  json Document = Written();
  // A reference into Document, so the erasures below change what the reader gets.
  json& Sweep = Document["sweeps"][0];
  Sweep.erase("precise_run");
  // Only the first sub-benchmark loses its relative figures. The second keeps them, which shows
  // that the reader decides this by what is present and not once for the whole document.
  for (json& Point : Sweep["sub_benchmarks"][0]["points"]) Point.erase("relative");
  const TSweepDocument Read = SweepDocumentFromJson(Document, true);
  EXPECT_FALSE(Read.Sweeps[0].HasRun);
  // A point without relative figures is accepted and its median reads as 0.0, so zero here stands
  // for absent.
  EXPECT_EQ(Read.Sweeps[0].Sweep.Curves[0].Points[0].Relative.Median, 0.0);
  EXPECT_EQ(Read.Sweeps[0].Sweep.Curves[1].Points[0].Relative.Median,
            Sweep["sub_benchmarks"][1]["points"][0]["relative"]["median_ratio"].get<double>());
}

TEST(SweepFile, WhatNoWriterWritesIsRefusedWithItsPlace) {
  struct TCase {
    // Edits the document in place, bringing in a single fault.
    std::function<void(json&)> Change;
    // The whole error text, not a part of it. Places in it count from one while the JSON indexes
    // count from zero: sub_benchmarks[1], points[2] is reported as "SubBench2 point 3".
    const char* Message;
  };
  const TCase Cases[] = {
      {[](json& D) { D["job"] = "benchmark"; }, "not a sweep (skavix sweep --format json)"},
      {[](json& D) { D.erase("sweeps"); }, "a sweep without \"sweeps\""},
      {[](json& D) { D["sweeps"][0]["verdict"] = "maybe"; }, "sweep 1: unknown verdict"},
      {[](json& D) { D["sweeps"][0]["sub_benchmarks"][1]["points"][2].erase("median_ns"); },
       "sweep 1 SubBench2 point 3: no field \"median_ns\""},
      {[](json& D) { D["sweeps"][0]["sub_benchmarks"][0]["fastest_offset"] = 2; },
       "sweep 1 SubBench1: no point at offset 2"},
      {[](json& D) { D["sweeps"][0]["sub_benchmarks"][0]["significant"] = "yes"; },
       "sweep 1 SubBench1: field \"significant\" has the wrong type"},
      {[](json& D) { D["sweeps"][0]["copies"][0]["align_digit"] = "12"; },
       "sweep 1 copy 1: the align digit is one character"},
      {[](json& D) { D["sweeps"][0]["sub_benchmarks"].erase(1); },
       "sweep 1: not two sub-benchmarks"},
  };
  const json Good = Written();
  for (const TCase& Case : Cases) {
    // A fresh copy for each case; otherwise the faults would pile up and an earlier one could be
    // reported in place of the one meant.
    json Document = Good;
    Case.Change(Document);
    try {
      // The runs are not asked for, so these refusals must come from checking the sweep's own
      // fields.
      SweepDocumentFromJson(Document, false);
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "accepted; expected: " << Case.Message;
    } catch (const ESweepFileError& Error) {
      EXPECT_EQ(std::string(Error.what()), Case.Message);
    }
  }
}

}  // namespace

// A subject's history over builds and the changes found in it: the search
// on series of figures, and a history of 50 builds on two machines stored
// on both backends.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "DatabaseBackends.h"
#include "database/Gate.h"
#include "database/History.h"
#include "database/HistoryFixture.h"
#include "database/Import.h"

namespace {

// Figures of one build: a median and its interval of +-Half percent.
std::vector<TSeriesValue> Series(const std::vector<double>& Medians, double Half = 0.5) {
  std::vector<TSeriesValue> Out;
  Out.reserve(Medians.size());
  // A median of 100 with Half 0.5 gets the interval 99.5 to 100.5.
  for (const double M : Medians)
    Out.push_back({M, M * (1.0 - Half / 100.0), M * (1.0 + Half / 100.0)});
  return Out;
}

// Count figures scattered around Value with no trend. Each call has its own generator, so a new
// case with its own seed leaves the figures of the others as they are.
std::vector<double> Steady(std::size_t Count, double Value, std::uint64_t Seed,
                           double NoisePercent = 0.8) {
  std::mt19937_64 Random(Seed);
  std::normal_distribution<double> Noise(0.0, NoisePercent / 100.0);
  std::vector<double> Out;
  Out.reserve(Count);
  for (std::size_t I = 0; I < Count; ++I) Out.push_back(Value * std::exp(Noise(Random)));
  return Out;
}

// B starts at index A.size(), which is the change point a case expects: 20 steady builds followed
// by a new level change at index 20.
std::vector<double> Joined(std::vector<double> A, const std::vector<double>& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

TEST(HistoryChanges, FoundWhereTheBuildsAfterDifferAndStaySo) {
  struct TCase {
    const char* What;
    std::vector<TSeriesValue> Values;
    // Zero-based indexes into Values, each the first build at a new level; empty where no change
    // may be reported.
    std::vector<std::size_t> Changes;
  };
  std::vector<double> Spike = Steady(30, 100.0, 1);
  Spike[12] *= 1.3;  // the host's slow state for one build
  std::vector<double> TwoSpikes = Steady(30, 100.0, 2);
  TwoSpikes[20] *= 1.2;
  TwoSpikes[21] *= 1.2;
  // The noisy build at index 27 lies inside the slower stretch and falls to about 84, below both
  // levels, yet only the step at 20 may be reported.
  std::vector<double> StepWithSpike = Joined(Steady(20, 100.0, 3), Steady(15, 105.0, 4));
  StepWithSpike[27] *= 0.8;
  const std::vector<TCase> Cases = {
      {"no builds", {}, {}},
      {"steady", Series(Steady(40, 100.0, 5)), {}},
      {"a 5% slowdown at build 20",
       Series(Joined(Steady(20, 100.0, 6), Steady(20, 105.0, 7))),
       {20}},
      {"a 5% speed-up at build 10",
       Series(Joined(Steady(10, 100.0, 8), Steady(25, 95.0, 9))),
       {10}},
      {"one noisy build", Series(Spike), {}},
      {"two noisy builds in a row", Series(TwoSpikes), {}},
      {"a slowdown with a noisy build after it", Series(StepWithSpike), {20}},
      {"a slowdown and its repair",
       Series(Joined(Joined(Steady(15, 100.0, 10), Steady(10, 110.0, 11)), Steady(15, 100.0, 12))),
       {15, 25}},
      {"a step within the threshold",
       Series(Joined(Steady(20, 100.0, 13), Steady(20, 101.5, 14))),
       {}},
      {"a step within the intervals",
       Series(Joined(Steady(20, 100.0, 15), Steady(20, 105.0, 16)), 4.0),
       {}},
      {"a step two builds before the end",
       Series(Joined(Steady(20, 100.0, 17), Steady(2, 110.0, 18))),
       {}},
      {"a step three builds before the end",
       Series(Joined(Steady(20, 100.0, 19), Steady(3, 110.0, 20))),
       {20}},
  };
  for (const TCase& Case : Cases) {
    // The threshold is 2 percent, so a step from 100 to 101.5 stays unreported. With Half 4.0 the
    // intervals around 100 and 105, about 96 to 104 and 100.8 to 109.2, overlap and hide a step
    // that is above the threshold. A new level also needs enough builds behind it: two at the end
    // of the series are too few, three suffice.
    EXPECT_EQ(ChangePoints(Case.Values, 2.0), Case.Changes) << Case.What;
  }
  // Without intervals (benchmark scores) the threshold and the builds decide.
  std::vector<TSeriesValue> Scores;
  for (const double V : Joined(Steady(20, 100.0, 21), Steady(20, 105.0, 22)))
    Scores.push_back({V, std::nullopt, std::nullopt});
  EXPECT_EQ(ChangePoints(Scores, 2.0), std::vector<std::size_t>{20});
}

class HistoryBackends : public database_test::TBackendDatabase {};

// Each TEST_P of this suite runs once per backend name, so both stores must give the same answers.
INSTANTIATE_TEST_SUITE_P(Backends, HistoryBackends, testing::Values("sqlite", "postgresql"),
                         database_test::BackendName);

// 50 builds on two machines with the host's noise, and the planted 5%
// slowdown of one algorithm at build 30 on the first.
TEST_P(HistoryBackends, APlantedSlowdownIsFoundAtItsBuildAndNothingElse) {
  const std::unique_ptr<IDatabase> Db = Open();
  TImporter Importer(*Db);
  for (const THistoryFixtureRun& Run : HistoryFixture()) Importer.ImportText(Run.Json, Run.Name);

  const std::vector<THistorySeries> All = StoredHistory(*Db, {});
  // An empty filter selects everything: 2 machines times 6 subjects make 12 series, each holding
  // both sub-benchmarks.
  ASSERT_EQ(All.size(), 2 * HistoryFixtureSubjects().size());
  std::vector<std::string> Found;
  for (const THistorySeries& S : All) {
    ASSERT_EQ(S.Points.size(), HistoryFixtureBuilds) << S.MachineTag << " " << S.Subject;
    for (const THistoryChange& C : HistoryChanges(S, 2.0)) {
      Found.push_back(C.MachineTag + " " + C.Subject + " SubBench" + std::to_string(C.SubBench) +
                      " at " + C.First.Build);
      EXPECT_NEAR(C.Ratio(), 1.05, 0.01) << Found.back();
      // All 29 builds before the planted one must count as the old level, so the slow host at
      // build 12 may not cut that stretch short.
      EXPECT_EQ(C.BuildsBefore, HistoryFixtureSlowdownBuild - 1) << Found.back();
    }
  }
  std::vector<std::string> Expected;
  for (const std::string& Subject : HistoryFixtureSubjects()) {
    // rfind with position 0 tests for a prefix. Two subjects pass, and with two sub-benchmarks
    // each that makes four expected changes, all on the first machine.
    if (Subject.rfind(HistoryFixtureSlowed, 0) != 0) continue;
    for (const char* Sub : {" SubBench1", " SubBench2"}) {
      Expected.push_back(HistoryFixtureMachines()[0] + " " + Subject + Sub + " at " +
                         HistoryFixtureVersion(HistoryFixtureSlowdownBuild));
    }
  }
  // Both lists are sorted so that the order of the series doesn't matter. Comparing them whole
  // also fails on a surplus finding, such as one at a build where the host was slow.
  std::ranges::sort(Found);
  std::ranges::sort(Expected);
  EXPECT_EQ(Found, Expected);

  // One machine and one subject alone, the builds in order with their figures.
  const std::vector<THistorySeries> One =
      StoredHistory(*Db, {HistoryFixtureMachines()[1], HistoryFixtureSubjects()[0]});
  // Must stop the test here on failure, as the lines below index One[0].
  ASSERT_EQ(One.size(), 1U);
  EXPECT_EQ(One[0].Points.front().Build, HistoryFixtureVersion(1));
  EXPECT_EQ(One[0].Points.back().Build, HistoryFixtureVersion(HistoryFixtureBuilds));
  for (const THistoryPoint& P : One[0].Points) {
    // The figures and both interval ends are optional, so they are checked before being
    // dereferenced.
    ASSERT_TRUE(P.SubBench[0] && P.SubBench[0]->LowNs && P.SubBench[0]->HighNs);
    EXPECT_LT(*P.SubBench[0]->LowNs, P.SubBench[0]->MedianNs);
    EXPECT_GT(*P.SubBench[0]->HighNs, P.SubBench[0]->MedianNs);
  }
}

// The gate over the same history: the planted build regresses, the builds
// around it do not, and what cannot be compared says so with exit 2.
TEST_P(HistoryBackends, TheGateFailsOnTheSlowedBuildAlone) {
  const std::unique_ptr<IDatabase> Db = Open();
  TImporter Importer(*Db);
  for (const THistoryFixtureRun& Run : HistoryFixture()) Importer.ImportText(Run.Json, Run.Name);
  const std::string Slowed = HistoryFixtureMachines()[0];
  const std::string Build = "build:" + HistoryFixtureVersion(HistoryFixtureSlowdownBuild);
  const TGate Gate = CheckStoredRuns(*Db, "previous", Build, Slowed, 2.0, 0.05);
  EXPECT_EQ(Gate.ExitCode, GateRegression) << Gate.Verdict;
  // "previous" has to resolve to build 29 on the same machine, the last one before the slowdown.
  ASSERT_EQ(Gate.Comparison.Base->ProgramVersion,
            HistoryFixtureVersion(HistoryFixtureSlowdownBuild - 1));
  EXPECT_GT(Gate.Regressions, 0);
  // Order holds indexes into Comparison.Rows. The regressed rows must fill its first
  // Gate.Regressions places and appear nowhere later, which the equality below checks in both
  // directions.
  for (std::size_t K = 0; K < Gate.Order.size(); ++K) {
    const TStoredComparisonRow& Row = Gate.Comparison.Rows[Gate.Order[K]];
    // A flagged row may also be a speed-up; only a ratio above 1 makes it a regression.
    const bool Regressed = Row.Flagged && Row.Ratio > 1.0;
    EXPECT_EQ(Regressed, K < static_cast<std::size_t>(Gate.Regressions)) << Row.Name;  // first
    if (Regressed) EXPECT_EQ(Row.Name.rfind(HistoryFixtureSlowed, 0), 0U) << Row.Name;
  }
  // The same build on the other machine, and a build of the first before the change.
  EXPECT_NE(
      CheckStoredRuns(*Db, "previous", Build, HistoryFixtureMachines()[1], 2.0, 0.05).ExitCode,
      GateRegression);
  // Builds 19 and 20 both miss the fixture's special builds on this machine (12, 18 and 41), so
  // only ordinary noise separates them.
  EXPECT_NE(
      CheckStoredRuns(*Db, "previous", "build:" + HistoryFixtureVersion(20), Slowed, 2.0, 0.05)
          .ExitCode,
      GateRegression);
  struct TCase {
    const char* Base;
    std::string Head;
    // A part of the error's message, not the whole text.
    std::string Says;
  };
  const std::vector<TCase> Nothing = {
      {"previous", "build:" + HistoryFixtureVersion(1), "no precise run of another build before"},
      {"build:9.9", "latest", "no stored run matches"},
      {"previous", "run:99999", "no stored run matches"},
  };
  // Each choice must throw: build 1 has no predecessor, and the other two name a build and a run
  // that were never imported. Reaching ADD_FAILURE means a comparison was made after all.
  for (const TCase& Case : Nothing) {
    try {
      CheckStoredRuns(*Db, Case.Base, Case.Head, Slowed, 2.0, 0.05);
      ADD_FAILURE() << Case.Base << " " << Case.Head << ": compared";
    } catch (const EDatabaseError& Error) {
      EXPECT_EQ(Error.ExitCode, GateNothingToCompare) << Case.Head;
      EXPECT_NE(std::string(Error.what()).find(Case.Says), std::string::npos) << Error.what();
    }
  }
}

}  // namespace

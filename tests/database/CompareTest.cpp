// db compare against compare, on both backends: two stored precise runs give
// the rows, figures, verdicts and notes that compare gives for their two
// files; a run stored without its context is compared as far as its samples
// allow and says so; runs with nothing in common and runs of scores only
// decide nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "DatabaseBackends.h"
#include "comparison/RunComparison.h"
#include "database/Catalogue.h"
#include "database/Compare.h"
#include "database/Import.h"
#include "database/Schema.h"
#include "results/PreciseFile.h"

namespace {

using database_test::Fixture;

class StoredComparison : public database_test::TBackendDatabase {
 protected:
  // The run stored from the file named Source, as a choice.
  static std::vector<TStoredRun> RunOf(IDatabase& Db, const std::string& Source) {
    for (const TStoredRun& Run : StoredRuns(Db, std::nullopt)) {
      if (Run.SourceName.ends_with('/' + Source)) return {Run};
    }
    ADD_FAILURE() << Source << " not stored";
    return {};
  }

  // Db made to look as Version left it, after the test removed what that
  // version's own step did not have: the tables of the scan step, which came
  // later, dropped and the version set back.
  static void RollBackTo(IDatabase& Db, std::int64_t Version) {
    for (const char* Table : {"scan_figure", "scan_point", "scan", "run_workload"}) {
      Db.Execute(std::string("DROP TABLE ") + Table, {});
    }
    Db.Execute("UPDATE schema_version SET version = ?", {Version});
  }

  // The database opened again (which migrates it), the later anchored run
  // imported, and the two anchored runs compared as db compare compares them.
  [[nodiscard]] TStoredComparison MigratedAnchoredComparison() {
    const std::unique_ptr<IDatabase> Db = Open();
    EXPECT_EQ(StoredSchemaVersion(*Db), SchemaVersion);
    TImporter(*Db).ImportFile(Fixture("precise-anchored-later.json"));
    return CompareStoredRuns(*Db, RunOf(*Db, "precise-anchored.json"),
                             RunOf(*Db, "precise-anchored-later.json"), 2.0, 0.05);
  }

  // compare of the two files: relative figures where both runs have one anchor.
  static TRunComparison OfFiles(const std::string& A, const std::string& B) {
    return CompareRuns(PreciseRunFromJson(ReadJsonDocument(Fixture(A))),
                       PreciseRunFromJson(ReadJsonDocument(Fixture(B))), 2.0, 0.05, true);
  }
};

INSTANTIATE_TEST_SUITE_P(Backends, StoredComparison, testing::Values("sqlite", "postgresql"),
                         database_test::BackendName);

void ExpectSameComparison(const TRunComparison& Files, const TRunComparison& Stored,
                          const std::string& What) {
  ASSERT_EQ(Files.Rows.size(), Stored.Rows.size()) << What;
  for (std::size_t K = 0; K < Files.Rows.size(); ++K) {
    const TRunComparisonRow& F = Files.Rows[K];
    const TRunComparisonRow& S = Stored.Rows[K];
    const std::string Row = What + ": " + F.Name + " " + std::to_string(F.SubBench);
    EXPECT_EQ(F.Name, S.Name) << Row;
    EXPECT_EQ(F.SubBench, S.SubBench) << Row;
    // The same samples through the same reader: the same figures to the bit.
    EXPECT_EQ(F.MedianA, S.MedianA) << Row;
    EXPECT_EQ(F.MedianB, S.MedianB) << Row;
    EXPECT_EQ(F.RatioInterval.Low, S.RatioInterval.Low) << Row;
    EXPECT_EQ(F.RatioInterval.High, S.RatioInterval.High) << Row;
    EXPECT_EQ(F.PValue, S.PValue) << Row;
    EXPECT_EQ(F.DriftPercent, S.DriftPercent) << Row;
    EXPECT_EQ(F.Flagged, S.Flagged) << Row;
    EXPECT_EQ(F.Undecided, S.Undecided) << Row;
    EXPECT_EQ(F.WithinDrift, S.WithinDrift) << Row;
    EXPECT_EQ(F.MovedAsAWhole, S.MovedAsAWhole) << Row;
  }
  EXPECT_EQ(Files.Notes, Stored.Notes) << What;
  EXPECT_EQ(Files.OnlyInA, Stored.OnlyInA) << What;
  EXPECT_EQ(Files.OnlyInB, Stored.OnlyInB) << What;
  EXPECT_EQ(Files.RelativeTo, Stored.RelativeTo) << What;
  EXPECT_EQ(Files.CalibrationScale, Stored.CalibrationScale) << What;
  EXPECT_EQ(std::vector<int>({Files.Faster, Files.Slower, Files.Unchanged, Files.Undecided}),
            std::vector<int>({Stored.Faster, Stored.Slower, Stored.Unchanged, Stored.Undecided}))
      << What;
}

TEST_P(StoredComparison, TwoStoredPreciseRunsCompareAsTheirFilesDo) {
  const std::unique_ptr<IDatabase> Db = Open();
  TImporter Importer(*Db);
  for (const char* File :
       {"precise-anchored.json", "precise-anchored-later.json", "precise.json",
        "precise-slower.json", "precise-ticks.json", "precise-ticks-later.json"}) {
    Importer.ImportFile(Fixture(File));
  }
  // Relative figures to an anchor sampled seven times per round, three
  // processes, a slow round and a failed subject; an older file without
  // them; a run against itself; files of samples kept as ticks.
  const std::vector<std::pair<std::string, std::string>> Pairs = {
      {"precise-anchored.json", "precise-anchored-later.json"},
      {"precise-anchored-later.json", "precise-anchored.json"},
      {"precise-anchored.json", "precise-anchored.json"},
      {"precise.json", "precise-slower.json"},
      {"precise-ticks.json", "precise-ticks-later.json"}};
  for (const auto& [A, B] : Pairs) {
    const TStoredComparison Stored =
        CompareStoredRuns(*Db, RunOf(*Db, A), RunOf(*Db, B), 2.0, 0.05);
    ASSERT_TRUE(Stored.Samples);
    EXPECT_TRUE(Stored.Notes.empty()) << Stored.Notes.front();
    std::string What = A;
    What += " / " + B;
    ExpectSameComparison(OfFiles(A, B), Stored.Precise, What);
  }
  // What the later run's file holds came back: the slow round, the failure.
  const TPreciseRun Later =
      StoredPreciseRun(*Db, RunOf(*Db, "precise-anchored-later.json").at(0).Id);
  EXPECT_NE(std::find(Later.Context.SlowRounds.begin(), Later.Context.SlowRounds.end(), 30),
            Later.Context.SlowRounds.end());
  EXPECT_EQ(Later.Context.Processes, 3);
  EXPECT_EQ(Later.Context.AnchorSamplesPerRound, 7);
  ASSERT_FALSE(Later.Subjects.empty());
  EXPECT_TRUE(Later.Subjects.front().Failed);
  EXPECT_EQ(Later.Subjects.front().Error, "an access fault at 0x10 (planted)");
}

TEST_P(StoredComparison, ARunStoredWithoutItsContextIsComparedOnItsSamplesAndSaysSo) {
  {
    // A database of the version before the context was kept, with a run in it.
    const std::unique_ptr<IDatabase> Db = Open();
    TImporter(*Db).ImportFile(Fixture("precise-anchored.json"));
    Db->Execute("DROP TABLE precise_context", {});
    // Its samples a row each, as that version kept them.
    const TPreciseRun Run = PreciseRunFromJson(ReadJsonDocument(Fixture("precise-anchored.json")));
    for (const TSubjectResult& Subject : Run.Subjects) {
      const TSqlValue Id =
          Db->Query(
                "SELECT subject_id FROM packed_series s JOIN subject x ON x.id = s.subject_id "
                "WHERE x.name = ?",
                {Subject.Subject.Name})
              .at(0)
              .at(0);
      for (std::size_t B = 0; B < 2; ++B) {
        for (std::size_t K = 0; K < Subject.Rounds.size(); ++K) {
          Db->Execute(
              "INSERT INTO sample (run_id, subject_id, sub_benchmark, round_index, raw_ns) VALUES "
              "(1, ?, ?, ?, ?)",
              {Id, static_cast<std::int64_t>(B + 1), std::int64_t{Subject.Rounds[K]},
               Subject.SubBench[B].Raw.SamplesNs[K]});
        }
      }
    }
    Db->Execute("DROP TABLE sample_series", {});
    Db->Execute("DROP TABLE packed_series", {});
    RollBackTo(*Db, 1);
  }
  const TStoredComparison Stored = MigratedAnchoredComparison();
  ASSERT_EQ(Stored.Notes.size(), 1U);
  EXPECT_NE(Stored.Notes[0].find("the base (run 1) was stored before the database kept"),
            std::string::npos)
      << Stored.Notes[0];
  // Raw times on one side: no relative figures, every common subject a row.
  EXPECT_TRUE(Stored.Precise.RelativeTo.empty());
  EXPECT_EQ(Stored.Precise.Rows.size(), 2U * 9U);
  EXPECT_EQ(Stored.BaseRun.Context.Verdicts, TVerdictSeries::Raw);
}

TEST_P(StoredComparison, ARunStoredAsTextBeforeItsSamplesWerePackedComparesAsItsFileDoes) {
  {
    // A database of the version that kept samples and context as JSON text.
    const std::unique_ptr<IDatabase> Db = Open();
    TImporter Importer(*Db);
    Importer.ImportFile(Fixture("precise-anchored.json"));
    const TPreciseRun Run = PreciseRunFromJson(ReadJsonDocument(Fixture("precise-anchored.json")));
    for (const TSubjectResult& Subject : Run.Subjects) {
      const TSqlValue Id =
          Db->Query("SELECT id FROM subject WHERE name = ?", {Subject.Subject.Name}).at(0).at(0);
      for (std::size_t B = 0; B < 2; ++B) {
        const double Calls =
            static_cast<double>(Run.Context.PassesPerSample.at(B)) * Run.Context.CallsPerPass.at(B);
        Db->Execute(
            "INSERT INTO sample_series (run_id, subject_id, sub_benchmark, rounds, samples) "
            "VALUES (1, ?, ?, ?, ?)",
            {Id, static_cast<std::int64_t>(B + 1), PackedRounds(Subject.Rounds).dump(),
             PackedSamples(Subject.SubBench[B].Raw.SamplesNs, Calls).dump()});
      }
    }
    Db->Execute("UPDATE precise_context SET context = ?",
                {ReadJsonDocument(Fixture("precise-anchored.json")).at("context").dump()});
    Db->Execute("DROP TABLE packed_series", {});
    Db->Execute("ALTER TABLE precise_context DROP COLUMN packed_context", {});
    RollBackTo(*Db, 3);
  }
  const TStoredComparison Stored = MigratedAnchoredComparison();
  EXPECT_TRUE(Stored.Notes.empty()) << Stored.Notes.front();
  ExpectSameComparison(OfFiles("precise-anchored.json", "precise-anchored-later.json"),
                       Stored.Precise, "text rows against packed rows");
}

TEST_P(StoredComparison, NothingInCommonOrScoresOnlyDecideNothing) {
  const std::unique_ptr<IDatabase> Db = Open();
  TImporter Importer(*Db);
  Importer.ImportFile(Fixture("precise.json"));
  // The same run with every subject renamed: nothing in common.
  nlohmann::json Renamed = ReadJsonDocument(Fixture("precise.json"));
  for (nlohmann::json& Subject : Renamed["subjects"]) {
    Subject["name"] = "Other_" + Subject["name"].get<std::string>();
  }
  WriteFileBytes(Folder.Path() + "/renamed.json", Renamed.dump());
  Importer.ImportFile(Folder.Path() + "/renamed.json");
  try {
    CompareStoredRuns(*Db, RunOf(*Db, "precise.json"), RunOf(*Db, "renamed.json"), 2.0, 0.05);
    ADD_FAILURE() << "compared";
  } catch (const EDatabaseError& Error) {
    EXPECT_EQ(Error.ExitCode, 2);
    EXPECT_NE(std::string(Error.what()).find("no measured subject in common"), std::string::npos)
        << Error.what();
  }
  // Scores only: ratios without intervals, the largest change first, none decided.
  for (const char* File : {"SkaviX_1.3.1_Benchmark_Blended_SSE2_AMD_F25_M1.txt",
                           "SkaviX_1.3.1_Benchmark_Blended_SSE2_Intel_F6_M158.txt"}) {
    Importer.ImportFile(Fixture(File));
  }
  const TStoredComparison Scores =
      CompareStoredRuns(*Db, ChooseRuns(*Db, "machine:Blended_SSE2_AMD_F25_M1"),
                        ChooseRuns(*Db, "machine:Blended_SSE2_Intel_F6_M158"), 2.0, 0.05);
  EXPECT_FALSE(Scores.Samples);
  ASSERT_EQ(Scores.Rows.size(), 73U * 3U);
  for (std::size_t K = 0; K < Scores.Rows.size(); ++K) {
    EXPECT_FALSE(Scores.Rows[K].Interval.has_value());
    EXPECT_FALSE(Scores.Rows[K].Flagged);
    if (K > 0) {
      EXPECT_GE(std::fabs(std::log(Scores.Rows[K - 1].Ratio)),
                std::fabs(std::log(Scores.Rows[K].Ratio)));
    }
  }
  EXPECT_EQ(Scores.Faster + Scores.Slower + Scores.Unchanged + Scores.Undecided, 0);
  EXPECT_EQ(Scores.WithoutInterval, 73);
}

}  // namespace

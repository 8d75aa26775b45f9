// Scans in the database on both backends: a stored scan reads back as its
// file, db compare of two scans finds the planted change and the changed
// winner and nothing else, refuses scans of other cases; a run's own
// workload is stored with it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "DatabaseBackends.h"
#include "database/Catalogue.h"
#include "database/Import.h"
#include "database/ScanStore.h"
#include "results/PreciseFile.h"
#include "results/ScanFile.h"

namespace {

using nlohmann::json;

// A scan skavix wrote: 8 subjects at 4 points (S 16 and 256 bytes, SubStr 4,
// no match and in the middle), Baseline_AVX2 the winner at each.
json ScanFixture() {
  return ReadJsonDocument(std::string(SKAVIX_DB_FIXTURES) + "/scan.json");
}

class ScanStore : public database_test::TBackendDatabase {
 protected:
  // Stores Document as the file Name; the scan's id.
  static std::int64_t Store(IDatabase& Db, const json& Document, const std::string& Name) {
    TImporter Importer(Db);
    EXPECT_EQ(Importer.ImportText(Document.dump(), Name).RunsAdded, 1) << Name;
    return AsInt(Db.Query("SELECT MAX(id) FROM scan", {}).at(0).at(0));
  }
};

INSTANTIATE_TEST_SUITE_P(Backends, ScanStore, testing::Values("sqlite", "postgresql"),
                         database_test::BackendName);

// Every field of the file survives the store: the document read back is the
// file's to the bit; stored again it adds nothing, and it lists as a scan
// of its machine with its points.
TEST_P(ScanStore, AStoredScanReadsBackAsItsFile) {
  const std::unique_ptr<IDatabase> Db = Open();
  json Document = ScanFixture();
  // A point whose subject failed, and a figure without the interval for
  // another run, are kept as they are.
  json& Figures = Document["points"][1]["figures"];
  Figures[3] = {{"subject", Figures[3]["subject"]}, {"failed", true}, {"error", "case 2 gave 0"}};
  Figures[4]["another_run_low_ns"] = nullptr;
  Figures[4]["another_run_high_ns"] = nullptr;
  const std::int64_t Id = Store(*Db, Document, "scan.json");
  const TScanRun Read = StoredScan(*Db, Id);
  EXPECT_EQ(ScanRunToJson(Read).dump(), ScanRunToJson(ScanRunFromJson(Document)).dump());
  EXPECT_TRUE(Read.Points[1].Figures[3].Failed);
  EXPECT_FALSE(Read.Points[1].Figures[4].AnotherRun);

  TImporter Again(*Db);
  EXPECT_EQ(Again.ImportText(Document.dump(), "again.json").RunsPresent, 1);
  const std::vector<TStoredRun> Scans = StoredScans(*Db, std::nullopt);
  ASSERT_EQ(Scans.size(), 1U);
  EXPECT_EQ(Scans[0].Kind, "scan");
  EXPECT_EQ(Scans[0].Results, 4);
  EXPECT_EQ(LatestScanOfEachMachine(*Db).size(), 1U);
  EXPECT_TRUE(StoredRuns(*Db, std::nullopt).empty());  // a scan is no run of the run table
}

// The head: the base's scan with Skavix_MVR_Pas_21_a 10% slower at every
// point and, at the first point, Baseline_AVX2 twice as slow (so another
// subject wins there). Only those move; the rest keep their figures.
TEST_P(ScanStore, TwoScansComparePointByPoint) {
  const std::unique_ptr<IDatabase> Db = Open();
  const json Base = ScanFixture();
  json Head = Base;
  Head["context"]["date_time"] = "2027-01-05T10:00:00+00:00";
  const auto Scale = [](json& Figure, double By) {
    for (const char* Key : {"ns_per_call", "ci_low_ns", "ci_high_ns", "another_run_low_ns",
                            "another_run_high_ns", "ns_per_byte"}) {
      if (Figure[Key].is_number()) Figure[Key] = Figure[Key].get<double>() * By;
    }
  };
  for (std::size_t P = 0; P < Head["points"].size(); ++P) {
    for (json& Figure : Head["points"][P]["figures"]) {
      if (Figure["subject"] == "Skavix_MVR_Pas_21_a") Scale(Figure, 1.1);
      if (Figure["subject"] == "Baseline_AVX2" && P == 0) Scale(Figure, 2.0);
    }
  }
  const std::int64_t BaseId = Store(*Db, Base, "base.json");
  const std::int64_t HeadId = Store(*Db, Head, "head.json");
  const TStoredScanComparison C =
      CompareStoredScans(*Db, ChooseScans(*Db, "scan:" + std::to_string(BaseId)),
                         ChooseScans(*Db, "scan:" + std::to_string(HeadId)), 2.0);
  EXPECT_EQ(C.Base.Id, BaseId);
  ASSERT_EQ(C.Comparison.Points.size(), 4U);
  EXPECT_EQ(C.Comparison.WinnersChanged, 1);
  EXPECT_TRUE(C.Comparison.Points[0].WinnerChanged);
  EXPECT_EQ(C.Comparison.Points[0].BaseWinner, "Baseline_AVX2");
  EXPECT_NE(C.Comparison.Points[0].HeadWinner, "Baseline_AVX2");
  for (std::size_t P = 0; P < C.Comparison.Points.size(); ++P) {
    const TScanComparisonPoint& Point = C.Comparison.Points[P];
    for (const TScanComparisonRow& Row : Point.Rows) {
      const bool Planted =
          Row.Name == "Skavix_MVR_Pas_21_a" || (Row.Name == "Baseline_AVX2" && P == 0);
      EXPECT_EQ(Row.Flagged, Planted) << ScanPointName(Point.Point) << ' ' << Row.Name;
      EXPECT_EQ(Row.Ratio > 1.05, Planted) << Row.Name;
    }
  }
  EXPECT_EQ(C.Comparison.Slower, 2);
  EXPECT_EQ(C.Comparison.Unchanged + C.Comparison.Undecided, 6);  // wide intervals cannot tell
  // The latest scan of each side when chosen by machine.
  const std::string Machine = "machine:" + C.Base.MachineTag;
  const TStoredScanComparison Latest =
      CompareStoredScans(*Db, ChooseScans(*Db, Machine), ChooseScans(*Db, Machine), 2.0);
  EXPECT_EQ(Latest.Base.Id, HeadId);
}

// Scans whose points were made of other cases, a side without a scan, and
// scans with no point in common are refused (exit 2); asked to, the scans of
// other cases are compared with a note.
TEST_P(ScanStore, ScansOfOtherCasesOrNothingInCommonAreRefused) {
  const std::unique_ptr<IDatabase> Db = Open();
  const json Base = ScanFixture();
  json Other = Base;
  Other["context"]["date_time"] = "2027-01-05T10:00:00+00:00";
  Other["points"][2]["workload"]["hash"] = "0123456789abcdef";
  json Elsewhere = Base;
  Elsewhere["context"]["date_time"] = "2027-01-06T10:00:00+00:00";
  for (json& Point : Elsewhere["points"]) Point["s_length_bytes"] = 1024;
  const auto Choice = [](std::int64_t Id) { return "scan:" + std::to_string(Id); };
  const std::int64_t A = Store(*Db, Base, "base.json");
  const std::int64_t B = Store(*Db, Other, "other.json");
  const std::int64_t E = Store(*Db, Elsewhere, "elsewhere.json");
  const auto Refusal = [&](const std::vector<TStoredRun>& L, const std::vector<TStoredRun>& R) {
    try {
      (void)CompareStoredScans(*Db, L, R, 2.0);
    } catch (const EDatabaseError& Error) {
      EXPECT_EQ(Error.ExitCode, 2);
      return std::string(Error.what());
    }
    return std::string();
  };
  EXPECT_NE(Refusal(ChooseScans(*Db, Choice(A)), ChooseScans(*Db, Choice(B)))
                .find("1 of the 4 points both scans hold were measured on other cases"),
            std::string::npos);
  EXPECT_NE(Refusal(ChooseScans(*Db, Choice(A)), ChooseScans(*Db, Choice(E))).find("no point"),
            std::string::npos);
  EXPECT_NE(Refusal(ChooseScans(*Db, Choice(A)), {}).find("need a scan each"), std::string::npos);
  const TStoredScanComparison Asked =
      CompareStoredScans(*Db, ChooseScans(*Db, Choice(A)), ChooseScans(*Db, Choice(B)), 2.0, true);
  ASSERT_EQ(Asked.Comparison.Notes.size(), 1U);
  EXPECT_NE(Asked.Comparison.Notes[0].find("different cases"), std::string::npos);
  try {
    (void)ChooseScans(*Db, "run:1");
    ADD_FAILURE() << "run:1 chose a scan";
  } catch (const EDatabaseError& Error) {
    EXPECT_NE(std::string(Error.what()).find("choose scans by scan:ID"), std::string::npos);
  }
}

// A precise or cost run made on the user's own cases keeps its workload's
// identity in the store; one on the fixed workload has none.
TEST_P(ScanStore, ARunKeepsTheWorkloadItWasMadeOn) {
  const std::unique_ptr<IDatabase> Db = Open();
  const json Identity = ScanFixture()["points"][0]["workload"];
  json Cost = ReadJsonDocument(std::string(SKAVIX_DB_FIXTURES) + "/cost.json");
  TImporter Importer(*Db);
  Importer.ImportText(Cost.dump(), "fixed.json");
  Cost["context"]["workload"] = Identity;
  Importer.ImportText(Cost.dump(), "own.json");
  const std::vector<TSqlRow> Rows = Db->Query(
      "SELECT r.source_name, w.workload FROM run r JOIN run_workload w ON w.run_id = r.id", {});
  ASSERT_EQ(Rows.size(), 1U);
  EXPECT_EQ(AsText(Rows[0][0]), "own.json");
  EXPECT_TRUE(WorkloadIdentityFromJson(json::parse(AsText(Rows[0][1])))
                  .SameCases(WorkloadIdentityFromJson(Identity)));
}

}  // namespace

// The results database on both backends with one table of tests: import of
// every kind of file, a second import that adds nothing, refused files that
// store nothing, the comparison, the report, two writers at once and the
// faults that must leave a database unchanged.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "DatabaseBackends.h"
#include "database/Catalogue.h"
#include "database/Compare.h"
#include "database/Database.h"
#include "database/HtmlReport.h"
#include "database/Import.h"
#include "database/Schema.h"
#include "results/ChartInput.h"
#include "results/PreciseFile.h"
#include "support/TestFiles.h"

namespace {

using database_test::Fixture;
using database_test::Fixtures;
const std::string RealBenchmark = "SkaviX_1.3.1_Benchmark_Blended_SSE2_AMD_F25_M1.txt";
const std::string RealValidation = "SkaviX_1.3.1_Validation_Blended_SSE2_AMD_F25_M1.txt";
const std::vector<std::string> EveryFixture = {
    RealBenchmark,
    RealValidation,
    "SkaviX_1.3.1_Benchmark_Blended_SSE2_Intel_F6_M158.txt",
    "SkaviX_1.3.1_Benchmark_Blended_SSE2_AMD_F26_M68.txt",
    "bench.json",
    "validate.json",
    "precise.json",
    "precise2.json",
    "precise-intel.json",
    "sweep.json",
    "cost.json"};

std::int64_t Count(IDatabase& Db, const std::string& Table) {
  // Table names are the test's own constants.
  return AsInt(Db.Query("SELECT COUNT(*) FROM " + Table, {}).at(0).at(0));
}

using database_test::Under;

class DatabaseBackends : public database_test::TBackendDatabase {
 protected:
  void ImportAll(IDatabase& Db) {
    TImporter Importer(Db);
    for (const std::string& File : EveryFixture) Importer.ImportFile(Fixture(File));
  }
};

INSTANTIATE_TEST_SUITE_P(Backends, DatabaseBackends, testing::Values("sqlite", "postgresql"),
                         [](const testing::TestParamInfo<std::string>& Info) {
                           return Info.param;
                         });

TEST_P(DatabaseBackends, ImportsEveryKindOnceAndKeepsMachinesApart) {
  const std::unique_ptr<IDatabase> Db = Open();
  TImporter Importer(*Db);
  int Added = 0;
  for (const std::string& File : EveryFixture)
    Added += Importer.ImportFile(Fixture(File)).RunsAdded;
  EXPECT_EQ(Added, static_cast<int>(EveryFixture.size()));  // one block or document each
  std::map<std::string, int> Kinds;
  for (const TStoredRun& Run : StoredRuns(*Db, std::nullopt)) ++Kinds[Run.Kind];
  EXPECT_EQ(Kinds,
            (std::map<std::string, int>{
                {"benchmark", 4}, {"validation", 2}, {"precise", 3}, {"sweep", 1}, {"cost", 1}}));
  // The development machine's results files and JSON are one machine.
  const std::vector<TStoredMachine> Machines = StoredMachines(*Db);
  ASSERT_EQ(Machines.size(), 3U);
  std::set<std::string> Tags;
  for (const TStoredMachine& M : Machines) Tags.insert(M.Tag);
  EXPECT_EQ(Tags, (std::set<std::string>{"Blended_SSE2_AMD_F25_M1", "Blended_SSE2_AMD_F26_M68",
                                         "Blended_SSE2_Intel_F6_M158"}));
  for (const TStoredMachine& M : Machines) {
    EXPECT_FALSE(M.OperatingSystem.empty()) << M.Tag;
    EXPECT_TRUE(M.Family.has_value()) << M.Tag;
  }
  const std::int64_t Results = Count(*Db, "result");
  const std::int64_t Samples = Count(*Db, "packed_series");
  EXPECT_GT(Samples, 0);
  // Again: the source hashes are known, nothing is added.
  for (const std::string& File : EveryFixture) {
    const TImportCount Again = Importer.ImportFile(Fixture(File));
    EXPECT_EQ(Again.RunsAdded, 0) << File;
  }
  EXPECT_EQ(Count(*Db, "result"), Results);
  EXPECT_EQ(Count(*Db, "packed_series"), Samples);
  EXPECT_EQ(Count(*Db, "machine"), 3);
}

TEST_P(DatabaseBackends, ALoadedRoutineIsASubjectOfItsOwnKind) {
  const std::unique_ptr<IDatabase> Db = Open();
  const std::string Json = R"({"job": "benchmark", "context": {"program_version": "1.3.1",
    "processor": "AMD EPYC (AuthenticAMD, type 0, family 019, model 01, stepping 1), 2445.4 MHz",
    "operating_system": "Linux", "instruction_sets": "AMD MMX SSE SSE2 SSE3",
    "date_time": "2026-12-26T03:00:00+0000"},
    "records": [{"name": "my_search", "align": "4", "subbench1": 40, "subbench2": 90,
                 "total": 130, "verdict": "Passed", "kind": "loaded", "library": "./libmine.so",
                 "entry_offset_mod64": 20, "loop_head_offset_mod64": null}]})";
  TImporter(*Db).ImportText(Json, "loaded.json");
  const std::vector<TSqlRow> Rows =
      Db->Query("SELECT name, align_digit, entry_offset_mod64 FROM subject WHERE kind = ?",
                {std::string("loaded")});
  ASSERT_EQ(Rows.size(), 1U);
  EXPECT_EQ(AsText(Rows[0][0]), "my_search");
  EXPECT_EQ(AsText(Rows[0][1]), "4");
  EXPECT_EQ(AsInt(Rows[0][2]), 20);
}

TEST_P(DatabaseBackends, ABlockAppendedLaterIsAdded) {
  const std::string Copy = Folder.Path() + '/' + RealBenchmark;
  std::string Text = ReadFileBytes(Fixture(RealBenchmark));
  WriteFileBytes(Copy, Text);
  const std::unique_ptr<IDatabase> Db = Open();
  TImporter Importer(*Db);
  EXPECT_EQ(Importer.ImportFile(Copy).RunsAdded, 1);
  // The next Benchmark All appends a block of its own time.
  std::string Block = Text;
  Block.replace(1, Block.find(']') - 1, "12/27/26 09:00:00");
  WriteFileBytes(Copy, Text + Block);
  const TImportCount Count = Importer.ImportFile(Copy);
  EXPECT_EQ(Count.RunsAdded, 1);
  EXPECT_EQ(Count.RunsPresent, 1);
}

TEST_P(DatabaseBackends, AFileThatDoesNotReadIsRefusedWholeWithItsLine) {
  const std::unique_ptr<IDatabase> Db = Open();
  const std::string Good = ReadFileBytes(Fixture(RealBenchmark));
  const std::string Header = Good.substr(0, Good.find("\r\nSkavix_") + 2);
  struct TCase {
    const char* What;
    std::string Text;
    std::string Message;
  };
  const std::vector<TCase> Cases = {
      // The first block reads; a second one breaks at its report line 5.
      {"a bad line in a later block", Good + Header + "Skavix_Ref_a\t0\t1\t2\t3\nnonsense here\n",
       ":" + std::to_string(std::count(Good.begin(), Good.end(), '\n') + 4) +
           ": not a report line"},
      {"header line 1 alone",
       Header.substr(0, Header.find("\r\n") + 2) + "Skavix_Ref_a\t0\tPassed\n",
       ":2: header line 1 is not followed"},
      {"lines before any header", "Skavix_Ref_a\t0\tPassed\n", ":1: a report line before"},
      {"a name that is none", Header + "Skavix_\x1B[2J_a\t0\t1\t2\t3\n",
       ":3: its name holds a control character"},
      {"a line longer than any report's", Good + std::string(70000, 'x') + "\t0\tPassed\n",
       ":" + std::to_string(std::count(Good.begin(), Good.end(), '\n') + 1) +
           ": a line of 70009 bytes, longer than any line of a report (at most 65536)"},
      {"broken JSON", "{\n \"job\": \"benchmark\",\n \"records\": [\n", ":4: not valid JSON"},
      {"JSON of another program", "{\"hello\": 1}\n", ": JSON of no kind skavix writes"},
      {"a precise run without its samples",
       "{\"schema\": \"skavix-precise-run\", \"schema_version\": 1}", ": "},
  };
  TImporter Importer(*Db);
  for (const TCase& Case : Cases) {
    const std::string Path = Folder.Path() + "/bad.txt";
    WriteFileBytes(Path, Case.Text);
    try {
      Importer.ImportFile(Path);
      ADD_FAILURE() << Case.What << ": imported";
    } catch (const EImportError& Error) {
      EXPECT_NE(std::string(Error.what()).find(Path + Case.Message), std::string::npos)
          << Case.What << ": " << Error.what();
    }
    EXPECT_EQ(Count(*Db, "run"), 0) << Case.What;
    EXPECT_EQ(Count(*Db, "machine"), 0) << Case.What;
    EXPECT_EQ(Count(*Db, "result"), 0) << Case.What;
  }
}

// The chart and the import read the console's JSON by one set of rules:
// what one refuses the other refuses with the same reason, and nothing of
// the file is stored.
TEST_P(DatabaseBackends, JsonTheResultsFileParserWouldRefuseIsRefusedByEveryReader) {
  const std::string Context = R"("context": {"program_version": "1.3.1",
    "processor": "AMD EPYC (AuthenticAMD, type 0, family 019, model 01, stepping 1), 2445.4 MHz",
    "date_time": "2026-12-26T03:00:00+0000"}, )";
  const auto Document = [&Context](const std::string& Record, const std::string& More = "") {
    return "{\"job\": \"benchmark\", " + Context + More + "\"records\": [" + Record + "]}";
  };
  const auto Scored = [](const std::string& Fields) {
    return R"({"name": "Skavix_Ref_a", "align": "0", "verdict": "Passed", )" + Fields + "}";
  };
  struct TCase {
    std::string Text;
    std::string Reason;
  };
  const std::string Scores = R"("subbench2": 5, "total": 8)";
  const std::vector<TCase> Cases = {
      {Document(Scored(R"("subbench1": -3, )" + Scores)), "subbench1 is not a whole number"},
      {Document(Scored(R"("subbench1": 1e308, )" + Scores)), "subbench1 is not a whole number"},
      {Document(Scored(R"("subbench1": 18446744073709551617, )" + Scores)),
       "subbench1 is not a whole number"},
      {Document(Scored(R"("subbench1": 9007199254740993, )" + Scores)),
       "subbench1 is not a whole number"},
      {Document(Scored(R"("subbench1": 2.5, )" + Scores)), "subbench1 is not a whole number"},
      {Document(Scored(R"("subbench1": "3", )" + Scores)), "subbench1 is not a whole number"},
      {Document(Scored(R"("subbench1": 1e999, )" + Scores)), "not valid JSON: number overflow"},
      {Document(Scored(R"("subbench1": 3, "subbench1": 4, )" + Scores)),
       "the key \"subbench1\" twice in one object"},
      {Document(Scored(R"("subbench1": 3, "subbench1_run_seconds": "0.5", )" + Scores)),
       "\"subbench1_run_seconds\" is not a list of seconds"},
      {Document(Scored(R"("subbench1": 3, "subbench1_run_seconds": [-0.5], )" + Scores)),
       "holds a time that is no run's"},
      {Document(Scored(R"("subbench1": 3, "entry_offset_mod64": 64, )" + Scores)),
       "\"entry_offset_mod64\" is not a whole number from 0 to 63"},
      {Document(Scored(R"("subbench1": 3, "kind": "alien", )" + Scores)),
       "the unknown kind \"alien\""},
      {Document(R"({"name": "Skavix\u0000_WPN", "align": "0", "verdict": "Failed"})"),
       "record 1: its name holds a NUL"},
      {Document(R"({"name": "Skavix\u001b]0;pwned\u0007", "align": "0", "verdict": "Failed"})"),
       "record 1: its name holds a control character"},
      {Document("{\"name\": \"" + std::string(64, 'x') +
                R"(", "align": "0", "verdict": "Failed"})"),
       "record 1: its name is longer than 63 bytes"},
      {Document(Scored(R"("subbench1": 3, "align": "G", )" + Scores)), "the key \"align\" twice"},
      {Document(R"({"name": "Skavix_Ref_a", "align": "G", "verdict": "Passed", "subbench1": 3, )" +
                Scores + "}"),
       "has no align digit (0 to 9 or A to F)"},
      {Document(R"({"name": "Skavix_Ref_a", "align": "0", "verdict": "Maybe", "total": 3})"),
       "has no verdict (Passed or Failed)"},
      {Document(Scored(R"("subbench1": 3, )" + Scores),
                R"("context": {"date_time": "not a date"}, )"),
       "the key \"context\" twice"},
      {"{\"job\": \"benchmark\", \"context\": {\"date_time\": \"not a date\"}, \"records\": []}",
       "context: \"date_time\" is no date"},
      {"{\"job\": \"benchmark\", \"context\": {\"allowed_processors\": 0}, \"records\": []}",
       "context: \"allowed_processors\" is not a whole number from 1"},
      {"{\"job\": \"benchmark\", \"context\": {\"processor\": 7}, \"records\": []}",
       "context: \"processor\" is not a text"},
  };
  const std::unique_ptr<IDatabase> Db = Open();
  TImporter Importer(*Db);
  for (const TCase& Case : Cases) {
    std::string Chart;
    std::string Import;
    try {
      static_cast<void>(ReadChartInput(Case.Text, "r.json"));
    } catch (const EChartInputError& Error) {
      Chart = Error.what();
    }
    try {
      Importer.ImportText(Case.Text, "r.json");
    } catch (const EImportError& Error) {
      Import = Error.what();
    }
    EXPECT_NE(Chart.find(Case.Reason), std::string::npos) << Chart << "\n" << Case.Text;
    EXPECT_EQ(Chart.rfind("r.json", 0), 0U) << Chart;
    EXPECT_EQ(Import, Chart) << Case.Text;
  }
  EXPECT_EQ(Count(*Db, "run"), 0);
  EXPECT_EQ(Count(*Db, "subject"), 0);
}

// A precise run is stored with the figures it reported (its samples are not
// analysed again on the way in); figures that no measurement gives are
// refused, naming the file and the subject, and nothing of the run is kept.
TEST_P(DatabaseBackends, APreciseRunIsStoredWithTheFiguresItReported) {
  const std::unique_ptr<IDatabase> Db = Open();
  TImporter Importer(*Db);
  const nlohmann::json Original = ReadJsonDocument(Fixture("precise-ticks.json"));
  const auto With = [&Original](const char* Key, const nlohmann::json& Value) {
    nlohmann::json Changed = Original;
    Changed["subjects"][0]["sub_benchmarks"][0]["raw"][Key] = Value;
    return Changed.dump();
  };
  const nlohmann::json& Raw = Original["subjects"][0]["sub_benchmarks"][0]["raw"];
  const struct {
    const char* What;
    std::string Text;
  } Refused[] = {
      {"a negative median", With("median_ns", -1.0)},
      {"a median outside its interval", With("median_ns", Raw["ci_high_ns"].get<double>() * 2)},
      {"more samples kept than taken",
       With("kept_samples_count", Raw["samples_count"].get<int>() + 1)},
      {"a median of text", With("median_ns", "fast")},
  };
  for (const auto& Case : Refused) {
    try {
      Importer.ImportText(Case.Text, "run.json");
      ADD_FAILURE() << Case.What << ": stored";
    } catch (const EImportError& Error) {
      EXPECT_EQ(std::string(Error.what()).rfind("run.json: subject Skavix_MVR_Pas_22_b raw", 0), 0U)
          << Case.What << ": " << Error.what();
    }
  }
  EXPECT_EQ(Count(*Db, "run"), 0);
  // A median the run reported, within its interval but not the samples' own.
  const double Reported = (Raw["ci_low_ns"].get<double>() + Raw["median_ns"].get<double>()) / 2;
  Importer.ImportText(With("median_ns", Reported), "run.json");
  const std::vector<TSqlRow> Stored = Db->Query(
      "SELECT r.value FROM result r JOIN subject s ON s.id = r.subject_id WHERE s.name = ? AND "
      "r.sub_benchmark = 1 AND r.metric = 'median_ns'",
      {std::string("Skavix_MVR_Pas_22_b")});
  ASSERT_EQ(Stored.size(), 1U);
  EXPECT_EQ(AsDouble(Stored[0][0]), Reported);
}

// Only plain files are read: a FIFO without a writer, a device and a folder
// are refused at once, naming the file, and the good file after them is stored.
TEST_P(DatabaseBackends, WhatIsNoPlainFileIsRefusedWithoutWaitingOrReading) {
  const std::unique_ptr<IDatabase> Db = Open();
  TImporter Importer(*Db);
  const std::string Fifo = Folder.Path() + "/runs.fifo";
  ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
  for (const std::string& Path : {Fifo, std::string("/dev/zero"), Folder.Path()}) {
    try {
      Importer.ImportFile(Path);
      ADD_FAILURE() << Path << ": imported";
    } catch (const EImportError& Error) {
      EXPECT_NE(std::string(Error.what()).find(Path + ": "), std::string::npos) << Error.what();
    }
  }
  EXPECT_EQ(Importer.ImportFile(Fixture(RealBenchmark)).RunsAdded, 1);
}

TEST_P(DatabaseBackends, ComparesPreciseRunsWithIntervalsAndScoresWithout) {
  const std::unique_ptr<IDatabase> Db = Open();
  TImporter Importer(*Db);
  for (const char* File : {"precise.json", "precise-slower.json", RealBenchmark.c_str(),
                           "SkaviX_1.3.1_Benchmark_Blended_SSE2_Intel_F6_M158.txt"}) {
    Importer.ImportFile(Fixture(File));
  }
  const std::vector<TStoredRun> Runs = StoredRuns(*Db, std::nullopt);
  const auto RunOf = [&Runs](const std::string& Source) {
    for (const TStoredRun& Run : Runs) {
      if (Run.SourceName.find(Source) != std::string::npos) return "run:" + std::to_string(Run.Id);
    }
    return std::string("run:0");
  };
  // One machine, one build, two precise runs: only the slowed candidate is flagged.
  const TStoredComparison Same =
      CompareStoredRuns(*Db, ChooseRuns(*Db, RunOf("precise.json")),
                        ChooseRuns(*Db, RunOf("precise-slower.json")), 2.0, 0.05);
  ASSERT_TRUE(Same.Samples);
  ASSERT_FALSE(Same.Rows.empty());
  for (const TStoredComparisonRow& Row : Same.Rows) {
    ASSERT_TRUE(Row.Interval.has_value());
    EXPECT_EQ(Row.Flagged, Row.Name == "Skavix_MVR_Pas_21_a") << Row.Name << " " << Row.SubBench;
    if (Row.Name == "Skavix_MVR_Pas_21_a") {
      EXPECT_NEAR(Row.Ratio, 1.10, 1e-9);
    }
  }
  EXPECT_EQ(Same.Slower, 1);
  // Two machines with scores only: ratios, no intervals, nothing flagged.
  const TStoredComparison Machines =
      CompareStoredRuns(*Db, ChooseRuns(*Db, "machine:Blended_SSE2_AMD_F25_M1"),
                        ChooseRuns(*Db, "Blended_SSE2_Intel_F6_M158"), 2.0, 0.05);
  EXPECT_FALSE(Machines.Samples);
  EXPECT_EQ(Machines.Rows.size(), 73U * 3U);
  for (const TStoredComparisonRow& Row : Machines.Rows) {
    EXPECT_FALSE(Row.Interval.has_value());
    EXPECT_FALSE(Row.Flagged);
  }
  EXPECT_THROW(ChooseRuns(*Db, "machine:NoSuchMachine"), EDatabaseError);
  EXPECT_THROW(ChooseRuns(*Db, "colour:red"), EDatabaseError);
}

// How often Needle occurs in Text.
std::size_t Occurrences(const std::string& Text, const std::string& Needle) {
  std::size_t N = 0;
  for (std::size_t At = Text.find(Needle); At != std::string::npos; At = Text.find(Needle, At + 1))
    ++N;
  return N;
}

// The element of Html that begins with Start, up to the end of its table.
std::string TableOf(const std::string& Html, const std::string& Start) {
  const std::size_t From = Html.find(Start);
  if (From == std::string::npos) return {};
  return Html.substr(From, Html.find("</table>", From) - From);
}

TEST_P(DatabaseBackends, ReportHasAViewPerMeasureWithARowPerSubjectAndAColumnPerMachine) {
  const std::unique_ptr<IDatabase> Db = Open();
  ImportAll(*Db);
  const std::string Html = HtmlReport(*Db);
  struct TView {
    std::string Table;
    std::size_t Machines;
    std::string Measure;
  };
  // Benchmark All on the three machines; precise runs on the development
  // machine and the Intel one.
  for (const TView& View :
       {TView{"<table class=\"heatmap\" id=\"benchmark\"", 3, "(Benchmark All fastest of ten)"},
        TView{"<table class=\"heatmap\" id=\"precise\"", 2, "(precise median)"}}) {
    const std::string Table = TableOf(Html, View.Table);
    ASSERT_FALSE(Table.empty()) << View.Table;
    EXPECT_EQ(Occurrences(Table, "<th class=\"machine\""), View.Machines) << View.Table;
    const std::size_t Rows = Occurrences(Table, "<tr class=\"subject");
    EXPECT_GT(Rows, 1U) << View.Table;
    EXPECT_EQ(Occurrences(Table, "<td class=\"cell"), Rows * View.Machines) << View.Table;
    // One measure in a view, units on its figures, the best candidate the denominator.
    const std::size_t Measured = Occurrences(Table, "<span class=\"tip\">");
    EXPECT_EQ(Occurrences(Table, View.Measure), 2 * Measured) << View.Table;  // title and tip
    EXPECT_EQ(Occurrences(Table, " points (SubBench1 "), 2 * Measured) << View.Table;
    EXPECT_EQ(Occurrences(Table, "<td class=\"cell best\""), View.Machines) << View.Table;
    // The baselines come after every candidate, as references.
    const std::size_t FirstReference = Table.find("<tr class=\"subject reference\"");
    if (FirstReference != std::string::npos) {
      EXPECT_EQ(Table.find("<tr class=\"subject\"", FirstReference), std::string::npos);
      EXPECT_NE(Table.find("Baseline_", FirstReference), std::string::npos);
    }
  }
  // Every candidate of a results file has its row in Benchmark All.
  EXPECT_GE(Occurrences(TableOf(Html, "<table class=\"heatmap\" id=\"benchmark\""),
                        "<tr class=\"subject\""),
            73U);
  EXPECT_NE(Html.find("x the best candidate (Skavix_"), std::string::npos);
  EXPECT_NE(TableOf(Html, "<table id=\"cost\"").find("instructions/call"), std::string::npos);
  EXPECT_NE(TableOf(Html, "<table id=\"sweeps\"").find("<td>Skavix_MVR_Pas_21</td>"),
            std::string::npos);
  // Every link leads to an element of the page.
  const std::regex Link("href=\"#([^\"]+)\"");
  for (auto It = std::sregex_iterator(Html.begin(), Html.end(), Link); It != std::sregex_iterator();
       ++It) {
    EXPECT_NE(Html.find("id=\"" + (*It)[1].str() + "\""), std::string::npos) << (*It)[0];
  }
  EXPECT_EQ(Html.find("http://"), std::string::npos);
  EXPECT_EQ(Html.find("https://"), std::string::npos);
  EXPECT_EQ(Html.find("<script"), std::string::npos);
}

TEST_P(DatabaseBackends, ReportNamesTheLatestBuildOfEachMachine) {
  const std::unique_ptr<IDatabase> Db = Open();
  TImporter Importer(*Db);
  const std::string Older = ReadFileBytes(Fixture(RealBenchmark));
  Importer.ImportText(Older, "older.txt");
  // The same machine a day later with a newer build, stored after it.
  std::string Newer = std::regex_replace(Older, std::regex("version 1\\.3\\.1"), "version 1.4.0");
  Newer = std::regex_replace(Newer, std::regex("\\[12/26/26 "), "[12/27/26 ");
  Importer.ImportText(Newer, "newer.txt");
  const std::string Html = HtmlReport(*Db);
  EXPECT_NE(Html.find("<small>build 1.4.0</small>"), std::string::npos);
  EXPECT_EQ(Html.find("<small>build 1.3.1</small>"), std::string::npos);
  EXPECT_NE(TableOf(Html, "<table id=\"winners\"").find("<td>1.4.0</td>"), std::string::npos);
}

TEST_P(DatabaseBackends, TwoImportsAtOnceLoseNothing) {
  Open();  // the schema first, as any earlier run left it
  const std::vector<std::string> Halves[2] = {
      {RealBenchmark, "bench.json", "precise.json", "sweep.json", "cost.json"},
      {RealValidation, "SkaviX_1.3.1_Benchmark_Blended_SSE2_Intel_F6_M158.txt",
       "SkaviX_1.3.1_Benchmark_Blended_SSE2_AMD_F26_M68.txt", "validate.json", "precise2.json",
       "precise-intel.json"}};
  std::atomic<int> Added{0};
  std::vector<std::thread> Writers;
  Writers.reserve(2);
  std::vector<std::string> Errors(2);
  for (int W = 0; W < 2; ++W) {
    Writers.emplace_back([&, W] {
      try {
        const std::unique_ptr<IDatabase> Db = Open();
        TImporter Importer(*Db);
        for (const std::string& File : Halves[W])
          Added += Importer.ImportFile(Fixture(File)).RunsAdded;
      } catch (const std::exception& Error) {
        Errors[static_cast<std::size_t>(W)] = Error.what();
      }
    });
  }
  for (std::thread& Writer : Writers) Writer.join();
  EXPECT_EQ(Errors, (std::vector<std::string>{"", ""}));
  EXPECT_EQ(Added.load(), static_cast<int>(EveryFixture.size()));
  const std::unique_ptr<IDatabase> Db = Open();
  EXPECT_EQ(Count(*Db, "run"), static_cast<std::int64_t>(EveryFixture.size()));
  EXPECT_EQ(Count(*Db, "machine"), 3);
}

// A first import that finds another process making the new file (its write
// lock held in SQLite's rollback mode, where SQLite calls no busy handler)
// waits for it, then stores its run, instead of failing "database is locked".
TEST(SqliteDatabase, AFirstImportWaitsForTheWriterMakingTheFile) {
  const TTempDir Folder;
  const std::string Path = Folder.Path() + "/first.sqlite";
  // The other writer is another process, as it would be.
  int Ready[2];
  ASSERT_EQ(pipe(Ready), 0);
  const pid_t Other = fork();
  ASSERT_GE(Other, 0);
  if (Other == 0) {
    sqlite3* Handle = nullptr;
    const bool Held = sqlite3_open(Path.c_str(), &Handle) == SQLITE_OK &&
                      sqlite3_exec(Handle, "BEGIN IMMEDIATE; CREATE TABLE other (x);", nullptr,
                                   nullptr, nullptr) == SQLITE_OK;
    const char Byte = Held ? 'y' : 'n';
    static_cast<void>(write(Ready[1], &Byte, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // It gives up: the file is left empty for the import to make.
    sqlite3_exec(Handle, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(Handle);
    _exit(0);
  }
  char Byte = 0;
  ASSERT_EQ(read(Ready[0], &Byte, 1), 1);
  close(Ready[0]);
  close(Ready[1]);
  ASSERT_EQ(Byte, 'y');
  std::string Error;
  try {
    const std::unique_ptr<IDatabase> Db = OpenDatabase(Path, TOpenMode::Create);
    EXPECT_EQ(TImporter(*Db).ImportFile(Fixture(RealBenchmark)).RunsAdded, 1);
  } catch (const EDatabaseError& Failed) {
    Error = Failed.what();
  }
  int Status = 0;
  waitpid(Other, &Status, 0);
  EXPECT_EQ(Error, "");
}

// A file of another program, a schema that lost its version and a version
// that is no number: each a clear refusal (exit 2), the file left as it is.
TEST(SqliteDatabase, AForeignOrDamagedFileIsRefusedAndLeftAsItIs) {
  struct TCase {
    const char* What;
    bool Ours;        // made by an import first
    const char* Sql;  // then changed so
    const char* Message;
  };
  const TCase Cases[] = {
      {"another program's", false, "CREATE TABLE run (x); INSERT INTO run VALUES (1);",
       "not a skavix results database (the database of another program); left as it is"},
      {"no version", true, "DROP TABLE schema_version;",
       "a damaged skavix results database (its tables without their schema_version)"},
      {"a version of text", true, "UPDATE schema_version SET version = 'abc';",
       "the database is damaged: a stored number reads \"abc\""},
  };
  for (const TCase& Case : Cases) {
    const TTempDir Folder;
    const std::string Path = Folder.Path() + "/r.sqlite";
    if (Case.Ours)
      TImporter(*OpenDatabase(Path, TOpenMode::Create)).ImportFile(Fixture(RealBenchmark));
    sqlite3* Raw = nullptr;
    ASSERT_EQ(sqlite3_open(Path.c_str(), &Raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(Raw, Case.Sql, nullptr, nullptr, nullptr), SQLITE_OK) << Case.What;
    sqlite3_close(Raw);
    const std::string Before = ReadFileBytes(Path);
    for (const TOpenMode Mode : {TOpenMode::Create, TOpenMode::MustExist}) {
      try {
        const std::unique_ptr<IDatabase> Db = OpenDatabase(Path, Mode);
        static_cast<void>(StoredRuns(*Db, std::nullopt));
        ADD_FAILURE() << Case.What << ": opened";
      } catch (const EDatabaseError& Error) {
        EXPECT_EQ(Error.ExitCode, 2) << Case.What;
        EXPECT_NE(std::string(Error.what()).find(Case.Message), std::string::npos) << Error.what();
      }
    }
    EXPECT_EQ(ReadFileBytes(Path), Before) << Case.What;
  }
}

TEST_P(DatabaseBackends, ANewerSchemaIsRefusedAndLeftAsItIs) {
  {
    const std::unique_ptr<IDatabase> Db = Open();
    Db->Execute("UPDATE schema_version SET version = ?", {std::int64_t{SchemaVersion + 1}});
  }
  try {
    Open();
    ADD_FAILURE() << "opened";
  } catch (const EDatabaseError& Error) {
    EXPECT_EQ(Error.ExitCode, 2);
    EXPECT_NE(std::string(Error.what()).find("newer than this program's"), std::string::npos);
  }
  // Still the newer version, nothing migrated.
  const std::unique_ptr<IDatabase> Raw =
      GetParam() == "sqlite" ? OpenSqlite(Url, TOpenMode::MustExist) : OpenPostgresql(Url);
  EXPECT_EQ(StoredSchemaVersion(*Raw), SchemaVersion + 1);
}

TEST(SqliteDatabase, AFileThatIsNoDatabaseIsLeftAsItIs) {
  const TTempDir Folder;
  const std::string Path = Folder.Path() + "/results.sqlite";
  const std::string Bytes = "This is a text file, not an SQLite database.\n";
  WriteFileBytes(Path, Bytes);
  try {
    OpenDatabase(Path, TOpenMode::Create);
    ADD_FAILURE() << "opened";
  } catch (const EDatabaseError& Error) {
    EXPECT_EQ(Error.ExitCode, 2);
    EXPECT_NE(std::string(Error.what()).find("not an SQLite database"), std::string::npos);
  }
  EXPECT_EQ(ReadFileBytes(Path), Bytes);
  EXPECT_EQ(FolderEntries(Folder.Path()), std::vector<std::string>{"results.sqlite"});
  try {
    OpenDatabase(Folder.Path() + "/missing.sqlite", TOpenMode::MustExist);
    ADD_FAILURE() << "opened a missing file";
  } catch (const EDatabaseError& Error) {
    EXPECT_EQ(Error.ExitCode, 3);
  }
}

TEST(PostgresqlDatabase, ARefusedLoginIsAClearErrorWithoutThePassword) {
  const char* Bad = std::getenv("SKAVIX_TEST_POSTGRES_BAD_URL");
  if (Bad == nullptr || *Bad == '\0') {
    if (Under("CI", "true")) FAIL() << "CI=true but SKAVIX_TEST_POSTGRES_BAD_URL is not set";
    GTEST_SKIP() << "no PostgreSQL server: SKAVIX_TEST_POSTGRES_BAD_URL is not set";
  }
  try {
    OpenDatabase(Bad, TOpenMode::Create);
    ADD_FAILURE() << "logged in";
  } catch (const EDatabaseError& Error) {
    const std::string Text = Error.what();
    EXPECT_EQ(Error.ExitCode, 3);
    EXPECT_NE(Text.find("password authentication failed"), std::string::npos) << Text;
    EXPECT_EQ(Text.find("wrong-password"), std::string::npos) << Text;
    EXPECT_NE(Text.find(":***@"), std::string::npos) << Text;
  }
}

TEST(DatabaseUrl, KindsAndMaskedPasswords) {
  struct TCase {
    std::string Url;
    TDatabaseUrl::TKind Kind;
    std::string Target;
    std::string Masked;
  };
  using K = TDatabaseUrl::TKind;
  const std::vector<TCase> Cases = {
      {"runs.db", K::Sqlite, "runs.db", "runs.db"},
      {"sqlite:/var/x.db", K::Sqlite, "/var/x.db", "sqlite:/var/x.db"},
      {"sqlite:///var/x.db", K::Sqlite, "/var/x.db", "sqlite:///var/x.db"},
      {"postgresql://ann:s3cret@db.example/skavix", K::Postgresql,
       "postgresql://ann:s3cret@db.example/skavix", "postgresql://ann:***@db.example/skavix"},
      {"postgres://ann@db/skavix?password=s3cret&sslmode=require", K::Postgresql,
       "postgres://ann@db/skavix?password=s3cret&sslmode=require",
       "postgres://ann@db/skavix?password=***&sslmode=require"},
      {"postgresql://db.example/a@b", K::Postgresql, "postgresql://db.example/a@b",
       "postgresql://db.example/a@b"},
  };
  for (const TCase& Case : Cases) {
    const TDatabaseUrl Parsed = ParseDatabaseUrl(Case.Url);
    EXPECT_EQ(Parsed.Kind, Case.Kind) << Case.Url;
    EXPECT_EQ(Parsed.Target, Case.Target) << Case.Url;
    EXPECT_EQ(MaskedUrl(Case.Url), Case.Masked) << Case.Url;
  }
  // Nothing named, a scheme of another kind, a database that keeps nothing:
  // a usage error naming the forms, never a file of that name.
  for (const std::string Url : {"", "sqlite:", "sqlite://", "mysql://ann:s3cret@db/x",
                                "http://example.invalid/x", "sqlite::memory:", ":memory:"}) {
    try {
      static_cast<void>(ParseDatabaseUrl(Url));
      ADD_FAILURE() << Url << ": taken";
    } catch (const EDatabaseError& Error) {
      const std::string Message = Error.what();
      EXPECT_EQ(Error.ExitCode, 2) << Url;
      EXPECT_NE(Message.find("postgresql://USER@HOST/NAME"), std::string::npos) << Message;
      EXPECT_EQ(Message.find("s3cret"), std::string::npos) << Message;
    }
  }
}

TEST(MachineFacts, DescriptionsTakenApart) {
  struct TCase {
    std::string Processor;
    std::string Vendor;
    std::optional<int> Family, Model, Stepping;
    std::optional<double> Clock;
    std::optional<int> Logical, Cores, Packages;
    std::string Tag;
  };
  const std::vector<TCase> Cases = {
      {"AMD EPYC (AuthenticAMD, type 0, family 019, model 01, stepping 1), 2445.4 MHz, 15 CPU "
       "cores, 1 physical CPUs",
       "AuthenticAMD", 25, 1, 1, 2445.4, std::nullopt, 15, 1, "AMD_F25_M1"},
      // A brand with parentheses of its own, a comma for the decimal separator.
      {"Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz (GenuineIntel, type 0, family 6, model 9E, "
       "stepping A), 3192,0 MHz, 12 logical CPUs, 6 CPU cores, 1 physical CPUs",
       "GenuineIntel", 6, 158, 10, 3192.0, 12, 6, 1, "Intel_F6_M158"},
      // No brand string, one processor: no counts.
      {"GenuineIntel, type 0, family 6, model D, stepping 6, 1600.0 MHz", "GenuineIntel", 6, 13, 6,
       1600.0, std::nullopt, std::nullopt, std::nullopt, "Intel_F6_M13"},
      // No leaf 1: the description begins with the comma.
      {", 800.0 MHz", "", std::nullopt, std::nullopt, std::nullopt, 800.0, std::nullopt,
       std::nullopt, std::nullopt, "Unknown_F-_M-"},
  };
  for (const TCase& Case : Cases) {
    const TMachineFacts F = MachineFactsOf(Case.Processor, "", "");
    EXPECT_EQ(F.Vendor, Case.Vendor) << Case.Processor;
    EXPECT_EQ(F.Family, Case.Family) << Case.Processor;
    EXPECT_EQ(F.Model, Case.Model) << Case.Processor;
    EXPECT_EQ(F.Stepping, Case.Stepping) << Case.Processor;
    EXPECT_EQ(F.ClockMhz, Case.Clock) << Case.Processor;
    EXPECT_EQ(F.LogicalCpus, Case.Logical) << Case.Processor;
    EXPECT_EQ(F.Cores, Case.Cores) << Case.Processor;
    EXPECT_EQ(F.Packages, Case.Packages) << Case.Processor;
    EXPECT_EQ(F.Tag, Case.Tag) << Case.Processor;
  }
  EXPECT_EQ(TagOfResultFileName("/x/SkaviX_1.3.1_Benchmark_Blended_SSE2_AMD_F26_M2.txt"),
            "Blended_SSE2_AMD_F26_M2");
  EXPECT_EQ(TagOfResultFileName("report.txt"), "");
}

}  // namespace

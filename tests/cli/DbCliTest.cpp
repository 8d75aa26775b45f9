// skavix db and --db through the real program: exit codes, what is stored
// and what is not.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "SkavixProgram.h"
#include "database/Database.h"
#include "support/RunProgram.h"

namespace {

// The runs' CSV rows, without the header row.
std::vector<std::string> StoredRuns(const std::string& Folder, const std::string& Db) {
  std::vector<std::string> Rows =
      LinesOf(Skavix({"db", "--db", Db, "runs", "--format", "csv"}, Folder).Out);
  if (!Rows.empty()) Rows.erase(Rows.begin());
  return Rows;
}

// The refused file stands between two good ones, so two stored runs prove that the import went on
// to cost.json after the refusal. The exit code is still 2.
TEST(DbCli, ImportGoesOnPastARefusedFileAndSaysWhichLine) {
  const TTempDir Folder;
  WriteFileBytes(Folder.Path() + "/bad.txt", "Skavix_Ref_a\t0\tPassed\n");
  const TProgramRun Run =
      Skavix({"db", "import", Fixtures + "/bench.json", "bad.txt", Fixtures + "/cost.json"},
             Folder.Path());
  EXPECT_EQ(Run.ExitCode, 2) << Run.Err;
  EXPECT_NE(Run.Err.find("bad.txt:1: a report line before the first header line"),
            std::string::npos)
      << Run.Err;
  // The default database in the current folder holds the two good files.
  EXPECT_EQ(StoredRuns(Folder.Path(), "skavix-results.sqlite").size(), 2U);
  // The same file again, into the same default database, is recognised and skipped: a duplicate is
  // no error, so the exit code is 0.
  const TProgramRun Again = Skavix({"db", "import", Fixtures + "/bench.json"}, Folder.Path());
  EXPECT_EQ(Again.ExitCode, 0);
  EXPECT_NE(Again.Out.find("0 runs added, 1 already stored"), std::string::npos) << Again.Out;
}

// SIGINT, SIGTERM and SIGHUP stop db import and db report within a second
// with exit 130, even while they wait for another writer's lock: what was
// stored before stays, the file at hand stores nothing, no report is written.
TEST(DbCli, ASignalStopsImportAndReportWithinASecond) {
  const TTempDir Folder;
  ASSERT_EQ(Skavix({"db", "--db", "r.sqlite", "import", Fixtures + "/bench.json"}, Folder.Path())
                .ExitCode,
            0);
  {
    const std::unique_ptr<IDatabase> Writer =
        OpenSqlite(Folder.Path() + "/r.sqlite", TOpenMode::MustExist);
    const TTransaction Held(*Writer);  // the write lock, until the end of this block
    for (const int Signal : {SIGINT, SIGTERM, SIGHUP}) {
      for (const std::vector<std::string>& Arguments :
           {std::vector<std::string>{"db", "--db", "r.sqlite", "import", Fixtures + "/cost.json"},
            std::vector<std::string>{"db", "--db", "r.sqlite", "report", "--output", "r.html"}}) {
        TProgramProcess Program(SKAVIX_CLI_PATH, Arguments,
                                TProgramOptions{"", Folder.Path(), {"LC_ALL=C"}, 60});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Program.Signal(Signal);
        const auto Sent = std::chrono::steady_clock::now();
        const std::optional<int> Code = Program.WaitFor(std::chrono::seconds(5));
        EXPECT_LT(std::chrono::steady_clock::now() - Sent, std::chrono::seconds(1)) << Arguments[3];
        EXPECT_EQ(Code, 130) << Arguments[3] << ": " << Program.Err();
        EXPECT_NE(Program.Err().find("interrupted"), std::string::npos) << Program.Err();
      }
    }
  }
  EXPECT_EQ(StoredRuns(Folder.Path(), "r.sqlite").size(), 1U);
  EXPECT_FALSE(std::filesystem::exists(Folder.Path() + "/r.html"));
}

// A database its reader may not write (file and folder read-only) is read
// as it is by the commands that only read.
TEST(DbCli, AReadOnlyDatabaseIsRead) {
  const TTempDir Folder;
  const std::string Data = Folder.Path() + "/ro";
  ASSERT_EQ(mkdir(Data.c_str(), 0755), 0);
  ASSERT_EQ(Skavix({"db", "--db", "ro/r.sqlite", "import",
                    Fixtures + "/SkaviX_1.3.1_Benchmark_Blended_SSE2_AMD_F25_M1.txt"},
                   Folder.Path())
                .ExitCode,
            0);
  ASSERT_EQ(chmod((Data + "/r.sqlite").c_str(), 0444), 0);
  ASSERT_EQ(chmod(Data.c_str(), 0555), 0);
  ASSERT_EQ(chmod(Folder.Path().c_str(), 0755), 0);
  // The superuser may write anything: the reader is another user then.
  const bool Root = geteuid() == 0;
  for (const char* Command : {"machines", "runs", "report"}) {
    std::vector<std::string> Arguments = {SKAVIX_CLI_PATH, "db", "--db", "ro/r.sqlite", Command};
    if (Root)
      Arguments.insert(Arguments.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups"});
    const TProgramRun Run =
        RunProgram(Root ? "/usr/bin/setpriv" : SKAVIX_CLI_PATH,
                   std::vector<std::string>(Arguments.begin() + (Root ? 0 : 1), Arguments.end()),
                   TProgramOptions{"", Folder.Path(), {}, 60});
    EXPECT_EQ(Run.ExitCode, 0) << Command << ": " << Run.Err;
    EXPECT_FALSE(Run.Out.empty()) << Command;
  }
  ASSERT_EQ(chmod(Data.c_str(), 0755), 0);
}

// compare and db compare take one threshold and one significance level by
// the same bounds; numbers that are none are refused before any work, as are
// a NaN time limit and budget.
TEST(DbCli, NumbersThatMakeNoSenseAreRefusedAlikeWithExit2) {
  const TTempDir Folder;
  const std::string A = Fixtures + "/precise.json";
  const std::string B = Fixtures + "/precise-slower.json";
  const std::vector<std::vector<std::string>> Comparisons = {
      {"compare", A, B},
      {"db", "--db", "r.sqlite", "compare", "--base", "run:1", "--head", "run:2"}};
  struct TCase {
    const char* Option;
    const char* Value;
  };
  const TCase Cases[] = {{"--threshold", "nan"},   {"--threshold", "inf"},
                         {"--threshold", "-1"},    {"--threshold", "1001"},
                         {"--threshold", "1e308"}, {"--threshold", "18446744073709551616"},
                         {"--alpha", "nan"},       {"--alpha", "0"},
                         {"--alpha", "1"},         {"--alpha", "-0.5"}};
  for (const std::vector<std::string>& Command : Comparisons) {
    for (const TCase& Case : Cases) {
      std::vector<std::string> Arguments = Command;
      Arguments.insert(Arguments.end(), {Case.Option, Case.Value});
      const TProgramRun Run = Skavix(Arguments, Folder.Path());
      EXPECT_EQ(Run.ExitCode, 2) << Command[0] << " " << Case.Option << " " << Case.Value;
      EXPECT_NE(Run.Err.find(Case.Option), std::string::npos) << Run.Err;
    }
  }
  for (const std::vector<std::string>& Arguments :
       {std::vector<std::string>{"verify", "--filter", "Ref_a$", "--budget", "nan"},
        std::vector<std::string>{"validate", "--no-file", "--filter", "Ref_a$", "--timeout",
                                 "nan"}}) {
    const TProgramRun Run = Skavix(Arguments, Folder.Path());
    EXPECT_EQ(Run.ExitCode, 2) << Arguments[0];
    EXPECT_NE(Run.Err.find("a finite number is needed, not nan"), std::string::npos) << Run.Err;
  }
}

// Text that came from a file reaches the terminal escaped (ESC as \x1B),
// never raw: it could retitle the terminal or break the table's rows; a
// precise run whose subject's name holds one is refused, naming the file.
TEST(DbCli, StoredTextIsShownEscaped) {
  const TTempDir Folder;
  std::string Block =
      ReadFileBytes(Fixtures + "/SkaviX_1.3.1_Benchmark_Blended_SSE2_AMD_F25_M1.txt");
  Block.replace(Block.find("AMD EPYC ("), 4, "AMD \x1B]0;pwned\x07\t");
  WriteFileBytes(Folder.Path() + "/esc.txt", Block);
  ASSERT_EQ(Skavix({"db", "--db", "r.sqlite", "import", "esc.txt"}, Folder.Path()).ExitCode, 0);
  for (const char* Command : {"machines", "runs"}) {
    const TProgramRun Run = Skavix({"db", "--db", "r.sqlite", Command}, Folder.Path());
    EXPECT_EQ(Run.ExitCode, 0) << Run.Err;
    EXPECT_EQ(Run.Out.find('\x1B'), std::string::npos) << Command;
    EXPECT_EQ(Run.Out.find('\x07'), std::string::npos) << Command;
  }
  EXPECT_NE(
      Skavix({"db", "--db", "r.sqlite", "machines"}, Folder.Path()).Out.find("\\x1B]0;pwned\\x07"),
      std::string::npos);
  nlohmann::json Run = nlohmann::json::parse(ReadFileBytes(Fixtures + "/precise.json"));
  Run["subjects"][0]["name"] = "Skavix\x1B]0;pwned\x07_a";
  WriteFileBytes(Folder.Path() + "/esc.json", Run.dump());
  const TProgramRun Compared =
      Skavix({"compare", Fixtures + "/precise.json", "esc.json"}, Folder.Path());
  EXPECT_EQ(Compared.ExitCode, 2);
  EXPECT_NE(Compared.Err.find("esc.json: a subject: its name holds a control character"),
            std::string::npos)
      << Compared.Err;
  EXPECT_EQ(Compared.Out.find('\x1B'), std::string::npos);
  EXPECT_EQ(Compared.Err.find('\x1B'), std::string::npos);
}

// --db that names nothing, a scheme of another kind or a database that keeps
// nothing is a usage error naming the forms, before any work: no file of
// that name, no run lost.
TEST(DbCli, ADatabaseNameThatIsNoneIsRefusedBeforeTheJob) {
  const TTempDir Folder;
  for (const std::string Url : {"", "sqlite:", "sqlite::memory:", "mysql://u@h/x"}) {
    for (const std::vector<std::string>& Arguments :
         {std::vector<std::string>{"db", "--db", Url, "import", Fixtures + "/bench.json"},
          std::vector<std::string>{"validate", "--filter", "Ref_a$", "--db", Url}}) {
      const TProgramRun Run = Skavix(Arguments, Folder.Path());
      EXPECT_EQ(Run.ExitCode, 2) << Arguments[0] << " --db '" << Url << "'";
      EXPECT_NE(Run.Err.find("postgresql://USER@HOST/NAME"), std::string::npos) << Run.Err;
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(Folder.Path()));
}

TEST(DbCli, MachinesRunsAndCompareInTheirFormats) {
  const TTempDir Folder;
  ASSERT_EQ(Skavix({"db", "--db", "r.sqlite", "import", Fixtures + "/precise.json",
                    Fixtures + "/precise-slower.json",
                    Fixtures + "/SkaviX_1.3.1_Benchmark_Blended_SSE2_AMD_F25_M1.txt",
                    Fixtures + "/SkaviX_1.3.1_Benchmark_Blended_SSE2_Intel_F6_M158.txt"},
                   Folder.Path())
                .ExitCode,
            0);
  const TProgramRun Csv =
      Skavix({"db", "--db", "r.sqlite", "machines", "--format", "csv"}, Folder.Path());
  const std::vector<std::string> Lines = LinesOf(Csv.Out);
  ASSERT_EQ(Lines.size(), 3U) << Csv.Out;
  EXPECT_EQ(Lines[0].substr(0, 16), "tag,machine,runs");
  const nlohmann::json Runs =
      nlohmann::json::parse(Skavix({"db", "--db", "r.sqlite", "runs", "--machine",
                                    "Blended_SSE2_Intel_F6_M158", "--format", "json"},
                                   Folder.Path())
                                .Out);
  ASSERT_EQ(Runs.size(), 1U);
  EXPECT_EQ(Runs[0]["kind"], "benchmark");
  // The console's listing: headings, and every date in one form whether a
  // results file (local time) or a JSON file (with its offset) gave it.
  const std::vector<std::string> Listing =
      LinesOf(Skavix({"db", "--db", "r.sqlite", "runs"}, Folder.Path()).Out);
  ASSERT_EQ(Listing.size(), 1U + 2U * 4U)
      << Skavix({"db", "--db", "r.sqlite", "runs"}, Folder.Path()).Out;
  EXPECT_TRUE(
      std::regex_match(Listing[0], std::regex("run +kind +date +machine +version +results")))
      << Listing[0];
  int Dated = 0;
  const std::regex Date(
      "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\\+[0-9]{2}:[0-9]{2})?");
  for (std::size_t I = 1; I < Listing.size(); I += 2) {
    EXPECT_TRUE(std::regex_search(Listing[I], std::regex("^ *[0-9]+  (benchmark|precise) ")))
        << Listing[I];
    EXPECT_EQ(Listing[I].find('/'), std::string::npos) << Listing[I];
    Dated += std::regex_search(Listing[I], Date) ? 1 : 0;
    EXPECT_EQ(Listing[I + 1].rfind("  ", 0), 0U) << Listing[I + 1];
    EXPECT_NE(Listing[I + 1].find("from " + Fixtures + "/"), std::string::npos) << Listing[I + 1];
  }
  EXPECT_EQ(Dated, 2);  // the precise fixtures carry no date
  const std::string Machines = Skavix({"db", "--db", "r.sqlite", "machines"}, Folder.Path()).Out;
  EXPECT_EQ(Machines.rfind("tag ", 0), 0U) << Machines;
  EXPECT_NE(Machines.find("\n  instruction sets: "), std::string::npos) << Machines;

  struct TCase {
    std::vector<std::string> Arguments;
    int ExitCode;
    std::string Says;
  };
  const std::vector<TCase> Cases = {
      {{"--base", "run:1", "--head", "run:2"}, 1, "0 faster, 1 slower, 0 unchanged, 4 undecided"},
      {{"--base", "run:1", "--head", "run:2", "--format", "csv"},
       1,
       "Skavix_MVR_Pas_21_a,SubBench1,"},
      // Scores carry no interval: nothing decided, undecided.
      {{"--base", "Blended_SSE2_AMD_F25_M1", "--head", "machine:Blended_SSE2_Intel_F6_M158"},
       4,
       "0 faster, 0 slower, 0 unchanged, 73 compared on scores without an interval"},
      {{"--base", "run:1", "--head", "machine:Nowhere"}, 2, "no stored run matches"},
  };
  for (const TCase& Case : Cases) {
    std::vector<std::string> Arguments = {"db", "--db", "r.sqlite", "compare"};
    Arguments.insert(Arguments.end(), Case.Arguments.begin(), Case.Arguments.end());
    const TProgramRun Run = Skavix(Arguments, Folder.Path());
    EXPECT_EQ(Run.ExitCode, Case.ExitCode) << Case.Arguments[1] << Run.Err;
    EXPECT_NE((Run.Out + Run.Err).find(Case.Says), std::string::npos) << Run.Out << Run.Err;
  }
}

// The same pairs of runs, as files and stored: the same output after the
// two lines naming the stored runs, and the same exit code.
TEST(DbCli, CompareOfTwoStoredRunsIsCompareOfTheirFiles) {
  const TTempDir Folder;
  const std::vector<std::string> Files = {"precise-anchored.json", "precise-anchored-later.json",
                                          "precise.json",          "precise-slower.json",
                                          "precise-ticks.json",    "precise-ticks-later.json"};
  std::vector<std::string> Import = {"db", "--db", "r.sqlite", "import"};
  for (const std::string& File : Files)
    Import.push_back(std::string(Fixtures).append("/").append(File));
  ASSERT_EQ(Skavix(Import, Folder.Path()).ExitCode, 0);
  // Runs 1 to 6 in the order imported.
  const std::vector<std::pair<int, int>> Pairs = {{1, 2}, {2, 1}, {3, 4}, {1, 1}, {5, 6}};
  for (const auto& [A, B] : Pairs) {
    const TProgramRun Files2 = Skavix(
        {"compare", Fixtures + '/' + Files[A - 1], Fixtures + '/' + Files[B - 1]}, Folder.Path());
    const TProgramRun Stored =
        Skavix({"db", "--db", "r.sqlite", "compare", "--base", "run:" + std::to_string(A), "--head",
                "run:" + std::to_string(B)},
               Folder.Path());
    const std::string What = Files[A - 1] + " / " + Files[B - 1];
    EXPECT_EQ(Stored.ExitCode, Files2.ExitCode) << What << Stored.Err;
    const std::size_t Second = Stored.Out.find('\n', Stored.Out.find('\n') + 1);
    ASSERT_NE(Second, std::string::npos) << Stored.Out;
    EXPECT_EQ(Stored.Out.substr(0, 13), "A, the base: ") << What;
    EXPECT_EQ(Stored.Out.substr(Second + 1), Files2.Out) << What;
  }
  // In the other formats, compare's document itself.
  for (const char* Format : {"csv", "json"}) {
    const TProgramRun Files2 = Skavix(
        {"compare", Fixtures + '/' + Files[0], Fixtures + '/' + Files[1], "--format", Format},
        Folder.Path());
    const TProgramRun Stored = Skavix({"db", "--db", "r.sqlite", "compare", "--base", "run:1",
                                       "--head", "run:2", "--format", Format},
                                      Folder.Path());
    EXPECT_EQ(Stored.Out, Files2.Out) << Format;
    EXPECT_EQ(Stored.ExitCode, Files2.ExitCode) << Format;
  }
}

TEST(DbCli, CheckOfScoresAloneIsUndecidedAndSaysWhy) {
  const TTempDir Folder;
  ASSERT_EQ(Skavix({"db", "--db", "r.sqlite", "import",
                    Fixtures + "/SkaviX_1.3.1_Benchmark_Blended_SSE2_AMD_F25_M1.txt",
                    Fixtures + "/bench.json"},
                   Folder.Path())
                .ExitCode,
            0);
  const TProgramRun Run = Skavix({"db", "--db", "r.sqlite", "check", "--base", "run:1", "--head",
                                  "run:2", "--format", "markdown"},
                                 Folder.Path());
  EXPECT_EQ(Run.ExitCode, 4) << Run.Err;
  EXPECT_EQ(Run.Out.rfind("### skavix db check: Undecided\n", 0), 0U) << Run.Out;
  EXPECT_NE(Run.Out.find("which carry no interval"), std::string::npos) << Run.Out;
  EXPECT_NE(Run.Out.find("| no interval |"), std::string::npos) << Run.Out;
  const TProgramRun Missing =
      Skavix({"db", "--db", "r.sqlite", "check", "--head", "run:2"}, Folder.Path());
  EXPECT_EQ(Missing.ExitCode, 2);
  EXPECT_NE(Missing.Err.find("nothing to compare"), std::string::npos) << Missing.Err;
}

TEST(DbCli, AJobStoresItsResultOrNothing) {
  const TTempDir Folder;
  const std::string Path = Folder.Path();
  const std::string Tag = [&Path] {
    for (const std::string& Line : LinesOf(Skavix({"sysinfo"}, Path).Out)) {
      if (Line.rfind("Benchmark file: SkaviX_", 0) == 0) {
        const std::string Name = Line.substr(Line.find("Benchmark_") + 10);
        return Name.substr(0, Name.size() - 4);
      }
    }
    return std::string("?");
  }();
  const TProgramRun Stored =
      Skavix({"benchmark", "--filter", "Pas_21_a$", "--db", "jobs.sqlite"}, Path);
  EXPECT_EQ(Stored.ExitCode, 0) << Stored.Err;
  const std::vector<std::string> Runs = StoredRuns(Path, "jobs.sqlite");
  ASSERT_EQ(Runs.size(), 1U);
  EXPECT_NE(Runs[0].find(",benchmark,"), std::string::npos) << Runs[0];
  EXPECT_NE(Runs[0].find(',' + Tag + ','), std::string::npos) << Runs[0] << " " << Tag;

  // Found before anything is measured: no candidate's row on standard error.
  WriteFileBytes(Path + "/text.sqlite", "not a database\n");
  struct TCase {
    std::string Url;
    int ExitCode;
    std::string Says;
  };
  const std::vector<TCase> Cases = {
      {"postgresql://ann:s3cret@/skavix?host=" + Path + "/no-server", 3, "ann:***@"},
      {"text.sqlite", 2, "not an SQLite database"},
  };
  for (const TCase& Case : Cases) {
    const TProgramRun Run = Skavix({"validate", "--filter", "Pas_21_a$", "--db", Case.Url}, Path);
    EXPECT_EQ(Run.ExitCode, Case.ExitCode) << Run.Err;
    EXPECT_NE(Run.Err.find(Case.Says), std::string::npos) << Run.Err;
    EXPECT_NE(Run.Err.find("nothing measured"), std::string::npos) << Run.Err;
    EXPECT_EQ(Run.Err.find("Skavix_MVR_Pas_21_a"), std::string::npos) << Run.Err;
    EXPECT_EQ(Run.Err.find("s3cret"), std::string::npos) << Run.Err;
  }
  EXPECT_EQ(ReadFileBytes(Path + "/text.sqlite"), "not a database\n");

  // Interrupted: the run is not stored.
  const TProgramRun Stopped = Skavix({"benchmark", "--db", "jobs.sqlite", "--no-file"}, Path, 1500);
  EXPECT_EQ(Stopped.ExitCode, 130) << Stopped.Err;
  EXPECT_EQ(StoredRuns(Path, "jobs.sqlite").size(), 1U);
}

}  // namespace

namespace {

// db import of scans and db compare of two of them point by point, in every
// format: the head is the fixture with Skavix_MVR_Pas_21_a 20% slower and
// Baseline_AVX2 (the winner everywhere) three times as slow at S 16 without
// a match; db runs names each scan as compare chooses it.
TEST(DbCli, ScansAreStoredAndComparedPointByPoint) {
  const TTempDir Folder;
  nlohmann::json Head = nlohmann::json::parse(ReadFileBytes(Fixtures + "/scan.json"));
  Head["context"]["date_time"] = "2027-01-05T10:00:00+00:00";
  for (nlohmann::json& Point : Head["points"]) {
    for (nlohmann::json& Figure : Point["figures"]) {
      const double By = Figure["subject"] == "Skavix_MVR_Pas_21_a" ? 1.2
                        : Figure["subject"] == "Baseline_AVX2" && Point["s_length_bytes"] == 16 &&
                                Point["match"] == "none"
                            ? 3.0
                            : 1.0;
      for (const char* Key : {"ns_per_call", "ci_low_ns", "ci_high_ns", "another_run_low_ns",
                              "another_run_high_ns"}) {
        if (Figure[Key].is_number()) Figure[Key] = Figure[Key].get<double>() * By;
      }
    }
  }
  WriteFileBytes(Folder.Path() + "/head.json", Head.dump());
  const TProgramRun Import = Skavix(
      {"db", "--db", "r.sqlite", "import", Fixtures + "/scan.json", "head.json"}, Folder.Path());
  ASSERT_EQ(Import.ExitCode, 0) << Import.Err;
  const std::vector<std::string> Runs = StoredRuns(Folder.Path(), "r.sqlite");
  ASSERT_EQ(Runs.size(), 2U);
  EXPECT_EQ(Runs[1].rfind("scan:2,scan,2027-01-05T10:00:00+00:00,", 0), 0U) << Runs[1];

  const auto Compare = [&Folder](const std::vector<std::string>& More) {
    std::vector<std::string> Arguments = {"db", "--db", "r.sqlite", "compare"};
    Arguments.insert(Arguments.end(), More.begin(), More.end());
    return Skavix(Arguments, Folder.Path());
  };
  const TProgramRun Json = Compare({"--base", "scan:1", "--head", "scan:2", "--format", "json"});
  ASSERT_EQ(Json.ExitCode, 1) << Json.Err;
  const nlohmann::json Document = nlohmann::json::parse(Json.Out);
  EXPECT_EQ(Document["winners_changed_count"], 1);
  EXPECT_EQ(Document["slower_count"], 2);
  std::size_t Rows = 0;
  for (const nlohmann::json& Point : Document["points"]) {
    EXPECT_EQ(Point["winner_changed"], Point["s_length_bytes"] == 16 && Point["match"] == "none");
    Rows += Point["rows"].size();
  }
  const TProgramRun Csv =
      Compare({"--scans", "--base", "scan:1", "--head", "scan:2", "--format", "csv"});
  EXPECT_EQ(Csv.ExitCode, 1);
  EXPECT_EQ(LinesOf(Csv.Out).size(), 1 + Rows);
  EXPECT_NE(Csv.Out.find("16,4,none,mixed,Baseline_AVX2,"), std::string::npos) << Csv.Out;
  // compare of the two files gives the same rows and exit code.
  const TProgramRun Files =
      Skavix({"compare", Fixtures + "/scan.json", "head.json", "--format", "csv"}, Folder.Path());
  EXPECT_EQ(Files.ExitCode, Csv.ExitCode) << Files.Err;
  EXPECT_EQ(Files.Out, Csv.Out);
  const TProgramRun Console = Compare({"--base", "scan:1", "--head", "scan:2"});
  EXPECT_EQ(Console.ExitCode, 1);
  EXPECT_NE(Console.Out.find("1 of 4 points changed winner"), std::string::npos) << Console.Out;
  EXPECT_NE(Console.Out.find("A, the base: scan 1 ("), std::string::npos) << Console.Out;
  const TProgramRun Markdown =
      Compare({"--scans", "--base", "scan:2", "--head", "scan:2", "--format", "markdown"});
  EXPECT_NE(Markdown.Out.find("## Winners"), std::string::npos) << Markdown.Out;
  EXPECT_NE(Markdown.Out.find("0 of 4 points changed winner"), std::string::npos);
  EXPECT_NE(Markdown.ExitCode, 1);  // the same scan: nothing moved (wide intervals may not tell)
  // Runs that are no scans, and a scan's choice that names a run.
  const TProgramRun NoScan = Compare({"--scans", "--base", "machine:Nowhere", "--head", "scan:1"});
  EXPECT_EQ(NoScan.ExitCode, 2);
  EXPECT_NE(NoScan.Err.find("no stored scan matches \"machine:Nowhere\""), std::string::npos)
      << NoScan.Err;
  const TProgramRun Precise = Compare({"--base", "run:1", "--head", "run:1"});
  EXPECT_EQ(Precise.ExitCode, 2);
}

}  // namespace

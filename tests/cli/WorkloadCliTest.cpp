// Workload files (--workload): the reader's forms, bounds and identity, and
// the jobs that run on them through the real binary.
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "SkavixProgram.h"
#include "jobs/SearchInput.h"
#include "support/RunProgram.h"

namespace {

std::string WrittenFile(const TTempDir& Dir, const std::string& Name, const std::string& Bytes) {
  std::string Path = Dir.Path() + "/" + Name;
  WriteFileBytes(Path, Bytes);
  return Path;
}

// The same cases written as text or as hexadecimal bytes are the same
// workload; another offset is another one. The identity says how long the
// strings are and how many cases match.
TEST(WorkloadFile, TextAndHexFormsGiveOneIdentity) {
  TTempDir Dir;
  const TWorkload Text = ReadWorkload(
      WrittenFile(Dir, "text", "# log lines\ntext\tError\tan ERROR here\t1\r\ntext\tzz\tabc\t1\n"));
  const TWorkload Hex = ReadWorkload(
      WrittenFile(Dir, "hex", "4572726f72 616e204552524f522068657265 1\n7a7a 616263 1\n"));
  const TWorkload Moved = ReadWorkload(
      WrittenFile(Dir, "moved", "4572726f72 616e204552524f522068657265 2\n7a7a 616263 1\n"));
  EXPECT_TRUE(Text.Id().SameCases(Hex.Id()));
  EXPECT_EQ(Text.Id().Hash, Hex.Id().Hash);
  EXPECT_FALSE(Text.Id().SameCases(Moved.Id()));
  EXPECT_EQ(Text.Lines, (std::vector<int>{2, 3}));
  EXPECT_EQ(Text.Expected, (std::vector<std::int32_t>{4, 0}));
  const TWorkloadIdentity& Id = Text.Id();
  EXPECT_EQ(Id.Cases, 2);
  EXPECT_EQ(Id.MatchShare, 0.5);
  EXPECT_EQ(Id.SLength, (TLengthSpread{3, 3, 13, 8.0}));
  EXPECT_EQ(Id.SubStrLength, (TLengthSpread{2, 2, 5, 3.5}));
  // The example in examples/ is a workload.
  EXPECT_GT(ReadWorkload(SKAVIX_EXAMPLES_DIR "/workload.txt").Count(), 4);
}

// Every bad workload file ends the job with one line naming the file (and the
// line), exit 2, before anything runs.
TEST(WorkloadFile, BadFilesEndInOneMessageAndExit2) {
  TTempDir Dir;
  const std::string Huge = Dir.Path() + "/huge";
  WriteFileBytes(Huge, "");
  ASSERT_EQ(truncate(Huge.c_str(), static_cast<off_t>(MaxWorkloadBytes) + 1), 0);
  std::string Many;
  for (std::size_t K = 0; K <= MaxWorkloadCases; ++K) Many += "- - 1\n";
  const struct {
    std::string File;
    std::string Message;
  } Cases[] = {
      {WrittenFile(Dir, "empty", ""), "empty: no cases in it"},
      {WrittenFile(Dir, "comments", "# nothing\n\n"), "comments: no cases in it"},
      {WrittenFile(Dir, "binary",
                   std::string("41 41 1\n\x7f"
                               "ELF\x02\x01\x01\0\0\0\n",
                               18)),
       "binary line 2: holds a zero byte"},
      {WrittenFile(Dir, "long", "41 " + std::string(MaxWorkloadLineBytes, '4') + " 1\n"),
       "long line 1: longer than 4 MiB"},
      {WrittenFile(Dir, "fields", "41 41\n"),
       "fields line 1: expected \"HEXSUB HEXSTRING OFFSET\""},
      {WrittenFile(Dir, "textfields", "text\ta\tb\n"),
       "textfields line 1: expected \"text<TAB>SUBSTR<TAB>STRING<TAB>OFFSET\", found 2"},
      {WrittenFile(Dir, "offset", "\ntext\ta\tb\tfirst\n"),
       "offset line 2: offset \"first\" is not a 32-bit integer"},
      {WrittenFile(Dir, "many", Many), "many line 1000001: more than 1000000 cases"},
      {Huge, "cannot read " + Huge + ": it is larger than 64 MiB"},
      {Dir.Path(), "cannot read " + Dir.Path() + ": Is a directory"},
      {Dir.Path() + "/missing", "cannot read " + Dir.Path() + "/missing"},
  };
  for (const auto& Case : Cases) {
    for (const char* Command : {"validate", "precise", "cost"}) {
      const TProgramRun Run = Skavix({Command, "--workload", Case.File, "--filter", "Ref_a$"});
      EXPECT_EQ(Run.ExitCode, 2) << Command << ' ' << Case.File << '\n' << Run.Err;
      EXPECT_NE(Run.Err.find(Case.Message), std::string::npos) << Run.Err;
      EXPECT_EQ(std::count(Run.Err.begin(), Run.Err.end(), '\n'), 1) << Run.Err;
      EXPECT_EQ(Run.Out, "");
    }
  }
}

// validate holds every subject's answer on every case to the reference's; a
// baseline that stops at a zero byte fails the case that has one, named by
// its line, and only that baseline fails. verify takes the same cases.
TEST(WorkloadFile, ValidateAndVerifyCheckEveryCase) {
  TTempDir Dir;
  const std::string File =
      WrittenFile(Dir, "cases", "text\tB\txxb\t1\n# a zero byte in S\n62 610062 1\n- 61 1\n");
  TProgramRun Run = Skavix({"validate", "--workload", File, "--filter",
                            "^Skavix_(Ref|MVR_Pas_21)_a$", "--baselines", "--format", "json"});
  ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
  const nlohmann::json Document = nlohmann::json::parse(Run.Out);
  EXPECT_EQ(Document["job"], "validate");
  EXPECT_EQ(Document["workload"]["cases"], 3);
  EXPECT_EQ(Document["workload"]["match_share"], 2.0 / 3.0);
  for (const nlohmann::json& Record : Document["records"]) {
    const bool Strcasestr = Record["name"] == "Baseline_strcasestr";
    EXPECT_EQ(Record["verdict"], Strcasestr ? "Failed" : "Passed") << Record.dump();
    if (Strcasestr) {
      EXPECT_EQ(Record["failure"]["stage"], "workload line 3");
      EXPECT_EQ(Record["expected_failure"], true);
    } else {
      EXPECT_EQ(Record["workload_cases"], 3);
    }
  }
  Run = Skavix({"verify", "--workload", File, "--filter", "Pas_21_a$"});
  ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
  EXPECT_NE(Run.Out.find("Skavix_MVR_Pas_21_a\t0\tPassed\t12 calls, 3 workload cases"),
            std::string::npos)
      << Run.Out;
  Run = Skavix({"search", "--workload", File, "--candidate", "Skavix_Ref_a"});
  ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
  EXPECT_EQ(Run.Out, "line\tSkavix_Ref_a\n1\t3\n3\t3\n4\t0\n");
}

// A precise run on the user's cases times each half of them as a
// sub-benchmark, one call per case, and records the workload; compare refuses
// to hold it against a run on other cases (the fixed workload, another
// file) unless asked, and then says so.
TEST(WorkloadFile, PreciseRecordsItAndCompareRefusesOtherCases) {
  TTempDir Dir;
  const std::string File = WrittenFile(Dir, "cases", "text\tB\txxb\t1\n- 61 1\n7a 7a7a 2\n");
  const std::string Other = WrittenFile(Dir, "other", "text\tB\txxb\t2\n- 61 1\n7a 7a7a 2\n");
  const auto Precise = [&Dir](const std::string& Name, const std::vector<std::string>& More) {
    std::vector<std::string> Arguments = {"precise",
                                          "--filter",
                                          "^Skavix_Ref_[ab]$",
                                          "--max-rounds",
                                          "12",
                                          "--min-rounds",
                                          "12",
                                          "--seed",
                                          "3",
                                          "--format",
                                          "json",
                                          "--output",
                                          Dir.Path() + "/" + Name};
    Arguments.insert(Arguments.end(), More.begin(), More.end());
    const TProgramRun Run = Skavix(Arguments);
    // A run of two exits as compare --pair of it: 0, 1 or 4, never 2.
    EXPECT_TRUE(Run.ExitCode == 0 || Run.ExitCode == 1 || Run.ExitCode == 4)
        << Run.ExitCode << Run.Err;
    return Dir.Path() + "/" + Name;
  };
  const std::string OnCases = Precise("cases.json", {"--workload", File});
  const std::string OnCasesAgain = Precise("again.json", {"--workload", File});
  const std::string OnOther = Precise("other.json", {"--workload", Other});
  const std::string OnFixed = Precise("fixed.json", {});
  const nlohmann::json Document = nlohmann::json::parse(ReadFileBytes(OnCases));
  const nlohmann::json& Context = Document["context"];
  EXPECT_EQ(Context["workload"]["cases"], 3);
  EXPECT_EQ(Context["workload"]["name"], File);
  EXPECT_EQ(Context["sub_benchmarks"][0]["calls_per_pass"], 1);
  EXPECT_EQ(Context["sub_benchmarks"][1]["calls_per_pass"], 2);
  EXPECT_FALSE(nlohmann::json::parse(ReadFileBytes(OnFixed))["context"].contains("workload"));

  TProgramRun Run = Skavix({"compare", OnCases, OnCasesAgain});
  EXPECT_NE(Run.ExitCode, 2) << Run.Err;
  for (const std::string& B : {OnOther, OnFixed}) {
    Run = Skavix({"compare", OnCases, B});
    EXPECT_EQ(Run.ExitCode, 2) << Run.Out;
    EXPECT_NE(Run.Err.find("their figures are of different cases (--different-workloads"),
              std::string::npos)
        << Run.Err;
    EXPECT_EQ(Run.Out, "");
    Run = Skavix({"compare", OnCases, B, "--different-workloads"});
    EXPECT_NE(Run.ExitCode, 2) << Run.Err;
    EXPECT_NE(Run.Err.find("note: A ran on the workload " + File), std::string::npos) << Run.Err;
  }
  // Stored, the runs keep their workloads: db compare refuses them too.
  const std::string Db = Dir.Path() + "/runs.sqlite";
  Run = Skavix({"db", "import", "--db", Db, OnCases, OnFixed});
  ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
  Run = Skavix({"db", "compare", "--db", Db, "--base", "run:1", "--head", "run:2"});
  EXPECT_EQ(Run.ExitCode, 2) << Run.Out;
  EXPECT_NE(Run.Err.find("the base ran on the workload " + File), std::string::npos) << Run.Err;
  Run = Skavix(
      {"db", "compare", "--db", Db, "--base", "run:1", "--head", "run:2", "--different-workloads"});
  EXPECT_NE(Run.ExitCode, 2) << Run.Err;
}

}  // namespace

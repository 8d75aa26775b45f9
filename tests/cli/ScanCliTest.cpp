// skavix scan through the real binary: a small grid in every format, and the
// grid options' refusals.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "SkavixProgram.h"
#include "support/RunProgram.h"

namespace {

// The arguments both scan tests share; only the format differs. Two S lengths, two SubStr lengths,
// two matches and one case make 8 combinations. The two with S 16 and SubStr 32 drop out, which
// leaves 6 points, and the filter picks two names, so 6 points make 12 figures. The counts in the
// tests below rest on these values, so a change here changes them too.
std::vector<std::string> SmallScan(const std::string& Format) {
  return {"scan",
          "--filter",
          "^Skavix_(Ref_a|MVR_Pas_21_a)$",
          "--s-lengths",
          "16,64",
          "--substr-lengths",
          "4,32",
          "--match",
          "none,end",
          "--case",
          "other",
          "--cases",
          "4",
          "--min-rounds",
          "6",
          "--max-rounds",
          "12",
          "--processes",
          "1",
          "--budget",
          "10",
          "--seed",
          "5",
          "--format",
          Format};
}

// Points whose SubStr is longer than S are left out; every point has a
// figure of each subject, a winner among them and its seed; the csv holds
// the same figures and names the same winners, the console and markdown
// the winner map.
TEST(ScanCli, ASmallGridInEveryFormat) {
  const TProgramRun Json = Skavix(SmallScan("json"));
  ASSERT_EQ(Json.ExitCode, 0) << Json.Err;
  const nlohmann::json Document = nlohmann::json::parse(Json.Out);
  EXPECT_EQ(Document["job"], "scan");
  EXPECT_EQ(Document["context"]["seed"], 5);
  const nlohmann::json& Points = Document["points"];
  ASSERT_EQ(Points.size(), 6U);  // S 16 with SubStr 32 is no point
  for (const nlohmann::json& Point : Points) {
    EXPECT_LE(Point["substr_length_bytes"], Point["s_length_bytes"]);
    EXPECT_EQ(Point["workload"]["cases"], 4);
    // The grid has only the matches none and end, so whatever is not "none" must have a match in
    // every case, a share of 1.0.
    EXPECT_EQ(Point["workload"]["match_share"], Point["match"] == "none" ? 0.0 : 1.0);
    ASSERT_EQ(Point["figures"].size(), 2U);
    EXPECT_TRUE(Point["winner"].is_string());
    for (const nlohmann::json& Figure : Point["figures"]) {
      EXPECT_EQ(Figure["failed"], false);
      EXPECT_GT(Figure["ns_per_call"].get<double>(), 0.0);
      // The divisor is the length of S, not of SubStr: 128 ns per call at S 64 is 2 ns per byte.
      EXPECT_NEAR(Figure["ns_per_byte"].get<double>(),
                  Figure["ns_per_call"].get<double>() / Point["s_length_bytes"].get<double>(),
                  1e-9);
    }
  }
  const TProgramRun Csv = Skavix(SmallScan("csv"));
  ASSERT_EQ(Csv.ExitCode, 0) << Csv.Err;
  std::vector<std::string> Winners;
  std::vector<std::string> JsonWinners;
  for (const nlohmann::json& Point : Points) JsonWinners.push_back(Point["winner"]);
  std::size_t Rows = 0;
  std::size_t Start = 0;
  // Only a line closed by a newline counts, so a last row without one would be missing from Rows.
  for (std::size_t End = 0; (End = Csv.Out.find('\n', Start)) != std::string::npos;
       Start = End + 1) {
    ++Rows;
    const std::string Line = Csv.Out.substr(Start, End - Start);
    // ...,subject,kind,failed,5 figures,winner,tied,the interval for another run
    std::vector<std::string> Cells;
    // A plain split at commas, with no care for quotes. At the last cell Comma is npos: substr
    // then takes the rest of the line and the loop ends before the wrapped From is used.
    for (std::size_t From = 0, Comma = 0; Comma != std::string::npos; From = Comma + 1) {
      Comma = Line.find(',', From);
      Cells.push_back(Line.substr(From, Comma == std::string::npos ? Comma : Comma - From));
    }
    // The header goes through this check too. Counted from 0, the subject is cell 5, the kind 6,
    // failed 7, the five figures 8 to 12, the winner 13, tied 14 and the interval 15 and 16: 17
    // cells.
    ASSERT_EQ(Cells.size(), 17U) << Line;
    if (Cells[13] == "yes") Winners.push_back(Cells[5]);
  }
  // The header, then one row per point and subject: 13 rows.
  EXPECT_EQ(Rows, 1 + 6 * 2U);
  // The vectors are compared in order, so the csv must give its points in the order of the JSON
  // document.
  EXPECT_EQ(Winners, JsonWinners);
  for (const char* Format : {"console", "markdown"}) {
    const TProgramRun Text = Skavix(SmallScan(Format));
    ASSERT_EQ(Text.ExitCode, 0) << Text.Err;
    EXPECT_NE(Text.Out.find("Winner map"), std::string::npos) << Text.Out;
    EXPECT_NE(Text.Out.find("Skavix_MVR_Pas_21_a"), std::string::npos);
  }
}

// scan --db stores the scan it wrote, read back as the same document.
TEST(ScanCli, AScanGoesIntoTheDatabaseWithDb) {
  // The database name is relative, so both calls below must get this same folder for the second to
  // find what the first stored.
  const TTempDir Folder;
  std::vector<std::string> Arguments = SmallScan("json");
  Arguments.insert(Arguments.end(), {"--db", "r.sqlite"});
  const TProgramRun Run = Skavix(Arguments, Folder.Path());
  ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
  EXPECT_NE(Run.Err.find("database: run stored in r.sqlite"), std::string::npos) << Run.Err;
  const TProgramRun Runs =
      Skavix({"db", "--db", "r.sqlite", "runs", "--format", "json"}, Folder.Path());
  const nlohmann::json Listed = nlohmann::json::parse(Runs.Out);
  ASSERT_EQ(Listed.size(), 1U) << Runs.Out;
  EXPECT_EQ(Listed[0]["run"], "scan:1");
  // The db listing gives the count as a string, not as a number.
  EXPECT_EQ(Listed[0]["results"], "6");  // its points
}

// Each refusal must exit with 2 and quote the word at fault. The last grid has no bad word: with 9
// against 8 no point is left at all, while a grid that loses only some of its points, as the small
// one above, still runs.
TEST(ScanCli, BadGridsAreUsageErrors) {
  const struct {
    std::vector<std::string> Arguments;
    std::string Message;
  } Cases[] = {
      {{"scan", "--s-lengths", "16,x"}, "\"x\" is no number"},
      {{"scan", "--s-lengths", "0"}, "\"0\" is no number from 1"},
      {{"scan", "--match", "start,nowhere"}, "\"nowhere\" is none of none, start, middle, end"},
      {{"scan", "--case", "upper"}, "\"upper\" is none of same, other, mixed"},
      {{"scan", "--s-lengths", "8", "--substr-lengths", "9"},
       "every SubStr is longer than every S"},
  };
  for (const auto& Case : Cases) {
    const TProgramRun Run = Skavix(Case.Arguments);
    EXPECT_EQ(Run.ExitCode, 2) << Run.Err;
    EXPECT_NE(Run.Err.find(Case.Message), std::string::npos) << Run.Err;
  }
}

}  // namespace

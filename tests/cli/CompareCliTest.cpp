// skavix compare's documents in every format: the same rows, verdicts and
// counts in console text, CSV, JSON and markdown, for two runs and for a
// pair of one run.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "SkavixProgram.h"
#include "support/RunProgram.h"

namespace {

std::size_t Count(const std::string& Text, const std::string& Part) {
  std::size_t N = 0;
  for (std::size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1)) {
    ++N;
  }
  return N;
}

TEST(CompareFormats, TwoRunsCarryTheSameVerdictsInEveryFormat) {
  const std::vector<std::string> Pair = {"compare", Fixtures + "/precise-anchored.json",
                                         Fixtures + "/precise-anchored-later.json"};
  const auto In = [&Pair](const std::string& Format) {
    std::vector<std::string> Arguments = Pair;
    Arguments.insert(Arguments.end(), {"--format", Format});
    return Skavix(Arguments);
  };
  const TProgramRun Console = In("console");
  const TProgramRun Json = In("json");
  const TProgramRun Csv = In("csv");
  const TProgramRun Markdown = In("markdown");
  for (const TProgramRun* Run : {&Json, &Csv, &Markdown}) {
    EXPECT_EQ(Run->ExitCode, Console.ExitCode) << Run->Err;
  }
  const nlohmann::json Document = nlohmann::json::parse(Json.Out);
  const std::size_t Rows = Document["rows"].size();
  ASSERT_EQ(Rows, 18U);  // nine subjects in both, two sub-benchmarks
  // The console's marks, the CSV's lines and the markdown's rows, row by row.
  std::size_t Undecided = 0;
  for (const nlohmann::json& Row : Document["rows"]) {
    Undecided += Row["verdict"] == "undecided" || Row["verdict"] == "within_drift" ? 1 : 0;
  }
  EXPECT_EQ(Count(Console.Out, "   ?\n") + Count(Console.Out, "   ~ ?\n"), Undecided);
  EXPECT_EQ(Count(Csv.Out, ",undecided\n") + Count(Csv.Out, ",within_drift\n"), Undecided);
  EXPECT_EQ(Count(Csv.Out, ",only_in_a\n"), Document["only_in_a"].size());
  EXPECT_EQ(Count(Markdown.Out, " | undecided |") + Count(Markdown.Out, " | within_drift |"),
            Undecided);
  EXPECT_EQ(Count(Markdown.Out, "\n| Skavix_"), Rows);
  // The counts and the note in each.
  const std::string Summary = std::to_string(Document["faster_count"].get<int>()) + " faster, " +
                              std::to_string(Document["slower_count"].get<int>()) + " slower, " +
                              std::to_string(Document["unchanged_count"].get<int>()) +
                              " unchanged, " +
                              std::to_string(Document["undecided_count"].get<int>()) + " undecided";
  EXPECT_NE(Console.Out.find(Summary), std::string::npos) << Console.Out;
  EXPECT_EQ(Markdown.Out.rfind("### B against A: " + Summary, 0), 0U) << Markdown.Out;
  // SubBench2's relative figures moved as a whole (SubBench1's did not), and
  // the anchor's own SubBench1 times beyond the threshold: a note each.
  ASSERT_EQ(Document["notes"].size(), 2U);
  EXPECT_NE(Markdown.Out.find("> **Note:** the relative figures of SubBench2 as a whole"),
            std::string::npos);
  EXPECT_NE(Markdown.Out.find("> **Note:** the anchor's own times (Skavix_MVR_Pas_20_a: "),
            std::string::npos);
  EXPECT_EQ(Document["relative_to"], "Skavix_MVR_Pas_20_a");
  // Two cost files have console text only.
  const TProgramRun Cost =
      Skavix({"compare", Fixtures + "/cost.json", Fixtures + "/cost.json", "--format", "json"});
  EXPECT_EQ(Cost.ExitCode, 2);
  EXPECT_NE(Cost.Err.find("console text only"), std::string::npos) << Cost.Err;
}

TEST(CompareFormats, APairCarriesTheSameVerdictInEveryFormat) {
  const auto In = [](const std::string& Format) {
    return Skavix({"compare", Fixtures + "/precise-anchored.json", "--pair", "Skavix_MVR_Pas_20_a",
                   "Skavix_MVR_Pas_21_a", "--format", Format});
  };
  const TProgramRun Console = In("console");
  const nlohmann::json Document = nlohmann::json::parse(In("json").Out);
  const std::string Verdict = Document["verdict"];
  EXPECT_NE(Console.Out.find("Skavix_MVR_Pas_21_a: " + Verdict), std::string::npos) << Console.Out;
  ASSERT_EQ(Document["rows"].size(), 2U);
  const TProgramRun Csv = In("csv");
  EXPECT_EQ(Csv.ExitCode, Console.ExitCode);
  EXPECT_NE(Csv.Out.find(",,,,,,,,," + Verdict + "\n"), std::string::npos) << Csv.Out;
  const TProgramRun Markdown = In("markdown");
  EXPECT_NE(Markdown.Out.find("`Skavix_MVR_Pas_21_a` against `Skavix_MVR_Pas_20_a`: " + Verdict),
            std::string::npos)
      << Markdown.Out;
  for (const nlohmann::json& Row : Document["rows"]) {
    EXPECT_NE(Markdown.Out.find(" | " + Row["verdict"].get<std::string>() + " |"),
              std::string::npos);
  }
}

}  // namespace

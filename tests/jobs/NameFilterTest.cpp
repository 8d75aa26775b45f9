// The --filter matcher every subcommand shares.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobs/NameFilter.h"
#include "measurement/Registry.h"

namespace {

std::string ErrorOf(const std::string& Pattern) {
  try {
    (void)MatchingIndexes(Pattern);
  } catch (const EUsageError& Error) {
    return Error.what();
  }
  return "";
}

TEST(NameFilter, PicksCandidatesInTheWindowsOrder) {
  EXPECT_EQ(MatchingIndexes("^Skavix_Ref_"), (std::vector<int>{3, 2, 1, 0}));
  EXPECT_EQ(MatchingIndexes("Ref_a|Ref_c$"), (std::vector<int>{2, 0}));
  EXPECT_EQ(MatchingIndexes("(.*.*.*)*Ref_d"), (std::vector<int>{3}));
  EXPECT_EQ(MatchingIndexes("").size(), CandidateTable.size());
  EXPECT_EQ(MatchingNames("b", {"abc", "xyz", "b"}), (std::vector<std::size_t>{0, 2}));
}

// Patterns that would hang or crash a backtracking engine end in an error
// or a quick answer; messages quote at most 80 characters of the pattern.
TEST(NameFilter, BoundsThePatternAndQuotesLittleOfIt) {
  const std::string Deep = std::string(100, '(') + "a" + std::string(100, ')');
  const std::string Long(5000, 'x');
  const struct {
    std::string Pattern;
    const char* Message;
  } Cases[] = {
      {"(.*.*.*)*Q", "no candidate matches (.*.*.*)*Q"},
      {Deep, "groups nested more than 32 deep: ((((("},
      {Long, "longer than 1024 characters: xxxxx"},
      {"Ref_(", "not a regular expression: Ref_("},
      {"[(((((((((((((((((((((((((((((((((((((((]", "no candidate matches"},
  };
  for (const auto& Case : Cases) {
    const std::string Error = ErrorOf(Case.Pattern);
    EXPECT_NE(Error.find(Case.Message), std::string::npos) << Error;
    EXPECT_LT(Error.size(), 200U) << Error;
  }
  EXPECT_EQ(ErrorOf(std::string(32, '(') + "Ref_a" + std::string(32, ')')), "");
}

}  // namespace

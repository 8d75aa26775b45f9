// skavix cost as a user runs it: exact counts, and a clear refusal without Valgrind.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/RunProgram.h"

namespace {

TEST(SkavixCost, TwoRunsCountTheSameByteForByte) {
  const std::vector<std::string> Arguments = {"cost", "--filter", "Pas_21_a$|WPN_IA32_1_a",
                                              "--format", "csv"};
  const TProgramRun First = RunProgram(SKAVIX_CLI_PATH, Arguments);
  ASSERT_EQ(First.ExitCode, 0) << First.Err;
  const TProgramRun Second = RunProgram(SKAVIX_CLI_PATH, Arguments);
  ASSERT_EQ(Second.ExitCode, 0) << Second.Err;
  EXPECT_EQ(First.Out, Second.Out);
  // A header and one row per candidate, with counts that are not zero.
  ASSERT_EQ(std::count(First.Out.begin(), First.Out.end(), '\n'), 3) << First.Out;
  EXPECT_EQ(First.Out.rfind("name,kind,align,entry_offset_mod64,subbench1_calls_per_pass,", 0), 0U)
      << First.Out;
  EXPECT_NE(First.Out.find("\nSkavix_WPN_IA32_1_a,candidate,C,"), std::string::npos);
  EXPECT_EQ(First.Out.find(",0,0.00,0.00,"), std::string::npos) << First.Out;

  const TProgramRun Json =
      RunProgram(SKAVIX_CLI_PATH, {"cost", "--filter", "Pas_21_a$", "--format", "json"});
  ASSERT_EQ(Json.ExitCode, 0) << Json.Err;
  const nlohmann::json Document = nlohmann::json::parse(Json.Out);
  EXPECT_EQ(Document["schema_version"], 1);
  EXPECT_EQ(Document["context"]["simulator"].get<std::string>().rfind("callgrind-", 0), 0U);
  EXPECT_GT(Document["records"][0]["subbench2"]["net_instructions_per_call"].get<double>(), 100.0);
}

TEST(SkavixCost, WithoutValgrindNamesThePackage) {
  TProgramOptions Options;
  Options.Environment = {"PATH=/nonexistent"};
  const TProgramRun Run = RunProgram(SKAVIX_CLI_PATH, {"cost", "--filter", "Ref_a"}, Options);
  EXPECT_EQ(Run.ExitCode, 2);
  EXPECT_NE(Run.Err.find("apt-get install valgrind"), std::string::npos) << Run.Err;
  EXPECT_EQ(Run.Out, "");
}

}  // namespace

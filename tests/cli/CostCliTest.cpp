// skavix cost as a user runs it: exact counts, a clear refusal without
// Valgrind, and nothing left behind by a run that is stopped or killed.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/ChildProcess.h"
#include "support/RunProgram.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The processes whose command line names Text (the counting run under
// valgrind names its scratch folder).
std::vector<std::string> ProcessesNaming(const std::string& Text) {
  std::vector<std::string> Found;
  std::error_code Error;
  for (const fs::directory_entry& Entry : fs::directory_iterator("/proc", Error)) {
    std::ifstream File(Entry.path() / "cmdline", std::ios::binary);
    std::string Words;
    try {
      Words.assign(std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
      continue;  // the process ended between the open and the read (ESRCH)
    }
    if (Words.find(Text) != std::string::npos) Found.push_back(Entry.path().filename().string());
  }
  return Found;
}

// Starts `skavix cost` over every candidate with its scratch folder under
// Tmp, and returns once the counting run is under way.
void StartCost(std::optional<TProgramProcess>& Cost, const std::string& Tmp) {
  Cost.emplace(SKAVIX_CLI_PATH, std::vector<std::string>{"cost", "--baselines"},
               TProgramOptions{"", Tmp, {"TMPDIR=" + Tmp}, 120});
  const auto Limit = std::chrono::steady_clock::now() + 30s;
  while (ProcessesNaming(Tmp + "/skavix-cost-").empty() &&
         std::chrono::steady_clock::now() < Limit) {
    std::this_thread::sleep_for(20ms);
  }
  std::this_thread::sleep_for(300ms);  // valgrind has started the program
}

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

// A hang-up stops the job as Ctrl-C does: exit 130, said so, the scratch
// folder removed. A run killed outright takes its counting run with it
// (no valgrind goes on alone), and the next run removes the folder it left.
TEST(SkavixCost, StoppedOrKilledRunsLeaveNothingBehind) {
  if (!FindOnPath("valgrind")) GTEST_SKIP() << "valgrind is not installed";
  TTempDir Tmp;
  std::optional<TProgramProcess> Cost;
  StartCost(Cost, Tmp.Path());
  Cost->Signal(SIGHUP);
  const std::optional<int> Code = Cost->WaitFor(30s);
  ASSERT_TRUE(Code);
  EXPECT_EQ(*Code, 130) << Cost->Err();
  EXPECT_NE(Cost->Err().find("interrupted; no results were written"), std::string::npos)
      << Cost->Err();
  EXPECT_EQ(Cost->Out(), "");
  EXPECT_TRUE(fs::is_empty(Tmp.Path()));

  StartCost(Cost, Tmp.Path());
  Cost->Signal(SIGKILL);
  ASSERT_TRUE(Cost->WaitFor(30s));
  const auto Limit = std::chrono::steady_clock::now() + 5s;
  while (!ProcessesNaming(Tmp.Path() + "/skavix-cost-").empty() &&
         std::chrono::steady_clock::now() < Limit) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(ProcessesNaming(Tmp.Path() + "/skavix-cost-"), std::vector<std::string>{});
  EXPECT_FALSE(fs::is_empty(Tmp.Path())) << "the killed run's folder";
  const TProgramRun Next = RunProgram(SKAVIX_CLI_PATH, {"cost", "--filter", "Ref_a$"},
                                      TProgramOptions{"", Tmp.Path(), {"TMPDIR=" + Tmp.Path()}});
  EXPECT_EQ(Next.ExitCode, 0) << Next.Err;
  EXPECT_TRUE(fs::is_empty(Tmp.Path()));
}

}  // namespace

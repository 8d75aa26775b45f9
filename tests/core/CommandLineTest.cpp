// The command-line switches and the job they start.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/FakeView.h"
#include "results/TextFile.h"
#include "session/CommandLine.h"
#include "session/SkavixCore.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;

// Checks how single-letter switches are recognised and what a started core then does with them.
// The table test calls the switch search directly. The fixture tests go through the core in order:
// FormCreate takes the arguments, RunCommandLine does the job, and the files left on disk and the
// view's count of unattended runs show the outcome.
TEST(CommandLine, Switches) {
  // A switch is '-' or '/' plus the one letter in either case, at any place in the list. The whole
  // argument has to match, so "-Bench" is not B.
  const struct {
    std::vector<std::string> Arguments;
    char Switch;
    bool Found;
  } Cases[] = {
      {{"-b"}, 'B', true},   {{"/B"}, 'B', true},      {{"-B"}, 'B', true},
      {{"/v"}, 'V', true},   {{"x", "-c"}, 'C', true}, {{"-c", "/b", "-v"}, 'V', true},
      {{"B"}, 'B', false},   {{"-Bench"}, 'B', false}, {{"--B"}, 'B', false},
      {{"\\B"}, 'B', false}, {{"-"}, 'B', false},      {{""}, 'B', false},
      {{"-b"}, 'V', false},  {{"test"}, 'C', false},   {{}, 'C', false},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(FindCmdLineSwitch(Case.Arguments, Case.Switch), Case.Found)
        << testing::PrintToString(Case.Arguments) << " " << Case.Switch;
  }
}

class CommandLineJob : public testing::Test {
 protected:
  // The file names are asked of the core, so FormCreate comes first. All three files exist before
  // the job runs, so a missing one afterwards was deleted by it.
  void Start(const std::vector<std::string>& Arguments) {
    Core.FormCreate(Arguments);
    for (const std::string& Name :
         {Core.ValidationFileName(), Core.BenchmarkFileName(), Core.ResultsFileName()}) {
      WriteFileBytes(Name, "old\r\n");
    }
  }

  // Members are built in this order and destroyed in reverse, so the folder is in place before the
  // core exists and outlasts it.
  TScopedWorkingDirectory Folder;
  TFakeView View;
  TSkavixCore Core{View};
};

TEST_F(CommandLineJob, ClearAloneDeletesBothResultsFilesAndKeepsTheWindowOpen) {
  Start({"-c"});
  EXPECT_TRUE(Core.CommandLinePosted());
  EXPECT_EQ(Core.RunCommandLine(), std::nullopt);
  EXPECT_FALSE(FileExists(Core.ValidationFileName()));
  EXPECT_FALSE(FileExists(Core.BenchmarkFileName()));
  EXPECT_TRUE(FileExists(Core.ResultsFileName()));
  EXPECT_EQ(View.UnattendedRuns, 0);
}

TEST_F(CommandLineJob, ClearLeavesAFolderOfTheSameNameAlone) {
  Core.FormCreate({"/C"});
  // The folder is empty, so a plain std::filesystem::remove would delete it and fail this test.
  fs::create_directory(Core.ValidationFileName());
  EXPECT_EQ(Core.RunCommandLine(), std::nullopt);
  EXPECT_TRUE(fs::is_directory(Core.ValidationFileName()));
}

TEST_F(CommandLineJob, PlainArgumentsDoNothing) {
  Start({"test", "C", "-Bench"});
  // Any argument posts the job, even when none of them is a switch; only an empty list posts
  // nothing.
  EXPECT_TRUE(Core.CommandLinePosted());
  EXPECT_EQ(Core.RunCommandLine(), std::nullopt);
  EXPECT_TRUE(FileExists(Core.ValidationFileName()));
  EXPECT_TRUE(FileExists(Core.BenchmarkFileName()));
  EXPECT_EQ(View.UnattendedRuns, 0);
}

TEST(CommandLineStartUp, NoArgumentsPostNothing) {
  TFakeView View;
  TSkavixCore Core(View);
  Core.FormCreate({});
  EXPECT_FALSE(Core.CommandLinePosted());
}

}  // namespace

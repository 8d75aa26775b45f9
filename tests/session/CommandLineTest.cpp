// The command-line switches and the job they start.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <string>
#include <vector>

#include "results/TextFile.h"
#include "session/CommandLine.h"
#include "session/SkavixCore.h"
#include "support/FakeView.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;

// A switch counts only when an argument is exactly "-" or "/" followed by the one letter, in
// either case and at any position. So {"-c", "/b", "-v"} holds V, while "-Bench", "--B" and a bare
// "B" hold nothing.
TEST(CommandLine, Switches) {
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
  // FormCreate has to come first, since the three file names are read from the core's state. Each
  // file then gets content, so that a later check can tell a deleted file from one left alone.
  void Start(const std::vector<std::string>& Arguments) {
    Core.FormCreate(Arguments);
    for (const std::string& Name :
         {Core.State().ValidationFileName(), Core.State().BenchmarkFileName(),
          Core.State().ResultsFileName()}) {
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
  EXPECT_TRUE(Core.State().CommandLinePosted());
  EXPECT_EQ(Core.RunCommandLine(), std::nullopt);
  EXPECT_FALSE(FileExists(Core.State().ValidationFileName()));
  EXPECT_FALSE(FileExists(Core.State().BenchmarkFileName()));
  EXPECT_TRUE(FileExists(Core.State().ResultsFileName()));
  EXPECT_EQ(View.UnattendedRuns, 0);
}

// Start is not used here: it would put a plain file at the validation name, and create_directory
// would then fail.
TEST_F(CommandLineJob, ClearLeavesAFolderOfTheSameNameAlone) {
  Core.FormCreate({"/C"});
  fs::create_directory(Core.State().ValidationFileName());
  EXPECT_EQ(Core.RunCommandLine(), std::nullopt);
  EXPECT_TRUE(fs::is_directory(Core.State().ValidationFileName()));
}

// C deletes plain files only: a link, FIFO, device or read-only file at
// either name is refused before anything is deleted (the job would refuse
// it as well), and the job does not run.
TEST_F(CommandLineJob, ClearRefusesNamesThatAreNoPlainWritableFile) {
  Start({"-C", "-V"});
  // With the odd entry at the second name, a surviving validation file proves that both names are
  // checked before the first deletion.
  const std::string Odd = Core.State().BenchmarkFileName();  // the second one deleted
  const struct {
    const char* Kind;
    const char* Reason;
  } Cases[] = {
      {"link", "It is a symbolic link, not a plain file"},
      {"fifo", "It is a FIFO, not a plain file"},
      {"device", "It is a device, not a plain file"},
      {"read-only", "It is read-only"},
  };
  for (const auto& Case : Cases) {
    // Clears the entry of the previous round, as creating a link, FIFO or device fails on a name
    // already taken. For a link this removes the link itself, not its target.
    fs::remove(Odd);
    const std::string Kind = Case.Kind;
    if (Kind == "link") fs::create_symlink("elsewhere", Odd);
    if (Kind == "fifo") {
      ASSERT_EQ(mkfifo(Odd.c_str(), 0644), 0);
    }
    // Making a device node usually needs root rights, so this kind is passed over where mknod
    // fails.
    if (Kind == "device" && mknod(Odd.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) continue;
    if (Kind == "read-only") {
      WriteFileBytes(Odd, "old\r\n");
      fs::permissions(Odd, fs::perms::owner_read);
    }
    try {
      (void)Core.RunCommandLine();
      // ADD_FAILURE does not end the test, so the remaining kinds are still tried.
      ADD_FAILURE() << Kind << " not refused";
    } catch (const EFileError& Error) {
      EXPECT_EQ(Error.what(), "Cannot delete file \"" + Odd + "\". " + Case.Reason);
    }
    EXPECT_TRUE(FileExists(Core.State().ValidationFileName())) << Kind << ": nothing deleted";
    EXPECT_EQ(View.UnattendedRuns, 0);
  }
}

// Arguments without a valid switch still post the command line; running it then deletes nothing
// and starts no job.
TEST_F(CommandLineJob, PlainArgumentsDoNothing) {
  Start({"test", "C", "-Bench"});
  EXPECT_TRUE(Core.State().CommandLinePosted());
  EXPECT_EQ(Core.RunCommandLine(), std::nullopt);
  EXPECT_TRUE(FileExists(Core.State().ValidationFileName()));
  EXPECT_TRUE(FileExists(Core.State().BenchmarkFileName()));
  EXPECT_EQ(View.UnattendedRuns, 0);
}

TEST(CommandLineStartUp, NoArgumentsPostNothing) {
  TFakeView View;
  TSkavixCore Core(View);
  Core.FormCreate({});
  EXPECT_FALSE(Core.State().CommandLinePosted());
}

}  // namespace

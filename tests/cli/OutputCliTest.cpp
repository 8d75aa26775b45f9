// What the console program writes is checked: a standard output or an
// --output file that cannot take it is an error (exit code 3), an --output
// file is replaced as a whole, and a results file that is no plain file is
// refused before any work.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/RunProgram.h"

namespace {

namespace fs = std::filesystem;

// Runs skavix under the shell, for redirections the test runner has not.
TProgramRun Shell(const std::string& Script, const std::string& Folder = "") {
  return RunProgram("/bin/sh", {"-c", Script, SKAVIX_CLI_PATH},
                    TProgramOptions{"", Folder, {}, 120});
}

TEST(CheckedOutput, FullOrClosedStandardOutputIsAnError) {
  const std::vector<std::string> Commands = {
      "list",
      "search --filter Ref_a a a 1",
      "align-check",
      "sysinfo",
      "validate --filter MVR_Pas_21_a$ --no-file",
  };
  for (const std::string& Command : Commands) {
    for (const char* Redirection : {">/dev/full", ">&-"}) {
      const TProgramRun Run = Shell("exec \"$0\" " + Command + " " + Redirection);
      EXPECT_EQ(Run.ExitCode, 3) << Command << Redirection << Run.Err;
      EXPECT_NE(Run.Err.find("standard output not written: "), std::string::npos)
          << Command << Redirection << Run.Err;
    }
  }
}

// A write that fails half-way (the file-size limit standing in for a full
// disk) keeps the old content; the output goes to standard output instead.
TEST(CheckedOutput, FailedOutputFileKeepsItsOldContent) {
  TTempDir Dir;
  WriteFileBytes(Dir.Path() + "/o.txt", "old\n");
  // Standard output goes through a pipe, which the limit does not touch.
  const TProgramRun Run =
      Shell("(trap '' XFSZ; ulimit -f 1; \"$0\" align-check --output o.txt; echo $? >&2) | cat",
            Dir.Path());
  EXPECT_EQ(Run.ExitCode, 0);
  EXPECT_EQ(Run.Err.substr(Run.Err.size() - 2), "3\n") << Run.Err;
  EXPECT_NE(Run.Err.find("--output o.txt not written (Failed to Save Stream)"), std::string::npos)
      << Run.Err;
  EXPECT_NE(Run.Out.find("Alignment clash"), std::string::npos) << Run.Out;
  EXPECT_EQ(ReadFileBytes(Dir.Path() + "/o.txt"), "old\n");
  EXPECT_EQ(FolderEntries(Dir.Path()), std::vector<std::string>{"o.txt"});

  const TProgramRun Good = Shell("exec \"$0\" align-check --output o.txt", Dir.Path());
  EXPECT_EQ(Good.ExitCode, 0) << Good.Err;
  EXPECT_EQ(Good.Out, "");
  EXPECT_NE(ReadFileBytes(Dir.Path() + "/o.txt").find("Alignment clash"), std::string::npos);
}

// Checked before the job: an --output in a missing folder, or a results
// file that is a link or a FIFO, ends the program at once.
TEST(CheckedOutput, UnusableFilesAreRefusedBeforeTheJob) {
  TTempDir Dir;
  const TProgramRun Names = Shell("exec \"$0\" sysinfo", Dir.Path());
  const std::string Marker = "Validation file: ";
  const std::size_t At = Names.Out.find(Marker);
  ASSERT_NE(At, std::string::npos) << Names.Out;
  const std::string Validation =
      Names.Out.substr(At + Marker.size(), Names.Out.find('\n', At) - At - Marker.size());

  TProgramRun Run = Shell("exec \"$0\" validate --output missing/o.txt", Dir.Path());
  EXPECT_EQ(Run.ExitCode, 3);
  EXPECT_NE(Run.Err.find("Cannot create file \"missing/o.txt\". No such file or directory"),
            std::string::npos)
      << Run.Err;

  WriteFileBytes(Dir.Path() + "/target", "kept\n");
  fs::create_symlink("target", Dir.Path() + "/" + Validation);
  Run = Shell("exec \"$0\" validate", Dir.Path());
  EXPECT_EQ(Run.ExitCode, 3);
  EXPECT_NE(Run.Err.find("It is a symbolic link, not a plain file"), std::string::npos) << Run.Err;
  EXPECT_EQ(Run.Out, "");
  EXPECT_EQ(ReadFileBytes(Dir.Path() + "/target"), "kept\n");

  fs::remove(Dir.Path() + "/" + Validation);
  ASSERT_EQ(Shell("mkfifo '" + Validation + "'", Dir.Path()).ExitCode, 0);
  Run = Shell("exec \"$0\" validate", Dir.Path());
  EXPECT_EQ(Run.ExitCode, 3);
  EXPECT_NE(Run.Err.find("It is a FIFO, not a plain file"), std::string::npos) << Run.Err;
}

}  // namespace

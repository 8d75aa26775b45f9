// What the console program writes is checked: a standard output or an
// --output file that cannot take it is an error (exit code 3), an --output
// file is replaced as a whole, and a results file that is no plain file is
// refused before any work.
#include <gtest/gtest.h>
#include <unistd.h>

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

// A full disk, a closed standard output and a pipe whose reader has gone
// (`skavix list | true`) alike: exit code 3 with the cause, never a silent
// end by SIGPIPE.
TEST(CheckedOutput, FullOrClosedStandardOutputIsAnError) {
  int Pipe[2];
  ASSERT_EQ(pipe(Pipe), 0);
  close(Pipe[0]);  // nobody will ever read: a write gets EPIPE
  const std::string NoReader = ">&" + std::to_string(Pipe[1]);
  const std::vector<std::string> Commands = {
      "list",
      "search --filter Ref_a a a 1",
      "align-check",
      "sysinfo",
      "validate --filter MVR_Pas_21_a$ --no-file",
      "--help",
  };
  for (const std::string& Command : Commands) {
    for (const std::string& Redirection :
         {std::string(">/dev/full"), std::string(">&-"), NoReader}) {
      std::string Script = "exec \"$0\" " + Command;
      Script += " " + Redirection;
      const TProgramRun Run = Shell(Script);
      EXPECT_EQ(Run.ExitCode, 3) << Command << Redirection << Run.Err;
      EXPECT_NE(Run.Err.find("standard output not written: "), std::string::npos)
          << Command << Redirection << Run.Err;
      if (Redirection == NoReader) {
        EXPECT_NE(Run.Err.find("Broken pipe"), std::string::npos) << Command << Run.Err;
      }
    }
  }
  close(Pipe[1]);
}

// A job that answers as it goes stops at its first answer nobody reads
// (`skavix search --batch big | head -1`, `skavix verify | head -1`),
// instead of working on for nobody. Told: what shows the stop on standard
// error; NotReached: what the job would have told had it gone on.
TEST(CheckedOutput, ClosedPipeStopsTheJob) {
  struct TCase {
    const char* Command;
    const char* Told;
    const char* NotReached;
  };
  const TCase Cases[] = {
      {"search --candidate Skavix_Ref_a --batch batch",
       "the job stopped: nobody reads standard output any more", nullptr},
      // The first verdict's line, then nothing more is checked.
      {"verify --filter 'Ref_a$' --baselines --cases 1000", "[1/", "[2/"},
      // The CSV's header row, before any candidate.
      {"verify --filter 'Ref_a$' --baselines --cases 1000 --format csv", nullptr, "[1/"},
  };
  TTempDir Dir;
  std::string Batch;
  for (int I = 0; I < 100000; ++I) Batch += "41 4142 1\n";  // several reads' worth
  WriteFileBytes(Dir.Path() + "/batch", Batch);
  for (const TCase& Case : Cases) {
    int Pipe[2];
    ASSERT_EQ(pipe(Pipe), 0);
    close(Pipe[0]);
    const TProgramRun Run = Shell(
        std::string("exec \"$0\" ") + Case.Command + " >&" + std::to_string(Pipe[1]), Dir.Path());
    close(Pipe[1]);
    EXPECT_EQ(Run.ExitCode, 3) << Case.Command << Run.Err;
    EXPECT_NE(Run.Err.find("standard output not written: Broken pipe"), std::string::npos)
        << Case.Command << Run.Err;
    if (Case.Told != nullptr) {
      EXPECT_NE(Run.Err.find(Case.Told), std::string::npos) << Case.Command << Run.Err;
    }
    if (Case.NotReached != nullptr) {
      EXPECT_EQ(Run.Err.find(Case.NotReached), std::string::npos) << Case.Command << Run.Err;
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
  EXPECT_NE(Run.Err.find("--output o.txt not written (Failed to Save Stream: cannot write "
                         "\"o.txt\": File too large)"),
            std::string::npos)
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

  // An --output FIFO would hold its open until a reader comes, after the
  // whole job: refused before the job, by every command that writes one.
  ASSERT_EQ(Shell("mkfifo out.fifo", Dir.Path()).ExitCode, 0);
  for (const char* Command : {"align-check", "precise --filter Ref_a$", "sweep --filter Pas_21$",
                              "cost --filter Ref_a$"}) {
    Run = Shell("exec \"$0\" " + std::string(Command) + " --output out.fifo", Dir.Path());
    EXPECT_EQ(Run.ExitCode, 3) << Command << Run.Err;
    EXPECT_NE(Run.Err.find("Cannot create file \"out.fifo\". It is a FIFO, not a plain file"),
              std::string::npos)
        << Command << Run.Err;
    EXPECT_EQ(Run.Out, "") << Command;
  }
}

}  // namespace

// --format takes only the formats the command's document is written in: a
// known format it has no writer for and a name that is no format are usage
// errors that list what it takes, before any work (nothing is counted or
// timed, so these end at once).
TEST(OutputFormats, EachCommandTakesOnlyTheFormatsItWrites) {
  struct TCase {
    std::vector<std::string> Arguments;
    std::string Message;
  };
  const std::vector<TCase> Cases = {
      {{"cost", "--format", "markdown"},
       "--format markdown: cost writes console, csv or json, not markdown"},
      {{"sweep", "--format", "markdown"},
       "--format markdown: sweep writes console, csv or json, not markdown"},
      {{"validate", "--format", "markdown"}, "validate writes console, csv or json, not markdown"},
      {{"benchmark", "--format", "tsv"},
       "--format tsv: no such format; benchmark writes console, csv or json"},
      {{"precise", "--format", "Json"},
       "no such format; precise writes console, csv, json or markdown"},
      {{"align-check", "--format", ""}, "no such format; align-check writes console, csv or json"},
  };
  for (const TCase& Case : Cases) {
    const TProgramRun Run = RunProgram(SKAVIX_CLI_PATH, Case.Arguments);
    EXPECT_EQ(Run.ExitCode, 2) << Case.Message << Run.Err;
    EXPECT_NE(Run.Err.find(Case.Message), std::string::npos) << Run.Err;
    EXPECT_EQ(Run.Out, "") << Case.Message;
  }
}

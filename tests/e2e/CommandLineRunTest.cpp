// The real program started with command-line switches in a temporary
// directory on the offscreen platform, as a script would start it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "measurement/Registry.h"
#include "results/ResultFiles.h"
#include "results/TextFile.h"
#include "support/RunProgram.h"
#include "sysinfo/SystemInfoUnit.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The program, started in the current directory with Arguments, under the
// "C" locale (date and time as %m/%d/%y and %H:%M:%S) on the offscreen
// platform.
class TProgram : public TProgramProcess {
 public:
  explicit TProgram(const std::vector<std::string>& Arguments)
      : TProgramProcess(SKAVIX_PROGRAM, Arguments,
                        TProgramOptions{"", "", {"QT_QPA_PLATFORM=offscreen", "LC_ALL=C"}}) {}
  [[nodiscard]] std::string ErrorOutput() const { return Err(); }
};

// A whole job over all the candidates takes minutes.
constexpr auto JobLimit = std::chrono::minutes(60);

std::string NameOf(const std::string& Kind) {
  return ResultFileName(Kind, ProgramVersionText(), MachineTag(ProcessorTarget, ProcessorInfo));
}

// Read once the processor facts are in place, not during static start-up.
struct TFileNames {
  std::string Validation = NameOf("Validation");
  std::string Benchmark = NameOf("Benchmark");
  std::string Results = NameOf("Results");
};
const TFileNames& Names() {
  static const TFileNames Files;
  return Files;
}

// Every line of the file ends in CR LF and the file ends with the block's
// empty line.
void ExpectCrLfLines(const std::string& Bytes) {
  std::size_t LineFeeds = 0;
  for (std::size_t I = 0; I < Bytes.size(); ++I) {
    if (Bytes[I] == '\n') {
      ++LineFeeds;
      EXPECT_TRUE(I > 0 && Bytes[I - 1] == '\r') << "bare LF at byte " << I;
    } else if (Bytes[I] == '\r') {
      EXPECT_TRUE(I + 1 < Bytes.size() && Bytes[I + 1] == '\n') << "bare CR at byte " << I;
    }
  }
  EXPECT_GT(LineFeeds, 0U);
  EXPECT_EQ(Bytes.substr(Bytes.size() < 4 ? 0 : Bytes.size() - 4), "\r\n\r\n");
}

void ExpectHeaderLines(const std::string& Line1, const std::string& Line2, const std::string& Job,
                       const std::string& Program = "SkavixBV") {
  const std::regex Header1("\\[\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\] Running \"" + Program +
                           "\" " + Job + " version " +
                           std::regex_replace(ProgramVersionText(), std::regex("\\."), "\\.") +
                           " with compiler settings: \".*\"\\.");
  EXPECT_TRUE(std::regex_match(Line1, Header1)) << Line1;
  const std::string Os = "OS: \"" + WindowsVersionText() + "\". CPU :\"";
  EXPECT_EQ(Line2.substr(0, Os.size()), Os) << Line2;
  const std::string Tail = " / " + InstructionSetText() + "\".";
  EXPECT_TRUE(Line2.size() > Os.size() + Tail.size() &&
              Line2.substr(Line2.size() - Tail.size()) == Tail)
      << Line2;
}

std::vector<std::size_t> HeaderLineIndexes(const std::vector<std::string>& Lines,
                                           const std::string& Job) {
  std::vector<std::size_t> Indexes;
  for (std::size_t I = 0; I < Lines.size(); ++I) {
    if (Lines[I].find("] Running \"SkavixBV\" " + Job + " version ") != std::string::npos) {
      Indexes.push_back(I);
    }
  }
  return Indexes;
}

void CreateOldFiles() {
  for (const std::string& Name : {Names().Validation, Names().Benchmark, Names().Results}) {
    WriteFileBytes(Name, "an old file\r\n");
  }
}

// After a Validate All that followed the deletion of old files: exactly one
// validation block, written by Program, and the other files as they were.
void ExpectOneFreshValidationBlock(const std::string& Program) {
  EXPECT_FALSE(FileExists(Names().Benchmark));
  EXPECT_EQ(ReadFileBytes(Names().Results), "an old file\r\n");
  const std::string Bytes = ReadFileBytes(Names().Validation);
  ExpectCrLfLines(Bytes);
  const std::vector<std::string> Lines = LoadLinesFromFile(Names().Validation);
  ASSERT_EQ(Lines.size(), 2U + CandidateTable.size() + 1U);
  ExpectHeaderLines(Lines[0], Lines[1], "validation", Program);
  const std::regex Verdict("([^\t]+)\t[0-9A-F]\t(Passed|Failed)");
  for (int I = 0; I < CandidateCount; ++I) {
    std::smatch Match;
    const std::string& Line = Lines[2 + static_cast<std::size_t>(I)];
    ASSERT_TRUE(std::regex_match(Line, Match, Verdict)) << Line;
    EXPECT_EQ(Match[1].str(),
              CandidateTable[CandidateTable.size() - 1 - static_cast<std::size_t>(I)].Name);
  }
  EXPECT_EQ(Lines[2].rfind(std::string(CandidateTable.back().Name) + '\t', 0), 0U);
  EXPECT_EQ(Lines[1 + CandidateTable.size()].substr(0, 13), "Skavix_Ref_a\t");
  EXPECT_EQ(Lines.back(), "");
}

TEST(ProgramRun, ClearAndValidateWritesOneFreshValidationBlock) {
  TScopedWorkingDirectory Folder;
  CreateOldFiles();
  TProgram Program({"-C", "-V"});
  ASSERT_TRUE(Program.Started());
  const std::optional<int> Status = Program.WaitFor(JobLimit);
  ASSERT_TRUE(Status);
  EXPECT_EQ(*Status, 0) << Program.ErrorOutput();

  ExpectOneFreshValidationBlock("SkavixBV");
}

// The console program's Validate All writes the same file, under the same
// name, with the same block layout.
TEST(ProgramRun, ConsoleValidateWritesTheWindowsValidationBlock) {
  TScopedWorkingDirectory Folder;
  CreateOldFiles();
  TProgramProcess Program(SKAVIX_CLI_PROGRAM, {"validate", "--clear"},
                          TProgramOptions{"", "", {"LC_ALL=C"}});
  ASSERT_TRUE(Program.Started());
  const std::optional<int> Status = Program.WaitFor(JobLimit);
  ASSERT_TRUE(Status);
  EXPECT_EQ(*Status, 0) << Program.Err();
  ExpectOneFreshValidationBlock("skavix");
  // Standard error, a file here: one line per candidate, then the summary
  // that names the file with the new block.
  std::vector<std::string> Progress;
  std::istringstream Err(Program.Err());
  for (std::string Line; std::getline(Err, Line);) Progress.push_back(Line);
  const std::string Count = std::to_string(CandidateCount);
  ASSERT_EQ(Progress.size(), CandidateTable.size() + 2U) << Program.Err();
  for (int I = 0; I < CandidateCount; ++I) {
    const std::string Head = "[" + std::to_string(I + 1) + "/" + Count + " ";
    EXPECT_EQ(Progress[static_cast<std::size_t>(I)].rfind(Head, 0), 0U) << Progress[I];
  }
  EXPECT_EQ(Progress[CandidateTable.size()].rfind(
                "validate: " + Count + " candidates, " + Count + " passed, 0 failed, in ", 0),
            0U);
  EXPECT_EQ(
      Progress[CandidateTable.size() + 1],
      "results file: block appended to " + std::filesystem::absolute(Names().Validation).string());
}

// The B switch wins over V, in either order; each run appends one block
// that carries only its own run's report.
TEST(ProgramRun, BenchmarkWinsOverValidateAndEachRunAppendsItsBlock) {
  TScopedWorkingDirectory Folder;
  std::string FirstBlock;
  for (const std::vector<std::string>& Arguments :
       {std::vector<std::string>{"-V", "-B"}, std::vector<std::string>{"/b", "-v"}}) {
    TProgram Program(Arguments);
    ASSERT_TRUE(Program.Started());
    const std::optional<int> Status = Program.WaitFor(JobLimit);
    ASSERT_TRUE(Status);
    EXPECT_EQ(*Status, 0) << Program.ErrorOutput();
    EXPECT_FALSE(FileExists(Names().Validation));
    if (FirstBlock.empty()) FirstBlock = ReadFileBytes(Names().Benchmark);
  }

  const std::string Bytes = ReadFileBytes(Names().Benchmark);
  ExpectCrLfLines(Bytes);
  ASSERT_EQ(Bytes.substr(0, FirstBlock.size()), FirstBlock);
  const std::vector<std::string> Lines = LoadLinesFromFile(Names().Benchmark);
  const std::vector<std::size_t> Headers = HeaderLineIndexes(Lines, "benchmark");
  ASSERT_EQ(Headers.size(), 2U);
  EXPECT_EQ(Headers[0], 0U);
  // Both blocks: two header lines, one line per candidate, the empty line.
  const std::size_t Block = 2U + CandidateTable.size() + 1U;
  EXPECT_EQ(Headers[1], Block);
  EXPECT_EQ(Lines.size(), 2 * Block);
  for (const std::size_t Start : Headers) {
    ExpectHeaderLines(Lines[Start], Lines[Start + 1], "benchmark");
    for (std::size_t I = Start + 2; I < Start + Block - 1; ++I) {
      EXPECT_EQ(Lines[I].rfind("Skavix_", 0), 0U) << Lines[I];
    }
    EXPECT_EQ(Lines[Start + Block - 1], "");
  }
}

TEST(ProgramRun, PlainArgumentLeavesTheWindowOpen) {
  TScopedWorkingDirectory Folder;
  TProgram Program({"test"});
  ASSERT_TRUE(Program.Started());
  EXPECT_FALSE(Program.WaitFor(3s)) << Program.ErrorOutput();
  Program.Close();
  EXPECT_TRUE(fs::is_empty(Folder.Path()));
}

TEST(ProgramRun, ClearAloneDeletesBothResultsFilesAndLeavesTheWindowOpen) {
  TScopedWorkingDirectory Folder;
  CreateOldFiles();
  TProgram Program({"-c"});
  ASSERT_TRUE(Program.Started());
  const auto End = std::chrono::steady_clock::now() + 20s;
  while ((FileExists(Names().Validation) || FileExists(Names().Benchmark)) &&
         std::chrono::steady_clock::now() < End) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_FALSE(FileExists(Names().Validation));
  EXPECT_FALSE(FileExists(Names().Benchmark));
  EXPECT_FALSE(Program.WaitFor(2s)) << Program.ErrorOutput();
  EXPECT_EQ(ReadFileBytes(Names().Results), "an old file\r\n");
  Program.Close();
}

// Offscreen, nobody can answer the error box: the error goes to standard
// error, the program ends with a failure code, the file is left as it was.
TEST(ProgramRun, UnwritableResultsFileIsReportedAndKeptByteForByte) {
  TScopedWorkingDirectory Folder;
  const std::string Old = "[an old block]\r\nOS: \"x\"\r\nline\r\n\r\n";
  WriteFileBytes(Names().Benchmark, Old);
  fs::permissions(Names().Benchmark, fs::perms(0444));
  TProgram Program({"-B"});  // the shorter of the two jobs
  ASSERT_TRUE(Program.Started());
  const std::optional<int> Status = Program.WaitFor(JobLimit);
  ASSERT_TRUE(Status);
  EXPECT_NE(*Status, 0);
  EXPECT_NE(Program.ErrorOutput().find("Cannot create file \"" + Names().Benchmark +
                                       "\". Permission denied"),
            std::string::npos)
      << Program.ErrorOutput();
  EXPECT_EQ(ReadFileBytes(Names().Benchmark), Old);
  EXPECT_EQ(fs::status(Names().Benchmark).permissions(), fs::perms(0444));
}

// A block that cannot be written after the job (the file-size limit standing
// in for a full disk): the error names the file and the cause, and the
// report's lines reach standard output, so the run's scores are not lost.
TEST(ProgramRun, UnwritableBlockNamesFileAndCauseAndKeepsTheReport) {
  TScopedWorkingDirectory Folder;
  // Standard output through a pipe, which the limit does not touch.
  const TProgramRun Run = RunProgram(
      "/bin/sh", {"-c", "(trap '' XFSZ; ulimit -f 1; exec \"$0\" -B) | cat", SKAVIX_PROGRAM},
      TProgramOptions{"", "", {"QT_QPA_PLATFORM=offscreen", "LC_ALL=C"}, 3600});
  EXPECT_EQ(Run.ExitCode, 0) << "the pipe's status is cat's";
  EXPECT_NE(Run.Err.find("SkavixBV: Failed to Save Stream: cannot write \"" + Names().Benchmark +
                         "\": File too large"),
            std::string::npos)
      << Run.Err;
  EXPECT_NE(Run.Err.find("SkavixBV: the report's " + std::to_string(CandidateCount) +
                         " lines went to standard output"),
            std::string::npos)
      << Run.Err;
  std::vector<std::string> Lines;
  std::istringstream Out(Run.Out);
  for (std::string Line; std::getline(Out, Line);) Lines.push_back(Line);
  ASSERT_EQ(Lines.size(), CandidateTable.size()) << Run.Out;
  for (const std::string& Line : Lines) EXPECT_EQ(Line.rfind("Skavix_", 0), 0U) << Line;
  EXPECT_FALSE(FileExists(Names().Benchmark));
}

}  // namespace

// The batch reader of `skavix search` and the search's stop on signals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "jobs/SearchInput.h"
#include "support/RunProgram.h"

namespace {

// The error ReadBatch gives for the file descriptor Fd, or "" when none.
std::string BatchError(int Fd) {
  try {
    (void)ReadBatch(Fd, "input");
  } catch (const EInputError& Error) {
    return Error.what();
  }
  return "";
}

std::string BatchErrorOfFile(const std::string& Name) {
  const int Fd = open(Name.c_str(), O_RDONLY);
  if (Fd < 0) return "cannot open " + Name;
  std::string Error = BatchError(Fd);
  close(Fd);
  return Error;
}

// Read errors and inputs that never end are errors, never an end of input
// with no cases.
TEST(BatchReader, BadInputsAreErrors) {
  TTempDir Dir;
  const struct {
    std::string Name;
    const char* Message;
  } Cases[] = {
      {Dir.Path(), "cannot read input: it is a folder"},
      {"/dev/zero", "cannot read input: it is no file, pipe or terminal"},
      {"/proc/self/mem", "line 1: cannot read input: Input/output error"},
  };
  for (const auto& Case : Cases) EXPECT_EQ(BatchErrorOfFile(Case.Name), Case.Message);
  EXPECT_EQ(BatchError(-1), "cannot read input: Bad file descriptor");
}

// A line over the limit ends the reading there (memory stays bounded);
// a bad word inside a long line is quoted to 80 characters.
TEST(BatchReader, LongLinesAreBounded) {
  TTempDir Dir;
  const std::string Name = Dir.Path() + "/batch";
  {
    std::string Lines = "41 41 1\n" + std::string(MaxBatchLineBytes + 1, '4') + "\n";
    WriteFileBytes(Name, Lines);
  }
  EXPECT_EQ(BatchErrorOfFile(Name), "line 2: longer than 64 MiB");

  WriteFileBytes(Name, "\n" + std::string(1000000, 'a') + "zz 41 1\n");
  const std::string Error = BatchErrorOfFile(Name);
  EXPECT_EQ(Error, "line 2 substring: \"" + std::string(80, 'a') +
                       "...\" (1000002 characters) is not hexadecimal");

  WriteFileBytes(Name, std::string(MaxBatchLineBytes - 6, '4') + " 41 1\n");  // at the limit
  EXPECT_EQ(BatchErrorOfFile(Name), "");
}

// Each case is handed on as soon as its line is read, while the input goes
// on: an endless stream is answered line by line, in bounded memory.
TEST(BatchReader, CasesComeAsTheirLinesAreRead) {
  int Pipe[2];
  ASSERT_EQ(pipe(Pipe), 0);
  const std::string Input = "41 41 1\n# a note\n42 4142 1\n";
  ASSERT_EQ(write(Pipe[1], Input.data(), Input.size()), static_cast<ssize_t>(Input.size()));
  std::atomic<bool> Closed{false};
  const auto CloseOnce = [&] {
    if (!Closed.exchange(true)) close(Pipe[1]);
  };
  // Ends the input only for a reader that waits for its end before handing on.
  std::thread Watchdog([&] {
    for (int I = 0; I < 500 && !Closed; ++I) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    CloseOnce();
  });
  std::vector<int> Lines;
  bool EndedByTheCases = false;
  ReadBatchCases(Pipe[0], "input", [&](const TSearchCase& Case) {
    Lines.push_back(Case.LineNumber);
    if (Lines.size() == 2) {
      EndedByTheCases = !Closed;
      CloseOnce();
    }
  });
  Watchdog.join();
  close(Pipe[0]);
  EXPECT_EQ(Lines, (std::vector<int>{1, 3}));
  EXPECT_TRUE(EndedByTheCases) << "the cases came only at the end of the input";
}

// SIGTERM, SIGINT and SIGHUP end a search that waits for its batch at once,
// with 128 + the signal.
TEST(BatchReader, SignalsEndTheSearch) {
  for (const int Signal : {SIGTERM, SIGINT, SIGHUP}) {
    int Pipe[2];
    ASSERT_EQ(pipe(Pipe), 0);
    const std::string Input = "/proc/self/fd/" + std::to_string(Pipe[0]);
    TProgramProcess Program(SKAVIX_CLI_PATH,
                            {"search", "--batch", Input, "--candidate", "Skavix_Ref_a"});
    ASSERT_TRUE(Program.Started());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Program.Signal(Signal);
    const std::optional<int> Code = Program.WaitFor(std::chrono::seconds(1));
    close(Pipe[0]);
    close(Pipe[1]);
    ASSERT_TRUE(Code) << "still running";
    EXPECT_EQ(*Code, 128 + Signal) << Program.Err();
    EXPECT_EQ(Program.Err(), "skavix: interrupted\n");
  }
}

}  // namespace

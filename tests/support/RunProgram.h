// Starts a real program of the project as a user or a script would, and
// collects its exit code and output: the end-to-end tests drive the binaries
// with it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/TestFiles.h"

struct TProgramOptions {
  std::string Input;                     // standard input
  std::string WorkingDirectory;          // empty: the test's own
  std::vector<std::string> Environment;  // NAME=VALUE to set; "NAME" alone to unset
  int TimeoutSeconds = 600;              // RunProgram kills the program after this
  int InterruptAfterMs = 0;              // > 0: RunProgram sends SIGINT this long after the start
  // > 0: standard output and error are one terminal of this many columns
  // (and 30 rows), as at a user's desk; Out gives what both wrote to it.
  int TerminalColumns = 0;
};

// A started program. Its standard output and error go to files, so a
// program that writes a lot never blocks on a reader.
class TProgramProcess {
 public:
  TProgramProcess(const std::string& Path, const std::vector<std::string>& Arguments,
                  const TProgramOptions& Options = {});
  ~TProgramProcess();  // kills the program if it still runs
  TProgramProcess(const TProgramProcess&) = delete;
  TProgramProcess& operator=(const TProgramProcess&) = delete;

  [[nodiscard]] bool Started() const { return Pid > 0; }
  // The exit code (128 + the signal for a program that a signal ended) once
  // the program has ended within Limit, else nothing.
  std::optional<int> WaitFor(std::chrono::milliseconds Limit);
  void Signal(int Number) const;
  // Ends the program as closing its window would (SIGTERM), and waits for it.
  void Close();

  [[nodiscard]] std::string Out() const { return ReadFileBytes(Folder.Path() + "/stdout"); }
  [[nodiscard]] std::string Err() const { return ReadFileBytes(Folder.Path() + "/stderr"); }

 private:
  TTempDir Folder;  // the output files, outside the program's working directory
  pid_t Pid = -1;
  std::optional<int> ExitCode;
  int Terminal = -1;   // the terminal's master side, when standard output is one
  std::thread Reader;  // copies what the terminal shows into the output file
};

struct TProgramRun {
  int ExitCode = -1;
  std::string Out;
  std::string Err;
};

// Runs the program to its end (or to the time-out, when it is killed).
TProgramRun RunProgram(const std::string& Path, const std::vector<std::string>& Arguments,
                       const TProgramOptions& Options = {});

// Starts a program, feeds its standard input, and collects its exit code and
// output: the end-to-end tests drive the real binaries with it.
#pragma once

#include <string>
#include <vector>

struct TProgramRun {
  int ExitCode = -1;
  std::string Out;
  std::string Err;
};

struct TProgramOptions {
  std::string Input;
  std::string WorkingDirectory;          // empty: the test's own
  std::vector<std::string> Environment;  // NAME=VALUE to set; "NAME" alone to unset
  int TimeoutSeconds = 600;
  int InterruptAfterMs = 0;  // > 0: send SIGINT this long after the start
};

TProgramRun RunProgram(const std::string& Path, const std::vector<std::string>& Arguments,
                       const TProgramOptions& Options = {});

// A fresh empty directory under the system's temporary folder, removed with the object.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  [[nodiscard]] const std::string& Path() const { return Dir; }

 private:
  std::string Dir;
};

std::string ReadFileBytes(const std::string& Path);

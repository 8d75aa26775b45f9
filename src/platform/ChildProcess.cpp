#include "platform/ChildProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/OSError.h"

extern char** environ;  // NOLINT(readability-redundant-declaration)

std::optional<std::string> FindOnPath(const std::string& Name) {
  const char* Path = std::getenv("PATH");
  if (Path == nullptr || Name.empty()) return std::nullopt;
  const std::string Folders = Path;
  std::size_t Start = 0;
  while (Start <= Folders.size()) {
    std::size_t End = Folders.find(':', Start);
    if (End == std::string::npos) End = Folders.size();
    std::string Candidate = End > Start ? Folders.substr(Start, End - Start) : ".";
    Candidate += '/';
    Candidate += Name;
    struct stat Info {};
    if (stat(Candidate.c_str(), &Info) == 0 && S_ISREG(Info.st_mode) &&
        access(Candidate.c_str(), X_OK) == 0) {
      return Candidate;
    }
    Start = End + 1;
  }
  return std::nullopt;
}

int RunChildProcess(const std::string& Program, const std::vector<std::string>& Arguments,
                    const std::function<bool()>& StopRequested) {
  std::vector<std::string> Words;
  Words.push_back(Program);
  Words.insert(Words.end(), Arguments.begin(), Arguments.end());
  std::vector<char*> Argv;
  Argv.reserve(Words.size() + 1);
  for (std::string& Word : Words) Argv.push_back(Word.data());
  Argv.push_back(nullptr);
  pid_t Pid = -1;
  const int Error = posix_spawn(&Pid, Program.c_str(), nullptr, nullptr, Argv.data(), environ);
  if (Error != 0) RaiseOSError(Error);
  bool Stopping = false;
  std::chrono::steady_clock::time_point KillAt{};
  for (;;) {
    int Status = 0;
    const pid_t Done = waitpid(Pid, &Status, WNOHANG);
    if (Done == Pid) {
      if (WIFEXITED(Status)) return WEXITSTATUS(Status);
      if (WIFSIGNALED(Status)) return 128 + WTERMSIG(Status);
      continue;
    }
    if (Done < 0 && errno != EINTR) RaiseLastOSError();
    if (!Stopping && StopRequested && StopRequested()) {
      kill(Pid, SIGTERM);
      Stopping = true;
      KillAt = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    } else if (Stopping && KillAt != std::chrono::steady_clock::time_point{} &&
               std::chrono::steady_clock::now() >= KillAt) {
      // A program that does not end on SIGTERM within two seconds is killed.
      kill(Pid, SIGKILL);
      KillAt = {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

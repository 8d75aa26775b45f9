#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/OSError.h"

extern char** environ;  // NOLINT(readability-redundant-declaration)

bool ProcessHasEnded(long Pid) {
  return Pid > 0 && kill(static_cast<pid_t>(Pid), 0) != 0 && errno == ESRCH;
}

long ForkTiedChild(const int (&Fds)[2], int OrphanExitCode) {
  const pid_t Parent = getpid();
  const pid_t Pid = fork();
  if (Pid < 0) {
    const int Error = errno;
    close(Fds[0]);
    close(Fds[1]);
    RaiseOSError(Error);
  }
  if (Pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != Parent) _exit(OrphanExitCode);
  }
  return Pid;
}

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
  // The child tells through this pipe why it could not start; a successful
  // exec closes it unwritten.
  int Report[2];
  if (pipe2(Report, O_CLOEXEC) != 0) RaiseLastOSError();
  // The child ends with this process, however it ends (kill -9 included),
  // so that no orphan goes on working.
  const auto Pid = static_cast<pid_t>(ForkTiedChild(Report, 127));
  if (Pid == 0) {
    // Only async-signal-safe calls from here to the exec.
    // A program starts with the usual dispositions: this one ignores
    // SIGPIPE, which an exec would pass on.
    struct sigaction Default {};
    Default.sa_handler = SIG_DFL;
    sigemptyset(&Default.sa_mask);
    sigaction(SIGPIPE, &Default, nullptr);
    sigset_t None;
    sigemptyset(&None);
    sigprocmask(SIG_SETMASK, &None, nullptr);
    execve(Program.c_str(), Argv.data(), environ);
    const int Error = errno;
    [[maybe_unused]] const ssize_t Told = write(Report[1], &Error, sizeof Error);
    _exit(127);
  }
  close(Report[1]);
  int StartError = 0;
  ssize_t Read = 0;
  do {
    Read = read(Report[0], &StartError, sizeof StartError);
  } while (Read < 0 && errno == EINTR);
  close(Report[0]);
  if (Read == static_cast<ssize_t>(sizeof StartError)) {
    while (waitpid(Pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    RaiseOSError(StartError);
  }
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

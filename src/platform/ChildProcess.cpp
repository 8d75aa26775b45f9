#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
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

namespace {

// -1 not tried yet, 0 no, 1 yes: whether unshare(CLONE_NEWPID) worked in a child.
std::atomic<int> OwnNamespaces{-1};

// Ends this process the way Status says a child ended: the same exit code,
// or the same signal (with no core file).
[[noreturn]] void EndAs(int Status) {
  if (WIFSIGNALED(Status)) {
    const int Signal = WTERMSIG(Status);
    const rlimit NoCore{0, 0};
    setrlimit(RLIMIT_CORE, &NoCore);
    struct sigaction Default {};
    Default.sa_handler = SIG_DFL;
    sigemptyset(&Default.sa_mask);
    sigaction(Signal, &Default, nullptr);
    sigset_t Only;
    sigemptyset(&Only);
    sigaddset(&Only, Signal);
    sigprocmask(SIG_UNBLOCK, &Only, nullptr);
    kill(getpid(), Signal);
    _exit(128 + Signal);
  }
  _exit(WIFEXITED(Status) ? WEXITSTATUS(Status) : 127);
}

int WaitFor(pid_t Pid) {
  int Status = 0;
  while (waitpid(Pid, &Status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return Status;
}

// The confinement of the child itself, async-signal-safe calls only.
void Confine(const TConfinement& Confinement) {
  struct sigaction Default {};
  Default.sa_handler = SIG_DFL;
  sigemptyset(&Default.sa_mask);
  for (int Signal = 1; Signal < NSIG; ++Signal) {
    if (Signal != SIGKILL && Signal != SIGSTOP) sigaction(Signal, &Default, nullptr);
  }
  sigset_t None;
  sigemptyset(&None);
  sigprocmask(SIG_SETMASK, &None, nullptr);
  const int Null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (Null >= 0) {
    dup2(Null, STDIN_FILENO);
    close(Null);
  }
  if (Confinement.OutputFd >= 0) {
    dup2(Confinement.OutputFd, STDOUT_FILENO);
    dup2(Confinement.OutputFd, STDERR_FILENO);
  }
  const rlimit NoCore{0, 0};
  setrlimit(RLIMIT_CORE, &NoCore);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // (A sanitizer reserves terabytes of address space for its shadow.)
  if (Confinement.MemoryLimitBytes > 0) {
    const rlimit Memory{Confinement.MemoryLimitBytes, Confinement.MemoryLimitBytes};
    setrlimit(RLIMIT_AS, &Memory);
  }
#endif
  if (Confinement.FileLimitBytes > 0) {
    const rlimit Files{Confinement.FileLimitBytes, Confinement.FileLimitBytes};
    setrlimit(RLIMIT_FSIZE, &Files);
    // A write beyond it fails (EFBIG) instead of ending the child.
    struct sigaction Ignore {};
    Ignore.sa_handler = SIG_IGN;
    sigemptyset(&Ignore.sa_mask);
    sigaction(SIGXFSZ, &Ignore, nullptr);
  }
}

}  // namespace

long ForkConfinedChild(const int (&Fds)[2], const TConfinement& Confinement) {
  // Alive: open while the outer process lives, for the namespace's first
  // process to see whether it is already gone. Status: the wait status of
  // the child, from the namespace's first process to the outer one.
  int Alive[2];
  int Status[2];
  if (pipe2(Alive, O_CLOEXEC) != 0) {
    const int Error = errno;
    close(Fds[0]);
    close(Fds[1]);
    RaiseOSError(Error);
  }
  if (pipe2(Status, O_CLOEXEC) != 0) {
    const int Error = errno;
    close(Alive[0]);
    close(Alive[1]);
    close(Fds[0]);
    close(Fds[1]);
    RaiseOSError(Error);
  }
  const pid_t Parent = getpid();
  const pid_t Pid = fork();
  if (Pid < 0) {
    const int Error = errno;
    for (const int Fd : {Alive[0], Alive[1], Status[0], Status[1], Fds[0], Fds[1]}) close(Fd);
    RaiseOSError(Error);
  }
  if (Pid > 0) {
    for (const int Fd : {Alive[0], Alive[1], Status[0], Status[1]}) close(Fd);
    // Its own group from here on, whichever side gets there first.
    setpgid(Pid, Pid);
    return Pid;
  }
  // The outer process: this process's child, in the child's own group.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != Parent) _exit(127);
  setpgid(0, 0);
  if (unshare(CLONE_NEWPID) == 0) {
    const pid_t First = fork();
    if (First < 0) _exit(127);
    if (First > 0) {
      // Waits for the namespace's first process and ends as the child ended.
      // Holds none of the child's descriptors: their other ends see it end.
      for (const int Fd : {Status[1], Alive[0], Fds[0], Fds[1]}) close(Fd);
      int ChildStatus = 0;
      ssize_t Read = 0;
      do {
        Read = read(Status[0], &ChildStatus, sizeof ChildStatus);
      } while (Read < 0 && errno == EINTR);
      const int FirstStatus = WaitFor(First);
      EndAs(Read == static_cast<ssize_t>(sizeof ChildStatus) ? ChildStatus : FirstStatus);
    }
    // The namespace's first process: when it ends, every process of the
    // namespace ends with it.
    close(Alive[1]);
    close(Status[0]);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    pollfd Outer{Alive[0], POLLIN, 0};
    if (poll(&Outer, 1, 0) != 0) _exit(127);  // the outer process is gone already
    const pid_t Work = fork();
    if (Work < 0) _exit(127);
    if (Work > 0) {
      close(Fds[0]);
      close(Fds[1]);
      close(Alive[0]);
      // Reaps whatever ends in the namespace until the child does.
      for (;;) {
        int Ended = 0;
        const pid_t Done = waitpid(-1, &Ended, 0);
        if (Done < 0 && errno == EINTR) continue;
        if (Done == Work || Done < 0) {
          [[maybe_unused]] const ssize_t Told = write(Status[1], &Ended, sizeof Ended);
          _exit(0);
        }
      }
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != 1) _exit(127);
    close(Status[1]);
    close(Alive[0]);
  } else {
    for (const int Fd : {Alive[0], Alive[1], Status[0], Status[1]}) close(Fd);
  }
  Confine(Confinement);
  return 0;
}

bool ConfinedChildrenHaveOwnNamespace() {
  if (OwnNamespaces < 0) {
    int Fds[2];
    if (pipe2(Fds, O_CLOEXEC) != 0) return false;
    const int Read = Fds[0];
    const int Write = Fds[1];
    const int Ends[2] = {dup(Read), dup(Write)};
    const long Pid = ForkConfinedChild(Ends, {});
    if (Pid == 0) {
      // In the namespace the child's own id is 2.
      const char Answer = getpid() == 2 ? '1' : '0';
      [[maybe_unused]] const ssize_t Told = write(Write, &Answer, 1);
      _exit(0);
    }
    close(Ends[0]);
    close(Ends[1]);
    close(Write);
    char Answer = '0';
    [[maybe_unused]] const ssize_t Got = read(Read, &Answer, 1);
    close(Read);
    EndChild(Pid);
    OwnNamespaces = Answer == '1' ? 1 : 0;
  }
  return OwnNamespaces == 1;
}

int EndChild(long Pid) {
  if (Pid <= 0) return -1;
  kill(static_cast<pid_t>(-Pid), SIGKILL);
  kill(static_cast<pid_t>(Pid), SIGKILL);
  return WaitFor(static_cast<pid_t>(Pid));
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

namespace {

// RunChildProcess and RunConfinedProcess: Confinement null for a child that
// is only tied to this process.
int RunProgram(const std::string& Program, const std::vector<std::string>& Arguments,
               const TConfinement* Confinement, const std::function<bool()>& StopRequested) {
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
  const auto Pid =
      static_cast<pid_t>(Confinement != nullptr ? ForkConfinedChild(Report, *Confinement)
                                                : ForkTiedChild(Report, 127));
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
    EndChild(Pid);
    RaiseOSError(StartError);
  }
  bool Stopping = false;
  std::chrono::steady_clock::time_point KillAt{};
  const auto Poll = std::chrono::milliseconds(Confinement != nullptr ? 10 : 20);
  for (;;) {
    int Status = 0;
    const pid_t Done = waitpid(Pid, &Status, WNOHANG);
    if (Done == Pid) {
      // What it started goes with it.
      if (Confinement != nullptr) kill(-Pid, SIGKILL);
      if (WIFEXITED(Status)) return WEXITSTATUS(Status);
      if (WIFSIGNALED(Status)) return 128 + WTERMSIG(Status);
      continue;
    }
    if (Done < 0 && errno != EINTR) RaiseLastOSError();
    if (!Stopping && StopRequested && StopRequested()) {
      if (Confinement != nullptr) {
        // Code nobody vouches for holds nothing worth a graceful end.
        const int Ended = EndChild(Pid);
        return Ended >= 0 && WIFSIGNALED(Ended) ? 128 + WTERMSIG(Ended) : 128 + SIGKILL;
      }
      kill(Pid, SIGTERM);
      Stopping = true;
      KillAt = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    } else if (Stopping && KillAt != std::chrono::steady_clock::time_point{} &&
               std::chrono::steady_clock::now() >= KillAt) {
      // A program that does not end on SIGTERM within two seconds is killed.
      kill(Pid, SIGKILL);
      KillAt = {};
    }
    std::this_thread::sleep_for(Poll);
  }
}

}  // namespace

int RunChildProcess(const std::string& Program, const std::vector<std::string>& Arguments,
                    const std::function<bool()>& StopRequested) {
  return RunProgram(Program, Arguments, nullptr, StopRequested);
}

int RunConfinedProcess(const std::string& Program, const std::vector<std::string>& Arguments,
                       const TConfinement& Confinement,
                       const std::function<bool()>& StopRequested) {
  return RunProgram(Program, Arguments, &Confinement, StopRequested);
}

// Starting another program and waiting for it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Whether the process Pid has ended (no process of that id exists any more).
[[nodiscard]] bool ProcessHasEnded(long Pid);

// Forks a child tied to this process: it is killed when the calling thread
// ends (this process killed with SIGKILL included), and one whose parent is
// gone before that holds ends at once with OrphanExitCode. Returns 0 in the
// child (which may make only async-signal-safe calls where this process has
// other threads) and its pid here; when fork fails, closes both Fds and
// raises the operating-system error.
long ForkTiedChild(const int (&Fds)[2], int OrphanExitCode);

// What a confined child may use and where its output goes.
struct TConfinement {
  std::uint64_t MemoryLimitBytes = 0;  // its address space (RLIMIT_AS); 0: no limit
  int OutputFd = -1;                   // its standard output and error; -1: this process's
  std::uint64_t FileLimitBytes = 0;    // the largest file it may write (RLIMIT_FSIZE); 0: any
};

// Forks a child tied to this process like ForkTiedChild, and confined: in a
// process group of its own and, where the system lets this process make
// one, in a process-id namespace of its own, so that ending it (EndChild)
// ends every process it started, those that left its session included, and
// so does this process's end, kill -9 included. In the child, before this
// returns 0 there: every signal at its default disposition and unblocked,
// standard input from /dev/null, standard output and error to
// Confinement.OutputFd, the limits set, no core file. Here: the pid to end
// and wait for, which reports the child's own exit code or signal. Closes
// both Fds and raises the operating-system error when fork fails.
long ForkConfinedChild(const int (&Fds)[2], const TConfinement& Confinement);

// Whether confined children get a process-id namespace of their own here
// (else only a process group: what leaves it outlives the child).
[[nodiscard]] bool ConfinedChildrenHaveOwnNamespace();

// Ends a child of ForkTiedChild or ForkConfinedChild at once (SIGKILL to it
// and its process group) and waits for it; its wait status, or -1.
int EndChild(long Pid);

// The full path of an executable file called Name in a folder of PATH.
std::optional<std::string> FindOnPath(const std::string& Name);

// Runs Program with Arguments (the words after the program's name), with
// this process's standard streams, and waits for it to end. The program is
// killed when the calling thread ends before it (this process killed with
// SIGKILL included): it never outlives the run that started it. StopRequested
// is asked every 20 ms; once it answers yes the program is sent SIGTERM and
// waited for (SIGKILL after two seconds more). Returns the exit code, or 128
// + the signal that ended the program; raises the operating-system error
// when it cannot start.
int RunChildProcess(const std::string& Program, const std::vector<std::string>& Arguments,
                    const std::function<bool()>& StopRequested);

// RunChildProcess for a program that runs code nobody vouches for: started
// confined (ForkConfinedChild), and ended at once with everything it
// started, SIGKILL, once StopRequested (asked every 10 ms) answers yes.
int RunConfinedProcess(const std::string& Program, const std::vector<std::string>& Arguments,
                       const TConfinement& Confinement, const std::function<bool()>& StopRequested);

// Starting another program and waiting for it.
#pragma once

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

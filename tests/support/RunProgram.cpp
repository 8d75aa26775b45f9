/*
 * Forks a child that sets up its own standard streams, working directory and environment and then
 * becomes the program through execv, while the parent keeps its process ID. Output goes straight
 * to files, or through a pseudo-terminal whose master side a reader thread drains into the output
 * file. WaitFor is where a normal end is noticed: it stores ExitCode, and from then on Signal and
 * the destructor leave the process ID alone. RunProgram strings these steps together with an
 * optional interrupt and a time limit.
 */
#include "support/RunProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace {

// Called in the child only, so the test's own environment stays as it was. The first '=' splits an
// entry: "A=B=C" sets A to "B=C", and "A=" sets A to an empty value.
void SetChildEnvironment(const std::vector<std::string>& Environment) {
  for (const std::string& Entry : Environment) {
    const auto Eq = Entry.find('=');
    if (Eq == std::string::npos) {
      unsetenv(Entry.c_str());
    } else {
      setenv(Entry.substr(0, Eq).c_str(), Entry.substr(Eq + 1).c_str(), 1);
    }
  }
}

// Follows the shell's convention: exit(3) gives 3, and an end by SIGKILL (9) gives 137.
int Decode(int Status) {
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
}

}  // namespace

TProgramProcess::TProgramProcess(const std::string& Path, const std::vector<std::string>& Arguments,
                                 const TProgramOptions& Options) {
  const std::string InputFile = Folder.Path() + "/stdin";
  WriteFileBytes(InputFile, Options.Input);
  const std::string OutFile = Folder.Path() + "/stdout";
  const std::string ErrFile = Folder.Path() + "/stderr";
  std::string TerminalName;
  if (Options.TerminalColumns > 0) {
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    Terminal = posix_openpt(O_RDWR | O_NOCTTY);
    if (Terminal < 0 || grantpt(Terminal) != 0 || unlockpt(Terminal) != 0) {
      throw std::runtime_error("no terminal to run the program on");
    }
    TerminalName = ptsname(Terminal);
  }
  Pid = fork();
  if (Pid < 0) throw std::runtime_error("fork failed");
  if (Pid == 0) {
    const int In = open(InputFile.c_str(), O_RDONLY);
    const int Out = Terminal >= 0 ? open(TerminalName.c_str(), O_RDWR)
                                  : open(OutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int Err = Terminal >= 0 ? open(TerminalName.c_str(), O_RDWR)
                                  : open(ErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit leaves without running the exit handlers or flushing the stdio buffers copied from the
    // test process. 126 means the set-up failed, 127 below that execv did.
    if (In < 0 || Out < 0 || Err < 0) _exit(126);
    if (Terminal >= 0) {
      // Lines end as the program wrote them ("\n", not "\r\n").
      termios Mode{};
      tcgetattr(Out, &Mode);
      cfmakeraw(&Mode);
      tcsetattr(Out, TCSANOW, &Mode);
      winsize Size{};
      Size.ws_col = static_cast<unsigned short>(Options.TerminalColumns);
      Size.ws_row = 30;
      ioctl(Out, TIOCSWINSZ, &Size);
    }
    dup2(In, STDIN_FILENO);
    dup2(Out, STDOUT_FILENO);
    dup2(Err, STDERR_FILENO);
    if (!Options.WorkingDirectory.empty() && chdir(Options.WorkingDirectory.c_str()) != 0) {
      _exit(126);
    }
    SetChildEnvironment(Options.Environment);
    std::vector<char*> Argv;
    Argv.push_back(const_cast<char*>(Path.c_str()));
    for (const std::string& A : Arguments) Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    execv(Path.c_str(), Argv.data());
    _exit(127);
  }
  if (Terminal >= 0) {
    // A terminal holds only a little unread output, so without this thread a program that writes a
    // lot would block. OutFile is captured by value because the thread outlives the constructor.
    Reader = std::thread([this, OutFile] {
      std::string Text;
      std::array<char, 4096> Buffer{};
      ssize_t Count = 0;
      // Ends when the program and its children have closed the terminal (EIO).
      while ((Count = read(Terminal, Buffer.data(), Buffer.size())) > 0) {
        Text.append(Buffer.data(), static_cast<std::size_t>(Count));
      }
      WriteFileBytes(OutFile, Text);
    });
  }
}

TProgramProcess::~TProgramProcess() {
  // The order matters: the reader ends only when the program's side of the terminal is closed, so
  // the kill comes before the join, and the descriptor is closed once nobody reads it.
  if (Pid > 0 && !ExitCode) {
    kill(Pid, SIGKILL);
    waitpid(Pid, nullptr, 0);
  }
  if (Reader.joinable()) Reader.join();
  if (Terminal >= 0) close(Terminal);
}

// Polls every 20 ms and checks at least once, even with a Limit of 0. Once ExitCode is set, later
// calls return it at once.
std::optional<int> TProgramProcess::WaitFor(std::chrono::milliseconds Limit) {
  const auto End = std::chrono::steady_clock::now() + Limit;
  while (!ExitCode && Pid > 0) {
    int Status = 0;
    if (waitpid(Pid, &Status, WNOHANG) == Pid) {
      ExitCode = Decode(Status);
      if (Reader.joinable()) Reader.join();  // the whole output is in its file
      break;
    }
    if (std::chrono::steady_clock::now() >= End) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return ExitCode;
}

// After the program has been reaped its process ID may belong to another process, hence the check
// of ExitCode.
void TProgramProcess::Signal(int Number) const {
  if (Pid > 0 && !ExitCode) kill(Pid, Number);
}

void TProgramProcess::Close() {
  Signal(SIGTERM);
  WaitFor(std::chrono::seconds(10));
}

TProgramRun RunProgram(const std::string& Path, const std::vector<std::string>& Arguments,
                       const TProgramOptions& Options) {
  TProgramProcess Program(Path, Arguments, Options);
  std::optional<int> Code;
  if (Options.InterruptAfterMs > 0) {
    Code = Program.WaitFor(std::chrono::milliseconds(Options.InterruptAfterMs));
    if (!Code) Program.Signal(SIGINT);
  }
  // The time-out starts afresh after the interrupt: with 500 ms and 600 s the program may run for
  // 600.5 s before SIGKILL.
  if (!Code) Code = Program.WaitFor(std::chrono::seconds(Options.TimeoutSeconds));
  if (!Code) {
    Program.Signal(SIGKILL);
    Code = Program.WaitFor(std::chrono::seconds(10));
  }
  return TProgramRun{Code.value_or(-1), Program.Out(), Program.Err()};
}

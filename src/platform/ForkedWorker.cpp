#include "platform/ForkedWorker.h"

#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/OSError.h"

namespace {

// A message is its length (8 bytes), a status byte ('+' an answer, '!' an
// error text) and its bytes.
bool SendMessage(int Fd, char Status, const std::string& Body) {
  std::string Framed(sizeof(std::uint64_t), '\0');
  const std::uint64_t Length = Body.size();
  for (std::size_t K = 0; K < sizeof Length; ++K) {
    Framed[K] = static_cast<char>((Length >> (8 * K)) & 0xFF);
  }
  Framed += Status;
  Framed += Body;
  // A copy that has ended must not end this process with SIGPIPE.
  std::string_view Left = Framed;
  while (!Left.empty()) {
    const ssize_t Sent = send(Fd, Left.data(), Left.size(), MSG_NOSIGNAL);
    if (Sent < 0 && errno == EINTR) continue;
    if (Sent < 0) return false;
    Left.remove_prefix(static_cast<std::size_t>(Sent));
  }
  return true;
}

// False at the end of the pipe (or on a read error).
bool ReadExactly(int Fd, char* Into, std::size_t Count) {
  while (Count > 0) {
    const ssize_t Read = read(Fd, Into, Count);
    if (Read < 0 && errno == EINTR) continue;
    if (Read <= 0) return false;
    Into += Read;
    Count -= static_cast<std::size_t>(Read);
  }
  return true;
}

bool ReceiveMessage(int Fd, char& Status, std::string& Body) {
  unsigned char Head[sizeof(std::uint64_t) + 1];
  if (!ReadExactly(Fd, reinterpret_cast<char*>(Head), sizeof Head)) return false;
  std::uint64_t Length = 0;
  for (std::size_t K = 0; K < sizeof Length; ++K) {
    Length |= static_cast<std::uint64_t>(Head[K]) << (8 * K);
  }
  Status = static_cast<char>(Head[sizeof Length]);
  Body.assign(Length, '\0');
  return Length == 0 || ReadExactly(Fd, Body.data(), Body.size());
}

// The copy's side: never returns.
[[noreturn]] void RunCopy(int Channel, const std::function<void()>& Start,
                          const TForkedWorker::TServe& Serve) {
  try {
    Start();
    if (!SendMessage(Channel, '+', {})) _exit(1);
    char Status = 0;
    std::string Request;
    while (ReceiveMessage(Channel, Status, Request)) {
      std::string Answer;
      char Kind = '+';
      try {
        Answer = Serve(Request);
      } catch (const std::exception& Error) {
        Answer = Error.what();
        Kind = '!';
      }
      if (!SendMessage(Channel, Kind, Answer)) _exit(1);
    }
  } catch (const std::exception& Error) {
    [[maybe_unused]] const bool Told = SendMessage(Channel, '!', Error.what());
    _exit(1);
  } catch (...) {
    [[maybe_unused]] const bool Told = SendMessage(Channel, '!', "unknown error");
    _exit(1);
  }
  _exit(0);
}

}  // namespace

// Reads and writes every byte it copies wherever it lies, the sanitizers'
// own memory and redzones included: not for their checks.
__attribute__((no_sanitize("address", "undefined"))) std::size_t TakeOwnPages() {
  const auto Page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  std::ifstream Maps("/proc/self/maps");
  std::string Line;
  std::vector<std::pair<std::uintptr_t, std::uintptr_t>> Ranges;
  while (std::getline(Maps, Line)) {
    // "start-end perms offset dev inode [path]"; private and writable only.
    std::istringstream Fields(Line);
    std::string Span;
    std::string Perms;
    Fields >> Span >> Perms;
    if (Perms.size() < 4 || Perms[0] != 'r' || Perms[1] != 'w' || Perms[3] != 'p') continue;
    const std::size_t Dash = Span.find('-');
    if (Dash == std::string::npos) continue;
    Ranges.emplace_back(std::stoull(Span.substr(0, Dash), nullptr, 16),
                        std::stoull(Span.substr(Dash + 1), nullptr, 16));
  }
  std::size_t Copied = 0;
  // Resident pages are asked for a window at a time. A mapping of more than
  // a gigabyte is reserved address space (a sanitizer's shadow of terabytes),
  // not the data of a run: asking for it alone would take seconds.
  constexpr std::uintptr_t WindowPages = 1U << 16;
  constexpr std::uintptr_t LargestMapping = std::uintptr_t{1} << 30;
  std::vector<unsigned char> Resident(WindowPages);
  for (const auto& [Start, End] : Ranges) {
    if (End - Start > LargestMapping) continue;
    for (std::uintptr_t From = Start; From < End && Copied < MostOwnPages;) {
      const std::uintptr_t Pages = std::min<std::uintptr_t>(WindowPages, (End - From) / Page);
      if (Pages == 0) break;
      // NOLINTNEXTLINE(performance-no-int-to-ptr): an address from the kernel's own list
      if (mincore(reinterpret_cast<void*>(From), Pages * Page, Resident.data()) != 0) break;
      for (std::uintptr_t K = 0; K < Pages && Copied < MostOwnPages; ++K) {
        if ((Resident[K] & 1U) == 0) continue;
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        auto* Byte = reinterpret_cast<volatile unsigned char*>(From + K * Page);
        const unsigned char Value = *Byte;
        *Byte = Value;
        ++Copied;
      }
      From += Pages * Page;
    }
  }
  return Copied;
}

TForkedWorker::TForkedWorker(const std::function<void()>& Start, const TServe& Serve,
                             const TConfinement* Confinement, TWorkerWait Wait)
    : Wait(std::move(Wait)) {
  int Ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Ends) != 0) RaiseLastOSError();
  // Output buffered so far belongs to this process alone.
  std::fflush(nullptr);
  Pid = static_cast<pid_t>(Confinement != nullptr ? ForkConfinedChild(Ends, *Confinement)
                                                  : ForkTiedChild(Ends, 1));
  if (Pid == 0) {
    close(Ends[0]);
    RunCopy(Ends[1], Start, Serve);
  }
  close(Ends[1]);
  Channel = Ends[0];
  try {
    Receive();
  } catch (...) {
    Close();
    throw;
  }
}

TForkedWorker::~TForkedWorker() {
  Close();
}

void TForkedWorker::Close() {
  if (Channel >= 0) close(Channel);
  Channel = -1;
  if (Pid > 0) {
    // The copy holds nothing worth waiting for.
    EndChild(Pid);
    Pid = -1;
  }
}

std::string TForkedWorker::Ask(const std::string& Request) {
  if (Pid <= 0 || !SendMessage(Channel, '+', Request)) RaiseEnded();
  return Receive();
}

void TForkedWorker::AwaitAnswer() {
  if (Wait.TimeoutSeconds <= 0.0 && !Wait.StopRequested) return;
  using TClock = std::chrono::steady_clock;
  const TClock::time_point Deadline =
      TClock::now() + std::chrono::duration_cast<TClock::duration>(
                          std::chrono::duration<double>(Wait.TimeoutSeconds));
  for (;;) {
    pollfd Ready{Channel, POLLIN, 0};
    const int Count = poll(&Ready, 1, 10);
    if (Count > 0) return;
    if (Count < 0 && errno != EINTR) RaiseLastOSError();
    const bool Stopped = Wait.StopRequested && Wait.StopRequested();
    if (Stopped || (Wait.TimeoutSeconds > 0.0 && TClock::now() >= Deadline)) {
      Close();
      char Text[80];
      std::snprintf(Text, sizeof Text, "no answer within %g s (--timeout)", Wait.TimeoutSeconds);
      throw EWorkerWait(Stopped ? "stopped" : Text, Stopped);
    }
  }
}

std::string TForkedWorker::Receive() {
  AwaitAnswer();
  char Status = 0;
  std::string Body;
  if (!ReceiveMessage(Channel, Status, Body)) RaiseEnded();
  if (Status != '+') throw std::runtime_error(Body);
  return Body;
}

void TForkedWorker::RaiseEnded() {
  std::string How = "the process (pid " + std::to_string(Pid) + ") ended";
  int Status = 0;
  pid_t Done = -1;
  do {
    Done = Pid > 0 ? waitpid(Pid, &Status, 0) : -1;
  } while (Done < 0 && errno == EINTR);
  if (Done == Pid) {
    Pid = -1;
    if (WIFEXITED(Status)) How += " with exit code " + std::to_string(WEXITSTATUS(Status));
    // As validation says it of a routine's child process.
    if (WIFSIGNALED(Status))
      How = "the process (pid " + std::to_string(Done) + ") crashed (" +
            SignalText(WTERMSIG(Status)) + ")";
  }
  throw std::runtime_error(How + " before it answered");
}

// A copy of this process, made by fork, that answers requests one at a time:
// work that must run in a process of its own (its own physical pages, its own
// per-process state of the processor) but with everything this one has set up.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/ChildProcess.h"

// How long a worker may take to answer: no limit for 0 seconds; StopRequested
// (where set) is asked every 10 ms while it is waited for.
struct TWorkerWait {
  double TimeoutSeconds = 0.0;
  std::function<bool()> StopRequested;
};

// A worker that did not answer in time, or whose wait was stopped: it has
// been ended.
class EWorkerWait : public std::runtime_error {
 public:
  EWorkerWait(const std::string& Message, bool Stopped)
      : std::runtime_error(Message), WasStopped(Stopped) {}
  [[nodiscard]] bool Stopped() const { return WasStopped; }

 private:
  bool WasStopped;
};

// In a fork: gives this process its own physical copy of every private
// writable page that is resident (a fork shares them with its parent until
// written), by writing each back as it is, up to MostOwnPages of them (the
// rest stay shared); pages never touched stay untouched, and mappings of
// more than a gigabyte (reserved address space) are passed over. Returns
// the pages copied.
inline constexpr std::size_t MostOwnPages = 16384;  // 64 MiB of 4 KiB pages
std::size_t TakeOwnPages();

class TForkedWorker {
 public:
  using TServe = std::function<std::string(const std::string& Request)>;

  // Forks. The copy first calls Start, then Serve for every request, and ends
  // when this side goes (the object destroyed, or this process ended in any
  // way: it never outlives it). Returns once Start is done, so that no two
  // copies start at the same time. Raises the operating-system error when
  // fork or a pipe fails, and std::runtime_error when the copy ends before
  // it is ready (with Start's error text where it raised one).
  // With Confinement, the copy is confined (ForkConfinedChild) before Start;
  // with Wait, Start and every request must be answered within its time
  // (else EWorkerWait, the copy ended).
  TForkedWorker(const std::function<void()>& Start, const TServe& Serve,
                const TConfinement* Confinement = nullptr, TWorkerWait Wait = {});
  ~TForkedWorker();
  TForkedWorker(const TForkedWorker&) = delete;
  TForkedWorker& operator=(const TForkedWorker&) = delete;

  // Sends Request and waits for the copy's answer. Raises std::runtime_error
  // with Serve's error text where it raised one, or saying how the copy
  // ended where it ended instead of answering (it answers nothing more).
  std::string Ask(const std::string& Request);

  // Whether the copy has ended (it answers nothing more).
  [[nodiscard]] bool Ended() const { return Pid <= 0; }

 private:
  std::string Receive();
  [[noreturn]] void RaiseEnded();
  void Close();

  // Waits until the channel has something to read, within the wait's time.
  void AwaitAnswer();

  TWorkerWait Wait;
  pid_t Pid = -1;
  int Channel = -1;  // a socket: a write to a copy that ended fails, never raises SIGPIPE
};

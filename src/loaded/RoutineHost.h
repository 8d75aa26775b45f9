// One loaded routine called from a process of its own, request by request:
// for the jobs that call a routine on cases they read one at a time (search),
// where a child per call would cost more than the call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ForkedWorker.h"

class TCapturedOutput;

class TRoutineHost {
 public:
  // A confined fork of this process (TForkedWorker, ForkConfinedChild with
  // at most MemoryLimitBytes of address space, its output into a file of its
  // own) opens the library of the --load argument Argument and calls the
  // routine Name on every case. It starts at the first call, and again at
  // the first call after one that ended it.
  TRoutineHost(std::string Argument, std::string Name, std::uint64_t MemoryLimitBytes,
               TWorkerWait Wait);
  ~TRoutineHost();
  TRoutineHost(const TRoutineHost&) = delete;
  TRoutineHost& operator=(const TRoutineHost&) = delete;

  // The routine's answer on the case. Raises std::runtime_error with why
  // there is none: an access fault in it, its library not opening, its
  // process ended (a crash, an exit), no answer in time; EWorkerWait when
  // the wait was stopped.
  std::int32_t Call(const std::string& SubStr, const std::string& S, std::int32_t Offset);

  // What the routine's processes wrote to their standard output and error
  // so far (at most Most bytes, QuotedText), empty for nothing.
  [[nodiscard]] std::string OutputExcerpt(std::size_t Most = 200) const;

 private:
  void Start();

  std::string Argument;
  std::string Name;
  std::uint64_t MemoryLimitBytes;
  TWorkerWait Wait;
  int OutputFd = -1;
  std::unique_ptr<TCapturedOutput> Output;
  std::unique_ptr<TForkedWorker> Worker;
};

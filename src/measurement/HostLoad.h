// How busy the host was around a measurement, and when that makes the
// figures doubtful: a benchmark times one thread, and other work that leaves
// it no processor of its own slows its runs and spreads them.
#pragma once

#include <array>
#include <string>

struct THostLoad {
  std::array<double, 3> Start{};  // the 1, 5 and 15 minute load averages when it began
  std::array<double, 3> End{};    // and when it ended
  int AllowedProcessors = 0;      // the processors this process may run on

  // The load of everything else: the 1-minute average at the start, or at
  // the end less the measurement's own thread.
  [[nodiscard]] double OthersLoad() const;
  // Busy: the others' load leaves none of the allowed processors free.
  [[nodiscard]] bool Busy() const;
};

// The rule Busy applies, in words.
inline constexpr const char* HostBusyRule =
    "busy: the 1-minute load average at the start, or at the end less 1 for this run, above the "
    "allowed processors less 1";

// The load now as the start (and, until HostLoadAtEnd, the end) of a
// measurement that may run on AllowedProcessors.
THostLoad HostLoadAtStart(int AllowedProcessors);
// Load with its end read now.
THostLoad HostLoadAtEnd(THostLoad Load);

// "load average 2.69 at the start, 3.10 at the end; 15 processors allowed",
// and where the host was busy a warning line after it.
std::string HostLoadText(const THostLoad& Load);

#include "platform/RunConditions.h"

#include <sched.h>

#include <cstdlib>
#include <cstring>

static_assert(sizeof(cpu_set_t) <= 128, "the saved affinity must fit");

std::array<double, 3> LoadAverages() {
  std::array<double, 3> Values{};
  if (getloadavg(Values.data(), 3) != 3) Values = {};
  return Values;
}

TProcessorPin::TProcessorPin() {
  cpu_set_t Before;
  CPU_ZERO(&Before);
  if (sched_getaffinity(0, sizeof(Before), &Before) != 0) return;
  std::memcpy(Previous, &Before, sizeof(Before));
  Saved = true;
  const int Cpu = sched_getcpu();
  if (Cpu < 0 || Cpu >= CPU_SETSIZE) return;
  cpu_set_t Only;
  CPU_ZERO(&Only);
  CPU_SET(Cpu, &Only);
  if (sched_setaffinity(0, sizeof(Only), &Only) == 0) PinnedCpu = Cpu;
}

TProcessorPin::~TProcessorPin() {
  if (!Saved || PinnedCpu < 0) return;
  cpu_set_t Before;
  std::memcpy(&Before, Previous, sizeof(Before));
  sched_setaffinity(0, sizeof(Before), &Before);
}

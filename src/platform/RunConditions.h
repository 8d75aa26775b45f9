// What the machine looks like to a measurement: its load and the processor
// the calling thread runs on, and pinning the thread there.
#pragma once

#include <array>

// The 1, 5 and 15 minute load averages; zeros when they cannot be read.
std::array<double, 3> LoadAverages();

// Pins the calling thread to the processor it runs on now and returns that
// processor, or -1 (nothing changed) when it cannot. The previous affinity
// comes back when the object goes.
class TProcessorPin {
 public:
  TProcessorPin();
  ~TProcessorPin();
  TProcessorPin(const TProcessorPin&) = delete;
  TProcessorPin& operator=(const TProcessorPin&) = delete;
  [[nodiscard]] int Cpu() const { return PinnedCpu; }

 private:
  int PinnedCpu = -1;
  bool Saved = false;
  alignas(8) unsigned char Previous[128]{};  // the thread's cpu_set_t before
};

// What the machine looks like to a measurement: its load, the processor the
// calling thread runs on and pinning the thread there, and whether the
// process lies at the same addresses in every run.
#pragma once

#include <array>
#include <string>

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

// Whether this process runs with address randomisation off: its stack, heap,
// libraries and program at the same virtual addresses in every run. With it
// on, each run places them anew, and the processor's predictors and caches,
// which see more of an address than its offset in a page, differ from one
// run to the next.
bool AddressRandomisationOff();

// Starts this program again (the same file, arguments and environment) with
// address randomisation off; returns only when that is not possible, with
// the reason. Call it before the process has done anything it would repeat.
std::string RestartWithoutAddressRandomisation(char** Argv);

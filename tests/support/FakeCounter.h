// A scripted counter behind the platform's counter seam.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/PerformanceCounter.h"

// Installed for its lifetime. Readings alternate start and end of a timed
// run; each end reading lies Elapsed(run number) ticks after its start.
class TFakeCounter final : public ICounterSource {
 public:
  TFakeCounter() : Previous(SetCounterSource(this)) {}
  ~TFakeCounter() override { SetCounterSource(Previous); }
  TFakeCounter(const TFakeCounter&) = delete;
  TFakeCounter& operator=(const TFakeCounter&) = delete;

  bool ReadCounter(std::int64_t& Value) override {
    const int Read = Reads++;
    if (Read == FailingRead) return false;
    if (Read % 2 == 1) Now += Elapsed(Read / 2);
    Value = Now;
    return true;
  }
  bool ReadFrequency(std::int64_t& Value) override {
    if (FrequencyFails) return false;
    Value = Frequency;
    return true;
  }

  std::int64_t Frequency = 1000000;
  bool FrequencyFails = false;
  // Ticks of the timed run with this number (0, 1, ... over all reads).
  std::function<std::int64_t(int)> Elapsed = [](int) { return 1000; };
  int FailingRead = -1;  // the 0-based read that fails, -1 for none
  int Reads = 0;
  std::int64_t Now = 1000000000;

 private:
  ICounterSource* Previous;
};

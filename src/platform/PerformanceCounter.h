// The high-resolution counter the benchmarks and the clock measurement time
// with: a monotonic clock of known, fixed frequency, behind a seam that tests
// can replace with scripted readings.
#pragma once

#include <cstdint>

class ICounterSource {
 public:
  virtual ~ICounterSource() = default;
  // Both return false when the reading fails.
  virtual bool ReadCounter(std::int64_t& Value) = 0;
  virtual bool ReadFrequency(std::int64_t& Value) = 0;
};

// Reads the current source (the system clock unless a test installed another).
bool QueryPerformanceCounter(std::int64_t& Value);
bool QueryPerformanceFrequency(std::int64_t& Value);

// Installs Source (nullptr restores the system clock); returns the previous one.
ICounterSource* SetCounterSource(ICounterSource* Source);

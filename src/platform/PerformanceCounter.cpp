/*
 * Serves counter readings and their frequency through one shared source pointer. Both queries go
 * to whichever source it holds, and a replacement is neither owned nor copied, so it must live
 * until another takes its place.
 */
#include "platform/PerformanceCounter.h"

#include <ctime>

namespace {

// CLOCK_MONOTONIC_RAW in nanoseconds: never stepped or slewed, frequency 1e9.
class TSystemCounter final : public ICounterSource {
 public:
  bool ReadCounter(std::int64_t& Value) override {
    timespec Now{};
    if (clock_gettime(CLOCK_MONOTONIC_RAW, &Now) != 0) return false;
    Value = static_cast<std::int64_t>(Now.tv_sec) * 1000000000LL + Now.tv_nsec;
    return true;
  }
  bool ReadFrequency(std::int64_t& Value) override {
    timespec Resolution{};
    // The resolution is thrown away; the call only proves that the clock can be asked, as readings
    // are in nanoseconds whatever it is.
    if (clock_getres(CLOCK_MONOTONIC_RAW, &Resolution) != 0) return false;
    Value = 1000000000LL;
    return true;
  }
};

TSystemCounter SystemCounter;
ICounterSource* Current = &SystemCounter;

}  // namespace

bool QueryPerformanceCounter(std::int64_t& Value) {
  return Current->ReadCounter(Value);
}

bool QueryPerformanceFrequency(std::int64_t& Value) {
  return Current->ReadFrequency(Value);
}

ICounterSource* SetCounterSource(ICounterSource* Source) {
  ICounterSource* Previous = Current;
  Current = Source != nullptr ? Source : &SystemCounter;
  return Previous;
}

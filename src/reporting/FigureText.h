// The figures of the precise run's and the comparisons' console texts: one
// place for how a time per call and a formatted line are printed.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "measurement/PreciseRun.h"

// Values printed by a printf format into a string (at most 511 characters).
std::string Printf(const char* Format, auto... Values) {
  char Text[512];
  std::snprintf(Text, sizeof Text, Format, Values...);
  return Text;
}

// Four significant digits, in fixed notation (11.23, 123.4, 1234).
inline std::string Ns(double Value) {
  const int Digits =
      Value > 0.0 ? std::clamp(3 - static_cast<int>(std::floor(std::log10(Value))), 0, 3) : 2;
  return Printf("%.*f", Digits, Value);
}

// "off", "on", or "not recorded" for a file written before it was.
inline std::string RandomisationText(const TPreciseContext& Context) {
  return Context.AddressRandomisation.empty() ? "not recorded" : Context.AddressRandomisation;
}

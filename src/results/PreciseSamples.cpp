#include "results/PreciseSamples.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>

#include "results/PreciseFile.h"

namespace {

using nlohmann::json;

// A sample's ns per call from the counter's ticks over the whole sample, in
// the order the sampler computes it (seconds, then ns per call).
double NsOfTicks(std::int64_t Ticks, double Calls) {
  return static_cast<double>(Ticks) / static_cast<double>(PreciseSampleTicksPerSecond) * 1e9 /
         Calls;
}

// The ticks that give every sample back exactly; none where one does not
// (a sample taken otherwise, or no calls known).
std::optional<std::vector<std::int64_t>> TicksOf(const std::vector<double>& Ns, double Calls) {
  if (!(Calls > 0.0)) return std::nullopt;
  std::vector<std::int64_t> Out;
  Out.reserve(Ns.size());
  for (const double Value : Ns) {
    const double Guess =
        std::round(Value * Calls * static_cast<double>(PreciseSampleTicksPerSecond) / 1e9);
    if (!(Guess >= 0.0 && Guess < 9e15)) return std::nullopt;
    const auto Ticks = static_cast<std::int64_t>(Guess);
    bool Found = false;
    for (const std::int64_t Near : {Ticks, Ticks - 1, Ticks + 1}) {
      if (NsOfTicks(Near, Calls) == Value) {
        Out.push_back(Near);
        Found = true;
        break;
      }
    }
    if (!Found) return std::nullopt;
  }
  return Out;
}

// The rounds a subject was measured in as ranges: [first, last] of
// consecutive rounds, [first, last, step] of rounds a step apart (a settled
// group is measured in every few rounds).
json RoundRanges(const std::vector<int>& Rounds) {
  json Out = json::array();
  for (std::size_t K = 0; K < Rounds.size();) {
    const int Step = K + 1 < Rounds.size() ? Rounds[K + 1] - Rounds[K] : 1;
    std::size_t End = K;
    while (End + 1 < Rounds.size() && Rounds[End + 1] - Rounds[End] == Step) ++End;
    if (Step == 1 || End == K) {
      Out.push_back({Rounds[K], Rounds[End]});
    } else {
      Out.push_back({Rounds[K], Rounds[End], Step});
    }
    K = End + 1;
  }
  return Out;
}

void CheckTimes(const std::vector<double>& Values, const std::string& Where) {
  for (const double Value : Values) {
    if (!std::isfinite(Value) || Value <= 0.0 || Value > LongestPlausibleNs) {
      char Text[64];
      std::snprintf(Text, sizeof Text, "%g", Value);
      throw EPreciseFileError(Where + ": a time of " + Text +
                              " ns is no measurement (times are positive and below 1e12 ns)");
    }
  }
}

}  // namespace

// Ranges back to rounds, rising from 1 up to Last.
std::vector<int> RoundsOfRanges(const json& Ranges, int Last, const std::string& Where) {
  const std::string Rule = Where + ": rounds must rise from 1 to the run's " + std::to_string(Last);
  if (!Ranges.is_array())
    throw EPreciseFileError(Where + ": field \"round_ranges\" has the wrong type");
  std::vector<int> Out;
  for (const json& Range : Ranges) {
    std::vector<int> R;
    try {
      R = Range.get<std::vector<int>>();
    } catch (const json::exception&) {
      throw EPreciseFileError(Where + ": field \"round_ranges\" has the wrong type");
    }
    if (R.size() != 2 && R.size() != 3) throw EPreciseFileError(Rule);
    const int Step = R.size() == 3 ? R[2] : 1;
    if (R[0] < 1 || R[1] < R[0] || R[1] > Last || Step < 1 || (R[1] - R[0]) % Step != 0 ||
        (!Out.empty() && R[0] <= Out.back())) {
      throw EPreciseFileError(Rule);
    }
    for (int Round = R[0]; Round <= R[1]; Round += Step) Out.push_back(Round);
  }
  return Out;
}

// Samples given as ticks over Base: their ns per call, with the calls of one
// sample; a negative tick count is refused.
std::vector<double> NsOfTicks(const std::vector<std::int64_t>& Ticks, std::int64_t Base,
                              double Calls, const std::string& Where) {
  std::vector<double> Out;
  Out.reserve(Ticks.size());
  for (const std::int64_t T : Ticks) {
    if (T < 0 || Base < 0 || T > std::numeric_limits<std::int64_t>::max() - Base) {
      throw EPreciseFileError(Where + ": a tick count out of range");
    }
    Out.push_back(NsOfTicks(T + Base, Calls));
  }
  return Out;
}

std::optional<std::vector<std::int64_t>> SampleTicks(const std::vector<double>& SamplesNs,
                                                     double CallsPerSample) {
  return TicksOf(SamplesNs, CallsPerSample);
}

std::vector<double> SamplesOfTicks(const std::vector<std::int64_t>& Ticks, std::int64_t Base,
                                   double CallsPerSample, const std::string& Where) {
  if (!(CallsPerSample > 0.0)) throw EPreciseFileError(Where + ": no calls per sample");
  std::vector<double> Out = NsOfTicks(Ticks, Base, CallsPerSample, Where);
  CheckTimes(Out, Where);
  return Out;
}

void CheckSampleTimes(const std::vector<double>& SamplesNs, const std::string& Where) {
  CheckTimes(SamplesNs, Where);
}

json PackedRounds(const std::vector<int>& Rounds) {
  return RoundRanges(Rounds);
}

std::vector<int> UnpackedRounds(const json& Packed, const std::string& Where) {
  return RoundsOfRanges(Packed, std::numeric_limits<int>::max(), Where);
}

// A precise run's samples and rounds as its file and the database keep
// them: each sample as the counter's ticks over the whole sample where they
// give it back exactly, the rounds as ranges, and the check that a time is
// a measurement. Errors are EPreciseFileError (results/PreciseFile.h).
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

// The ticks per second of the counter the samples were read with (ns).
inline constexpr std::int64_t PreciseSampleTicksPerSecond = 1000000000;
// A time per call no measurement gives: not a positive finite number, or one
// beyond 1000 s.
inline constexpr double LongestPlausibleNs = 1e12;

// A series' samples as the counter's ticks of each whole sample where every
// one gives its sample back exactly (none where one does not: a sample taken
// otherwise, or no calls known), and back from ticks over Base; the way back
// and CheckSampleTimes raise EPreciseFileError for what is no measurement.
std::optional<std::vector<std::int64_t>> SampleTicks(const std::vector<double>& SamplesNs,
                                                     double CallsPerSample);
std::vector<double> SamplesOfTicks(const std::vector<std::int64_t>& Ticks, std::int64_t Base,
                                   double CallsPerSample, const std::string& Where);
void CheckSampleTimes(const std::vector<double>& SamplesNs, const std::string& Where);
// The rounds a subject was measured in as ranges [first, last] of
// consecutive rounds, and back (rising from 1, else EPreciseFileError).
nlohmann::json PackedRounds(const std::vector<int>& Rounds);
std::vector<int> UnpackedRounds(const nlohmann::json& Packed, const std::string& Where);
// Samples given as ticks over Base: their ns per call, with the calls of one
// sample; a negative tick count is refused (not checked as times).
std::vector<double> NsOfTicks(const std::vector<std::int64_t>& Ticks, std::int64_t Base,
                              double Calls, const std::string& Where);
// Ranges back to rounds, rising from 1 up to Last.
std::vector<int> RoundsOfRanges(const nlohmann::json& Ranges, int Last, const std::string& Where);

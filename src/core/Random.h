// The process-wide pseudo-random generator of the validation cases. Its
// 32-bit state starts at 0 when the program starts and is never reseeded, so
// the same sequence of validation runs after a start sees the same bytes.
#pragma once

#include <cstdint>

// The state after State: State x 134775813 + 1, modulo 2^32.
constexpr std::uint32_t NextRandomState(std::uint32_t State) {
  return State * 134775813U + 1U;
}

// The value a state gives for Range: the high 32 bits of State x Range,
// from 0 to Range - 1.
constexpr std::uint32_t RandomValue(std::uint32_t State, std::uint32_t Range) {
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(State) * Range) >> 32);
}

// Advances the process-wide state and returns a value from 0 to Range - 1.
std::uint32_t RandomBelow(std::uint32_t Range);

// The process-wide state as it stands (read only: nothing sets it).
std::uint32_t RandomState();

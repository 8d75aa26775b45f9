// The process-wide pseudo-random generator of the validation cases. Its
// 32-bit state starts at 0 when the program starts and is never reseeded, so
// the same sequence of validation runs after a start sees the same bytes.
//
// One step maps the state x to x * 134775813 + 1 (mod 2^32), an affine map;
// n steps compose into one affine map, found in O(log n) by squaring, so a
// run can start anywhere in the sequence without drawing the values before.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t RandomMultiplier = 134775813U;
inline constexpr std::uint32_t RandomIncrement = 1U;

// The state after State: State x 134775813 + 1, modulo 2^32.
constexpr std::uint32_t NextRandomState(std::uint32_t State) {
  return State * RandomMultiplier + RandomIncrement;
}

// The value a state gives for Range: the high 32 bits of State x Range,
// from 0 to Range - 1.
constexpr std::uint32_t RandomValue(std::uint32_t State, std::uint32_t Range) {
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(State) * Range) >> 32);
}

// x -> x * Multiplier + Increment (mod 2^32).
struct TRandomStep {
  std::uint32_t Multiplier = 1U;
  std::uint32_t Increment = 0U;

  [[nodiscard]] constexpr std::uint32_t Apply(std::uint32_t State) const {
    return State * Multiplier + Increment;
  }
  // This map, then Next.
  [[nodiscard]] constexpr TRandomStep Then(const TRandomStep& Next) const {
    return {Multiplier * Next.Multiplier, Increment * Next.Multiplier + Next.Increment};
  }
  friend constexpr bool operator==(const TRandomStep&, const TRandomStep&) = default;
};

// The map of Count generator steps, in O(log Count) compositions.
constexpr TRandomStep RandomSteps(std::uint64_t Count) {
  TRandomStep Result;
  TRandomStep Power{RandomMultiplier, RandomIncrement};
  for (; Count != 0; Count >>= 1U) {
    if ((Count & 1U) != 0) Result = Result.Then(Power);
    Power = Power.Then(Power);
  }
  return Result;
}

// The state Count draws after State.
constexpr std::uint32_t JumpRandomState(std::uint32_t State, std::uint64_t Count) {
  return RandomSteps(Count).Apply(State);
}

// The state Count draws before State (the sequence repeats after 2^32 draws).
constexpr std::uint32_t RewindRandomState(std::uint32_t State, std::uint32_t Count) {
  return JumpRandomState(State, (std::uint64_t{1} << 32U) - Count);
}

// A generator of the same sequence with a state of its own, so that a run on
// another thread draws exactly what it would have drawn from the process-wide
// one at that point. It counts its draws.
class TRandomGenerator {
 public:
  constexpr explicit TRandomGenerator(std::uint32_t Start = 0) : Current(Start) {}
  // Advances the state and returns a value from 0 to Range - 1.
  std::uint32_t Below(std::uint32_t Range) {
    Current = NextRandomState(Current);
    ++Count;
    return RandomValue(Current, Range);
  }
  // Advances the state as Draws calls of Below would, without the values.
  void Skip(std::uint64_t Draws) {
    Current = JumpRandomState(Current, Draws);
    Count += Draws;
  }
  [[nodiscard]] std::uint32_t State() const { return Current; }
  [[nodiscard]] std::uint64_t Draws() const { return Count; }

 private:
  std::uint32_t Current;
  std::uint64_t Count = 0;
};

// The process-wide generator. Only the thread that runs the jobs draws from
// it; parallel validation reads its state before and skips it forward by
// the values its workers drew, in the order a serial run draws them.
TRandomGenerator& ProcessRandom();

// Advances the process-wide state and returns a value from 0 to Range - 1.
std::uint32_t RandomBelow(std::uint32_t Range);

// The process-wide state as it stands.
std::uint32_t RandomState();

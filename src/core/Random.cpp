/*
 * Keeps the generator's single state, which each RandomBelow call advances once.
 */
#include "core/Random.h"

namespace {

std::uint32_t State = 0;

}  // namespace

std::uint32_t RandomBelow(std::uint32_t Range) {
  State = NextRandomState(State);
  return RandomValue(State, Range);
}

std::uint32_t RandomState() {
  return State;
}

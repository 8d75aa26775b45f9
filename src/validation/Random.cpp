/*
 * Keeps one generator, constant-initialized at state 0, that all three functions go through.
 */
#include "validation/Random.h"

TRandomGenerator& ProcessRandom() {
  static constinit TRandomGenerator Generator(0);
  return Generator;
}

std::uint32_t RandomBelow(std::uint32_t Range) {
  return ProcessRandom().Below(Range);
}

std::uint32_t RandomState() {
  return ProcessRandom().State();
}

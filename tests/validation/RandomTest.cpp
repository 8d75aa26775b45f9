// The process-wide generator: its first values from state 0, worked out by
// hand from state := state x 134775813 + 1 (mod 2^32) and the high 32 bits of
// state x Range.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "validation/Random.h"

namespace {

struct TDraw {
  std::uint32_t State;  // after the draw
  std::uint32_t Byte;   // RandomBelow(255)
};

// 0 -> 1: 1 x 255 < 2^32 gives 0.
// 1 -> 134775814: 134775814 x 255 = 34367832570 = 8 x 2^32 + 8094202 gives 8.
// 134775814 -> 134775814 x 134775813 + 1 = 18164519904586783 mod 2^32 = 3698175007,
//   x 255 = 943034626785 = 219 x 2^32 + 2436788961 gives 219.
constexpr TDraw FirstDraws[] = {
    {1U, 0U},           {134775814U, 8U},    {3698175007U, 219U}, {870078620U, 51U},
    {1172187917U, 69U}, {2884733762U, 171U}, {1368768587U, 81U},  {694906232U, 41U},
};

TEST(RandomTest, FirstValuesFromStateZero) {
  std::uint32_t State = 0;
  for (const TDraw& Draw : FirstDraws) {
    State = NextRandomState(State);
    EXPECT_EQ(State, Draw.State);
    EXPECT_EQ(RandomValue(State, 255), Draw.Byte) << State;
  }
}

TEST(RandomTest, AFreshProcessStartsAtStateZero) {
  // The "threadsafe" style runs the statement in a new start of this program.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(RandomState() == 0 && RandomBelow(255) == 0 && RandomBelow(255) == 8 &&
                                RandomBelow(255) == 219
                            ? 0
                            : 1),
              ::testing::ExitedWithCode(0), "");
}

TEST(RandomTest, ValuesStayBelowTheRange) {
  EXPECT_EQ(RandomValue(0xFFFFFFFFU, 255), 254U);  // never 0xFF
  EXPECT_EQ(RandomValue(0xFFFFFFFFU, 1), 0U);
  EXPECT_EQ(RandomValue(0x80000000U, 10), 5U);
}

TEST(RandomTest, RandomBelowAdvancesTheOneProcessWideState) {
  // Other tests may have drawn already: follow on from wherever it stands.
  std::uint32_t State = RandomState();
  for (int I = 0; I < 3; ++I) {
    State = NextRandomState(State);
    EXPECT_EQ(RandomBelow(255), RandomValue(State, 255));
    EXPECT_EQ(RandomState(), State);
  }
}

std::uint32_t StepByStep(std::uint32_t State, std::uint64_t Count) {
  for (std::uint64_t I = 0; I < Count; ++I) State = NextRandomState(State);
  return State;
}

TEST(RandomTest, JumpAheadLandsWhereStepByStepDoes) {
  // Counts around the powers of two the squaring goes through, and the
  // draws of one passing validation chain.
  const std::uint64_t Counts[] = {0, 1,   2,   3,     7,     8,
                                  9, 255, 256, 10992, 65537, std::uint64_t{10992} * 73};
  const std::uint32_t Starts[] = {0U, 1U, 0xFFFFFFFFU, 0x9E3779B9U};
  for (const std::uint32_t Start : Starts) {
    for (const std::uint64_t Count : Counts) {
      EXPECT_EQ(JumpRandomState(Start, Count), StepByStep(Start, Count)) << Start << " " << Count;
    }
  }
}

TEST(RandomTest, JumpsComposeAndTheSequenceRepeatsAfterTwoToThe32) {
  // The map has full period: 2^32 steps are the identity, 2^32 - 1 the inverse step.
  EXPECT_EQ(RandomSteps(std::uint64_t{1} << 32U), TRandomStep{});
  EXPECT_EQ(JumpRandomState(NextRandomState(12345U), (std::uint64_t{1} << 32U) - 1), 12345U);
  for (const std::uint32_t Back : {0U, 1U, 2499U, 0xFFFFFFFFU}) {
    EXPECT_EQ(JumpRandomState(RewindRandomState(0xC0FFEEU, Back), Back), 0xC0FFEEU) << Back;
  }
  const std::uint64_t A = 1234567;
  const std::uint64_t B = 89101112;
  EXPECT_EQ(JumpRandomState(JumpRandomState(77U, A), B), JumpRandomState(77U, A + B));
  EXPECT_EQ(RandomSteps(A).Then(RandomSteps(B)), RandomSteps(A + B));
  static_assert(JumpRandomState(0U, 3) == 3698175007U);
}

TEST(RandomTest, OwnGeneratorDrawsTheProcessSequenceAndCounts) {
  TRandomGenerator Own(0);
  for (const TDraw& Draw : FirstDraws) EXPECT_EQ(Own.Below(255), Draw.Byte);
  EXPECT_EQ(Own.Draws(), std::size(FirstDraws));

  TRandomGenerator Skipped(0);
  Skipped.Skip(3);
  EXPECT_EQ(Skipped.State(), FirstDraws[2].State);
  EXPECT_EQ(Skipped.Below(255), FirstDraws[3].Byte);
  EXPECT_EQ(Skipped.Draws(), 4U);
}

}  // namespace

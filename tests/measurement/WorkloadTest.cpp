// The benchmark workload: exact sizes, the generated strings and the results a
// correct search gives on the pairs built from them.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <utility>

#include "candidates/Candidates.h"
#include "measurement/Workload.h"

namespace {

// Checks the global benchmark tables against independently written expectations: the size of each
// pair, selected texts, the set of bytes that occur, and the positions a search must return. The
// fixture fills the tables once for the whole suite, and its helpers turn a pair index into string
// copies or a search on that pair. The tests share this state, and one of them rebuilds it, so the
// others rely on a rebuild giving identical contents. The case-swapping test needs no tables and
// therefore does without the fixture.
class WorkloadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildBenchmarkWorkload(); }

  static std::string Sub(int J) { return BenchSubStrings.at(static_cast<std::size_t>(J)).ToStd(); }
  static std::string Str(int J) { return BenchStrings.at(static_cast<std::size_t>(J)).ToStd(); }
  // Offset and result are both 1-based, and 0 means no match. An index outside the tables throws
  // from at() before the search runs.
  static std::int32_t Search(int J, std::int32_t Offset) {
    return Skavix_Ref_a(BenchSubStrings.at(static_cast<std::size_t>(J)).Value(),
                        BenchStrings.at(static_cast<std::size_t>(J)).Value(), Offset);
  }
};

// {substring bytes, string bytes} of every pair, in index order.
constexpr std::array<std::pair<int, int>, WorkloadPairCount> PairSizes = {{
    {0, 0},      {0, 1},    {0, 1},      {1, 0},     {1, 0},
    {1, 1},      {1, 1},    {1, 1},  // 0..
    {1, 1},      {1, 1},    {1, 2},      {1, 2},     {1, 2},
    {1, 2},      {2, 2},    {2, 2},  // 8..
    {2, 2},      {1, 2},    {1, 2},      {1, 2},     {1, 2},
    {1, 3},      {1, 3},    {1, 3},  // 16..
    {1, 3},      {1, 3},    {1, 5},      {1, 5},     {1, 5},
    {1, 5},      {1, 5},    {2, 5},  // 24..
    {2, 5},      {1, 6},    {3, 6},      {3, 6},     {3, 6},
    {3, 18},     {3, 7},    {3, 19},  // 32..
    {1, 6},      {1, 7},    {1, 10},     {1, 7},     {1, 7},
    {2, 4},      {2, 4},    {2, 5},  // 40..
    {7, 7},      {7, 7},    {8, 8},      {8, 8},     {9, 9},
    {9, 9},      {10, 10},  {10, 10},  // 48..
    {11, 11},    {11, 11},  {12, 12},    {11, 11},   {13, 13},
    {12, 12},    {12, 13},  {12, 15},  // 56..
    {10, 26},    {11, 13},  {13, 29},    {10, 13},   {8, 27},
    {9, 13},     {4, 27},   {8, 13},  // 64..
    {8, 13},     {7, 13},   {7, 12},     {6, 13},    {6, 12},
    {5, 13},     {5, 13},   {9, 9},  // 72..
    {4, 13},     {4, 16},   {3, 4},      {3, 5},     {3, 13},
    {3, 14},     {2, 15},   {2, 15},  // 80..
    {1, 7},      {1, 7},    {1, 7},      {1, 7},     {2, 12},
    {2, 7},      {2, 7},    {2, 38},  // 88..
    {3, 7},      {9, 38},   {7, 34},     {3, 11},    {3, 5},
    {3, 7},      {3, 16},   {6, 18},  // 96..
    {1, 20},     {3, 11},   {2, 24},     {2, 52},    {2, 26},
    {3, 24},     {3, 24},   {15, 41},  // 104..
    {8, 43},     {8, 43},   {6, 46},     {7, 49},    {9, 69},
    {4, 58},     {9, 73},   {8, 75},  // 112..
    {4, 86},     {8, 177},  {112, 112},  {112, 113}, {225, 227},
    {3, 243},    {3, 243},  {7, 255},  // 120..
    {10, 253},   {10, 253}, {47, 253},   {19, 250},  {31, 98},
    {21, 103},   {26, 153}, {9, 2304},  // 128..
    {513, 2304}, {9, 2304}, {513, 2304}, {4, 73},    {4, 74},
    {2, 78},     {2, 78},   {2, 79},  // 136..
    {5, 88},     {83, 83},  {83, 83},    {83, 83},   {87, 131},
    {1, 50},     {2, 60},   {3, 72},  // 144..
    {2, 83},     {6, 93},   {10, 98},    {1, 84},    {2, 86},
    {2, 86},     {2, 87},   {4, 89},                             // 152..
    {6, 86},     {6, 86},   {5, 96},     {10, 103},  {12, 115},  // 160..
}};

// The two size assertions come first because they end the test at once on a mismatch; otherwise
// at() would throw inside the loop for a table that is too short.
TEST_F(WorkloadTest, EveryPairHasTheSizesOfTheTable) {
  ASSERT_EQ(BenchSubStrings.size(), static_cast<std::size_t>(WorkloadPairCount));
  ASSERT_EQ(BenchStrings.size(), static_cast<std::size_t>(WorkloadPairCount));
  for (int J = 0; J < WorkloadPairCount; ++J) {
    EXPECT_EQ(Sub(J).size(), static_cast<std::size_t>(PairSizes[J].first)) << "pair " << J;
    EXPECT_EQ(Str(J).size(), static_cast<std::size_t>(PairSizes[J].second)) << "pair " << J;
  }
}

TEST_F(WorkloadTest, TextsKeepTheirOddLetters) {
  EXPECT_EQ(Sub(56), "ABCDEFGHIJG");
  // Pairs 57 and 59 are deliberately equal in both texts, so equal neighbours in the table are no
  // sign of a slip.
  EXPECT_EQ(Sub(59), Sub(57));
  EXPECT_EQ(Str(59), Str(57));
  EXPECT_EQ(Str(0), "");
  EXPECT_EQ(Sub(3), "x");
  EXPECT_EQ(Str(118).substr(20, 5), "!\x22#\xA4%");
  EXPECT_EQ(Str(118).substr(39, 10), "\x7C}\x5D\x5B{$\xA3\x40\xBD\xA7");
  EXPECT_EQ(Str(164).substr(0, 17), std::string(16, 'z') + "a");
}

TEST_F(WorkloadTest, GeneratedStringsAreBuiltFromOneToFF) {
  // Pair 135's string is nine copies of L and the tail; pair 137's of M.
  const std::string L = Str(135).substr(0, 255);
  const std::string M = Str(137).substr(0, 255);
  // K is both the 1-based position and the expected byte. The exception is 88, 'X', which is
  // replaced by 0x57, 'W'. The casts matter because plain char may be signed, which would make
  // bytes from 0x80 up negative.
  for (int K = 1; K <= 255; ++K) {
    const auto Expected = static_cast<unsigned char>(K == 88 ? 0x57 : K);
    ASSERT_EQ(static_cast<unsigned char>(L[static_cast<std::size_t>(K - 1)]), Expected) << K;
  }
  EXPECT_EQ(L.find('X'), std::string::npos);
  EXPECT_EQ(L.substr(86, 2), "WW");
  // Swapping case turns the x, y, z of L into "XYZ" at index 119 of M, followed by '{'. Each copy
  // of M thus holds a partial match for the tail "XYZWQABGH", which no copy of L does.
  EXPECT_EQ(M, SwapCase(L).ToStd());
  EXPECT_EQ(M.substr(86, 2), "ww");
  std::string Nine;
  for (int I = 0; I < 9; ++I) Nine += L;
  EXPECT_EQ(Str(135), Nine + "XYZWQABGH");
  EXPECT_EQ(Str(136), Str(135));
  EXPECT_EQ(Sub(136), L + L + "XYZ");
  EXPECT_EQ(Sub(138), M + M + "XYZ");
  // The tail starts at index 9 * 255 = 2295, and its 9 bytes bring the string to the 2304 of the
  // size table.
  EXPECT_EQ(Str(137).substr(2295), "XYZWQABGH");
}

TEST(SwapCaseTest, ExchangesOnlyTheAsciiLetters) {
  const std::pair<std::string, std::string> Cases[] = {
      {"", ""},
      {"aZ", "Az"},
      {"@[`{", "@[`{"},            // the neighbours of the letter ranges stay
      {"\xC4\xE4x", "\xC4\xE4X"},  // bytes from 0x80 up stay
  };
  for (const auto& [In, Out] : Cases) EXPECT_EQ(SwapCase(In).ToStd(), Out) << In;
  // The explicit length of 3 keeps the zero byte and the letter after it; built from the bare
  // literal, the string would end after "a".
  EXPECT_EQ(SwapCase(std::string("a\0B", 3)).ToStd(), std::string("A\0b", 3));
}

TEST_F(WorkloadTest, BytesOccurWhereTheTableSaysSo) {
  std::set<unsigned char> Seen;
  for (int J = 0; J < WorkloadPairCount; ++J) {
    for (const std::string& Text : {Sub(J), Str(J)}) {
      for (const char C : Text) {
        const auto B = static_cast<unsigned char>(C);
        Seen.insert(B);
        EXPECT_NE(B, 0) << "pair " << J;
        // Only these four pairs may hold control bytes, since their repeated block counts up from
        // 0x01.
        const bool Generated = J >= 135 && J <= 138;
        if (J < 82) {
          EXPECT_TRUE(B >= 0x20 && B < 0x7F) << "pair " << J;
        }
        if (B >= 0x80) {
          EXPECT_TRUE(J == 118 || J == 134 || Generated) << "pair " << J;
        }
        if (B < 0x20) {
          EXPECT_TRUE(Generated) << "pair " << J;
        }
      }
    }
  }
  // The count proves full coverage only together with the check against 0 above, as a zero byte
  // would otherwise stand in for a missing value.
  EXPECT_EQ(Seen.size(), 255U);  // every byte 0x01 .. 0xFF
}

TEST_F(WorkloadTest, CorrectSearchFindsTheKnownPositions) {
  for (std::int32_t Offset = 1; Offset <= 11; ++Offset) {
    SCOPED_TRACE(Offset);
    // Nine blocks of 255 bytes precede the tail, so the match is at 2295 + 1 = 2296. The 513-byte
    // substring also needs the last two blocks and so starts after seven: 7 * 255 + 1 = 1786.
    EXPECT_EQ(Search(135, Offset), 2296);
    EXPECT_EQ(Search(137, Offset), 2296);
    EXPECT_EQ(Search(136, Offset), 1786);
    EXPECT_EQ(Search(138, Offset), 1786);
    EXPECT_EQ(Search(109, Offset), 20);
    EXPECT_EQ(Search(110, Offset), 20);
    // The 47-byte substring occurs at 1, 10 and 19, so its occurrences overlap. A match starting
    // exactly at the offset counts: offset 10 still gives 10, while 11 gives 19.
    EXPECT_EQ(Search(130, Offset), Offset == 1 ? 1 : Offset <= 10 ? 10 : 19);
    EXPECT_EQ(Search(164, Offset), 0);
  }
}

TEST_F(WorkloadTest, BuildingAgainGivesTheSameTables) {
  // The texts are copied before the rebuild, so the comparison does not read the tables against
  // themselves. The size check after it catches a rebuild that appends instead of replacing.
  const std::string Before = Str(121) + Sub(124) + Str(138);
  BuildBenchmarkWorkload();
  ASSERT_EQ(BenchStrings.size(), static_cast<std::size_t>(WorkloadPairCount));
  EXPECT_EQ(Str(121) + Sub(124) + Str(138), Before);
}

}  // namespace

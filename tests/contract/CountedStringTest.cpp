// Layout and lifetime of the program's string type.
#include <gtest/gtest.h>

#include <cstring>

#include "contract/CountedString.h"

namespace {

std::int32_t HeaderField(CountedString S, int Offset) {
  std::int32_t Value = 0;
  std::memcpy(&Value, S + Offset, sizeof Value);
  return Value;
}

TEST(CountedString, LayoutOfAHeapString) {
  const TString S("abc");
  ASSERT_NE(S.Value(), nullptr);
  EXPECT_EQ(HeaderField(S.Value(), -4), 3);
  EXPECT_EQ(HeaderField(S.Value(), -8), 1);
  EXPECT_EQ(S.Value()[3], '\0');
  EXPECT_EQ(Length(nullptr), 0);
  EXPECT_EQ(TString("").Value(), nullptr);
}

TEST(CountedString, HoldingAndReleasingCounts) {
  TString A("shared");
  {
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is tested
    const TString B = A;  // one block, two holders
    EXPECT_EQ(B.Value(), A.Value());
    EXPECT_EQ(A.RefCount(), 2);
  }
  EXPECT_EQ(A.RefCount(), 1);
  TString C = std::move(A);
  EXPECT_EQ(C.RefCount(), 1);
  EXPECT_EQ(A.Value(), nullptr);  // NOLINT(bugprone-use-after-move)
}

TEST(CountedString, ConstantStringsAreNeverCountedOrWritten) {
  static constexpr TConstString Zero{"0"};
  const TString A = Zero;
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is tested
  const TString B = A;
  EXPECT_EQ(A.Value(), Zero.Value());
  EXPECT_EQ(A.RefCount(), -1);
  EXPECT_EQ(B.RefCount(), -1);
  EXPECT_EQ(Length(A.Value()), 1);
  // Appending to a constant makes a heap copy; the constant stays as it was.
  TString C = Zero;
  C.Append("1");
  EXPECT_EQ(C.ToStd(), "01");
  EXPECT_EQ(Zero.RefCount, -1);
  EXPECT_EQ(std::string(Zero.Chars), "0");
}

TEST(CountedString, AppendingGrowsInPlace) {
  TString S;
  const char* Before = nullptr;
  int Moves = 0;
  for (int I = 0; I < 10000; ++I) {
    S.Append(static_cast<char>('a' + I % 26));
    if (S.Value() != Before) ++Moves;
    Before = S.Value();
  }
  EXPECT_EQ(S.Length(), 10000);
  EXPECT_EQ(S.Value()[10000], '\0');
  EXPECT_LT(Moves, 40);  // geometric growth, not a copy per character
}

TEST(CountedString, AppendingToASharedStringLeavesTheOtherHolderAlone) {
  TString A("abc");
  const TString B = A;
  A.Append("d");
  EXPECT_EQ(A.ToStd(), "abcd");
  EXPECT_EQ(B.ToStd(), "abc");
  EXPECT_EQ(B.RefCount(), 1);
}

TEST(CountedString, ZeroLengthFieldStillReleasesTheWholeBlock) {
  // Run under AddressSanitizer this also shows that nothing leaks.
  TString S("characters still here");
  S.OverwriteLengthField(0);
  EXPECT_NE(S.Value(), nullptr);
  EXPECT_EQ(S.Length(), 0);
  EXPECT_EQ(S.Value()[0], 'c');
}

TEST(CountedString, UpperCaseCopyFoldsOnlyAsciiLetters) {
  std::string All;
  for (int I = 0; I < 256; ++I) All += static_cast<char>(I);
  const TString Src(All);
  const TString Up = UpperCaseCopy(Src.Value());
  ASSERT_EQ(Up.Length(), 256);
  for (int I = 0; I < 256; ++I) {
    const int Want = (I >= 'a' && I <= 'z') ? I - 32 : I;
    EXPECT_EQ(static_cast<unsigned char>(Up.Value()[I]), Want);
  }
  EXPECT_EQ(UpperCaseCopy(nullptr).Value(), nullptr);
}

}  // namespace

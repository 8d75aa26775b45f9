// The MMX candidates Skavix_MVR_MMX_5 and _6 and their inner routines
// UpperCaseCopy_MMX and CharSearch_MMX.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "candidates/Candidates.h"
#include "measurement/Registry.h"
#include "platform/AccessFaultGuard.h"
#include "support/CandidateCases.h"

namespace {

const CandidateFunction MMXCopies[] = {
    &Skavix_MVR_MMX_5_a, &Skavix_MVR_MMX_5_b, &Skavix_MVR_MMX_5_c, &Skavix_MVR_MMX_5_d,
    &Skavix_MVR_MMX_6_a, &Skavix_MVR_MMX_6_b, &Skavix_MVR_MMX_6_c, &Skavix_MVR_MMX_6_d,
};

// Count bytes in a fixed mixed order that runs through all 256 byte values
// (37 is odd) before any repeats, so that every string of 256 or more holds
// every value, 0x40, 0x5B, 0x60 and 0x7B next to the letters included.
std::string MixedBytes(int Count) {
  std::string Out;
  for (int K = 0; K < Count; ++K) Out += static_cast<char>((K * 37 + 97) & 0xFF);
  return Out;
}

// x87 arithmetic: with MMX state left behind (no EMMS) the register stack is
// full and the result is NaN.
long double X87Result() {
  volatile long double A = 1.25L;
  volatile long double B = 3.0L;
  return A * B + 0.5L;
}

// A string at Chars with a constant-string header written in front of it.
CountedString WriteCounted(char* Chars, const std::string& Text, std::int32_t LengthField) {
  const std::int32_t Header[2] = {-1, LengthField};
  std::memcpy(Chars - sizeof Header, Header, sizeof Header);
  // Counted strings end by their length field, not by a zero byte.
  std::memcpy(Chars, Text.data(), Text.size());  // NOLINT(bugprone-not-null-terminated-result)
  return Chars;
}

TEST(UpperCaseCopyMMX, TestDataHoldsEveryByteValue) {
  const std::string Bytes = MixedBytes(256);
  EXPECT_EQ(std::set<char>(Bytes.begin(), Bytes.end()).size(), 256U);
}

TEST(UpperCaseCopyMMX, FoldsFromEveryAlignmentAndWritesNothingPastU) {
  // Source characters start at 8-byte boundary + Shift; the storage after
  // the string holds lower-case letters, so a read past its end would write
  // a folded 'Q' past the end of U, over its terminating zero byte.
  std::vector<int> Lengths;
  for (int L = 1; L <= 40; ++L) Lengths.push_back(L);
  for (const int L : {255, 256, 257, 263}) Lengths.push_back(L);
  for (int Shift = 0; Shift < 8; ++Shift) {
    for (const int L : Lengths) {
      alignas(16) char Storage[16 + 272 + 16];
      std::memset(Storage, 'q', sizeof Storage);
      const std::string Text = MixedBytes(L);
      const CountedString Src = WriteCounted(Storage + 16 + Shift, Text, L);
      TString U("previous value");
      UpperCaseCopy_MMX(Src, U);
      ASSERT_EQ(U.Length(), L) << "Shift " << Shift;
      for (int K = 0; K < L; ++K) {
        ASSERT_EQ(static_cast<unsigned char>(U.Value()[K]),
                  Fold(static_cast<unsigned char>(Text[static_cast<std::size_t>(K)])))
            << "L " << L << " Shift " << Shift << " K " << K;
      }
      ASSERT_EQ(U.Value()[L], '\0') << "written past U: L " << L << " Shift " << Shift;
      ASSERT_EQ(U.RefCount(), 1);
    }
  }
}

TEST(UpperCaseCopyMMX, LengthsAroundTheEightByteSteps) {
  // 16: the first block is folded twice; 17 to 19 leave one to three bytes
  // for the byte steps; 15 takes the four-byte steps.
  for (int L = 15; L <= 19; ++L) {
    alignas(16) char Storage[16 + 32 + 8];
    std::memset(Storage, 'z', sizeof Storage);
    const std::string Text = std::string("abcdefghijklmnopqrstuvwxyz").substr(0, L);
    const CountedString Src = WriteCounted(Storage + 16, Text, L);
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(Src) % 8, 0U);
    TString U;
    UpperCaseCopy_MMX(Src, U);
    EXPECT_EQ(U.ToStd(), std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ").substr(0, L));
    EXPECT_EQ(U.Value()[L], '\0') << L;
  }
}

TEST(UpperCaseCopyMMX, ReadsNothingPastSrcAndEmptySrcEmptiesDest) {
  TGuardedString Area;
  for (int L = 1; L <= 257; L = (L == 70 ? 256 : L + 1)) {
    const std::string Text = MixedBytes(L);
    const CountedString Src = Area.Place(Text);
    TString U;
    GuardedCall(&UpperCaseCopy_MMX, Src, std::ref(U));
    ASSERT_EQ(U.Length(), L);
    EXPECT_EQ(U.ToStd(), UpperCaseCopy(Src).ToStd()) << L;
  }
  TString U("old");
  UpperCaseCopy_MMX(nullptr, U);
  EXPECT_EQ(U.Value(), nullptr);
  U = TString("old");
  UpperCaseCopy_MMX(Area.Place("abc", 0), U);
  EXPECT_EQ(U.Value(), nullptr);
}

// Expected CharSearch result: first 1-based position >= Offset folding to Ch.
std::int32_t FirstFolded(char Ch, const std::string& S, std::int32_t Offset) {
  if (Offset < 1) return 0;
  for (std::size_t K = static_cast<std::size_t>(Offset) - 1; K < S.size(); ++K) {
    if (Fold(static_cast<unsigned char>(S[K])) == Fold(static_cast<unsigned char>(Ch))) {
      return static_cast<std::int32_t>(K + 1);
    }
  }
  return 0;
}

TEST(CharSearchMMX, FindsTheMatchInEveryBytePositionOfABlockAndInTheTail) {
  // One or two neighbouring matches at every position of strings of 0 to 44
  // characters, from every offset: each of the eight bytes of a block at
  // every block start, both bytes of a pair (the lower is found), up to 14
  // characters after the last block, and the byte steps for short rests.
  TGuardedString Area;
  for (int N = 0; N <= 44; ++N) {
    for (int At = 0; At <= N; ++At) {
      for (const int Width : {1, 2}) {
        std::string S(static_cast<std::size_t>(N), 'x');
        for (int K = At; K < At + Width && K >= 1 && K <= N; ++K) {
          S[static_cast<std::size_t>(K - 1)] = 'Q';
        }
        const CountedString Str = Area.Place(S);
        for (int Offset = -1; Offset <= N + 2; ++Offset) {
          ASSERT_EQ(GuardedCall(&CharSearch_MMX, 'q', Str, Offset), FirstFolded('q', S, Offset))
              << "N " << N << " At " << At << " Width " << Width << " Offset " << Offset;
        }
      }
    }
  }
}

TEST(CharSearchMMX, FoldsEveryByteValueLikeTheTable) {
  // Each byte value searched in strings holding every byte value once, in
  // two orders: 'a'..'z' match their upper-case partners only, other bytes
  // only themselves (0x40 not 0x60, 0xC4 not 0xE4).
  std::string Down;
  std::string Up;
  for (int B = 0; B < 256; ++B) {
    Up += static_cast<char>(B);
    Down += static_cast<char>(255 - B);
  }
  for (const std::string& S : {Up, Down, MixedBytes(300)}) {
    const TString Str(S);
    for (int B = 0; B < 256; ++B) {
      const char Ch = static_cast<char>(B);
      for (const int Offset : {1, 2, 5, 9, 100}) {
        ASSERT_EQ(CharSearch_MMX(Ch, Str.Value(), Offset), FirstFolded(Ch, S, Offset))
            << B << " from " << Offset;
      }
    }
  }
  EXPECT_EQ(CharSearch_MMX('a', nullptr, 1), 0);
  EXPECT_EQ(CharSearch_MMX('a', TString("A").Value(), INT_MIN), 0);
}

TEST(MMXRoutines, LeaveX87ArithmeticWorking) {
  const long double Expected = 4.25L;
  ASSERT_EQ(X87Result(), Expected);
  TString U;
  UpperCaseCopy_MMX(TString("abcdefghijklmnopqrstuvwxyz").Value(), U);  // eight-byte steps
  EXPECT_EQ(X87Result(), Expected) << "UpperCaseCopy_MMX";
  const TString Long("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxQxx");
  EXPECT_EQ(CharSearch_MMX('q', Long.Value(), 1), 38);  // no block match, tail
  EXPECT_EQ(X87Result(), Expected) << "CharSearch_MMX, match after the blocks";
  EXPECT_EQ(CharSearch_MMX('q', Long.Value(), 30), 38);  // match in a block
  EXPECT_EQ(X87Result(), Expected) << "CharSearch_MMX, match in a block";
  const TString Sub("xxxxxxxxxxxxxxxxxxQx");
  const TString One("q");
  for (const CandidateFunction Candidate : MMXCopies) {
    EXPECT_EQ(Candidate(Sub.Value(), Long.Value(), 1), 20);
    EXPECT_EQ(Candidate(One.Value(), Long.Value(), 1), 38);
    EXPECT_EQ(X87Result(), Expected);
  }
}

TEST(MMXRoutines, AccessFaultInsideTheCopyUnwindsAndReleasesU) {
  // A SubStr whose length field claims more characters than its storage has:
  // the copy routine faults inside its eight-byte loop. The error reaches the
  // caller, the candidate releases U (the leak checker of the sanitizer build
  // would report it) and x87 arithmetic still works.
  TGuardedString Area;
  const CountedString Sub = Area.Place("abcdefghijklmnopqrstuvwx", 100);
  const TString Str(std::string(200, 'a'));
  for (const CandidateFunction Candidate : MMXCopies) {
    EXPECT_THROW(GuardedCall(Candidate, Sub, Str.Value(), 1), EAccessViolation);
    EXPECT_EQ(X87Result(), 4.25L);
  }
}

TEST(MMXCandidates, AgreeWithTheReferenceOnRandomCases) {
  EXPECT_TRUE(AgreeOnRandomCases({std::begin(MMXCopies), std::end(MMXCopies)}, 300000));
}

}  // namespace

// The assembly candidates that search an upper-cased copy of the substring
// (Skavix_MVR_IA32_5, _11, _12, _13 and Skavix_MVR_MMX_7) and the copy
// routines UpperCaseCopy_IA32_a .. _d: placement, contract, reads that stay
// inside the strings, release of the copy when an access fault passes, and a
// random comparison with the reference.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "candidates/Candidates.h"
#include "core/Registry.h"
#include "core/TestStrings.h"
#include "platform/AccessFaultGuard.h"

namespace {

struct TEntry {
  const char* Name;
  CandidateFunction Function;
  char Digit;
};

const TEntry Entries[] = {
    {"Skavix_MVR_IA32_5_a", &Skavix_MVR_IA32_5_a, 'C'},
    {"Skavix_MVR_IA32_5_b", &Skavix_MVR_IA32_5_b, '8'},
    {"Skavix_MVR_IA32_5_c", &Skavix_MVR_IA32_5_c, '4'},
    {"Skavix_MVR_IA32_5_d", &Skavix_MVR_IA32_5_d, '0'},
    {"Skavix_MVR_IA32_11_a", &Skavix_MVR_IA32_11_a, '0'},
    {"Skavix_MVR_IA32_11_b", &Skavix_MVR_IA32_11_b, 'C'},
    {"Skavix_MVR_IA32_11_c", &Skavix_MVR_IA32_11_c, '8'},
    {"Skavix_MVR_IA32_11_d", &Skavix_MVR_IA32_11_d, '4'},
    {"Skavix_MVR_IA32_12_a", &Skavix_MVR_IA32_12_a, '0'},
    {"Skavix_MVR_IA32_12_b", &Skavix_MVR_IA32_12_b, 'C'},
    {"Skavix_MVR_IA32_12_c", &Skavix_MVR_IA32_12_c, '8'},
    {"Skavix_MVR_IA32_12_d", &Skavix_MVR_IA32_12_d, '4'},
    {"Skavix_MVR_IA32_13_a", &Skavix_MVR_IA32_13_a, '0'},
    {"Skavix_MVR_IA32_13_b", &Skavix_MVR_IA32_13_b, '4'},
    {"Skavix_MVR_IA32_13_c", &Skavix_MVR_IA32_13_c, '8'},
    {"Skavix_MVR_IA32_13_d", &Skavix_MVR_IA32_13_d, 'C'},
    {"Skavix_MVR_MMX_7_a", &Skavix_MVR_MMX_7_a, '0'},
};

using TCopyRoutine = void (*)(CountedString, TString&);

struct TCopyEntry {
  const char* Name;
  TCopyRoutine Routine;
  char Digit;
};

const TCopyEntry CopyRoutines[] = {
    {"UpperCaseCopy_IA32_a", &UpperCaseCopy_IA32_a, '8'},
    {"UpperCaseCopy_IA32_b", &UpperCaseCopy_IA32_b, 'C'},
    {"UpperCaseCopy_IA32_c", &UpperCaseCopy_IA32_c, '0'},
    {"UpperCaseCopy_IA32_d", &UpperCaseCopy_IA32_d, '4'},
};

// Two string slots, each ending where an inaccessible page begins: the byte
// after a placed string's last character is unreadable, so a candidate that
// reads one character too far faults. Placed strings are constants
// (reference count -1) with the length field the caller chooses.
class TGuardedStrings {
 public:
  static constexpr std::size_t SlotBytes = std::size_t{2} * 4096;

  TGuardedStrings() {
    PageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    SlotSize = ((SlotBytes + PageSize - 1) / PageSize) * PageSize + PageSize;
    void* Mapping =
        mmap(nullptr, 2 * SlotSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Mapping == MAP_FAILED) throw std::runtime_error("mmap failed");
    Base = static_cast<char*>(Mapping);
    for (int Slot = 0; Slot < 2; ++Slot) {
      if (mprotect(GuardOf(Slot), PageSize, PROT_NONE) != 0) {
        throw std::runtime_error("mprotect failed");
      }
    }
  }
  ~TGuardedStrings() { munmap(Base, 2 * SlotSize); }
  TGuardedStrings(const TGuardedStrings&) = delete;
  TGuardedStrings& operator=(const TGuardedStrings&) = delete;

  // Places Chars at the end of the slot with the given length field.
  CountedString Place(int Slot, std::string_view Chars, std::int32_t LengthField) {
    char* First = GuardOf(Slot) - Chars.size();
    const std::int32_t RefCount = -1;
    std::memcpy(First - 8, &RefCount, 4);
    std::memcpy(First - 4, &LengthField, 4);
    if (!Chars.empty()) std::memcpy(First, Chars.data(), Chars.size());
    return First;
  }
  // Places Chars with their own length; the empty text is the null string.
  CountedString Place(int Slot, std::string_view Chars) {
    if (Chars.empty()) return nullptr;
    return Place(Slot, Chars, static_cast<std::int32_t>(Chars.size()));
  }

 private:
  char* GuardOf(int Slot) const {
    return Base + static_cast<std::size_t>(Slot) * SlotSize + SlotSize - PageSize;
  }

  std::size_t PageSize = 0;
  std::size_t SlotSize = 0;
  char* Base = nullptr;
};

const std::string Nul(1, '\0');

TEST(IA32Candidates, CopiesAndCopyRoutinesLieAtTheirOffsets) {
  for (const TEntry& Entry : Entries) {
    EXPECT_EQ(AlignDigit(Entry.Function), Entry.Digit) << Entry.Name;
    const int Index = CandidateIndexOf(Entry.Name);
    ASSERT_GE(Index, 0) << Entry.Name;
    EXPECT_EQ(CandidateTable[static_cast<std::size_t>(Index)].Function, Entry.Function)
        << Entry.Name;
  }
  for (const TCopyEntry& Copy : CopyRoutines) {
    EXPECT_EQ(AlignDigit(reinterpret_cast<const void*>(Copy.Routine)), Copy.Digit) << Copy.Name;
  }
}

struct TCase {
  std::string SubStr;
  std::string S;
  std::int32_t Offset;
  std::int32_t Expected;
};

const std::string Name = "Marius Tovle Brandvensel";

const TCase Cases[] = {
    {"a", "A", 1, 1},
    {"A", "a", 1, 1},
    {"ZZ", "AZBZZ", 1, 4},
    {"ZZ", "ABZZ", 1, 3},
    {"ZZ", "ZZ", 1, 1},
    {"", "a", 1, 0},
    {"a", "", 1, 0},
    {"", "", 1, 0},
    {"a", "b", 1, 0},
    {"kip", "abcdefghkip", 0, 0},
    {"kip", "abcdefghkip", -1, 0},
    {"kip", "abcdefghkip", -22, 0},
    {"kip", "abcdefghkip", INT_MIN, 0},
    {"kip", "abcdefghkip", INT_MAX, 0},
    {"kip", "abcdefghkip", 9, 9},
    {"kip", "abcdefghkip", 10, 0},
    {"B", "ABCDE", 2, 2},
    {"B", "ABCDE", 3, 0},
    {"E", "ABCDE", 5, 5},  // o = n, one character equal to S[n]
    {"e", "ABCDE", 1, 5},  // found only at the last position the scan reaches
    {"l", Name, 12, 24},
    {"e", "ABCDE", 6, 0},  // o > n
    {"ABCDE", "ABCDE", 1, 1},
    {"ABCDE", "ABCDE", 2, 0},
    {"ABCDEF", "ABCDE", 1, 0},
    {"ens", Name, 1, 20},
    {"ENS", Name, 1, 20},
    {"ens", Name, 20, 20},
    {"ens", Name, 21, 0},
    {"sel", Name, 1, 22},  // the match ends on the last character
    {"sel", Name, 23, 0},  // m > n - o + 1: answered by the fit check
    {"LE", Name, 1, 11},
    {"eL", Name, 1, 23},
    {"la", "abcL", 1, 0},  // first character only as S's last: the scan ends there
    {"lab", "xlaxxL", 1, 0},
    {"lab", "xlabxL", 1, 2},
    {"hello", "xxHELLOxx", 1, 3},
    {"HELLO", "xxhelloxx", 1, 3},
    {"hElLo", "xxHeLlOxx", 2, 3},
    {Nul, "ABCDE", 1, 0},
    {Nul, "a" + Nul + "b", 1, 2},
    {Nul, "b", 1, 0},
    {"E" + Nul, "ABCDE", 1, 0},
    {Repeat(Nul, 4) + "\x01\x08", Repeat(Nul, 8) + "\x01\x08\x01", 1, 5},
    {Nul + Nul, Nul + Nul, 2, 0},
    {"\xE4", "\xC4", 1, 0},
    {"\xC4", "\xC4", 1, 1},
    {"\x40", "\x60", 1, 0},
    {"\x5B", "\x7B", 1, 0},
    {"\x7B", "\x7B", 1, 1},
    // Substrings around the eight-character passes of the copy routine,
    // found at the very end of S.
    {"abcdefg", "xxABCDEFG", 1, 3},
    {"abcdefgh", "xxABCDEFGH", 1, 3},
    {"abcdefghi", "xxABCDEFGHI", 1, 3},
    {"abcdefghijklmnop", "xABCDEFGHIJKLMNOP", 1, 2},
    {"abcdefghijklmnopq", "xABCDEFGHIJKLMNOPQ", 1, 2},
    {"abcdefghijklmnopq", "xABCDEFGHIJKLMNOPx", 1, 0},
};

TEST(IA32Candidates, ContractCasesWithTheLastCharacterBeforeAnInaccessiblePage) {
  TGuardedStrings Guarded;
  for (const TCase& Case : Cases) {
    const CountedString Sub = Guarded.Place(0, Case.SubStr);
    const CountedString Str = Guarded.Place(1, Case.S);
    ASSERT_EQ(Skavix_Ref_a(Sub, Str, Case.Offset), Case.Expected);
    for (const TEntry& Entry : Entries) {
      EXPECT_EQ(GuardedCall(Entry.Function, Sub, Str, Case.Offset), Case.Expected)
          << Entry.Name << ": \"" << Case.SubStr << "\" in \"" << Case.S << "\" from "
          << Case.Offset;
    }
  }
}

TEST(IA32Candidates, ZeroLengthFieldIsTheEmptyString) {
  TGuardedStrings Guarded;
  const std::string Text = "abcab";
  for (const TEntry& Entry : Entries) {
    // As substring, as string, and as both; the characters are still there.
    CountedString Sub = Guarded.Place(0, "ab", 0);
    CountedString Str = Guarded.Place(1, Text);
    EXPECT_EQ(GuardedCall(Entry.Function, Sub, Str, 1), 0) << Entry.Name;
    Sub = Guarded.Place(0, "ab");
    Str = Guarded.Place(1, Text, 0);
    EXPECT_EQ(GuardedCall(Entry.Function, Sub, Str, 1), 0) << Entry.Name;
    Sub = Guarded.Place(0, "ab", 0);
    EXPECT_EQ(GuardedCall(Entry.Function, Sub, Str, 1), 0) << Entry.Name;
    // A length field of 0 on a string of no characters at all.
    EXPECT_EQ(GuardedCall(Entry.Function, Guarded.Place(0, "", 0), Guarded.Place(1, "", 0), 1), 0)
        << Entry.Name;
  }
}

TEST(IA32Candidates, SameStringAsBothArguments) {
  const TString Text = Bytes("HeLLo wOrld, hello");
  for (const TEntry& Entry : Entries) {
    EXPECT_EQ(Entry.Function(Text.Value(), Text.Value(), 1), 1) << Entry.Name;
    for (int Offset = 2; Offset <= Text.Length() + 1; ++Offset) {
      EXPECT_EQ(Entry.Function(Text.Value(), Text.Value(), Offset), 0) << Entry.Name << Offset;
    }
  }
}

TEST(IA32Candidates, SingleBytesMatchOnlyThemselvesAndTheirCasePartner) {
  TGuardedStrings Guarded;
  for (int A = 0; A < 256; ++A) {
    const CountedString Sub = Guarded.Place(0, std::string(1, static_cast<char>(A)));
    for (int B = 0; B < 256; ++B) {
      const CountedString Str = Guarded.Place(1, std::string(1, static_cast<char>(B)));
      const std::int32_t Expected =
          Fold(static_cast<unsigned char>(A)) == Fold(static_cast<unsigned char>(B)) ? 1 : 0;
      for (const TEntry& Entry : Entries) {
        ASSERT_EQ(Entry.Function(Sub, Str, 1), Expected) << Entry.Name << " " << A << " " << B;
      }
    }
  }
}

// A string whose length field claims more characters than are readable
// makes the scan or the fill run into the inaccessible page. The fault must
// come out as an error and the upper-cased copy must still be released (the
// leak checker of the sanitizer build sees it if not).
TEST(IA32Candidates, AccessFaultInsideTheCandidateBecomesAnErrorAndReleasesTheCopy) {
  TGuardedStrings Guarded;
  const TString LongS = Bytes(std::string(200, 'x'));
  for (const TEntry& Entry : Entries) {
    // The scan reads S past its readable characters.
    CountedString Sub = Guarded.Place(0, "ab");
    CountedString Str = Guarded.Place(1, "xxxx", 100);
    EXPECT_THROW(GuardedCall(Entry.Function, Sub, Str, 1), EAccessViolation) << Entry.Name;
    // Filling the copy reads SubStr past its readable characters.
    Sub = Guarded.Place(0, "ab", 64);
    EXPECT_THROW(GuardedCall(Entry.Function, Sub, LongS.Value(), 1), EAccessViolation)
        << Entry.Name;
    // Afterwards the candidate works as before.
    EXPECT_EQ(Entry.Function(Guarded.Place(0, "XX"), LongS.Value(), 7), 7) << Entry.Name;
  }
}

TEST(UpperCaseCopyIA32, FoldsEveryCharacterIntoANewStringOfTheSameLength) {
  TGuardedStrings Guarded;
  std::string AllBytes;
  for (int B = 0; B < 256; ++B) AllBytes += static_cast<char>(255 - B);
  std::vector<std::size_t> Lengths;
  for (std::size_t L = 1; L <= 41; ++L) Lengths.push_back(L);
  Lengths.push_back(255);
  Lengths.push_back(256);
  for (const TCopyEntry& Copy : CopyRoutines) {
    for (const std::size_t L : Lengths) {
      const std::string Text = AllBytes.substr(256 - L);
      const CountedString Src = Guarded.Place(0, Text);
      TString Dest;
      Copy.Routine(Src, Dest);
      ASSERT_EQ(Dest.Length(), static_cast<std::int32_t>(L)) << Copy.Name;
      EXPECT_EQ(Dest.RefCount(), 1) << Copy.Name;
      EXPECT_EQ(Dest.Value()[L], '\0') << Copy.Name << " wrote past the copy, length " << L;
      for (std::size_t K = 0; K < L; ++K) {
        ASSERT_EQ(static_cast<unsigned char>(Dest.Value()[K]),
                  Fold(static_cast<unsigned char>(Text[K])))
            << Copy.Name << " length " << L << " character " << K + 1;
      }
    }
  }
}

TEST(UpperCaseCopyIA32, EmptySourceLeavesDestEmptyAndTheOldStringIsNotWritten) {
  TGuardedStrings Guarded;
  for (const TCopyEntry& Copy : CopyRoutines) {
    TString Dest = Bytes("old");
    const TString Kept = Dest;  // shares Dest's block
    Copy.Routine(Guarded.Place(0, "ens"), Dest);
    EXPECT_EQ(Dest.ToStd(), "ENS") << Copy.Name;
    EXPECT_EQ(Kept.ToStd(), "old") << Copy.Name;
    Copy.Routine(nullptr, Dest);
    EXPECT_EQ(Dest.Value(), nullptr) << Copy.Name;
    Dest = Bytes("old");
    Copy.Routine(Guarded.Place(0, "abc", 0), Dest);
    EXPECT_EQ(Dest.Value(), nullptr) << Copy.Name;
  }
}

// Random cases compared with the reference. Bytes lean towards a few letters
// and their case partners so that partial and full matches are common, with
// the zero byte, the punctuation next to the letters and bytes from 0x80.
class TCaseGenerator {
 public:
  explicit TCaseGenerator(std::uint32_t Seed) : Random(Seed) {}

  char Byte() {
    static const char Few[] = {'a', 'b', 'A', 'B'};
    static const char Edge[] = {'\0', '@', '`', '[', '{', 'z', 'Z', '\xC4', '\xE4', '\x80', '\xFF'};
    const int Pick = Below(10);
    if (Pick < 6) return Few[Below(4)];
    if (Pick < 8) return Edge[Below(static_cast<int>(sizeof Edge))];
    return static_cast<char>(Below(256));
  }

  std::size_t LengthUpTo(int Limit) {
    if (Below(4) == 0) {  // near a multiple of 4, 8 or 16
      const int Unit = 4 << Below(3);
      const int Near = Unit * Below(Limit / Unit + 1) + Below(3) - 1;
      return static_cast<std::size_t>(std::max(0, std::min(Near, Limit)));
    }
    return static_cast<std::size_t>(Below(Limit + 1));
  }

  std::string Text(std::size_t Size) {
    std::string Out(Size, '\0');
    for (char& C : Out) C = Byte();
    return Out;
  }

  // A piece of S with some letters' case exchanged, or random bytes.
  std::string SubStrFor(const std::string& S) {
    if (!S.empty() && Below(2) == 0) {
      const std::size_t Start = static_cast<std::size_t>(Below(static_cast<int>(S.size())));
      const std::size_t Size = static_cast<std::size_t>(
          1 + Below(static_cast<int>(std::min<std::size_t>(S.size() - Start, 20))));
      std::string Out = S.substr(Start, Size);
      for (char& C : Out) {
        if (Below(3) == 0 && ((C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z'))) C ^= 0x20;
      }
      if (Below(4) == 0)
        Out[static_cast<std::size_t>(Below(static_cast<int>(Out.size())))] = Byte();
      return Out;
    }
    return Text(LengthUpTo(Below(8) == 0 ? 40 : 6));
  }

  std::int32_t OffsetFor(std::size_t N) {
    const int Pick = Below(20);
    if (Pick == 0) return INT_MIN;
    if (Pick == 1) return INT_MAX;
    if (Pick < 10) return 1;
    return Below(static_cast<int>(N) + 5) - 2;
  }

  int Below(int Bound) { return std::uniform_int_distribution<int>(0, Bound - 1)(Random); }

 private:
  std::mt19937 Random;
};

TEST(IA32Candidates, AgreeWithTheReferenceOnRandomCases) {
  TGuardedStrings Guarded;
  TCaseGenerator Generator(20261222);
  const TCandidateCallScope Scope;
  for (int Case = 0; Case < 300000; ++Case) {
    const std::string S = Generator.Text(Generator.LengthUpTo(Generator.Below(8) == 0 ? 600 : 48));
    const std::string Sub = Generator.SubStrFor(S);
    const std::int32_t Offset = Generator.OffsetFor(S.size());
    const CountedString SubValue =
        Generator.Below(30) == 0 ? Guarded.Place(0, Sub, 0) : Guarded.Place(0, Sub);
    CountedString SValue = Generator.Below(30) == 0 ? Guarded.Place(1, S, 0) : Guarded.Place(1, S);
    if (Generator.Below(100) == 0) SValue = SubValue;
    const std::int32_t Expected = Skavix_Ref_a(SubValue, SValue, Offset);
    for (const TEntry& Entry : Entries) {
      ASSERT_EQ(Entry.Function(SubValue, SValue, Offset), Expected)
          << Entry.Name << ", case " << Case << ": SubStr size " << Length(SubValue) << ", S size "
          << Length(SValue) << ", offset " << Offset;
    }
  }
}

}  // namespace

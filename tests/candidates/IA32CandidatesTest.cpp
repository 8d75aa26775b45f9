// The assembly candidates that search an upper-cased copy of the substring
// (Skavix_MVR_IA32_5, _11, _12, _13 and Skavix_MVR_MMX_7) and the copy
// routines UpperCaseCopy_IA32_a .. _d: contract, reads that stay inside the
// strings, release of the copy when an access fault passes, and a random
// comparison with the reference.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "candidates/Candidates.h"
#include "measurement/Registry.h"
#include "platform/AccessFaultGuard.h"
#include "support/CandidateCases.h"
#include "support/RegistryEntries.h"
#include "support/TestStrings.h"

namespace {

// The family's copies, from the registry: the copy-and-scan algorithms and
// Skavix_MVR_MMX_7, which shares their scan.
std::vector<TCandidateEntry> FamilyEntries() {
  std::vector<TCandidateEntry> Entries;
  for (const char* Part : {"Skavix_MVR_IA32_", "Skavix_MVR_MMX_7_"}) {
    for (const int Index : EntriesNamed(Part)) {
      Entries.push_back(CandidateTable[static_cast<std::size_t>(Index)]);
    }
  }
  return Entries;
}

const std::vector<TCandidateEntry> Entries = FamilyEntries();

using TCopyRoutine = void (*)(CountedString, TString&);

struct TCopyEntry {
  const char* Name;
  TCopyRoutine Routine;
};

const TCopyEntry CopyRoutines[] = {
    {"UpperCaseCopy_IA32_a", &UpperCaseCopy_IA32_a},
    {"UpperCaseCopy_IA32_b", &UpperCaseCopy_IA32_b},
    {"UpperCaseCopy_IA32_c", &UpperCaseCopy_IA32_c},
    {"UpperCaseCopy_IA32_d", &UpperCaseCopy_IA32_d},
};

TEST(IA32Candidates, ZeroLengthFieldIsTheEmptyString) {
  TGuardedString SubPlace;
  TGuardedString SPlace;
  const std::string Text = "abcab";
  for (const TCandidateEntry& Entry : Entries) {
    // As substring, as string, and as both; the characters are still there.
    CountedString Sub = SubPlace.Place("ab", 0);
    CountedString Str = SPlace.Place(Text);
    EXPECT_EQ(GuardedCall(Entry.Function, Sub, Str, 1), 0) << Entry.Name;
    Sub = SubPlace.Place("ab");
    Str = SPlace.Place(Text, 0);
    EXPECT_EQ(GuardedCall(Entry.Function, Sub, Str, 1), 0) << Entry.Name;
    Sub = SubPlace.Place("ab", 0);
    EXPECT_EQ(GuardedCall(Entry.Function, Sub, Str, 1), 0) << Entry.Name;
    // A length field of 0 on a string of no characters at all.
    EXPECT_EQ(GuardedCall(Entry.Function, SubPlace.Place("", 0), SPlace.Place("", 0), 1), 0)
        << Entry.Name;
  }
}

TEST(IA32Candidates, SameStringAsBothArguments) {
  const TString Text = Bytes("HeLLo wOrld, hello");
  for (const TCandidateEntry& Entry : Entries) {
    EXPECT_EQ(Entry.Function(Text.Value(), Text.Value(), 1), 1) << Entry.Name;
    for (int Offset = 2; Offset <= Text.Length() + 1; ++Offset) {
      EXPECT_EQ(Entry.Function(Text.Value(), Text.Value(), Offset), 0) << Entry.Name << Offset;
    }
  }
}

TEST(IA32Candidates, SingleBytesMatchOnlyThemselvesAndTheirCasePartner) {
  TGuardedString SubPlace;
  TGuardedString SPlace;
  for (int A = 0; A < 256; ++A) {
    const CountedString Sub = SubPlace.Place(std::string(1, static_cast<char>(A)));
    for (int B = 0; B < 256; ++B) {
      const CountedString Str = SPlace.Place(std::string(1, static_cast<char>(B)));
      const std::int32_t Expected =
          Fold(static_cast<unsigned char>(A)) == Fold(static_cast<unsigned char>(B)) ? 1 : 0;
      for (const TCandidateEntry& Entry : Entries) {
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
  TGuardedString SubPlace;
  TGuardedString SPlace;
  const TString LongS = Bytes(std::string(200, 'x'));
  for (const TCandidateEntry& Entry : Entries) {
    // The scan reads S past its readable characters.
    CountedString Sub = SubPlace.Place("ab");
    CountedString Str = SPlace.Place("xxxx", 100);
    EXPECT_THROW(GuardedCall(Entry.Function, Sub, Str, 1), EAccessViolation) << Entry.Name;
    // Filling the copy reads SubStr past its readable characters.
    Sub = SubPlace.Place("ab", 64);
    EXPECT_THROW(GuardedCall(Entry.Function, Sub, LongS.Value(), 1), EAccessViolation)
        << Entry.Name;
    // Afterwards the candidate works as before.
    EXPECT_EQ(Entry.Function(SubPlace.Place("XX"), LongS.Value(), 7), 7) << Entry.Name;
  }
}

TEST(UpperCaseCopyIA32, FoldsEveryCharacterIntoANewStringOfTheSameLength) {
  TGuardedString SubPlace;
  TGuardedString SPlace;
  std::string AllBytes;
  for (int B = 0; B < 256; ++B) AllBytes += static_cast<char>(255 - B);
  std::vector<std::size_t> Lengths;
  for (std::size_t L = 1; L <= 41; ++L) Lengths.push_back(L);
  Lengths.push_back(255);
  Lengths.push_back(256);
  for (const TCopyEntry& Copy : CopyRoutines) {
    for (const std::size_t L : Lengths) {
      const std::string Text = AllBytes.substr(256 - L);
      const CountedString Src = SubPlace.Place(Text);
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
  TGuardedString SubPlace;
  TGuardedString SPlace;
  for (const TCopyEntry& Copy : CopyRoutines) {
    TString Dest = Bytes("old");
    const TString Kept = Dest;  // shares Dest's block
    Copy.Routine(SubPlace.Place("ens"), Dest);
    EXPECT_EQ(Dest.ToStd(), "ENS") << Copy.Name;
    EXPECT_EQ(Kept.ToStd(), "old") << Copy.Name;
    Copy.Routine(nullptr, Dest);
    EXPECT_EQ(Dest.Value(), nullptr) << Copy.Name;
    Dest = Bytes("old");
    Copy.Routine(SubPlace.Place("abc", 0), Dest);
    EXPECT_EQ(Dest.Value(), nullptr) << Copy.Name;
  }
}

TEST(IA32Candidates, AgreeWithTheReferenceOnRandomCases) {
  std::vector<CandidateFunction> Candidates;
  Candidates.reserve(Entries.size());
  for (const TCandidateEntry& Entry : Entries) Candidates.push_back(Entry.Function);
  EXPECT_TRUE(AgreeOnRandomCases(Candidates, 300000));
}

}  // namespace

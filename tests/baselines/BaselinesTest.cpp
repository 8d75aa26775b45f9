// The baselines: the registry, the two filter searches against the oracle at
// the places where block-wise code goes wrong, strcasestr's known departures
// from the contract, and all of them through the validation chain.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "baselines/Baselines.h"
#include "baselines/MaskedFilterSearch.h"
#include "candidates/Candidates.h"
#include "measurement/Registry.h"
#include "platform/AccessFaultGuard.h"
#include "session/SkavixCore.h"
#include "support/CandidateCases.h"
#include "support/FakeView.h"
#include "support/GuardedString.h"
#include "sysinfo/QuillmorCPUID.h"
#include "sysinfo/RecordedMachine.h"

namespace {

// The masked filter search on lanes of plain bytes: the AVX-512 baseline's
// algorithm (its steps, masks and tails) on any processor, with a masked load
// that reads only the bytes of its mask, as the processor's does.
template <int W, class Mask>
struct TPortableLanes {
  static constexpr int Width = W;
  using TMask = Mask;
  using TVector = std::array<std::uint8_t, W>;
  static TVector Load(const char* P) {
    TVector V;
    std::memcpy(V.data(), P, W);
    return V;
  }
  static TVector LoadFirst(const char* P, TMask Lanes) {
    TVector V{};
    for (int K = 0; K < W; ++K) {
      if (((Lanes >> K) & 1U) != 0) V[K] = static_cast<std::uint8_t>(P[K]);
    }
    return V;
  }
  static TVector Splat(std::uint8_t Byte) {
    TVector V;
    V.fill(Byte);
    return V;
  }
  static TMask Matches(const TVector& Bytes, const TVector& OrBits, const TVector& Value) {
    TMask Result = 0;
    for (int K = 0; K < W; ++K) {
      if ((Bytes[K] | OrBits[K]) == Value[K]) Result |= TMask{1} << K;
    }
    return Result;
  }
  static TMask Differ(const TVector& A, const TVector& B) {
    TMask Result = 0;
    for (int K = 0; K < W; ++K) {
      if (FoldTable[A[K]] != FoldTable[B[K]]) Result |= TMask{1} << K;
    }
    return Result;
  }
};

std::int32_t PortableMaskedSearch(CountedString SubStr, CountedString S, std::int32_t Offset) {
  return TMaskedFilterSearch<TPortableLanes<64, std::uint64_t>,
                             TPortableLanes<32, std::uint32_t>>::Search(SubStr, S, Offset);
}

struct TSearch {
  std::string Name;
  CandidateFunction Function;
};

// The baselines that keep the contract and run here, and the masked search
// on portable lanes.
std::vector<TSearch> ContractKeepers() {
  std::vector<TSearch> Searches;
  for (const TBaselineEntry& Entry : BaselineTable()) {
    if (Entry.KeepsContract && Entry.Available()) Searches.push_back({Entry.Name, Entry.Function});
  }
  Searches.push_back({"masked filter search on portable lanes", &PortableMaskedSearch});
  return Searches;
}

TEST(BaselineRegistry, NamesOrderAndAvailability) {
  const std::vector<TBaselineEntry>& Table = BaselineTable();
  ASSERT_EQ(Table.size(), 4U);
  EXPECT_STREQ(Table[0].Name, "Baseline_strcasestr");
  EXPECT_STREQ(Table[1].Name, "Baseline_SSE2");
  EXPECT_STREQ(Table[2].Name, "Baseline_AVX2");
  EXPECT_STREQ(Table[3].Name, "Baseline_AVX512");
  EXPECT_FALSE(Table[0].KeepsContract);
  EXPECT_TRUE(Table[1].Available());
  // AVX2 is there exactly when the processor and the system say so, and
  // otherwise says why not.
  EXPECT_EQ(Table[2].Available(), Avx2UnavailableReason().empty());
  EXPECT_EQ(Table[2].Unavailable, Avx2UnavailableReason());
  EXPECT_EQ(Table[3].Available(), Avx512UnavailableReason().empty());
  EXPECT_EQ(Table[3].Unavailable, Avx512UnavailableReason());
  if (!Table[3].Available()) {
    EXPECT_EQ(Table[3].Function, nullptr);
    EXPECT_FALSE(Table[3].Unavailable.empty());
  }
  EXPECT_EQ(FindBaseline("Baseline_SSE2"), &Table[1]);
  EXPECT_EQ(FindBaseline("Skavix_Ref_a"), nullptr);
}

// A processor as the wide baselines' checks read it (the highest leaf, ECX
// of leaf 1, EBX of leaf 7 and XCR0), and the reason the check gives for it
// (empty: the baseline runs).
struct TFeatureRow {
  const char* Title;
  std::uint32_t HighestLeaf;
  std::uint32_t Leaf1ECX;
  std::uint32_t Leaf7EBX;
  std::uint64_t Xcr0;
  const char* Reason;
};

// The reason Check gives on each row's processor (leaf 1 EAX Signature) and
// on one without CPUID.
void ExpectReasons(std::string (*Check)(), std::uint32_t Signature,
                   const std::vector<TFeatureRow>& Rows) {
  const auto ReasonOn = [Check](TRecordedProcessor& Processor) {
    IProcessorSource* const Previous = SetProcessorSource(&Processor);
    std::string Reason = Check();
    SetProcessorSource(Previous);
    return Reason;
  };
  for (const TFeatureRow& Row : Rows) {
    TRecordedProcessor Processor;
    Processor.SetVendor(Row.HighestLeaf, "GenuineIntel");
    Processor.Leaves[1] = {Signature, 0, Row.Leaf1ECX, 0};
    Processor.Leaves[7] = {0, Row.Leaf7EBX, 0, 0};
    Processor.Xcr0 = Row.Xcr0;
    EXPECT_EQ(ReasonOn(Processor), Row.Reason) << Row.Title;
  }
  TRecordedProcessor Old;
  Old.HasCpuid = false;
  EXPECT_EQ(ReasonOn(Old), "the processor has no CPUID instruction");
}

TEST(BaselineRegistry, Avx2NeedsTheProcessorAndTheSystem) {
  constexpr std::uint32_t OSXSAVE = 1U << 27;
  constexpr std::uint32_t AVX = 1U << 28;
  constexpr std::uint32_t AVX2 = 1U << 5;
  ExpectReasons(&Avx2UnavailableReason, 0x906EA,
                {
                    {"all there", 7, OSXSAVE | AVX, AVX2, 0x7, ""},
                    {"no leaf 7", 6, OSXSAVE | AVX, AVX2, 0x7,
                     "the processor reports no CPUID leaf 7 (no AVX2)"},
                    {"no AVX", 7, OSXSAVE, AVX2, 0x7, "the processor has no AVX"},
                    {"AVX only", 7, OSXSAVE | AVX, 0, 0x7, "the processor has no AVX2"},
                    {"no OSXSAVE", 7, AVX, AVX2, 0x7,
                     "the operating system has not enabled XSAVE (OSXSAVE clear)"},
                    {"YMM not saved", 7, OSXSAVE | AVX, AVX2, 0x3,
                     "the operating system does not save the AVX registers (XCR0)"},
                });
}

TEST(BaselineRegistry, Avx512NeedsFBwVlAndTheSystemsOpmaskAndZmmState) {
  constexpr std::uint32_t OSXSAVE = 1U << 27;
  constexpr std::uint32_t F = 1U << 16;
  constexpr std::uint32_t BW = 1U << 30;
  constexpr std::uint32_t VL = 1U << 31;
  constexpr std::uint32_t AVX2 = 1U << 5;
  constexpr std::uint64_t AllStates = 0xE7;  // x87, SSE, AVX, opmask, ZMM_Hi256, Hi16_ZMM
  const char* const NoState =
      "the operating system does not save the AVX-512 registers (XCR0: opmask, ZMM_Hi256, "
      "Hi16_ZMM)";
  ExpectReasons(
      &Avx512UnavailableReason, 0x50654,
      {
          {"all there", 7, OSXSAVE, AVX2 | F | BW | VL, AllStates, ""},
          {"no leaf 7", 6, OSXSAVE, AVX2 | F | BW | VL, AllStates,
           "the processor reports no CPUID leaf 7 (no AVX-512)"},
          {"AVX2 only (this machine)", 7, OSXSAVE, AVX2, AllStates,
           "the processor has no AVX-512 F"},
          {"F without BW", 7, OSXSAVE, F | VL, AllStates, "the processor has no AVX-512 BW"},
          {"F and BW without VL", 7, OSXSAVE, F | BW, AllStates, "the processor has no AVX-512 VL"},
          {"no OSXSAVE", 7, 0, F | BW | VL, AllStates,
           "the operating system has not enabled XSAVE (OSXSAVE clear)"},
          {"only SSE and AVX saved", 7, OSXSAVE, F | BW | VL, 0x7, NoState},
          {"no opmask", 7, OSXSAVE, F | BW | VL, AllStates & ~0x20U, NoState},
          {"no ZMM_Hi256", 7, OSXSAVE, F | BW | VL, AllStates & ~0x40U, NoState},
          {"no Hi16_ZMM", 7, OSXSAVE, F | BW | VL, AllStates & ~0x80U, NoState},
          {"no AVX state", 7, OSXSAVE, F | BW | VL, AllStates & ~0x4U, NoState},
      });
}

// Every baseline, whether it runs here or not, starts at 0 modulo 64 in this
// program as in `skavix` (the cli tests), whatever else the program links.
TEST(BaselineRegistry, EveryBaselineStartsAtZeroModulo64) {
  for (const TBaselineEntry& Entry : BaselineTable()) {
    ASSERT_NE(Entry.Code, nullptr) << Entry.Name;
    EXPECT_EQ(EntryOffset64(Entry.Code), 0) << Entry.Name;
    if (Entry.Available()) {
      EXPECT_EQ(Entry.Function, Entry.Code) << Entry.Name;
    }
  }
}

// The searches below run every baseline this machine can run; the others
// are named here with the reason, so that a pass says what it did not check.
TEST(FilterSearch, RunsHereOrSaysWhyNot) {
  std::string Missing;
  for (const TBaselineEntry& Entry : BaselineTable()) {
    if (Entry.KeepsContract && !Entry.Available()) {
      Missing += std::string(" ") + Entry.Name + ": " + Entry.Unavailable + ";";
    }
  }
  if (!Missing.empty()) GTEST_SKIP() << "not run on this machine:" << Missing;
}

// Every length of S up to a few vectors and some lengths beyond (where the
// scan takes two vectors a step), substrings around the vector widths and
// longer than two of them, matches at the start, in the middle, at the very
// end and nowhere, and the offsets at and around them: each string ends at
// an inaccessible page (so the tail loads are checked) or starts right after
// one (so the loads that reach back into the header are), and the result is
// the oracle's.
TEST(FilterSearch, AgreesWithTheOracleAtBothEndsOfThePage) {
  const std::vector<TSearch> Entries = ContractKeepers();
  TGuardedString SubPlace(512);
  TGuardedString StrPlace(512);
  const TCandidateCallScope FaultsBecomeErrors;
  long Checked = 0;
  for (const bool AfterGuard : {false, true}) {
    std::vector<int> Lengths;
    for (int N = 0; N <= 100; ++N) Lengths.push_back(N);
    for (const int N : {127, 128, 129, 130, 191, 192, 193, 300}) Lengths.push_back(N);
    for (const int N : Lengths) {
      std::string Str(static_cast<std::size_t>(N), 'x');
      for (int I = 0; I < N; ++I) Str[static_cast<std::size_t>(I)] = "aBxYaB@`"[(I * 7 + N) % 8];
      for (const int M :
           {1, 2, 3, 7, 8, 9, 15, 16, 17, 18, 19, 23, 24, 31, 32, 33, 34, 35, 50, 64, 65, 100}) {
        if (M > N + 1) continue;
        // Where the substring is taken from (case swapped), -1: a changed copy.
        for (const int From : {0, (N - M) / 2, N - M, -1}) {
          std::string Sub;
          if (From >= 0 && M <= N) {
            Sub = Str.substr(static_cast<std::size_t>(From), static_cast<std::size_t>(M));
            for (char& C : Sub)
              C = (C >= 'a' && C <= 'z') ? char(C - 32) : (C >= 'A' && C <= 'Z') ? char(C + 32) : C;
          } else {
            Sub = std::string(static_cast<std::size_t>(M), 'a');
            Sub[static_cast<std::size_t>(M / 2)] = '\xC1';
          }
          const CountedString S =
              AfterGuard ? StrPlace.PlaceAfterGuard(Str, N) : StrPlace.Place(Str);
          const CountedString P =
              AfterGuard ? SubPlace.PlaceAfterGuard(Sub, M) : SubPlace.Place(Sub);
          for (const int Offset :
               {-1, 0, 1, 2, From, From + 1, From + 2, N - M, N - M + 1, N - M + 2, N, N + 1}) {
            const std::int32_t Expected = Skavix_Ref_a(P, S, Offset);
            for (const TSearch& Entry : Entries) {
              std::int32_t Got = -1;
              try {
                Got = Entry.Function(P, S, Offset);
              } catch (const EAccessViolation& Fault) {
                ADD_FAILURE() << Entry.Name << " faulted: " << Fault.what();
              }
              ASSERT_EQ(Got, Expected)
                  << Entry.Name << (AfterGuard ? " after guard" : " at page end") << " N " << N
                  << " M " << M << " from " << From << " offset " << Offset;
              ++Checked;
            }
          }
        }
      }
    }
  }
  EXPECT_GT(Checked, 0);
}

// The kit's known results, among them the contract's own corner cases where
// a filter can slip: only the 26 letter pairs fold, 0x00 is a character, the
// first match wins, and a start that passes the filter but not the whole
// compare does not end the search.
TEST(FilterSearch, FoldsOnlyTheLettersAndFindsTheFirstMatch) {
  for (const TSearch& Entry : ContractKeepers()) {
    for (const TKnownResult& Known : KnownResults()) {
      const TString Sub(Known.Case.SubStr);
      const TString Str(Known.Case.S);
      EXPECT_EQ(Entry.Function(Sub.Value(), Str.Value(), Known.Case.Offset), Known.Expected)
          << Entry.Name << ": " << Describe(Known.Case);
    }
  }
}

// strcasestr runs on terminated text, not on counted strings: these are the
// departures the baseline shows instead of hiding them.
TEST(LibcStrcasestr, DepartsFromTheContractWhereTheTextEndsAtNul) {
  struct TRow {
    const char* Title;
    std::string Sub;
    std::string Str;
    std::int32_t Offset;
    std::int32_t Contract;
    std::int32_t Library;
  };
  const TRow Rows[] = {
      {"agrees on ordinary text", "lo W", "Hello World", 1, 4, 4},
      {"agrees from an offset", "ab", "abAB", 2, 3, 3},
      {"argument checks first", "a", "a", 0, 0, 0},
      {"a 0x00 in S ends it", "b", std::string("a\0b", 3), 1, 3, 0},
      {"a 0x00 in SubStr ends it", std::string("E\0", 2), "ABCDE", 1, 0, 5},
      {"SubStr 0x00 is found at once", std::string("\0", 1), "ABCDE", 1, 0, 1},
  };
  for (const TRow& Row : Rows) {
    const TString Sub(Row.Sub);
    const TString Str(Row.Str);
    EXPECT_EQ(Skavix_Ref_a(Sub.Value(), Str.Value(), Row.Offset), Row.Contract) << Row.Title;
    EXPECT_EQ(Baseline_strcasestr(Sub.Value(), Str.Value(), Row.Offset), Row.Library) << Row.Title;
  }
  // The length field is not read: "c" stands behind a length of 2.
  TString Shortened("abc");
  Shortened.OverwriteLengthField(2);
  const TString C("c");
  EXPECT_EQ(Skavix_Ref_a(C.Value(), Shortened.Value(), 1), 0);
  EXPECT_EQ(Baseline_strcasestr(C.Value(), Shortened.Value(), 1), 3);
  // And with no terminator it reads on past the last character.
  TGuardedString Place(64);
  const CountedString Unterminated = Place.Place("abcdef");
  EXPECT_THROW(GuardedCall(&Baseline_strcasestr, C.Value(), Unterminated, 1), EAccessViolation);
}

// The 21 cases, run on each baseline as on a candidate.
class BaselineValidation : public testing::Test {
 protected:
  BaselineValidation() : Core(View) { Core.FormCreate(); }
  TFakeView View;
  TSkavixCore Core;
};

TEST_F(BaselineValidation, FilterSearchesPassStrcasestrFailsAtTheNulSubstring) {
  for (const TBaselineEntry& Entry : BaselineTable()) {
    if (!Entry.Available()) continue;
    const TValidationRecord Record = Core.Jobs().ValidateFunction(Entry.Name, Entry.Function);
    EXPECT_EQ(Record.Name, Entry.Name);
    EXPECT_EQ(Record.Align, AlignDigit(Entry.Function));
    EXPECT_EQ(Record.Passed, Entry.KeepsContract) << Entry.Name;
    if (!Entry.KeepsContract) {
      // Row 8 of the fixed table: the one-byte substring 0x00 in "ABCDE" must
      // give 0; strcasestr takes it for an empty needle and answers 1.
      EXPECT_EQ(Record.FailedCase, 1);
      EXPECT_EQ(Record.FailureText, std::string("Function failed in Validate1 SubString: ") + '\0' +
                                        " String: ABCDE Offset: 1");
    }
  }
  // Neither the report nor the selection saw any of it.
  EXPECT_EQ(Core.State().Report().Count(), 0);
  EXPECT_EQ(CurrentCandidate, &Skavix_Ref_a);
}

}  // namespace

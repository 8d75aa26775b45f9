// Every registry entry, and every baseline that keeps the contract, against
// the oracle Skavix_Ref_a on random cases.
//
// The cases aim at the places where a tuned search goes wrong: lengths near
// multiples of 4, 8 and 16 (unrolled and block-wise loops), offsets below 1
// and past the end, few distinct bytes so that first characters and partial
// matches are frequent, case partners, 0x00, the punctuation next to the
// letters (0x40, 0x5B, 0x60, 0x7B) and bytes from 0x80 (no case partners),
// windows that run past the end of S, null and zero-length-field strings and
// the same string as both arguments. Every string ends right before an
// inaccessible page, so a read past the last character faults; a fault, an
// error or a write into an argument fails the candidate like a wrong result.
//
// All candidates see the same stream of cases. The seed is new on every run
// and shown with a failure; SKAVIX_DIFF_SEED=<number> repeats a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "baselines/Baselines.h"
#include "candidates/Candidates.h"
#include "candidates/GuardedString.h"
#include "core/Registry.h"
#include "platform/AccessFaultGuard.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
// The instrumented build runs each call several times slower.
constexpr int CasesPerCandidate = 8192;
#else
// 73 entries x 32768 cases: about 2.4 million cases per run of the suite.
constexpr int CasesPerCandidate = 32768;
#endif

constexpr std::int32_t MaxLength = 600;

struct TRandomCase {
  std::string Sub;
  std::string Str;
  std::int32_t SubLengthField = 0;
  std::int32_t StrLengthField = 0;
  bool SubNull = false;
  bool StrNull = false;
  bool SameString = false;  // S passed as both arguments
  std::int32_t Offset = 1;
};

class TCaseGenerator {
 public:
  explicit TCaseGenerator(std::uint64_t Seed) : Random(Seed) {}

  TRandomCase Next() {
    TRandomCase Case;
    PickAlphabet();
    Case.Str = Text(PickLength());
    Case.Sub = PickSubStr(Case.Str);
    Case.SubLengthField = static_cast<std::int32_t>(Case.Sub.size());
    Case.StrLengthField = static_cast<std::int32_t>(Case.Str.size());
    const int Shape = Below(100);
    if (Shape < 3) {
      Case.SubNull = true;
    } else if (Shape < 6) {
      Case.StrNull = true;
    } else if (Shape < 10) {
      Case.SubLengthField = 0;  // the characters stay in place
    } else if (Shape < 14) {
      Case.StrLengthField = 0;
    } else if (Shape < 15) {
      Case.SubLengthField = 0;
      Case.StrLengthField = 0;
    } else if (Shape < 18) {
      Case.SameString = true;
    }
    Case.Offset = PickOffset(Case);
    return Case;
  }

 private:
  int Below(int Bound) { return std::uniform_int_distribution<int>(0, Bound - 1)(Random); }
  int Between(int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(Random); }

  static bool IsLetter(unsigned char C) { return (C | 0x20U) >= 'a' && (C | 0x20U) <= 'z'; }

  unsigned char PickByte() {
    static const unsigned char Neighbours[] = {0x40, 0x5B, 0x60, 0x7B, 0x3F, 0x5C, 0x5F, 0x7F};
    static const unsigned char Edges[] = {'A', 'Z', 'a', 'z'};
    const int Kind = Below(100);
    if (Kind < 35) {
      const int Letter = Below(26);
      return static_cast<unsigned char>((Below(2) == 0 ? 'A' : 'a') + Letter);
    }
    if (Kind < 42) return Edges[Below(4)];
    if (Kind < 52) return 0x00;
    if (Kind < 67) return Neighbours[Below(8)];
    if (Kind < 77) {
      // Letters moved up by 0x80 and the ends of the range: no case partners.
      static const unsigned char High[] = {0xC1, 0xDA, 0xE1, 0xFA, 0xC4,
                                           0xE4, 0x80, 0xFF, 0xE0, 0xC0};
      return High[Below(10)];
    }
    if (Kind < 90) return static_cast<unsigned char>(Between(0x80, 0xFF));
    return static_cast<unsigned char>(Below(256));
  }

  // A few distinct bytes per case make first-character hits and partial
  // matches common; a picked letter usually brings its case partner along.
  void PickAlphabet() {
    static const int Sizes[] = {1, 2, 2, 3, 4, 6, 8, 16, 40};
    const int Wanted = Sizes[Below(9)];
    Alphabet.clear();
    while (static_cast<int>(Alphabet.size()) < Wanted) {
      const unsigned char C = PickByte();
      Alphabet.push_back(static_cast<char>(C));
      if (IsLetter(C) && Below(10) < 7) Alphabet.push_back(static_cast<char>(C ^ 0x20U));
    }
  }

  std::string Text(int Size) {
    std::string Out(static_cast<std::size_t>(Size), '\0');
    for (char& C : Out)
      C = Alphabet[static_cast<std::size_t>(Below(static_cast<int>(Alphabet.size())))];
    return Out;
  }

  // 0 .. 600, with extra weight on short strings and near multiples of 4, 8, 16.
  int PickLength() {
    const int Kind = Below(100);
    if (Kind < 35) return Between(0, 20);
    if (Kind < 70) {
      static const int Steps[] = {4, 8, 16};
      const int Step = Steps[Below(3)];
      const int Multiple = Step * Between(0, Below(4) == 0 ? MaxLength / Step : 64 / Step);
      return std::clamp(Multiple + Between(-2, 2), 0, MaxLength);
    }
    return Between(0, MaxLength);
  }

  int PickSubLength() { return Below(3) == 0 ? PickLength() : Between(1, 9); }

  static void SwapCaseSometimes(std::string& Text, std::mt19937_64& Random) {
    for (char& C : Text) {
      if (IsLetter(static_cast<unsigned char>(C)) && (Random() & 1U) != 0) C ^= 0x20;
    }
  }

  std::string PickSubStr(const std::string& Str) {
    const int Kind = Below(100);
    const int N = static_cast<int>(Str.size());
    std::string Sub;
    if (Kind < 40 && N > 0) {
      // A piece of S with its letters' case changed, sometimes one byte off.
      const int Start = Below(N);
      const int Size = std::min(PickSubLength(), N - Start);
      Sub = Str.substr(static_cast<std::size_t>(Start), static_cast<std::size_t>(Size));
      SwapCaseSometimes(Sub, Random);
      if (Size > 0 && Below(10) < 3)
        Sub[static_cast<std::size_t>(Below(Size))] = static_cast<char>(PickByte());
    } else if (Kind < 55 && N > 0) {
      // The end of S and more: the window at the last hits runs past the end.
      const int Tail = Between(1, std::min(N, 8));
      Sub = Str.substr(static_cast<std::size_t>(N - Tail)) + Text(Between(1, 3));
      SwapCaseSometimes(Sub, Random);
    } else {
      Sub = Text(PickSubLength());
    }
    return Sub;
  }

  std::int32_t PickOffset(const TRandomCase& Case) {
    const int N = static_cast<int>(Case.Str.size());
    const int M = static_cast<int>(Case.Sub.size());
    const int Kind = Below(100);
    if (Kind < 4) return 0;
    if (Kind < 7) return -1;
    if (Kind < 8) return INT32_MIN;
    if (Kind < 10) return -Between(2, 1000);
    if (Kind < 55) return 1;
    if (Kind < 85) return Between(1, N + 2);
    static const int Near[] = {0, 1, 2};
    switch (Below(5)) {
      case 0:
        return N;
      case 1:
        return N + 1;
      case 2:
        return N - M + 1 + Near[Below(3)];
      case 3:
        return N - M;
      default:
        return INT32_MAX;
    }
  }

  std::mt19937_64 Random;
  std::string Alphabet;
};

std::uint64_t RunSeed() {
  static const std::uint64_t Seed = []() -> std::uint64_t {
    if (const char* Given = std::getenv("SKAVIX_DIFF_SEED"))
      return std::strtoull(Given, nullptr, 0);
    return (static_cast<std::uint64_t>(std::random_device{}()) << 32U) ^ std::random_device{}();
  }();
  return Seed;
}

std::string Escaped(const std::string& Bytes, std::int32_t LengthField, bool Null) {
  if (Null) return "null";
  std::ostringstream Out;
  Out << "length field " << LengthField << " \"";
  for (const char C : Bytes) {
    const auto U = static_cast<unsigned char>(C);
    if (U >= 0x20 && U < 0x7F && U != '\\' && U != '"') {
      Out << C;
    } else {
      static const char Hex[] = "0123456789ABCDEF";
      Out << "\\x" << Hex[U >> 4U] << Hex[U & 0xFU];
    }
  }
  Out << '"';
  return Out.str();
}

std::string Describe(const TRandomCase& Case) {
  std::ostringstream Out;
  Out << "SubStr "
      << (Case.SameString ? "= S" : Escaped(Case.Sub, Case.SubLengthField, Case.SubNull)) << "\nS "
      << Escaped(Case.Str, Case.StrLengthField, Case.StrNull) << "\nOffset " << Case.Offset;
  return Out.str();
}

// The random cases of this run through one routine: every result as the
// oracle's, no fault, no error, no argument written.
void ExpectOracleResults(const char* Name, CandidateFunction Function) {
  const std::uint64_t Seed = RunSeed();
  testing::Test::RecordProperty("seed", std::to_string(Seed));
  TCaseGenerator Generator(Seed);
  TGuardedString SubPlace(MaxLength);
  TGuardedString StrPlace(MaxLength);
  const TCandidateCallScope FaultsBecomeErrors;
  for (int Index = 0; Index < CasesPerCandidate; ++Index) {
    const TRandomCase Case = Generator.Next();
    const CountedString Str =
        Case.StrNull ? nullptr : StrPlace.Place(Case.Str, Case.StrLengthField);
    CountedString Sub = Str;
    if (!Case.SameString) {
      Sub = Case.SubNull ? nullptr : SubPlace.Place(Case.Sub, Case.SubLengthField);
    }
    const std::int32_t Expected = Skavix_Ref_a(Sub, Str, Case.Offset);
    std::int32_t Got = -1;
    std::string Error;
    try {
      Got = Function(Sub, Str, Case.Offset);
    } catch (const std::exception& Raised) {
      Error = Raised.what();
    }
    const bool ArgumentsKept =
        (Case.StrNull || StrPlace.Unchanged(Case.Str, Case.StrLengthField)) &&
        (Case.SameString || Case.SubNull || SubPlace.Unchanged(Case.Sub, Case.SubLengthField));
    ASSERT_TRUE(Error.empty() && Got == Expected && ArgumentsKept)
        << Name << " case " << Index << " of seed " << Seed << " (SKAVIX_DIFF_SEED=" << Seed
        << ")\n"
        << Describe(Case) << "\nexpected " << Expected << ", got "
        << (Error.empty() ? std::to_string(Got) : "error: " + Error)
        << (ArgumentsKept ? "" : "\nan argument was written");
  }
}

class Differential : public testing::TestWithParam<int> {};

TEST_P(Differential, AgreesWithOracleOnRandomCases) {
  const TCandidateEntry& Entry = CandidateTable[static_cast<std::size_t>(GetParam())];
  ExpectOracleResults(Entry.Name, Entry.Function);
}

INSTANTIATE_TEST_SUITE_P(AllCandidates, Differential, testing::Range(0, CandidateCount),
                         [](const testing::TestParamInfo<int>& Info) {
                           return std::string(
                               CandidateTable[static_cast<std::size_t>(Info.param)].Name);
                         });

// The baselines that keep the contract, on the same cases (strcasestr reads
// up to a terminator, which these strings do not have: see BaselinesTest).
class BaselineDifferential : public testing::TestWithParam<int> {};

TEST_P(BaselineDifferential, AgreesWithOracleOnRandomCases) {
  const TBaselineEntry& Entry = BaselineTable()[static_cast<std::size_t>(GetParam())];
  if (!Entry.Available()) GTEST_SKIP() << Entry.Name << ": " << Entry.Unavailable;
  ExpectOracleResults(Entry.Name, Entry.Function);
}

std::vector<int> ContractBaselines() {
  std::vector<int> Indexes;
  for (std::size_t I = 0; I < BaselineTable().size(); ++I) {
    if (BaselineTable()[I].KeepsContract) Indexes.push_back(static_cast<int>(I));
  }
  return Indexes;
}

INSTANTIATE_TEST_SUITE_P(Baselines, BaselineDifferential, testing::ValuesIn(ContractBaselines()),
                         [](const testing::TestParamInfo<int>& Info) {
                           return std::string(
                               BaselineTable()[static_cast<std::size_t>(Info.param)].Name);
                         });

}  // namespace

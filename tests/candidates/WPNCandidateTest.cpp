// Skavix_WPN_IA32_1: the word-parallel last-character search.
#include <gtest/gtest.h>

#include <climits>
#include <iterator>
#include <string>

#include "candidates/Candidates.h"
#include "measurement/Registry.h"
#include "platform/AccessFaultGuard.h"
#include "support/CandidateCases.h"

namespace {

const CandidateFunction WPNCopies[] = {&Skavix_WPN_IA32_1_a, &Skavix_WPN_IA32_1_b,
                                       &Skavix_WPN_IA32_1_c, &Skavix_WPN_IA32_1_d};

TEST(WordParallel, SearchesFromTheLastCharacter) {
  // Fixed results from the algorithm's own edge cases, on heap strings.
  struct TExpected {
    std::string SubStr;
    std::string S;
    std::int32_t Offset;
    std::int32_t Result;
  };
  const std::string Nul(1, '\0');
  const TExpected Cases[] = {
      {"ens", "Marius Tovle Brandvensel", 1, 20},  // first stops at 6 ("ius")
      {"ens", "Marius Tovle Brandvensel", 21, 0},
      {"s", "Marius Tovle Brandvensel", 7, 22},
      {"kip", "abcdefghkip", 0, 0},
      {"kip", "abcdefghkip", -1, 0},
      {"kip", "abcdefghkip", INT_MIN, 0},
      {"kip", "abcdefghkip", 10, 0},  // o - 1 + m > n
      {"kip", "abcdefghkip", INT_MAX, 0},
      {"KIP", "abcdefghkip", 9, 9},
      {"\xC4", "\xE4\xC4", 1, 2},
      {Nul + Nul, "x" + Nul, 1, 0},
      {"ab", "xbab", 1, 3},  // "b" twice in the last three, only the second after "a"
  };
  for (const CandidateFunction Candidate : WPNCopies) {
    for (const TExpected& Case : Cases) {
      EXPECT_EQ(Candidate(TString(Case.SubStr).Value(), TString(Case.S).Value(), Case.Offset),
                Case.Result)
          << Case.SubStr << " in " << Case.S << " from " << Case.Offset;
    }
  }
}

TEST(WordParallel, StringsOfOneToThreeCharacters) {
  // Every SubStr and S of one to three characters over an alphabet with the
  // zero byte, a letter in both cases and another letter, from every offset.
  // The tail test reads the upper bytes of S's length field, which are zero
  // bytes: a SubStr ending in 0x00 must still match only inside S. Run on
  // heap strings and on strings placed before an inaccessible page.
  const char Alphabet[] = {'\0', 'a', 'A', 'b'};
  auto AllStrings = [&](int Length) {
    std::vector<std::string> Out;
    int Count = 1;
    for (int K = 0; K < Length; ++K) Count *= 4;
    for (int Code = 0; Code < Count; ++Code) {
      std::string Text;
      for (int K = 0, C = Code; K < Length; ++K, C /= 4) Text += Alphabet[C % 4];
      Out.push_back(Text);
    }
    return Out;
  };
  TGuardedString SubArea;
  TGuardedString SArea;
  for (int N = 1; N <= 3; ++N) {
    for (int M = 1; M <= 3; ++M) {
      for (const std::string& S : AllStrings(N)) {
        for (const std::string& Sub : AllStrings(M)) {
          const TString HeapS(S);
          const TString HeapSub(Sub);
          for (int Offset = -1; Offset <= N + 1; ++Offset) {
            const TCandidateCase Case{Sub, S, Offset};
            const CandidateFunction Candidate = WPNCopies[(N + M + Offset + 4) % 4];
            ASSERT_EQ(Candidate(HeapSub.Value(), HeapS.Value(), Offset),
                      Skavix_Ref_a(HeapSub.Value(), HeapS.Value(), Offset))
                << Describe(Case);
            ASSERT_TRUE(AgreesWithReference(Candidate, Case, SubArea, SArea));
          }
        }
      }
    }
  }
}

TEST(WordParallel, WindowChecksCompareUnchangedThenFolded) {
  // Windows of 2 to 12 characters ending at every position of S, differing
  // from SubStr in case only (a match), in one byte at each position (no
  // match), or by bytes that only folding of non-letters would make equal.
  TGuardedString SubArea;
  TGuardedString SArea;
  const std::string Word = "aBcDeFgHiJkL";
  for (int M = 2; M <= 12; ++M) {
    const std::string Sub = Word.substr(0, static_cast<std::size_t>(M));
    for (int Lead = 0; Lead <= 9; ++Lead) {
      std::string Window = Sub;
      for (char& C : Window) C = static_cast<char>(C ^ 0x20);  // other case
      std::vector<std::string> Variants = {Window};
      for (int K = 0; K < M; ++K) {
        std::string Changed = Window;
        Changed[static_cast<std::size_t>(K)] =
            static_cast<char>(Window[static_cast<std::size_t>(K)] ^ 0x80);
        Variants.push_back(Changed);
        Changed[static_cast<std::size_t>(K)] = '@';
        Variants.push_back(Changed);
      }
      for (const std::string& Variant : Variants) {
        const TCandidateCase Case{Sub, std::string(static_cast<std::size_t>(Lead), 'l') + Variant,
                                  1};
        for (const CandidateFunction Candidate : WPNCopies) {
          ASSERT_TRUE(AgreesWithReference(Candidate, Case, SubArea, SArea));
        }
      }
    }
  }
}

TEST(WordParallel, AgreesWithTheReferenceOnRandomCases) {
  EXPECT_TRUE(AgreeOnRandomCases({std::begin(WPNCopies), std::end(WPNCopies)}, 300000));
}

}  // namespace

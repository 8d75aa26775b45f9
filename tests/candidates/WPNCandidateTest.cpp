// Skavix_WPN_IA32_1: the word-parallel last-character search.
#include <gtest/gtest.h>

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
  // The kit's known results, among them the algorithm's own edge cases, on
  // heap strings.
  for (const CandidateFunction Candidate : WPNCopies) {
    for (const TKnownResult& Known : KnownResults()) {
      EXPECT_EQ(Candidate(TString(Known.Case.SubStr).Value(), TString(Known.Case.S).Value(),
                          Known.Case.Offset),
                Known.Expected)
          << Describe(Known.Case);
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

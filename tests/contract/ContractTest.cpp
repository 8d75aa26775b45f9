// The search contract, checked against all four reference copies.
#include <gtest/gtest.h>

#include <string>

#include "candidates/Candidates.h"
#include "support/CandidateCases.h"
#include "support/TestStrings.h"

namespace {

// The parameter is a plain function pointer and the fixture keeps no state, so each test body runs
// afresh for every function listed at the instantiation.
class ReferenceContract : public testing::TestWithParam<CandidateFunction> {};

// The kit's known results on strings of the heap (every candidate runs them
// on guarded strings too, in ScanEdges).
TEST_P(ReferenceContract, EdgeCasesOfTheContract) {
  const CandidateFunction Candidate = GetParam();
  for (const TKnownResult& Known : KnownResults()) {
    const TString Sub = Bytes(Known.Case.SubStr);
    const TString Str = Bytes(Known.Case.S);
    // The pattern goes first, then the text, then a 1-based start offset; the result is a 1-based
    // position, or 0 for no match.
    EXPECT_EQ(Candidate(Sub.Value(), Str.Value(), Known.Case.Offset), Known.Expected)
        << Describe(Known.Case);
  }
}

TEST_P(ReferenceContract, SingleBytesMatchOnlyThemselvesAndTheirCasePartner) {
  const CandidateFunction Candidate = GetParam();
  for (int A = 1; A < 256; ++A) {
    for (int B = 1; B < 256; ++B) {
      const TString Sub = Bytes(std::string(1, static_cast<char>(A)));
      const TString Str = Bytes(std::string(1, static_cast<char>(B)));
      // Going through unsigned char keeps bytes from 128 up from reaching Fold as negative numbers
      // where char is signed.
      const bool Partner =
          Fold(static_cast<unsigned char>(A)) == Fold(static_cast<unsigned char>(B));
      ASSERT_EQ(Candidate(Sub.Value(), Str.Value(), 1), Partner ? 1 : 0) << A << " " << B;
    }
  }
}

TEST_P(ReferenceContract, ZeroLengthFieldIsTheEmptyString) {
  const CandidateFunction Candidate = GetParam();
  TString Sub = Bytes("ab");
  TString Str = Bytes("abab");
  const TString Whole = Bytes("ab");
  // The length is zeroed only after the string is built from real characters: a search that
  // ignored the field would find "ab" at 1 in all three calls.
  Sub.OverwriteLengthField(0);
  Str.OverwriteLengthField(0);
  EXPECT_EQ(Candidate(Sub.Value(), Whole.Value(), 1), 0);
  EXPECT_EQ(Candidate(Whole.Value(), Str.Value(), 1), 0);
  EXPECT_EQ(Candidate(Sub.Value(), Str.Value(), 1), 0);
}

TEST_P(ReferenceContract, SameStringAsBothArguments) {
  const CandidateFunction Candidate = GetParam();
  const TString Text = Bytes("HeLLo wOrld");
  EXPECT_EQ(Candidate(Text.Value(), Text.Value(), 1), 1);
  // From offset 2 only 10 characters remain for an 11-character pattern, so no match can fit.
  for (int Offset = 2; Offset <= Text.Length(); ++Offset) {
    EXPECT_EQ(Candidate(Text.Value(), Text.Value(), Offset), 0) << Offset;
  }
}

TEST_P(ReferenceContract, EveryByteValueFoundInItsCaseSwappedCopy) {
  const CandidateFunction Candidate = GetParam();
  std::string Text;
  // Nine full rounds of 0 to 255 make 2304 bytes, and the last 247 end at value 246. Zero bytes
  // lie inside the text, so it can't be handled as zero-terminated.
  for (int I = 0; I < 2551; ++I) Text += static_cast<char>(I % 256);
  std::string Lower = Text;
  std::string Upper = Text;
  for (char& C : Lower) {
    // Only ASCII letters change here, 'A' (65) to 'a' (97), while Fold below is applied to all
    // byte values.
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C + 32);
  }
  for (char& C : Upper) C = static_cast<char>(Fold(static_cast<unsigned char>(C)));
  const TString S = Bytes(Text);
  // The temporary pattern lives until the end of the full expression, so its pointer stays valid
  // during the call. Both strings have equal length, which leaves 1 as the only possible match.
  EXPECT_EQ(Candidate(Bytes(Lower).Value(), S.Value(), 1), 1);
  EXPECT_EQ(Candidate(Bytes(Upper).Value(), S.Value(), 1), 1);
}

INSTANTIATE_TEST_SUITE_P(AllCopies, ReferenceContract,
                         testing::Values(&Skavix_Ref_a, &Skavix_Ref_b, &Skavix_Ref_c,
                                         &Skavix_Ref_d));

}  // namespace

// The search contract, checked against all four reference copies.
#include <gtest/gtest.h>

#include <string>

#include "candidates/Candidates.h"
#include "core/TestStrings.h"

namespace {

// Pins down the search contract: the result is the 1-based position of the first match at or after
// Offset, or 0, with only ASCII letters matching across case. Fixed cases come from a table and
// the rest are generated. Each parameterised test runs once per reference function, which arrives
// through GetParam and is called with the Value() of counted strings.
struct TContractCase {
  std::string SubStr;
  std::string S;
  std::int32_t Offset;
  std::int32_t Expected;
};

// Built by count because a "\0" literal would convert to an empty std::string.
const std::string Nul(1, '\0');

// Positions count from the start of S, not from Offset: "kip" gives 9 from Offset 1 and from 9,
// and 0 from 10. An Offset below 1 gives 0 even though the text is there. "E" plus a zero byte is
// not found in "ABCDE", so the terminator is no part of the string. Pairs such as 0x40 and 0x60
// differ by 32, as letter cases do, yet must not match.
const TContractCase ContractCases[] = {
    {"a", "A", 1, 1},
    {"A", "a", 1, 1},
    {"A", "A", 1, 1},
    {"ZZ", "AZBZZ", 1, 4},
    {"ZZ", "ABZZ", 1, 3},
    {"ZZ", "ZZ", 1, 1},
    {"", "a", 2, 0},
    {"", "b", 1, 0},
    {"", "", 1, 0},
    {"a", "", 1, 0},
    {"a", "b", 1, 0},
    {"kip", "abcdefghkip", 0, 0},
    {"kip", "abcdefghkip", -22, 0},
    {"kip", "abcdefghkip", 1, 9},
    {"kip", "abcdefghkip", 9, 9},
    {"kip", "abcdefghkip", 10, 0},
    {"B", "ABCDE", 1, 2},
    {"B", "ABCDE", 2, 2},
    {"B", "ABCDE", 3, 0},
    {"ABCDE", "ABCDE", 1, 1},
    {"ABCDE", "ABCDE", 2, 0},
    {"ABCDE", "ABCD", 1, 0},
    {Nul, "ABCDE", 1, 0},
    {"E" + Nul, "ABCDE", 1, 0},
    {Nul, "b", 1, 0},
    {Nul, "b", 2, 0},
    {Repeat(Nul, 4) + "\x01\x08", Repeat(Nul, 8) + "\x01\x08\x01", 1, 5},
    {Nul + Nul, Nul + Nul, 2, 0},
    {Nul + Nul, Nul + Nul, 1, 1},
    {"\xE4", "\xC4", 1, 0},
    {"\x40", "\x60", 1, 0},
    {"\x5B", "\x7B", 1, 0},
    {"xyz", "abcXYZ", 100, 0},
    {"c", "abc", 3, 3},
};

class ReferenceContract : public testing::TestWithParam<CandidateFunction> {};

TEST_P(ReferenceContract, EdgeCasesOfTheContract) {
  const CandidateFunction Candidate = GetParam();
  for (const TContractCase& Case : ContractCases) {
    const TString Sub = Bytes(Case.SubStr);
    const TString Str = Bytes(Case.S);
    EXPECT_EQ(Candidate(Sub.Value(), Str.Value(), Case.Offset), Case.Expected)
        << "SubStr size " << Case.SubStr.size() << " S size " << Case.S.size() << " Offset "
        << Case.Offset;
  }
}

TEST_P(ReferenceContract, SingleBytesMatchOnlyThemselvesAndTheirCasePartner) {
  const CandidateFunction Candidate = GetParam();
  for (int A = 1; A < 256; ++A) {
    for (int B = 1; B < 256; ++B) {
      const TString Sub = Bytes(std::string(1, static_cast<char>(A)));
      const TString Str = Bytes(std::string(1, static_cast<char>(B)));
      const bool Partner =
          Fold(static_cast<unsigned char>(A)) == Fold(static_cast<unsigned char>(B));
      // ASSERT ends the test at the first wrong pair; there are 255 * 255 = 65025 of them.
      ASSERT_EQ(Candidate(Sub.Value(), Str.Value(), 1), Partner ? 1 : 0) << A << " " << B;
    }
  }
}

TEST_P(ReferenceContract, ZeroLengthFieldIsTheEmptyString) {
  const CandidateFunction Candidate = GetParam();
  TString Sub = Bytes("ab");
  TString Str = Bytes("abab");
  const TString Whole = Bytes("ab");
  // The characters stay in memory, so a search that ran to the terminator instead of using the
  // length would find "ab" and return 1.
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
  // From Offset 2 at most 10 of the 11 characters are left, too few for the whole text to match.
  for (int Offset = 2; Offset <= Text.Length(); ++Offset) {
    EXPECT_EQ(Candidate(Text.Value(), Text.Value(), Offset), 0) << Offset;
  }
}

TEST_P(ReferenceContract, EveryByteValueFoundInItsCaseSwappedCopy) {
  const CandidateFunction Candidate = GetParam();
  std::string Text;
  // 2551 is 9 * 256 + 247, so every byte value occurs at least nine times, zero included.
  for (int I = 0; I < 2551; ++I) Text += static_cast<char>(I % 256);
  std::string Lower = Text;
  std::string Upper = Text;
  for (char& C : Lower) {
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C + 32);
  }
  for (char& C : Upper) C = static_cast<char>(Fold(static_cast<unsigned char>(C)));
  const TString S = Bytes(Text);
  // Both strings have the same length, so 1 is the only possible match and one wrongly folded byte
  // turns it into 0.
  EXPECT_EQ(Candidate(Bytes(Lower).Value(), S.Value(), 1), 1);
  EXPECT_EQ(Candidate(Bytes(Upper).Value(), S.Value(), 1), 1);
}

// The TEST_P bodies run only for the functions listed here; another copy has to be added to be
// checked.
INSTANTIATE_TEST_SUITE_P(AllCopies, ReferenceContract,
                         testing::Values(&Skavix_Ref_a, &Skavix_Ref_b, &Skavix_Ref_c,
                                         &Skavix_Ref_d));

}  // namespace

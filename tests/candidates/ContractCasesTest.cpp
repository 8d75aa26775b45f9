// The kit's table of contract cases over the whole registry, each case in
// both call orders, on strings that end right before an inaccessible page.
#include <gtest/gtest.h>

#include <string>

#include "measurement/Registry.h"
#include "support/CandidateCases.h"
#include "support/RegistryEntries.h"

namespace {

// Searches with an upper-cased copy of SubStr whose last byte it forgets to
// write: it answers right whenever the fresh block still holds the copy the
// reference made and freed just before.
std::int32_t LeavesTheLastCopiedByteUnwritten(CountedString SubStr, CountedString S,
                                              std::int32_t Offset) {
  const std::int32_t M = Length(SubStr);
  const std::int32_t N = Length(S);
  if (M <= 0 || Offset < 1) return 0;
  TString U;
  char* Up = ReplaceByNewString(U, M);
  for (std::int32_t J = 0; J + 1 < M; ++J) Up[J] = static_cast<char>(Fold(SubStr[J]));
  for (std::int32_t I = Offset; I <= N - M + 1; ++I) {
    std::int32_t J = 0;
    while (J < M && Fold(S[I - 1 + J]) == static_cast<unsigned char>(Up[J])) ++J;
    if (J == M) return I;
  }
  return 0;
}

TEST(CandidateKit, ShowsACopyLeftPartlyUnwrittenInBothCallOrders) {
  TGuardedString SubPlace;
  TGuardedString StrPlace;
  const TCandidateCase Case{"abc", "xxABCx", 1};
  for (const TCallOrder Order : {TCallOrder::ReferenceFirst, TCallOrder::CandidateFirst}) {
    EXPECT_FALSE(
        AgreesWithReference(&LeavesTheLastCopiedByteUnwritten, Case, SubPlace, StrPlace, Order));
  }
}

class ContractTable : public testing::TestWithParam<int> {};

TEST_P(ContractTable, AgreeWithTheReference) {
  const TCandidateEntry& Entry = CandidateTable[static_cast<std::size_t>(GetParam())];
  TGuardedString SubPlace;
  TGuardedString StrPlace;
  for (const TCandidateCase& Case : ContractCases()) {
    ASSERT_TRUE(AgreesWithReference(Entry.Function, Case, SubPlace, StrPlace)) << Entry.Name;
  }
}

INSTANTIATE_TEST_SUITE_P(AllCandidates, ContractTable, testing::Range(0, CandidateCount),
                         EntryName);

}  // namespace

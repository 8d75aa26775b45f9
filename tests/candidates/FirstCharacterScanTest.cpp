// The ends of strings and windows for every candidate, the argument checks of
// the MVR candidates' first-character scan, and the case table they fold with.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "candidates/UpperCaseTable.h"
#include "measurement/Registry.h"
#include "platform/AccessFaultGuard.h"
#include "support/CandidateCases.h"
#include "support/RegistryEntries.h"

namespace {

TEST(UpperCaseTable, FoldsOnlyTheAsciiLetters) {
  ASSERT_NE(UpperCaseTable, nullptr);
  for (int B = 0; B < 256; ++B) {
    const int Expected = (B >= 'a' && B <= 'z') ? B - 32 : B;
    EXPECT_EQ(UpperCaseTable[B], Expected) << B;
    EXPECT_EQ(UpperCaseTable[UpperCaseTable[B]], UpperCaseTable[B]) << B;  // idempotent
  }
}

// The kit's known results hold for every candidate, not only the scans
// written in C++.
class ScanEdges : public testing::TestWithParam<int> {};

// Each string ends right before an inaccessible page.
TEST_P(ScanEdges, EndsOfStringsAndWindows) {
  const TCandidateEntry& Entry = CandidateTable[static_cast<std::size_t>(GetParam())];
  TGuardedString SubPlace;
  TGuardedString StrPlace;
  const TCandidateCallScope FaultsBecomeErrors;
  for (const TKnownResult& Known : KnownResults()) {
    const CountedString Sub = SubPlace.Place(Known.Case.SubStr);
    const CountedString Str = StrPlace.Place(Known.Case.S);
    EXPECT_EQ(Entry.Function(Sub, Str, Known.Case.Offset), Known.Expected)
        << Entry.Name << ": " << Describe(Known.Case);
  }
}

INSTANTIATE_TEST_SUITE_P(AllCandidates, ScanEdges, testing::ValuesIn(EntriesNamed("Skavix_")),
                         EntryName);

// Calls that the argument checks or the fit check decide. The strings'
// characters lie on the inaccessible page itself, only their headers are
// readable: a candidate that reads a single character faults.
struct TCheckCase {
  const char* What;
  bool SubNull;
  std::int32_t SubLength;
  bool StrNull;
  std::int32_t StrLength;
  std::int32_t Offset;
};

const TCheckCase CheckCases[] = {
    {"offset 0", false, 3, false, 10, 0},
    {"offset -1", false, 3, false, 10, -1},
    {"smallest offset", false, 3, false, 10, INT_MIN},
    {"S null", false, 3, true, 0, 1},
    {"SubStr null", true, 0, false, 10, 1},
    {"both null", true, 0, true, 0, 1},
    {"SubStr length field 0", false, 0, false, 10, 1},
    {"SubStr length field -1", false, -1, false, 10, 1},
    {"SubStr length field smallest", false, INT_MIN, false, 10, 1},
    {"S length field 0", false, 3, false, 0, 1},
    {"S length field -1", false, 3, false, -1, 1},
    {"offset n + 1", false, 3, false, 10, 11},
    {"largest offset", false, 3, false, 10, INT_MAX},
    {"m > n", false, 11, false, 10, 1},
    {"m = n - o + 2", false, 4, false, 10, 8},
    {"m = 2, o = n", false, 2, false, 10, 10},
    {"largest m", false, INT_MAX, false, 10, 1},
};

class ArgumentChecks : public testing::TestWithParam<int> {};

TEST_P(ArgumentChecks, DecideWithoutReadingACharacter) {
  const TCandidateEntry& Entry = CandidateTable[static_cast<std::size_t>(GetParam())];
  TGuardedString SubPlace;
  TGuardedString StrPlace;
  const TCandidateCallScope FaultsBecomeErrors;
  for (const TCheckCase& Case : CheckCases) {
    const CountedString Sub = Case.SubNull ? nullptr : SubPlace.Place("", Case.SubLength);
    const CountedString Str = Case.StrNull ? nullptr : StrPlace.Place("", Case.StrLength);
    try {
      EXPECT_EQ(Entry.Function(Sub, Str, Case.Offset), 0) << Entry.Name << ": " << Case.What;
    } catch (const std::exception& Error) {
      ADD_FAILURE() << Entry.Name << ": " << Case.What << ": " << Error.what();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(MVRCandidates, ArgumentChecks, testing::ValuesIn(EntriesNamed("_MVR_")),
                         EntryName);

}  // namespace

// The ends of strings and windows for every candidate, the argument checks of
// the MVR candidates' first-character scan, and the case table they fold with.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "candidates/UpperCaseTable.h"
#include "measurement/Registry.h"
#include "platform/AccessFaultGuard.h"
#include "support/GuardedString.h"

namespace {

std::vector<int> EntriesNamed(const std::string& Part) {
  std::vector<int> Indexes;
  for (int I = 0; I < CandidateCount; ++I) {
    if (std::string(CandidateTable[static_cast<std::size_t>(I)].Name).find(Part) !=
        std::string::npos) {
      Indexes.push_back(I);
    }
  }
  return Indexes;
}

std::string EntryName(const testing::TestParamInfo<int>& Info) {
  return CandidateTable[static_cast<std::size_t>(Info.param)].Name;
}

TEST(UpperCaseTable, FoldsOnlyTheAsciiLetters) {
  ASSERT_NE(UpperCaseTable, nullptr);
  for (int B = 0; B < 256; ++B) {
    const int Expected = (B >= 'a' && B <= 'z') ? B - 32 : B;
    EXPECT_EQ(UpperCaseTable[B], Expected) << B;
    EXPECT_EQ(UpperCaseTable[UpperCaseTable[B]], UpperCaseTable[B]) << B;  // idempotent
  }
}

struct TScanCase {
  std::string SubStr;
  std::string S;
  std::int32_t Offset;
  std::int32_t Expected;
};

const std::string Name = "Marius Tovle Brandvensel";  // 24 characters

const TScanCase ScanCases[] = {
    {"ens", Name, 1, 20},
    {"ENS", Name, 1, 20},
    {"ens", Name, 20, 20},
    {"ens", Name, 21, 0},
    {"L", Name, 24, 24},  // o = n, one character
    {"l", Name, 25, 0},   // o > n
    {"EL", Name, 1, 23},  // the match ends on the last character
    {Name, Name, 1, 1},
    {Name, Name, 2, 0},
    // The first character, folded, only where no window fits: the scan ends there.
    {"Ab", "xxxa", 1, 0},
    {"ab", "xxxAxa", 1, 0},
    {"abcde", "abcdXabcd", 1, 0},
    {"abc", "xxab", 3, 0},
    // A mismatch on the last character of a window, then the match.
    {"aab", "aaaab", 1, 3},
    {"@", "`", 1, 0},
    {"[", "{", 1, 0},
    {"\xC4", "\xE4", 1, 0},
    {"\xE4\xC4", "\xC4\xE4\xC4", 1, 2},
    {std::string(1, '\0'), std::string("a\0b", 3), 1, 2},
    {std::string(1, '\0'), "b", 1, 0},
    {std::string("z\0", 2), "z", 1, 0},
    {"a", "xyzA", INT_MIN, 0},
    {"a", "xyzA", -1, 0},
    {"a", "xyzA", 0, 0},
    {"a", "xyzA", INT_MAX, 0},
};

// The cases hold for every candidate, not only the scans written in C++.
class ScanEdges : public testing::TestWithParam<int> {};

// Each string ends right before an inaccessible page.
TEST_P(ScanEdges, EndsOfStringsAndWindows) {
  const TCandidateEntry& Entry = CandidateTable[static_cast<std::size_t>(GetParam())];
  TGuardedString SubPlace;
  TGuardedString StrPlace;
  const TCandidateCallScope FaultsBecomeErrors;
  for (const TScanCase& Case : ScanCases) {
    const CountedString Sub = SubPlace.Place(Case.SubStr);
    const CountedString Str = StrPlace.Place(Case.S);
    EXPECT_EQ(Entry.Function(Sub, Str, Case.Offset), Case.Expected)
        << Entry.Name << ": \"" << Case.SubStr << "\" in \"" << Case.S << "\" from " << Case.Offset;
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

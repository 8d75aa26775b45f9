// The registry of candidates, the placement of copies and the selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "candidates/Candidates.h"
#include "measurement/Registry.h"
#include "session/SkavixCore.h"
#include "support/FakeView.h"

namespace {

// The program's fixed set of candidates: every algorithm in radio order with
// the address digits of its copies a, b, c, d. This is the one test that
// names the whole set; an added or moved candidate fails here on purpose,
// and every other test takes the set from the registry.
const std::pair<const char*, const char*> FixedSet[] = {
    {"Skavix_Ref", "048C"},        {"Skavix_MVR_Pas_16", "084C"},  {"Skavix_MVR_Pas_18", "4C4C"},
    {"Skavix_MVR_IA32_5", "C840"}, {"Skavix_MVR_IA32_11", "0C84"}, {"Skavix_MVR_IA32_12", "0C84"},
    {"Skavix_MVR_MMX_5", "C840"},  {"Skavix_WPN_IA32_1", "C048"},  {"Skavix_MVR_MMX_6", "0808"},
    {"Skavix_MVR_MMX_7", "0"},     {"Skavix_MVR_IA32_13", "048C"}, {"Skavix_MVR_Pas_19", "0808"},
    {"Skavix_MVR_Pas_20", "0C84"}, {"Skavix_MVR_Pas_21", "084C"},  {"Skavix_MVR_Pas_22", "48C0"},
    {"Skavix_MVR_Pas_23", "0000"}, {"Skavix_MVR_Pas_24", "C048"},  {"Skavix_MVR_Pas_25", "8C48"},
    {"Skavix_MVR_Pas_26", "C048"},
};

TEST(Registry, HoldsTheFixedSetOfSeventyThreeInRadioOrder) {
  std::vector<std::string> Expected;
  for (const auto& [Algorithm, Digits] : FixedSet) {
    // Each character of the digit string stands for one copy, so its position gives the suffix
    // letter: "048C" yields the suffixes _a to _d with the digits 0, 4, 8 and C, while "0" yields
    // a single _a.
    for (std::size_t Copy = 0; Digits[Copy] != '\0'; ++Copy) {
      Expected.push_back(std::string(Algorithm) + '_' + static_cast<char>('a' + Copy) + '\t' +
                         Digits[Copy]);
    }
  }
  std::vector<std::string> Registry;
  Registry.reserve(CandidateTable.size());
  for (const TCandidateEntry& Entry : CandidateTable) {
    Registry.push_back(std::string(Entry.Name) + '\t' + AlignDigit(Entry.Function));
  }
  // Eighteen algorithms have four copies and Skavix_MVR_MMX_7 has one: 18 * 4 + 1 = 73. This
  // checks the list above, not the registry.
  EXPECT_EQ(Expected.size(), 73U);
  // Entry by entry, so that an added, missing or moved candidate is named.
  for (std::size_t I = 0; I < std::max(Registry.size(), Expected.size()); ++I) {
    // The loop runs to the longer of the two lists, so the shorter one is replaced by a
    // placeholder text past its end instead of being read out of bounds.
    EXPECT_EQ(I < Registry.size() ? Registry[I] : "(no entry)",
              I < Expected.size() ? Expected[I] : "(not in the fixed set)")
        << "index " << I;
  }
}

TEST(Registry, NamesAndRoutinesAreUnique) {
  // A set drops duplicates, so a repeated name or routine leaves it smaller than the table and
  // fails the size checks after the loop. Those checks also fail if CandidateCount is below the
  // table's size.
  std::set<std::string> Names;
  std::set<CandidateFunction> Functions;
  for (int I = 0; I < CandidateCount; ++I) {
    const TCandidateEntry& Entry = CandidateTable[static_cast<std::size_t>(I)];
    Names.insert(Entry.Name);
    Functions.insert(Entry.Function);
    // The lookup by name must lead back to the same position.
    EXPECT_EQ(CandidateIndexOf(Entry.Name), I) << Entry.Name;
  }
  EXPECT_EQ(Names.size(), CandidateTable.size());
  EXPECT_EQ(Functions.size(), CandidateTable.size());  // no two entries share a routine
  EXPECT_EQ(CandidateIndexOf("nonsense"), -1);
  EXPECT_EQ(CandidateIndexOf(""), -1);
}

TEST(Registry, ReferenceCopiesLieAtTheirOffsets) {
  EXPECT_EQ(AlignDigit(&Skavix_Ref_a), '0');
  EXPECT_EQ(AlignDigit(&Skavix_Ref_b), '4');
  EXPECT_EQ(AlignDigit(&Skavix_Ref_c), '8');
  EXPECT_EQ(AlignDigit(&Skavix_Ref_d), 'C');
  // The digit is the lowest hex digit of the address, that is the address modulo 16, written in
  // upper case. This address is a made-up number, so only its value counts.
  EXPECT_EQ(AlignDigit(reinterpret_cast<const void*>(0x1234F)), 'F');
}

TEST(Registry, SelectionSetsTheCurrentCandidate) {
  TFakeView View;
  TSkavixCore Core(View);
  Core.FormCreate();
  EXPECT_EQ(Core.State().RadioIndex(), 0);
  EXPECT_EQ(CurrentCandidate, &Skavix_Ref_a);
  // Nine algorithms with four copies fill the indexes 0 to 35, so 36 is the only copy of
  // Skavix_MVR_MMX_7 and 37 is already Skavix_MVR_IA32_13_a. From here on an index divided by four
  // no longer gives the algorithm.
  Core.Jobs().SelectIndex(36);
  EXPECT_EQ(CurrentCandidate, CandidateTable[36].Function);
  Core.Jobs().SelectIndex(37);
  EXPECT_EQ(CurrentCandidate, CandidateTable[37].Function);
  Core.Jobs().SelectIndex(CandidateCount - 1);
  EXPECT_EQ(CurrentCandidate, CandidateTable.back().Function);
  EXPECT_EQ(View.Repaints, 0);  // selecting changes nothing else

  // These are the nearest invalid indexes on either side of the range 0 to CandidateCount - 1.
  for (const int Bad : {-1, CandidateCount}) {
    try {
      Core.Jobs().SelectIndex(Bad);
      ADD_FAILURE() << "no error for index " << Bad;
    } catch (const std::exception& Error) {
      EXPECT_STREQ(Error.what(), "Invalid function number");
    }
    // A refused index must leave the earlier selection in place, here the last candidate.
    EXPECT_EQ(CurrentCandidate, CandidateTable.back().Function);
  }
}

TEST(Startup, ClearsTheDesignTextsAndSelectsTheReference) {
  TFakeView View;
  TSkavixCore Core(View);
  // The state before FormCreate is checked first, so that the empty texts below are known to come
  // from that call.
  EXPECT_EQ(Core.State().Report().Count(), 1);
  EXPECT_EQ(Core.State().Edit(TEditBoxId::ResultEdit).Text, "ResultEdit");
  Core.FormCreate();
  EXPECT_EQ(Core.State().Report().Count(), 0);
  for (const TEditBoxId Id : AllEditBoxes())
    EXPECT_EQ(Core.State().Edit(Id).Text, "") << ControlName(Id);
  EXPECT_EQ(Core.State().ReportTabStops(), (std::vector<int>{95, 125, 170, 225}));
  EXPECT_FALSE(Core.State().CommandLinePosted());
  // Searching backwards from position 0 can match only at the start, so a result of 0 means that
  // the caption begins with the design caption.
  EXPECT_EQ(Core.State().Caption().rfind(TSkavixCore::DesignCaption, 0), 0U);
}

TEST(Startup, AnyArgumentPostsTheCommandLineJob) {
  TFakeView View;
  TSkavixCore Core(View);
  Core.FormCreate({"test"});
  EXPECT_TRUE(Core.State().CommandLinePosted());
}

TEST(Clear, EmptiesTheReportAndNothingElse) {
  TFakeView View;
  TSkavixCore Core(View);
  Core.FormCreate();
  // An index other than the startup value 0 is chosen, so that a clear which also reset the
  // selection would show.
  Core.Jobs().SelectIndex(5);
  Core.Jobs().Report().Add("x\ty");
  const std::string Caption = Core.State().Caption();
  Core.ClearButtonClick();
  EXPECT_EQ(Core.State().Report().Count(), 0);
  EXPECT_EQ(Core.State().RadioIndex(), 5);
  EXPECT_EQ(Core.State().Caption(), Caption);
  // Clearing a report that is already empty must work too.
  Core.ClearButtonClick();
  EXPECT_EQ(Core.State().Report().Count(), 0);
}

}  // namespace

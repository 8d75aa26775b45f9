// The registry of candidates, the placement of copies and the selection.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "candidates/Candidates.h"
#include "core/FakeView.h"
#include "measurement/Registry.h"
#include "session/SkavixCore.h"

namespace {

// Positions matter as much as names here, because a candidate's index in the table is also the
// number SelectIndex takes. Inserting or reordering entries moves every later index and breaks the
// pinned ones.
TEST(Registry, NamesInRadioOrder) {
  ASSERT_EQ(CandidateTable.size(), 73U);
  EXPECT_STREQ(CandidateTable[0].Name, "Skavix_Ref_a");
  EXPECT_STREQ(CandidateTable[4].Name, "Skavix_MVR_Pas_16_a");
  EXPECT_STREQ(CandidateTable[35].Name, "Skavix_MVR_MMX_6_d");
  EXPECT_STREQ(CandidateTable[36].Name, "Skavix_MVR_MMX_7_a");
  EXPECT_STREQ(CandidateTable[37].Name, "Skavix_MVR_IA32_13_a");
  EXPECT_STREQ(CandidateTable[72].Name, "Skavix_MVR_Pas_26_d");
  std::set<std::string> Names;
  // Sets drop duplicates, so each reaches 73 only if no name and no routine occurs twice.
  std::set<CandidateFunction> Functions;
  for (const TCandidateEntry& Entry : CandidateTable) {
    Names.insert(Entry.Name);
    Functions.insert(Entry.Function);
  }
  EXPECT_EQ(Names.size(), 73U);
  EXPECT_EQ(Functions.size(), 73U);  // no two entries share a routine
  EXPECT_EQ(CandidateIndexOf("Skavix_MVR_Pas_26_d"), 72);
  EXPECT_EQ(CandidateIndexOf("nonsense"), -1);
}

TEST(Registry, ReferenceCopiesLieAtTheirOffsets) {
  EXPECT_EQ(AlignDigit(&Skavix_Ref_a), '0');
  EXPECT_EQ(AlignDigit(&Skavix_Ref_b), '4');
  EXPECT_EQ(AlignDigit(&Skavix_Ref_c), '8');
  EXPECT_EQ(AlignDigit(&Skavix_Ref_d), 'C');
  // The digit is the address modulo 16 in upper-case hex: 0x1234F leaves 15, hence F. The number
  // is made up and points at no object, so it may only be used as a value.
  EXPECT_EQ(AlignDigit(reinterpret_cast<const void*>(0x1234F)), 'F');
}

TEST(Registry, SelectionSetsTheCurrentCandidate) {
  TFakeView View;
  TSkavixCore Core(View);
  Core.FormCreate();
  EXPECT_EQ(Core.RadioIndex(), 0);
  EXPECT_EQ(CurrentCandidate, &Skavix_Ref_a);
  Core.SelectIndex(36);
  EXPECT_EQ(CurrentCandidate, CandidateTable[36].Function);
  Core.SelectIndex(37);
  EXPECT_EQ(CurrentCandidate, CandidateTable[37].Function);
  Core.SelectIndex(72);
  EXPECT_EQ(CurrentCandidate, CandidateTable[72].Function);
  EXPECT_EQ(View.Repaints, 0);  // selecting changes nothing else

  // The nearest indices outside the valid range 0 to 72. A refused index must leave the earlier
  // choice, 72, in place.
  for (const int Bad : {-1, 73}) {
    try {
      Core.SelectIndex(Bad);
      ADD_FAILURE() << "no error for index " << Bad;
    } catch (const std::exception& Error) {
      EXPECT_STREQ(Error.what(), "Invalid function number");
    }
    EXPECT_EQ(CurrentCandidate, CandidateTable[72].Function);
  }
}

TEST(Startup, ClearsTheDesignTextsAndSelectsTheReference) {
  TFakeView View;
  TSkavixCore Core(View);
  // Checked before FormCreate so that the empty report and boxes afterwards are known to be its
  // work.
  EXPECT_EQ(Core.Report().Count(), 1);
  EXPECT_EQ(Core.Edit(TEditBoxId::ResultEdit).Text, "ResultEdit");
  Core.FormCreate();
  EXPECT_EQ(Core.Report().Count(), 0);
  for (const TEditBoxId Id : AllEditBoxes()) EXPECT_EQ(Core.Edit(Id).Text, "") << ControlName(Id);
  EXPECT_EQ(Core.ReportTabStops(), (std::vector<int>{95, 125, 170, 225}));
  EXPECT_FALSE(Core.CommandLinePosted());
  // With start position 0, rfind can match only at the front, so this is a prefix test and the
  // caption may continue after it.
  EXPECT_EQ(Core.Caption().rfind(TSkavixCore::DesignCaption, 0), 0U);
}

TEST(Startup, AnyArgumentPostsTheCommandLineJob) {
  TFakeView View;
  TSkavixCore Core(View);
  Core.FormCreate({"test"});
  EXPECT_TRUE(Core.CommandLinePosted());
}

TEST(Clear, EmptiesTheReportAndNothingElse) {
  TFakeView View;
  TSkavixCore Core(View);
  Core.FormCreate();
  // An index other than the startup's 0, so that a clear which reset the selection would show.
  Core.SelectIndex(5);
  Core.Report().Add("x\ty");
  const std::string Caption = Core.Caption();
  Core.ClearButtonClick();
  EXPECT_EQ(Core.Report().Count(), 0);
  EXPECT_EQ(Core.RadioIndex(), 5);
  EXPECT_EQ(Core.Caption(), Caption);
  // Clearing an already empty report must work too.
  Core.ClearButtonClick();
  EXPECT_EQ(Core.Report().Count(), 0);
}

}  // namespace

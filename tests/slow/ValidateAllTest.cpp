// Validate All over the whole registry, run once and looked at from several sides.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "measurement/Registry.h"
#include "session/SkavixCore.h"

namespace {

// Records at every repaint the status text, the Validate All caption and the
// index of the candidate being validated (the number of lines so far).
class TRecordingView final : public IMainView {
 public:
  void Repaint() override {
    if (Core == nullptr) return;
    Statuses.push_back(Core->State().StatusText());
    Captions.push_back(Core->State().ButtonCaption(TButtonId::ValidateAllButton));
    LineIndexes.push_back(Core->State().Report().Count());
  }
  void MessageBox(const std::string& Caption, const std::string& Text) override {
    Boxes.push_back(Caption + ": " + Text);
  }
  [[nodiscard]] bool ShowErrorDialogChecked() const override { return false; }

  const TSkavixCore* Core = nullptr;
  std::vector<std::string> Statuses;
  std::vector<std::string> Captions;
  std::vector<int> LineIndexes;
  std::vector<std::string> Boxes;
};

struct TRun {
  TRun() : Core(View) {
    Core.FormCreate();
    View.Core = &Core;
    Core.ValidateAllButtonClick();
  }
  TRecordingView View;
  TSkavixCore Core;
};

// The entry validated on line Line of the report.
const TCandidateEntry& EntryOfLine(int Line) {
  return CandidateTable.at(static_cast<std::size_t>(CandidateCount - 1 - Line));
}

void ExpectOneLinePerCandidateFromTheLastToTheFirst(const TRun* Run) {
  const TReport& Report = Run->Core.State().Report();
  ASSERT_EQ(Report.Count(), CandidateCount);
  for (int Line = 0; Line < CandidateCount; ++Line) {
    const TCandidateEntry& Entry = EntryOfLine(Line);
    const std::string Start = std::string(Entry.Name) + '\t' + AlignDigit(Entry.Function) + '\t';
    ASSERT_EQ(Report.Line(Line).substr(0, Start.size()), Start);
    const std::string Verdict = Report.Line(Line).substr(Start.size());
    EXPECT_EQ(Verdict, "Passed") << Entry.Name;
  }
  EXPECT_EQ(Report.Line(0).rfind(std::string(CandidateTable.back().Name) + '\t', 0), 0U);
  EXPECT_EQ(Report.Line(CandidateCount - 1), "Skavix_Ref_a\t0\tPassed");
}

void ExpectSelectionAtTheFirstItemAndTheTextsRestored(const TRun* Run) {
  EXPECT_EQ(Run->Core.State().RadioIndex(), 0);
  EXPECT_EQ(CurrentCandidate, CandidateTable[0].Function);
  EXPECT_EQ(Run->Core.State().StatusText(), "Validate All Completed");
  EXPECT_EQ(Run->Core.State().ButtonCaption(TButtonId::ValidateAllButton), "Validate All");
  ASSERT_FALSE(Run->View.Captions.empty());
  for (const std::string& Caption : Run->View.Captions) EXPECT_EQ(Caption, "Running");
  EXPECT_TRUE(Run->View.Boxes.empty());
}

void ExpectEveryCandidateRunsEveryCase(const TRun* Run) {
  // The last case each line's candidate named in the status bar.
  std::map<int, std::string> LastCase;
  for (std::size_t I = 0; I < Run->View.Statuses.size(); ++I) {
    LastCase[Run->View.LineIndexes[I]] = Run->View.Statuses[I];
  }
  for (int Line = 0; Line < CandidateCount; ++Line) {
    const TCandidateEntry& Entry = EntryOfLine(Line);
    EXPECT_EQ(LastCase[Line], "Running Validate21") << Entry.Name;
  }
}

// One run takes minutes: every look at it shares it.
TEST(ValidateAllTest, OverTheWholeRegistry) {
  const auto Run = std::make_unique<TRun>();
  {
    SCOPED_TRACE("lines");
    ExpectOneLinePerCandidateFromTheLastToTheFirst(Run.get());
  }
  {
    SCOPED_TRACE("selection and texts");
    ExpectSelectionAtTheFirstItemAndTheTextsRestored(Run.get());
  }
  {
    SCOPED_TRACE("cases run");
    ExpectEveryCandidateRunsEveryCase(Run.get());
  }
}

}  // namespace

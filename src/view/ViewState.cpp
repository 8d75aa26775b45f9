/*
 * Turns the enum values that stand for edit boxes and buttons into their names and captions, and
 * fills a new view state with them. The enum value is the index throughout, into the constant
 * tables here and into the state's own arrays. The constructor walks the id lists and looks up
 * each starting text.
 */
#include "view/ViewState.h"

namespace {

struct TButtonText {
  const char* Name;
  const char* Caption;
};

// In the order of the enums.
constexpr std::array<const char*, EditBoxCount> EditBoxNames = {
    "AlignCheckEdit",
    "ResultEdit",
    "SpreadBench1Edit",
    "SpreadBench2Edit",
    "FunctionNameEdit",
    "MaxSpreadBenchPercentageEdit",
    "AlignSpreadBench1Edit",
    "AlignSpreadBench2Edit",
    "AlignMaxSpreadBenchPercentageEdit",
    "AlignFunctionName1Edit",
    "AlignFunctionName2Edit",
};

// Rows are matched by position alone: ClearButton has value 4, so it reads the fifth row. A new
// button needs its row at the same place and a larger ButtonCount; a missing last row would leave
// null pointers.
constexpr std::array<TButtonText, ButtonCount> ButtonTexts = {{
    {"ValidateButton", "Validate"},
    {"BenchmarkButton", "Benchmark"},
    {"AlignCheckButton", "Align Check"},
    {"TestCaseButton", "Test Case"},
    {"ClearButton", "Clear"},
    {"ValidateAllButton", "Validate All"},
    {"RunAllBenchmarksButton", "Benchmark All"},
    {"BenchTestButton", "Bench Test"},
}};

}  // namespace

std::array<TEditBoxId, EditBoxCount> AllEditBoxes() {
  std::array<TEditBoxId, EditBoxCount> Ids{};
  // Relies on the enum counting from 0 without gaps: 11 boxes give 0 to 10.
  for (std::size_t I = 0; I < EditBoxCount; ++I) Ids[I] = static_cast<TEditBoxId>(I);
  return Ids;
}

std::array<TButtonId, ButtonCount> AllButtons() {
  std::array<TButtonId, ButtonCount> Ids{};
  for (std::size_t I = 0; I < ButtonCount; ++I) Ids[I] = static_cast<TButtonId>(I);
  return Ids;
}

const char* ControlName(TEditBoxId Id) {
  // A value outside the table makes at() throw std::out_of_range.
  return EditBoxNames.at(static_cast<std::size_t>(Id));
}

const char* ControlName(TButtonId Id) {
  return ButtonTexts.at(static_cast<std::size_t>(Id)).Name;
}

const char* DesignCaptionOf(TButtonId Id) {
  return ButtonTexts.at(static_cast<std::size_t>(Id)).Caption;
}

TViewState::TViewState() {
  // Colours are left unset, which means the form's own background.
  for (const TEditBoxId Id : AllEditBoxes())
    Edits[static_cast<std::size_t>(Id)].Text = ControlName(Id);
  for (const TButtonId Id : AllButtons())
    Captions[static_cast<std::size_t>(Id)] = DesignCaptionOf(Id);
}

void TViewState::ClearEditTexts() {
  for (TEditBox& Box : Edits) Box.Text.clear();
}

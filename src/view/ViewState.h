// The state of the window's edit boxes and job buttons, as the core sets it
// and every front end mirrors it. Controls are named by enum values: a
// misspelt control does not compile.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

struct TColor {
  std::uint8_t R = 0;
  std::uint8_t G = 0;
  std::uint8_t B = 0;
  friend bool operator==(const TColor&, const TColor&) = default;
};

inline constexpr TColor GreenColor{0, 128, 0};
inline constexpr TColor YellowColor{255, 255, 0};
inline constexpr TColor RedColor{255, 0, 0};

// A single-line edit box: its text and its background (none: the tooltip
// background it has on the form).
struct TEditBox {
  std::string Text;
  std::optional<TColor> Color;
  friend bool operator==(const TEditBox&, const TEditBox&) = default;
};

// The single-line edit boxes, in window order.
enum class TEditBoxId : std::uint8_t {
  AlignCheckEdit,
  ResultEdit,
  SpreadBench1Edit,
  SpreadBench2Edit,
  FunctionNameEdit,
  MaxSpreadBenchPercentageEdit,
  AlignSpreadBench1Edit,
  AlignSpreadBench2Edit,
  AlignMaxSpreadBenchPercentageEdit,
  AlignFunctionName1Edit,
  AlignFunctionName2Edit,
};
inline constexpr std::size_t EditBoxCount = 11;

// The buttons whose captions the jobs change.
enum class TButtonId : std::uint8_t {
  ValidateButton,
  BenchmarkButton,
  AlignCheckButton,
  TestCaseButton,
  ClearButton,
  ValidateAllButton,
  RunAllBenchmarksButton,
  BenchTestButton,
};
inline constexpr std::size_t ButtonCount = 8;

// Every value, in declaration order, to loop over.
std::array<TEditBoxId, EditBoxCount> AllEditBoxes();
std::array<TButtonId, ButtonCount> AllButtons();

// The control's object name; an edit box's design-time text is its name.
const char* ControlName(TEditBoxId Id);
const char* ControlName(TButtonId Id);
// The button's caption as designed.
const char* DesignCaptionOf(TButtonId Id);

class TViewState {
 public:
  // Every edit box holds its own name, every button its design caption.
  TViewState();

  [[nodiscard]] const TEditBox& Edit(TEditBoxId Id) const {
    return Edits[static_cast<std::size_t>(Id)];
  }
  void SetEdit(TEditBoxId Id, std::string Text) {
    Edits[static_cast<std::size_t>(Id)].Text = std::move(Text);
  }
  void SetEditColor(TEditBoxId Id, std::optional<TColor> Color) {
    Edits[static_cast<std::size_t>(Id)].Color = Color;
  }
  // Empties the text of every edit box (their colours stay).
  void ClearEditTexts();

  [[nodiscard]] const std::string& ButtonCaption(TButtonId Id) const {
    return Captions[static_cast<std::size_t>(Id)];
  }
  void SetButtonCaption(TButtonId Id, std::string Caption) {
    Captions[static_cast<std::size_t>(Id)] = std::move(Caption);
  }

 private:
  std::array<TEditBox, EditBoxCount> Edits;
  std::array<std::string, ButtonCount> Captions;
};

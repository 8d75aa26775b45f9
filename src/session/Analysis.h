// The analyses that read the report's lines back (the sort by total, the
// repeat and alignment spreads, Align Check's clash), the fields of a line
// they look at and the numbers they compare. These are the only readers of
// report lines; every other reporter reads the records behind them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "records/Report.h"
#include "view/ViewState.h"

// 1-based position of the first Ch in Text, 0 if there is none.
std::int32_t CharPos(char Ch, std::string_view Text);

// The text before the first TAB (the whole line if it has none).
std::string_view LineName(std::string_view Line);
// The name without its last two characters, the copy suffix "_a" .. "_d".
std::string_view BaseName(std::string_view Name);
// The text after the last TAB (the whole line if it has none).
std::string_view LastField(std::string_view Line);
// The last field cut to its first five characters.
std::string_view ValueText(std::string_view Line);

// Text read as a number with the user's decimal separator: optional blanks,
// an optional sign, digits with at most one separator, an optional exponent.
// Empty when the text is no number.
std::optional<double> TextToFloat(std::string_view Text);
// The value text of Line as a number; 0 when it is no number.
double LineValue(std::string_view Line);
double LineValue(std::string_view Line, std::string_view Separator);

// 100 * |A - B| / ((A + B) / 2). Two values that add up to 0 have no
// spread: raises. The analyses never ask it of two zeros (two lines that
// hold no figures), which they pass over.
double Spread(double A, double B);

// Fixed-point with one decimal and the user's decimal separator.
std::string FormatOneDecimal(double Value);

// Sorts the lines by the number in their last field, smallest first, by
// exchanging neighbours; equal totals keep their order. Lines whose last
// field is no number (validation verdicts, Align Check letter digits) follow
// every line with a total, in their order.
void SortReportByTotal(TReport& Report);
// The worst pair a spread analysis found, as its edit boxes show it.
struct TSpreadResult {
  std::string FirstName;
  std::string SecondName;
  std::string FirstValue;  // the value texts of the two lines
  std::string SecondValue;
  double Percent = 0.0;
  std::string PercentText;      // one decimal, the user's separator
  std::optional<TColor> Grade;  // the repeat spread's colour; none for the alignment spread
  friend bool operator==(const TSpreadResult&, const TSpreadResult&) = default;
};

// Called with each pair that becomes the worst so far, in the order the
// pairs are found; the last call is the analysis's result.
using TSpreadFound = std::function<void(const TSpreadResult&)>;

// The largest spread between two lines of one name, graded green, yellow or
// red; none when no two lines share a name. Among equal spreads the pair
// found last wins.
std::optional<TSpreadResult> RepeatSpreadOf(const TReport& Report, const TSpreadFound& Found = {});
// The same between lines of two copies (_a .. _d) of one algorithm, ungraded;
// among equal spreads the pair found first stays, and a spread of 0 is none.
std::optional<TSpreadResult> AlignSpreadOf(const TReport& Report, const TSpreadFound& Found = {});
// The group (the name without its copy suffix) of the first line whose group
// holds two lines with one align digit; none when there is none.
std::optional<std::string> FindAlignClash(const TReport& Report);

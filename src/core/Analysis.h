// Reading benchmark and Align Check lines back: the fields the sort and the
// analyses look at, and the numbers they compare.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// 100 * |A - B| / ((A + B) / 2). Two values that add up to 0 (two zeros,
// which is what two lines that hold no numbers give) have no spread: raises
// an error that ends the analysis.
double Spread(double A, double B);

// Fixed-point with one decimal and the user's decimal separator.
std::string FormatOneDecimal(double Value);
// Fixed-point without decimals ("%.0f").
std::string FormatWhole(double Value);

// The user's regional settings, in one place: the decimal separator of
// numbers and the date and time formats. Both come from the environment
// (LC_ALL, then LC_NUMERIC or LC_TIME, then LANG), whatever locale the
// program itself runs under, and are read afresh on every call.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The user's decimal separator; "." when the environment names no locale
// this system has.
std::string UserDecimalSeparator();

// Value in fixed-point with Decimals decimals (rounded as printf rounds) and
// Separator in place of the decimal point.
std::string FixedDecimals(double Value, int Decimals, std::string_view Separator);

// Text read as a number with Separator as decimal separator: optional
// blanks, an optional sign, digits with at most one separator, an optional
// exponent, optional blanks. None when the text is no finite number.
std::optional<double> ParseDecimal(std::string_view Text, std::string_view Separator);

// The current local time in Format (strftime's), with the user's date and
// time formats for "%x" (short date) and "%X" (long time).
std::string FormatLocalTime(const char* Format);

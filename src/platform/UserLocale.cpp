/*
 * Reads the user's number and time conventions through a temporary locale object, leaving the
 * program's own locale alone. Formatting and parsing numbers take the separator as an argument and
 * do the conversion itself with a plain point, so their result does not depend on the locale in
 * force. Each locale handle is freed when the function that made it returns.
 */
#include "platform/UserLocale.h"

#include <langinfo.h>
#include <locale.h>
#include <time.h>

#include <charconv>
#include <cmath>
#include <ctime>

namespace {

// A locale of the user's settings for Mask, or the "C" locale.
class TUserLocale {
 public:
  explicit TUserLocale(int Mask) : Handle(newlocale(Mask, "", static_cast<locale_t>(nullptr))) {
    if (Handle == static_cast<locale_t>(nullptr)) {
      Handle = newlocale(Mask, "C", static_cast<locale_t>(nullptr));
    }
  }
  ~TUserLocale() {
    if (Handle != static_cast<locale_t>(nullptr)) freelocale(Handle);
  }
  TUserLocale(const TUserLocale&) = delete;
  TUserLocale& operator=(const TUserLocale&) = delete;
  [[nodiscard]] locale_t Get() const { return Handle; }

 private:
  locale_t Handle;
};

bool IsDigit(char C) {
  return C >= '0' && C <= '9';
}

// Skips the digits at Text[Pos..]; returns how many there were.
std::size_t SkipDigits(std::string_view Text, std::size_t& Pos) {
  const std::size_t Start = Pos;
  while (Pos < Text.size() && IsDigit(Text[Pos])) ++Pos;
  return Pos - Start;
}

}  // namespace

std::string UserDecimalSeparator() {
  const TUserLocale User(LC_NUMERIC_MASK);
  if (User.Get() == static_cast<locale_t>(nullptr)) return ".";
  // The text belongs to the locale, so it is copied into the returned string before User is
  // destroyed.
  const char* Radix = nl_langinfo_l(RADIXCHAR, User.Get());
  return (Radix != nullptr && *Radix != '\0') ? Radix : ".";
}

std::string FixedDecimals(double Value, int Decimals, std::string_view Separator) {
  // The largest double has 309 digits before the point; with a sign and the point, 89 decimals
  // still fit.
  char Text[400];
  const auto Result =
      std::to_chars(Text, Text + sizeof Text, Value, std::chars_format::fixed, Decimals);
  std::string Formatted(Text, Result.ptr);
  if (const std::size_t Point = Formatted.find('.'); Point != std::string::npos) {
    Formatted.replace(Point, 1, Separator);
  }
  return Formatted;
}

std::optional<double> ParseDecimal(std::string_view Text, std::string_view Separator) {
  std::size_t Pos = 0;
  while (Pos < Text.size() && Text[Pos] == ' ') ++Pos;
  std::string Number;  // the checked text with "." for the separator, for from_chars
  if (Pos < Text.size() && (Text[Pos] == '+' || Text[Pos] == '-')) {
    // from_chars accepts a leading minus but no plus, so a plus is skipped and not copied.
    if (Text[Pos] == '-') Number += '-';
    ++Pos;
  }
  std::size_t Start = Pos;
  std::size_t Digits = SkipDigits(Text, Pos);
  Number.append(Text.substr(Start, Pos - Start));
  // The separator may be several bytes long and is compared whole. With "," as separator, "1,5"
  // becomes "1.5".
  if (!Separator.empty() && Text.substr(Pos, Separator.size()) == Separator) {
    Pos += Separator.size();
    Number += '.';
    Start = Pos;
    Digits += SkipDigits(Text, Pos);
    Number.append(Text.substr(Start, Pos - Start));
  }
  // Digits counts both sides, so with "," both "5," and ",5" pass while a separator alone does
  // not.
  if (Digits == 0) return std::nullopt;
  if (Pos < Text.size() && (Text[Pos] == 'e' || Text[Pos] == 'E')) {
    Start = Pos;
    ++Pos;
    if (Pos < Text.size() && (Text[Pos] == '+' || Text[Pos] == '-')) ++Pos;
    // An exponent mark needs at least one digit: "1e" and "1e+" are refused.
    if (SkipDigits(Text, Pos) == 0) return std::nullopt;
    Number.append(Text.substr(Start, Pos - Start));
  }
  while (Pos < Text.size() && Text[Pos] == ' ') ++Pos;
  if (Pos != Text.size()) return std::nullopt;
  double Value = 0.0;
  const auto [End, Error] = std::from_chars(Number.data(), Number.data() + Number.size(), Value);
  if (Error == std::errc::result_out_of_range) {
    // Too small a magnitude is zero; too large is no finite number.
    const bool Tiny =
        Number.find("e-") != std::string::npos || Number.find("E-") != std::string::npos;
    if (!Tiny) return std::nullopt;
    // The sign survives: "-1e-400" gives -0.0, while "1e400" has already been refused above.
    return Number.front() == '-' ? -0.0 : 0.0;
  }
  if (Error != std::errc() || End != Number.data() + Number.size() || !std::isfinite(Value)) {
    return std::nullopt;
  }
  return Value;
}

std::string FormatLocalTime(const char* Format) {
  const std::time_t Now = std::time(nullptr);
  std::tm Local{};
  localtime_r(&Now, &Local);
  const TUserLocale User(LC_TIME_MASK);
  char Buffer[256];
  // strftime_l returns 0 when the text and its end mark do not fit in 256 bytes, which gives an
  // empty string.
  const std::size_t Length = strftime_l(Buffer, sizeof Buffer, Format, &Local, User.Get());
  return std::string(Buffer, Length);
}

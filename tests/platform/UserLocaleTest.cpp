// The user's regional settings: numbers written and read with a separator
// of the user's, dates and times in the user's formats.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/UserLocale.h"

namespace {

TEST(UserLocale, NumbersReadWithAnySeparator) {
  struct TCase {
    const char* Text;
    const char* Separator;
    std::optional<double> Value;
  };
  const std::vector<TCase> Cases = {
      {"1,5", ",", 1.5},
      {"1.5", ",", std::nullopt},
      {"-2,25e1", ",", -22.5},
      {"+7", ".", 7.0},
      {"1e+2", ".", 100.0},
      {"866\xD9\xAB"
       "5",
       "\xD9\xAB", 866.5},  // a separator of two bytes
      {"866\xD9", "\xD9\xAB", std::nullopt},
      {"1e-400", ".", 0.0},  // too small is zero
      {"-1e-400", ".", -0.0},
      {"1e400", ".", std::nullopt},  // too large is no number
      {"1.5.5", ".", std::nullopt},
      {"1 5", ".", std::nullopt},
  };
  for (const TCase& Case : Cases) {
    EXPECT_EQ(ParseDecimal(Case.Text, Case.Separator), Case.Value) << Case.Text;
  }
}

TEST(UserLocale, FixedPointRoundsAsPrintfAndUsesTheSeparator) {
  EXPECT_EQ(FixedDecimals(9.523, 1, ","), "9,5");
  EXPECT_EQ(FixedDecimals(0.25, 1, "."), "0.2");  // a tie goes to the even digit
  EXPECT_EQ(FixedDecimals(2.5, 0, ","), "2");
  EXPECT_EQ(FixedDecimals(1999.95001, 1, "\xD9\xAB"),
            "2000\xD9\xAB"
            "0");
}

TEST(UserLocale, TheEnvironmentNamesTheLocale) {
  std::optional<std::string> Saved;
  if (const char* Value = std::getenv("LC_ALL")) Saved = Value;
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(UserDecimalSeparator(), ".");
  const std::string Date = FormatLocalTime("%x");  // the C locale's %m/%d/%y
  EXPECT_EQ(Date.size(), 8U) << Date;
  EXPECT_EQ(Date[2], '/');
  setenv("LC_ALL", "no_SUCH.locale", 1);
  EXPECT_EQ(UserDecimalSeparator(), ".");  // an unknown locale reads as "C"
  EXPECT_EQ(FormatLocalTime("%x").size(), 8U);
  if (Saved) {
    setenv("LC_ALL", Saved->c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
}

}  // namespace

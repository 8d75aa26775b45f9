// The analyses that read the report back after every benchmark (how far the
// results of repeated runs and of the copies of one algorithm lie apart), and
// Align Check, which lists where every candidate's code lies modulo 16.
#include "session/Analysis.h"

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/UserLocale.h"

namespace {

constexpr char Tab = '\t';
constexpr std::size_t ValueTextLength = 5;
// A copy of an algorithm has one digit per copy a .. d.
constexpr std::size_t DigitListSize = 4;

}  // namespace

std::int32_t CharPos(char Ch, std::string_view Text) {
  const std::size_t Pos = Text.find(Ch);
  return Pos == std::string_view::npos ? 0 : static_cast<std::int32_t>(Pos + 1);
}

std::string_view LineName(std::string_view Line) {
  const std::int32_t Pos = CharPos(Tab, Line);
  return Pos == 0 ? Line : Line.substr(0, static_cast<std::size_t>(Pos - 1));
}

std::string_view BaseName(std::string_view Name) {
  return Name.size() < 2 ? std::string_view() : Name.substr(0, Name.size() - 2);
}

std::string_view LastField(std::string_view Line) {
  const std::size_t Pos = Line.rfind(Tab);
  return Pos == std::string_view::npos ? Line : Line.substr(Pos + 1);
}

std::string_view ValueText(std::string_view Line) {
  return LastField(Line).substr(0, ValueTextLength);
}

std::optional<double> TextToFloat(std::string_view Text) {
  return ParseDecimal(Text, UserDecimalSeparator());
}

double LineValue(std::string_view Line) {
  return LineValue(Line, UserDecimalSeparator());
}

double LineValue(std::string_view Line, std::string_view Separator) {
  return ParseDecimal(ValueText(Line), Separator).value_or(0.0);
}

double Spread(double A, double B) {
  const double Mean = (A + B) / 2.0;
  if (Mean == 0.0) {
    throw std::runtime_error(
        "Invalid floating point operation: the spread of two values that add up to 0");
  }
  return 100.0 * std::fabs(A - B) / Mean;
}

std::string FormatOneDecimal(double Value) {
  return FixedDecimals(Value, 1, UserDecimalSeparator());
}

namespace {

// The repeat spread's traffic light: green up to 2.0 %, yellow up to 5.0 %,
// red above.
TColor SpreadGrade(double Percent) {
  if (Percent > 5.0) return RedColor;
  if (Percent > 2.0) return YellowColor;
  return GreenColor;
}

// The figure a report line holds for the spreads: its value, where it is a
// number and the line is no validation verdict or Align Check digit (by the
// record behind it; a line without one by its text alone).
std::optional<double> FigureOf(const TReport& ReportLines, int Index, std::string_view Separator) {
  const std::optional<TResultRecord>& Record =
      ReportLines.Records().at(static_cast<std::size_t>(Index));
  if (Record && !std::holds_alternative<TBenchmarkRecord>(*Record)) return std::nullopt;
  return ParseDecimal(ValueText(ReportLines.Line(Index)), Separator);
}

// Every pair of lines I < J (I ascending, then J) that Pairs accepts, with
// its spread; a pair Takes as the new worst is handed to Found. The lines'
// names go to Pairs; Grade gives the worst pair's colour.
template <typename TPairs, typename TTakes>
std::optional<TSpreadResult> WorstPair(const TReport& ReportLines, const TPairs& Pairs,
                                       const TTakes& Takes, bool Graded,
                                       const TSpreadFound& Found) {
  std::optional<TSpreadResult> Worst;
  const int Count = ReportLines.Count();
  const std::string Separator = UserDecimalSeparator();
  double Largest = 0.0;
  for (int I = 0; I < Count - 1; ++I) {
    const std::string_view LineI = ReportLines.Line(I);
    const std::string_view NameI = LineName(LineI);
    for (int J = I + 1; J < Count; ++J) {
      const std::string_view LineJ = ReportLines.Line(J);
      const std::string_view NameJ = LineName(LineJ);
      if (!Pairs(NameI, NameJ)) continue;
      // A validation verdict or an Align Check digit holds no figure: a pair
      // with one is no pair of results (a benchmark line against its
      // candidate's verdict read as 0 showed a spread of 200.0), and two of
      // them would be 0/0. Passed over.
      const std::optional<double> A = FigureOf(ReportLines, I, Separator);
      const std::optional<double> B = FigureOf(ReportLines, J, Separator);
      if (!A || !B || (*A == 0.0 && *B == 0.0)) continue;
      const double Percent = Spread(*A, *B);
      if (!Takes(Percent, Largest)) continue;
      Largest = Percent;
      Worst = TSpreadResult{std::string(NameI),
                            std::string(NameJ),
                            std::string(ValueText(LineI)),
                            std::string(ValueText(LineJ)),
                            Largest,
                            FixedDecimals(Largest, 1, Separator),
                            Graded ? std::optional(SpreadGrade(Largest)) : std::nullopt};
      if (Found) Found(*Worst);
    }
  }
  return Worst;
}

}  // namespace

std::optional<TSpreadResult> RepeatSpreadOf(const TReport& ReportLines, const TSpreadFound& Found) {
  return WorstPair(
      ReportLines, [](std::string_view NameI, std::string_view NameJ) { return NameI == NameJ; },
      // Among equal spreads the pair found last is shown.
      [](double Percent, double Largest) { return Percent >= Largest; }, true, Found);
}

std::optional<TSpreadResult> AlignSpreadOf(const TReport& ReportLines, const TSpreadFound& Found) {
  const auto IsCopyName = [](std::string_view Name) {
    return !Name.empty() && Name.back() >= 'a' && Name.back() <= 'd';
  };
  return WorstPair(
      ReportLines,
      [&IsCopyName](std::string_view NameI, std::string_view NameJ) {
        return BaseName(NameI) == BaseName(NameJ) && IsCopyName(NameI) && IsCopyName(NameJ);
      },
      // Among equal spreads the pair found first stays; a spread of 0 never shows.
      [](double Percent, double Largest) { return Percent > Largest; }, false, Found);
}

namespace {

// A report line as Align Check reads it: the group it belongs to, its name
// and its digit (the character after the first TAB; none when the TAB ends
// the line).
struct TCheckedLine {
  std::string_view Key;
  std::string_view Name;
  std::string_view Digit;
};

std::vector<TCheckedLine> CheckedLines(const TReport& ReportLines) {
  std::vector<TCheckedLine> Lines;
  Lines.reserve(static_cast<std::size_t>(ReportLines.Count()));
  for (const std::string& Line : ReportLines.Lines()) {
    const std::string_view Name = LineName(Line);
    const std::string_view Key = Line.find('_') != std::string::npos ? BaseName(Name) : Name;
    const std::int32_t TabPos = CharPos(Tab, Line);
    const std::string_view Digit =
        TabPos == 0 ? std::string_view() : std::string_view(Line).substr(TabPos, 1);
    Lines.push_back({Key, Name, Digit});
  }
  return Lines;
}

// The digit list of line I: its digit and those of every later line of its
// group, in report order. Up to four lines, one digit per line: a copy
// listed twice clashes with itself. A larger group holds stale lines of the
// same copies (a second Align Check, or benchmark lines still in the
// report); it is judged on the latest line of each copy, so that only
// different copies can clash.
std::vector<std::string_view> GroupDigits(const std::vector<TCheckedLine>& Lines, std::size_t I) {
  std::vector<std::size_t> Group{I};
  for (std::size_t J = I + 1; J < Lines.size(); ++J) {
    if (Lines[J].Key == Lines[I].Key) Group.push_back(J);
  }
  std::vector<std::string_view> Digits;
  if (Group.size() <= DigitListSize) {
    for (const std::size_t J : Group) Digits.push_back(Lines[J].Digit);
    return Digits;
  }
  for (std::size_t K = 0; K < Group.size(); ++K) {
    bool Latest = true;
    for (std::size_t L = K + 1; L < Group.size(); ++L) {
      if (Lines[Group[L]].Name == Lines[Group[K]].Name) Latest = false;
    }
    if (Latest) Digits.push_back(Lines[Group[K]].Digit);
  }
  return Digits;
}

// Whether two entries of the list are equal and not empty.
bool HasRepeatedDigit(const std::vector<std::string_view>& Digits) {
  for (std::size_t A = 0; A < Digits.size(); ++A) {
    for (std::size_t B = A + 1; B < Digits.size(); ++B) {
      if (!Digits[A].empty() && Digits[A] == Digits[B]) return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> FindAlignClash(const TReport& ReportLines) {
  const std::vector<TCheckedLine> Lines = CheckedLines(ReportLines);
  for (std::size_t I = 0; I < Lines.size(); ++I) {
    if (HasRepeatedDigit(GroupDigits(Lines, I))) return std::string(Lines[I].Key);
  }
  return std::nullopt;
}

void SortReportByTotal(TReport& ReportLines) {
  const std::string Separator = UserDecimalSeparator();
  const auto Total = [&ReportLines, &Separator](int Index) {
    return ParseDecimal(LastField(ReportLines.Line(Index)), Separator);
  };
  // A line without a total (a validation verdict, an Align Check letter
  // digit) stands after every line with one.
  const auto Before = [](const std::optional<double>& A, const std::optional<double>& B) {
    return A && (!B || *A < *B);
  };
  bool Exchanged = true;
  while (Exchanged) {
    Exchanged = false;
    for (int I = 0; I + 1 < ReportLines.Count(); ++I) {
      // Only a line that must stand before moves up: equal totals, and lines
      // without one, keep their order.
      if (Before(Total(I + 1), Total(I))) {
        ReportLines.Exchange(I, I + 1);
        Exchanged = true;
      }
    }
  }
}

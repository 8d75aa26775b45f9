/*
 * Turns the typed job records into the report's tab-separated lines and reads such lines back.
 * ReportLine joins the fields that ReportFields picks for the record's type. RecordOfReportLine
 * splits a line and tells the types apart by the number of fields first: five for a benchmark,
 * three for a validation, two for Align Check. The failure words the writer puts into a line are
 * those the reader compares with, so both sides have to change together.
 */
#include "records/Records.h"

#include <charconv>
#include <cstdio>

#include "records/Report.h"

namespace {

// What a failure line holds after the name, in place of the digit and the scores.
constexpr const char* FailedText = "Failed";
// Also a possible real score: "X, 4, 9999, 9999, 9999" reads back as a scored benchmark, because
// only the word in the digit's place marks a failure.
constexpr const char* FailedScore = "9999";

std::string Digit(char Align) {
  return std::string(1, Align);
}

// One overload for each alternative of TResultRecord; std::visit does not compile while one is
// missing.
struct TFieldsOf {
  std::vector<std::string> operator()(const TValidationRecord& R) const {
    return {R.Name, Digit(R.Align), R.Passed ? "Passed" : "Failed"};
  }
  std::vector<std::string> operator()(const TBenchmarkRecord& R) const {
    // A failure still fills five fields, so the reader recognises it as a benchmark line by its
    // length.
    if (R.Failed) return {R.Name, FailedText, FailedScore, FailedScore, FailedScore};
    return {R.Name, Digit(R.Align), FormatWhole(R.SubBench1), FormatWhole(R.SubBench2),
            FormatWhole(R.Total)};
  }
  std::vector<std::string> operator()(const TAlignRecord& R) const {
    return {R.Name, Digit(R.Align)};
  }
};

struct TFailureOf {
  bool operator()(const TValidationRecord& R) const { return !R.Passed; }
  bool operator()(const TBenchmarkRecord& R) const { return R.Failed; }
  bool operator()(const TAlignRecord& /*Record*/) const { return false; }
};

// Upper case only: "A" passes, "a" and "10" do not.
bool IsAlignDigit(const std::string& Text) {
  return Text.size() == 1 &&
         ((Text[0] >= '0' && Text[0] <= '9') || (Text[0] >= 'A' && Text[0] <= 'F'));
}

// Accepts the whole text or nothing: "12.5", "12x", " 12", "+12", an empty text, a negative number
// and one beyond long long all give none.
std::optional<double> WholeNumber(const std::string& Text) {
  long long Value = 0;
  const char* End = Text.data() + Text.size();
  const auto [Ptr, Error] = std::from_chars(Text.data(), End, Value);
  if (Text.empty() || Error != std::errc() || Ptr != End || Value < 0) return std::nullopt;
  return static_cast<double>(Value);
}

std::optional<TResultRecord> BenchmarkOfFields(const std::vector<std::string>& F) {
  TBenchmarkRecord Record;
  Record.Name = F[0];
  // Tested before the digit check, which "Failed" would not pass. With other scores beside it the
  // word falls through to that check and the line is refused.
  if (F[1] == FailedText && F[2] == FailedScore && F[3] == FailedScore && F[4] == FailedScore) {
    Record.Failed = true;
    return Record;
  }
  const std::optional<double> S1 = WholeNumber(F[2]);
  const std::optional<double> S2 = WholeNumber(F[3]);
  const std::optional<double> Total = WholeNumber(F[4]);
  if (!IsAlignDigit(F[1]) || !S1 || !S2 || !Total) return std::nullopt;
  Record.Align = F[1][0];
  Record.SubBench1 = *S1;
  Record.SubBench2 = *S2;
  Record.Total = *Total;
  return Record;
}

}  // namespace

// Rounds to the nearest whole number, so a score of 1234.6 is shown as 1235 and comes back from
// its line as 1235.
std::string FormatWhole(double Value) {
  char Text[64];
  std::snprintf(Text, sizeof Text, "%.0f", Value);
  return Text;
}

std::vector<std::string> ReportFields(const TResultRecord& Record) {
  return std::visit(TFieldsOf{}, Record);
}

std::string ReportLine(const TResultRecord& Record) {
  const std::vector<std::string> Fields = ReportFields(Record);
  std::string Line = Fields.front();
  for (std::size_t I = 1; I < Fields.size(); ++I) Line += '\t' + Fields[I];
  return Line;
}

bool IsFailure(const TResultRecord& Record) {
  return std::visit(TFailureOf{}, Record);
}

std::optional<TResultRecord> RecordOfReportLine(const std::string& Line) {
  const std::vector<std::string> F = SplitFields(Line);
  if (F.size() == 5) return BenchmarkOfFields(F);
  // The size is tested first, so F[1] is read only where it exists.
  if (F.size() < 2 || F.size() > 3 || !IsAlignDigit(F[1])) return std::nullopt;
  if (F.size() == 2) return TAlignRecord{F[0], F[1][0]};
  if (F[2] != "Passed" && F[2] != FailedText) return std::nullopt;
  TValidationRecord Record;
  Record.Name = F[0];
  Record.Align = F[1][0];
  Record.Passed = F[2] == "Passed";
  return Record;
}

std::string FailureAccount(const TValidationRecord& Record) {
  return Record.FailureDetail.empty() ? Record.FailureText : Record.FailureDetail;
}

std::string PrintableText(const std::string& Text) {
  std::string Out;
  for (const char C : Text) {
    // Without the cast a byte from 0x80 up could be negative and index before the start of Hex.
    // 0xE9 gives 14 and 9, hence "\xE9".
    const auto U = static_cast<unsigned char>(C);
    if (U >= 0x20 && U < 0x7F && U != '\\') {
      Out += C;
    } else if (U == 0) {
      Out += "\\0";
    } else {
      static const char Hex[] = "0123456789ABCDEF";
      Out += std::string("\\x") + Hex[U >> 4U] + Hex[U & 0xFU];
    }
  }
  return Out;
}

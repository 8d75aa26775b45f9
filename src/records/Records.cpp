#include "records/Records.h"

#include <cstdio>

namespace {

std::string Digit(char Align) {
  return std::string(1, Align);
}

struct TFieldsOf {
  std::vector<std::string> operator()(const TValidationRecord& R) const {
    return {R.Name, Digit(R.Align), R.Passed ? "Passed" : "Failed"};
  }
  std::vector<std::string> operator()(const TBenchmarkRecord& R) const {
    if (R.Failed) return {R.Name, "Failed", "9999", "9999", "9999"};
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

}  // namespace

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

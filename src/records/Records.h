// What the jobs produce, as typed records: every reporter (the report's tab
// lines, the console's text, CSV and JSON, the chart) reads these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// One validated candidate.
struct TValidationRecord {
  std::string Name;
  char Align = '0';
  bool Passed = false;
  // The case that failed (1 .. 21), 0 when the candidate passed.
  std::int32_t FailedCase = 0;
  // The failure trap's text for the first failure it saw, empty when the
  // trap was not called (a pass, or an error that left a case at once).
  std::string FailureText;
  // True when an error of the candidate left the case that ran it (a fault
  // inside the trap, or in a case that catches nothing).
  bool Raised = false;
  // The console's account of that failure: the case, its arguments, what the
  // routine returned or how it crashed, and the reference's answer.
  std::string FailureDetail;
  friend bool operator==(const TValidationRecord&, const TValidationRecord&) = default;
};

// One benchmarked candidate.
struct TBenchmarkRecord {
  std::string Name;
  char Align = '0';
  std::uintptr_t EntryAddress = 0;
  // True when a sub-benchmark ended in an error: no scores, no run times.
  bool Failed = false;
  double SubBench1 = 0.0;  // the scores, whole numbers
  double SubBench2 = 0.0;
  double Total = 0.0;
  // The timed runs of each sub-benchmark, in seconds, in run order.
  std::vector<double> SubBench1Seconds;
  std::vector<double> SubBench2Seconds;
  // Candidate calls one run of each sub-benchmark makes.
  std::int64_t SubBench1CallsPerRun = 0;
  std::int64_t SubBench2CallsPerRun = 0;
  std::string FailureReason;  // Failed: why, where known
  friend bool operator==(const TBenchmarkRecord&, const TBenchmarkRecord&) = default;
};

// One line of Align Check.
struct TAlignRecord {
  std::string Name;
  char Align = '0';
  friend bool operator==(const TAlignRecord&, const TAlignRecord&) = default;
};

using TResultRecord = std::variant<TValidationRecord, TBenchmarkRecord, TAlignRecord>;

// Fixed-point without decimals ("%.0f"): a score as the report shows it.
std::string FormatWhole(double Value);

// The fields of a record's report line, in line order.
std::vector<std::string> ReportFields(const TResultRecord& Record);
// The report's tab line of a record, its fields joined by one TAB each:
// "name<TAB>digit<TAB>Passed|Failed" for a validation;
// "name<TAB>digit<TAB>score1<TAB>score2<TAB>total" for a benchmark,
// "name<TAB>Failed<TAB>9999<TAB>9999<TAB>9999" when it failed; "name<TAB>digit"
// for Align Check.
std::string ReportLine(const TResultRecord& Record);

// The record of one report line, the inverse of ReportLine: a validation
// line (an align digit "0" .. "F", then "Passed" or "Failed"), a benchmark
// line (an align digit, three whole numbers), a failure line or an Align
// Check line (name and align digit). None for any other text. A line keeps
// only what it shows: a benchmark record read back has no run times.
std::optional<TResultRecord> RecordOfReportLine(const std::string& Line);

// Whether the record reports a failed candidate (Align Check lines never do).
bool IsFailure(const TResultRecord& Record);

// Text with every byte outside printable ASCII (and the backslash) as \xNN.
std::string PrintableText(const std::string& Text);
// What the console tells of a failed validation: the case, its arguments,
// what the routine returned or how it crashed and the reference's answer
// (the trap's text where no account was kept).
std::string FailureAccount(const TValidationRecord& Record);

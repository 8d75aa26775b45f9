// The report of a console job written as console text, CSV or JSON.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/JobSummary.h"
#include "core/Records.h"
#include "core/Report.h"

enum class TOutputFormat { Console, Csv, Json };

enum class TJobKind { Validation, Benchmark, AlignCheck };

struct TJobResult {
  TJobKind Kind = TJobKind::Validation;
  // The report's lines and the record behind each (none for a line put there as text).
  std::vector<std::string> Lines;
  std::vector<std::optional<TResultRecord>> Records;
  std::string AlignClash;                   // align check: the clashing group, or empty
  std::optional<TSpreadAnalyses> Analyses;  // benchmarks: the two spread analyses
};

// The result of a job from the report as it stands.
TJobResult JobResultOf(TJobKind Kind, const TReport& Report);

std::string FormatJobResult(const TJobResult& Result, TOutputFormat Format);

// Whether any record of the result reports a failed candidate.
bool HasFailure(const TJobResult& Result);

// The run's context in JSON output: program, build, machine, date and time.
nlohmann::json JobContext();
// A CSV field, quoted where it holds a comma, a quote or a line end.
std::string CsvField(const std::string& Text);

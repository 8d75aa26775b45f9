// The report of a console job written as console text, CSV or JSON.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/Records.h"
#include "core/Report.h"

enum class TOutputFormat { Console, Csv, Json };

enum class TJobKind { Validation, Benchmark, AlignCheck };

struct TJobResult {
  TJobKind Kind = TJobKind::Validation;
  // The report's lines and the record behind each (none for a line put there as text).
  std::vector<std::string> Lines;
  std::vector<std::optional<TResultRecord>> Records;
  std::string AlignClash;  // align check: the clashing group, or empty
};

// The result of a job from the report as it stands.
TJobResult JobResultOf(TJobKind Kind, const TReport& Report);

std::string FormatJobResult(const TJobResult& Result, TOutputFormat Format);

// Whether any record of the result reports a failed candidate.
bool HasFailure(const TJobResult& Result);

// The report of a console job written as console text, CSV or JSON.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/JobSummary.h"
#include "core/Report.h"
#include "core/SkavixCore.h"

enum class TOutputFormat { Console, Csv, Json };

enum class TJobKind { Validation, Benchmark, AlignCheck };

struct TJobResult {
  TJobKind Kind = TJobKind::Validation;
  std::vector<std::string> Lines;
  std::vector<TBenchmarkRecord> Records;    // benchmarks: the run times behind the lines
  std::string AlignClash;                   // align check: the clashing group, or empty
  std::optional<TSpreadAnalyses> Analyses;  // benchmarks: the two spread analyses
  // Console and CSV: each candidate's entry offset modulo 64 as a field
  // after its align digit (JSON records always carry it as "entry_offset_mod64").
  bool EntryOffsets = false;
};

std::string FormatJobResult(const TJobResult& Result, TOutputFormat Format);

// The line with the entry offset modulo 64 of the candidate it names
// inserted as its third field; lines of other names stay as they are.
std::string WithEntryOffset(const std::string& Line);
// The run's context in JSON output: program, build, machine, date and time.
nlohmann::json JobContext();
// A CSV field, quoted where it holds a comma, a quote or a line end.
std::string CsvField(const std::string& Text);

// Whether a line reports a failure (a "Failed" verdict or a benchmark failure line).
bool IsFailureLine(const std::string& Line);

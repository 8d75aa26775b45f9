// The report of a console job written as console text, CSV or JSON.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/Report.h"
#include "core/SkavixCore.h"

enum class TOutputFormat { Console, Csv, Json };

enum class TJobKind { Validation, Benchmark, AlignCheck };

// A baseline run after the candidates (--baselines): never part of the
// report or the results files.
struct TBaselineResult {
  std::string Name;
  bool Available = true;
  std::string Unavailable;  // why it cannot run here
  bool KeepsContract = true;
  // Its verdict or benchmark line, shaped like a candidate's (empty when it
  // is not available).
  std::string Line;
  // Validation: the failure trap's text for the failing call, when it failed.
  std::string FailureText;
  // Benchmark: the run times behind the line.
  TBenchmarkRecord Record;
};

struct TJobResult {
  TJobKind Kind = TJobKind::Validation;
  std::vector<std::string> Lines;
  std::vector<TBenchmarkRecord> Records;   // benchmarks: the run times behind the lines
  std::vector<TBaselineResult> Baselines;  // after the candidates, in the baselines' order
  std::string AlignClash;                  // align check: the clashing group, or empty
};

std::string FormatJobResult(const TJobResult& Result, TOutputFormat Format);

// The run's context in JSON output: program, build, machine, date and time.
nlohmann::json JobContext();
// A CSV field, quoted where it holds a comma, a quote or a line end.
std::string CsvField(const std::string& Text);

// Whether a line reports a failure (a "Failed" verdict or a benchmark failure line).
bool IsFailureLine(const std::string& Line);

// Whether a baseline's result goes against what it promises: a failure of one
// that keeps the contract (strcasestr's failures are expected).
bool IsUnexpectedBaselineFailure(const TBaselineResult& Baseline);

// The failure trap's text with every byte outside printable ASCII as \xNN.
std::string PrintableText(const std::string& Text);

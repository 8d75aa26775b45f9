// The report of a console job (validate, benchmark, align-check, test-case)
// written as console text, CSV or JSON.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "records/Records.h"
#include "records/Report.h"
#include "reporting/JobSummary.h"
#include "reporting/OutputFormat.h"
#include "results/JobRecordsFile.h"

// A baseline run after the candidates (--baselines): never part of the
// report or the results files.
struct TBaselineResult {
  std::string Name;
  bool Available = true;
  std::string Unavailable;  // why it cannot run here
  bool KeepsContract = true;
  // Its validation or benchmark record (none when it is not available).
  std::optional<TResultRecord> Record;
};

// A routine loaded from a shared library (--load): never part of the report
// or the results files either.
struct TLoadedResult {
  std::string Name;
  std::string Library;
  char Align = '0';
  int EntryOffset = 0;  // modulo 64
  // Its validation or benchmark record; a failed validation always has one.
  // A benchmark has none when the routine was not timed (see Reason).
  std::optional<TResultRecord> Record;
  // Why it failed in its child (a crash, a write into its arguments, no
  // answer in time) or why it was not benchmarked; empty otherwise.
  std::string Reason;
};

struct TJobResult {
  TJobKind Kind = TJobKind::Validation;
  // The report's lines and the record behind each (none for a line put there as text).
  std::vector<std::string> Lines;
  std::vector<std::optional<TResultRecord>> Records;
  std::string AlignClash;                   // align check: the clashing group, or empty
  std::optional<TSpreadAnalyses> Analyses;  // benchmarks: the two spread analyses
  std::optional<THostLoad> HostLoad;        // benchmarks: how busy the host was
  std::vector<TBaselineResult> Baselines;   // after the candidates, in the baselines' order
  std::vector<TLoadedResult> Loaded;        // after the baselines, in loading order
  // Console and CSV: each candidate's entry offset modulo 64 as a field
  // after its align digit (JSON records always carry it as "entry_offset_mod64").
  bool EntryOffsets = false;
};

// The result of a job from the report as it stands.
TJobResult JobResultOf(TJobKind Kind, const TReport& Report);

// The writers of a job's report: console text, CSV and JSON.
const IReporter<TJobResult>& JobReporter();
// Result through JobReporter().
std::string FormatJobResult(const TJobResult& Result, TOutputFormat Format);

// Whether any record of the result reports a failed candidate, or a baseline
// that keeps the contract failed (strcasestr's failures are expected).
bool HasFailure(const TJobResult& Result);

// Text with every byte outside printable ASCII (and the backslash) as \xNN.
std::string PrintableText(const std::string& Text);
// What the console tells of a failed validation: the case, its arguments,
// what the routine returned or how it crashed and the reference's answer
// (the trap's text where no account was kept).
std::string FailureAccount(const TValidationRecord& Record);

// The console's line of a loaded routine: its report line with the reason it
// failed or was not timed, or the failure trap's text (Offsets: its entry
// offset after the align digit).
std::string LoadedConsoleLine(const TLoadedResult& Loaded, bool Offsets);
// The console's line of a baseline: its report line, with the failure text
// of a failed validation, or why it does not run here.
std::string BaselineConsoleLine(const TBaselineResult& Baseline);

// A CSV field, quoted where it holds a comma, a quote or a line end.
std::string CsvField(const std::string& Text);

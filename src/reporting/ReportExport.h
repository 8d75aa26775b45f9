// The report of a console job (validate, benchmark, align-check, test-case)
// written as console text, CSV or JSON.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "jobs/BaselineRuns.h"
#include "jobs/LoadedRoutines.h"
#include "records/Records.h"
#include "records/Report.h"
#include "reporting/JobSummary.h"
#include "reporting/OutputFormat.h"
#include "results/JobRecordsFile.h"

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
const TReporter<TJobResult>& JobReporter();
// Result through JobReporter().
std::string FormatJobResult(const TJobResult& Result, TOutputFormat Format);

// Whether any record of the result reports a failed candidate, or a baseline
// that keeps the contract failed (strcasestr's failures are expected).
bool HasFailure(const TJobResult& Result);

// The console's line of a loaded routine: its report line with the reason it
// failed or was not timed, or the failure trap's text (Offsets: its entry
// offset after the align digit).
std::string LoadedConsoleLine(const TLoadedResult& Loaded, bool Offsets);
// The console's line of a baseline: its report line, with the failure text
// of a failed validation, or why it does not run here.
std::string BaselineConsoleLine(const TBaselineResult& Baseline);

// A CSV field, quoted where it holds a comma, a quote or a line end.
std::string CsvField(const std::string& Text);

// What benchmark --help says about the scores, from the sub-benchmarks' own
// figures (scale, calls a run, what one unit is per call), and the spread
// analyses after the job.
std::string BenchmarkScoresText();

// The report of verify: one verdict per subject as console lines, CSV or
// JSON, a line at a time for a reader that takes them as they come, and the
// closing summary.
#pragma once

#include <string>
#include <vector>

#include "jobs/VerifyRuns.h"
#include "reporting/OutputFormat.h"

// The verdicts of a run with the options it ran with.
struct TVerifyReport {
  const std::vector<TVerifyVerdict>* Verdicts = nullptr;
  const TVerifyOptions* Options = nullptr;
};

// The writers of the verdicts: console lines "NAME<TAB>ALIGN<TAB>Passed<TAB>..."
// ("Baselines (not candidates):" before the first baseline), CSV with one
// header row, and JSON with the run's context.
const TReporter<TVerifyReport>& VerifyReporter();

// "NAME<TAB>ALIGN<TAB>Passed<TAB>...", "NAME<TAB>not available<TAB>REASON".
std::string VerdictConsoleLine(const TVerifyVerdict& Verdict, const TVerifyOptions& Options);

// The console lines or the CSV rows a verdict at a time, in the order the
// subjects are checked: Header before the first (the CSV's header row), Next
// for each verdict (in the console a heading where the baselines or the
// loaded routines begin, then its line).
class TVerdictRows {
 public:
  TVerdictRows(const TVerifyOptions& Options, bool Csv) : Options(Options), Csv(Csv) {}

  [[nodiscard]] std::string Header() const;
  std::string Next(const TVerifyVerdict& Verdict);

 private:
  std::string ConsoleRows(const TVerifyVerdict& Verdict);
  [[nodiscard]] std::string CsvRow(const TVerifyVerdict& Verdict) const;

  const TVerifyOptions& Options;
  bool Csv;
  bool BaselinesBegun = false;
  bool LoadedBegun = false;
};

// "verify: 2 candidates and 4 baselines, 4 passed, 1 failed (1 of them
// expected), 1 not available; seed 1, 500000 random cases each".
std::string VerifySummaryText(const std::vector<TVerifyVerdict>& Verdicts,
                              const TVerifyOptions& Options);

// skavix verify: the deeper check of each selected candidate (validation/Verify.h),
// and with --baselines of the baselines after them; one verdict per subject
// as console lines, CSV or JSON, progress and a closing summary on standard
// error, exit code 1 when any failed.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/OutputFormat.h"
#include "measurement/PreciseSubject.h"
#include "validation/Verify.h"

struct TVerifyCommandOptions {
  std::string Filter;
  std::uint64_t Cases = DefaultVerifyCases;
  double BudgetSeconds = 0.0;  // 0: none, Cases counts
  std::uint64_t Seed = 1;
  bool Baselines = false;
  TOutputFormat Format = TOutputFormat::Console;
  std::string Output;
};

struct TLoadOptions;

CLI::App* AddVerifyCommand(CLI::App& App, TVerifyCommandOptions& Options);

// One routine verify checks: a candidate, a baseline (and whatever other
// kind of subject a later source adds), in the order they are checked.
struct TVerifySubject {
  TPreciseSubject Placed;     // name, kind, align digit; no Function where it cannot run here
  std::string Unavailable;    // why it cannot run here
  bool KeepsContract = true;  // a failure of one that does not is expected
};

// The candidates whose names match Filter (the window's order), then, with
// Baselines, every baseline (the filter picks candidates only), then the
// loaded routines of Load whose names match Filter.
std::vector<TVerifySubject> VerifySubjects(const std::string& Filter, bool Baselines,
                                           const TLoadOptions& Load);

// What verify found for one subject; no Result where it could not run.
struct TVerifyVerdict {
  TVerifySubject Subject;
  std::optional<TVerifyResult> Result;
  // A loaded routine whose check in its child process gave no answer: why
  // (a crash, a write into its strings, no answer in time). It failed.
  std::string ChildFailure;
  // Whether this verdict fails the run (a failure a non-keeper of the
  // contract shows is expected).
  [[nodiscard]] bool FailsTheRun() const;
};

// The verdicts of a run with the options it ran with.
struct TVerifyReport {
  const std::vector<TVerifyVerdict>* Verdicts = nullptr;
  const TVerifyOptions* Options = nullptr;
};

// The writers of the verdicts: console lines "NAME<TAB>ALIGN<TAB>Passed<TAB>..."
// ("Baselines (not candidates):" before the first baseline), CSV with one
// header row, and JSON with the run's context.
const IReporter<TVerifyReport>& VerifyReporter();

// Checks each subject, prints progress and the summary to standard error and
// the verdicts to standard output or --output; returns the exit code (0, or
// 1 when one failed).
int RunVerifyCommand(const TVerifyCommandOptions& Options, const TLoadOptions& Load);

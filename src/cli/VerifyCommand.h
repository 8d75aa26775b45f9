// skavix verify: the deeper check of each selected candidate (validation/Verify.h),
// and with --baselines of the baselines after them; one verdict per subject
// as console lines, CSV or JSON, progress and a closing summary on standard
// error, exit code 1 when any failed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/ParserDeclarations.h"
#include "jobs/VerifyRuns.h"
#include "reporting/OutputFormat.h"

struct TVerifyCommandOptions {
  std::string Filter;
  std::uint64_t Cases = DefaultVerifyCases;
  double BudgetSeconds = 0.0;  // 0: none, Cases counts
  std::uint64_t Seed = 1;
  bool Baselines = false;
  TOutputFormat Format = TOutputFormat::Console;
  std::string Output;
  // --workload: the user's cases instead of the checks of their own.
  std::string Workload;
  // validate --workload: each case called once on its strings as read
  // (verify places them against guard pages).
  bool AsGiven = false;
};

struct TLoadOptions;

CLI::App* AddVerifyCommand(CLI::App& App, TVerifyCommandOptions& Options);

// Checks each subject, prints progress and the summary to standard error and
// the verdicts to standard output or --output; returns the exit code (0, or
// 1 when one failed).
int RunVerifyCommand(const TVerifyCommandOptions& Options, const TLoadOptions& Load);

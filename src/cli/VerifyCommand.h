// skavix verify: the deeper check of each selected candidate (validation/Verify.h),
// one line per candidate, exit code 1 when any failed.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>

struct TVerifyCommandOptions {
  std::string Filter;
  std::uint64_t Cases = 0;  // 0: about one second of random cases per candidate
  std::uint64_t Seed = 1;
};

CLI::App* AddVerifyCommand(CLI::App& App, TVerifyCommandOptions& Options);

// Prints "NAME<TAB>ALIGN<TAB>Passed<TAB>..." or "...Failed<TAB>the first
// failing call" per candidate; returns the exit code (0, or 1 when one failed).
int RunVerifyCommand(const TVerifyCommandOptions& Options);

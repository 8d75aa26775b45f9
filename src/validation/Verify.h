// A deeper check of one candidate than the twenty-one validation cases, for
// people who write candidates: the contract's edge cases, every byte value
// and the case-folding boundary bytes in every position of a block, and
// random cases, each on strings whose last character lies right before an
// inaccessible page and on strings whose header lies right after one, every
// result compared with the reference Skavix_Ref_a.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "contract/Candidate.h"

struct TVerifyOptions {
  std::uint64_t Seed = 1;
  // Random cases to run; none: as many as fit in BudgetSeconds.
  std::optional<std::uint64_t> Cases;
  double BudgetSeconds = 1.0;
};

// The first call whose result differs from the reference, or that faulted.
struct TVerifyFailure {
  std::string Stage;      // "edge cases", "byte values", "random case 17", ...
  std::string Placement;  // where the strings lay against the inaccessible pages
  std::string SubStrHex;  // "-" for the empty string
  std::string SHex;
  std::int32_t Offset = 0;
  std::int32_t Expected = 0;
  std::string Got;  // the position, or the error the call raised
};

struct TVerifyResult {
  std::uint64_t Calls = 0;        // candidate calls made
  std::uint64_t RandomCases = 0;  // random cases run (each called in both placements)
  std::optional<TVerifyFailure> Failure;
  [[nodiscard]] bool Passed() const { return !Failure; }
};

// Runs the checks on Candidate until the first failure. Poll is called now
// and then and may raise (EJobInterrupted) to stop.
[[nodiscard]] TVerifyResult VerifyCandidate(CandidateFunction Candidate,
                                            const TVerifyOptions& Options,
                                            const std::function<void()>& Poll = {});

// "Passed, 123456 calls, 4567 random cases" or the failure with its
// arguments in hexadecimal and the seed that repeats it.
[[nodiscard]] std::string VerifyResultText(const TVerifyResult& Result,
                                           const TVerifyOptions& Options);

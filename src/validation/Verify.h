// A deeper check of one candidate than the twenty-one validation cases, for
// people who write candidates: the contract's edge cases, every byte value
// and the case-folding boundary bytes in every position of a block, and
// random cases, each on strings whose last character lies right before an
// inaccessible page and on strings whose header lies right after one, every
// result compared with the reference Skavix_Ref_a. The candidate is called
// before the reference and again after it, with every fresh string block
// poisoned meanwhile (SetFreshBlockPoison), so that a string the candidate
// makes and leaves partly unwritten cannot live on what a block the
// reference freed just before held.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "contract/Candidate.h"
#include "measurement/Workload.h"

// The random cases per candidate unless told otherwise: a count, not a
// time, so that one seed always checks the same cases (about a second of a
// candidate's time on the development machine: `skavix verify --filter
// 'Pas_21_a$|Ref_a$'` took 1.7 s for two, load average 16, 2027-01-04).
inline constexpr std::uint64_t DefaultVerifyCases = 500000;
// The byte fresh string blocks hold while a candidate is verified.
inline constexpr int VerifyPoisonByte = 0xA5;

struct TVerifyOptions {
  std::uint64_t Seed = 1;
  // Random cases to run, unless BudgetSeconds is given: then as many as fit
  // in that time (which depends on the machine and its load).
  std::uint64_t Cases = DefaultVerifyCases;
  std::optional<double> BudgetSeconds;
  // The user's cases instead of the edge cases, byte values and random
  // cases: each checked on guarded strings in both placements (Placed), or
  // called once on the workload's own strings and held to the reference's
  // answer (validate's check).
  const TWorkload* Workload = nullptr;
  bool Placed = true;
};

// The first call whose result differs from the reference, or that faulted.
struct TVerifyFailure {
  std::string Stage;      // "edge cases", "byte values", "random case 17", ...
  std::string Placement;  // where the strings lay against the inaccessible pages
  std::string Call;       // "before the reference" or "after the reference"
  std::string SubStrHex;  // "-" for the empty string
  std::string SHex;
  std::int32_t Offset = 0;
  std::int32_t Expected = 0;
  std::string Got;  // the position, or the error the call raised
};

struct TVerifyResult {
  std::uint64_t Calls = 0;        // candidate calls made
  std::uint64_t RandomCases = 0;  // random cases run (each called in both placements)
  std::uint64_t WorkloadCases = 0;
  std::optional<TVerifyFailure> Failure;
  [[nodiscard]] bool Passed() const { return !Failure; }
};

// Runs the checks on Candidate until the first failure. Poll is called now
// and then with the stage that runs ("edge cases", "byte values",
// "boundary bytes", "random cases") and may raise (EJobInterrupted) to stop.
using TVerifyPoll = std::function<void(const std::string& Stage)>;
[[nodiscard]] TVerifyResult VerifyCandidate(CandidateFunction Candidate,
                                            const TVerifyOptions& Options,
                                            const TVerifyPoll& Poll = {});

// "Passed, 123456 calls, 4567 random cases" or the failure with its
// arguments in hexadecimal and the seed that repeats it.
[[nodiscard]] std::string VerifyResultText(const TVerifyResult& Result,
                                           const TVerifyOptions& Options);

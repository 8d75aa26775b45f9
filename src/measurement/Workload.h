// The benchmark workload: 165 fixed pairs of substring and string, the same
// bytes for every candidate, run and machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contract/CountedString.h"

inline constexpr int WorkloadPairCount = 165;

// Parallel tables: pair j is (BenchSubStrings[j], BenchStrings[j]). Filled by
// BuildBenchmarkWorkload, read-only afterwards.
extern std::vector<TString> BenchSubStrings;
extern std::vector<TString> BenchStrings;

// Fills both tables in index order (building them again replaces them).
void BuildBenchmarkWorkload();

// S with the case of every ASCII letter exchanged; every other byte copied.
TString SwapCase(std::string_view S);

// ---- a workload of cases --------------------------------------------------
// The user's own cases (--workload FILE) or a scan's point: each case is one
// call (SubStr, S, Offset). The fixed workload above stays what the
// benchmark and every figure defined on it measure.

// How the lengths of one field spread over the cases, in bytes.
struct TLengthSpread {
  std::int64_t Min = 0;
  std::int64_t Median = 0;  // the lower middle value for an even count
  std::int64_t Max = 0;
  double Mean = 0.0;
  bool operator==(const TLengthSpread&) const = default;
};

// What a run made on the workload records of it: whatever the cases were
// written as (text or hexadecimal), the same cases have the same identity.
struct TWorkloadIdentity {
  std::string Name;  // the file as given, or the scan point
  std::string Hash;  // 16 hexadecimal digits over the cases' bytes and offsets
  int Cases = 0;
  TLengthSpread SLength;
  TLengthSpread SubStrLength;
  double MatchShare = 0.0;  // the share of cases where the reference finds a match
  // Same cases: the hash and the count (the name may differ).
  [[nodiscard]] bool SameCases(const TWorkloadIdentity& Other) const {
    return Hash == Other.Hash && Cases == Other.Cases;
  }
};

class TWorkload {
 public:
  TWorkload() = default;
  explicit TWorkload(std::string Name) { Identity.Name = std::move(Name); }

  void Add(std::string_view SubStr, std::string_view S, std::int32_t Offset);
  // The reference's answers and the identity; after the last Add.
  void Finish();

  [[nodiscard]] int Count() const { return static_cast<int>(Strings.size()); }
  [[nodiscard]] const TWorkloadIdentity& Id() const { return Identity; }

  std::vector<TString> SubStrings;
  std::vector<TString> Strings;
  std::vector<std::int32_t> Offsets;
  std::vector<std::int32_t> Expected;  // Skavix_Ref_a's answer to each case
  std::vector<int> Lines;              // where each case was read (0: generated)

 private:
  TWorkloadIdentity Identity;
};

// "Workload FILE: 7 cases (hash 9a73c14afa3202b4), S 3 to 55 bytes
// (median 38), SubStr 0 to 7 (median 4), 57% with a match; SubBench1 is its
// first half, SubBench2 its second."
std::string WorkloadNote(const TWorkloadIdentity& Identity);

// "the fixed workload", or "the workload FILE (N cases, HASH)".
std::string WorkloadName(const std::optional<TWorkloadIdentity>& Workload);

// The identity's hash: FNV-1a of 64 bits over each case's lengths, bytes and
// offset, as 16 lower-case hexadecimal digits.
std::string WorkloadHash(const TWorkload& Workload);

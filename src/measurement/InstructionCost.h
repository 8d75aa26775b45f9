// Instruction counts of the benchmark's loop, per call of a candidate, from
// Valgrind's Callgrind simulator. The counts are exact: the same build on the
// same inputs gives the same numbers on every run, whatever the load or the
// clock. The branch and cache figures come from Callgrind's simulated
// predictor and caches (fixed geometry below), not from the processor.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contract/Candidate.h"
#include "measurement/PreciseSubject.h"
#include "measurement/Workload.h"

inline constexpr int CostSchemaVersion = 1;

// Simulated events of one counted region.
struct TCostCounts {
  std::uint64_t Instructions = 0;
  std::uint64_t ConditionalBranches = 0;
  std::uint64_t ConditionalMispredicts = 0;
  std::uint64_t IndirectBranches = 0;
  std::uint64_t IndirectMispredicts = 0;
  std::uint64_t L1DataReadMisses = 0;
  std::uint64_t L1DataWriteMisses = 0;
  [[nodiscard]] std::uint64_t L1DataMisses() const { return L1DataReadMisses + L1DataWriteMisses; }
  bool operator==(const TCostCounts&) const = default;
};

// A count of one pass per call of the candidate, and the instructions per
// call that the candidate adds to the harness's.
double PerCall(std::uint64_t Count, int Calls);
double NetPerCall(const TCostCounts& Gross, const TCostCounts& Harness, int Calls);

// The loop with a candidate that returns at once: what the harness itself
// costs per call. Two instructions (clear the result, return).
extern "C" std::int32_t Skavix_EmptyCandidate(CountedString SubStr, CountedString S,
                                              std::int32_t Offset);

// ---- inside the simulator ----
// Builds the workload and counts one pass of each sub-benchmark, first with
// the empty candidate (the harness) and then with each subject in order; an
// uncounted pass before each counted one warms the simulated caches and
// predictor as the benchmark's earlier runs warm the real ones. Each counted
// pass is written to its own dump, labelled by CostRegionLabel. With a
// Workload, its two halves instead of the sub-benchmarks.
void CountSubjectsInSimulator(const std::vector<TPreciseSubject>& Subjects,
                              const TWorkload* Workload = nullptr);
// Subject -1 is the harness; SubBench is 0 or 1.
std::string CostRegionLabel(int Subject, int SubBench);

// ---- outside it ----
// Callgrind's options for a counting run whose dumps start with DumpPrefix.
// The cache geometry is fixed so that counts compare between machines.
std::vector<std::string> CallgrindOptions(const std::string& DumpPrefix);

struct TCallgrindDump {
  std::string Creator;  // "callgrind-3.19.0"
  std::string Trigger;  // the client request's label, or "Program termination"
  TCostCounts Counts;
};
// Reads one dump file's text; raises std::runtime_error on a text that is not one.
TCallgrindDump ParseCallgrindDump(std::string_view Text);

struct TCostRecord {
  TPreciseSubject Subject;
  std::array<TCostCounts, 2> PerPass;  // gross: harness included
};

// A subject the run has no count of, and why: a loaded routine that failed
// its validation, or whose counting run crashed or gave no answer in time.
struct TCostUncounted {
  std::string Name;
  TSubjectKind Kind = TSubjectKind::Loaded;
  std::string Reason;
};

struct TCostRun {
  std::string Creator;  // the simulator and its version
  std::vector<std::string> Options;
  std::array<int, 2> CallsPerPass{};
  std::array<TCostCounts, 2> HarnessPerPass;
  std::vector<TCostRecord> Records;
  std::vector<TCostUncounted> Uncounted;
  // The user's workload the passes ran over; none: the fixed one.
  std::optional<TWorkloadIdentity> Workload;
  [[nodiscard]] double NetInstructionsPerCall(const TCostRecord& Record, int SubBench) const;
};

// Matches the dumps of a counting run to the harness and the subjects;
// raises std::runtime_error when one is missing.
TCostRun AssembleCostRun(const std::vector<TCallgrindDump>& Dumps,
                         const std::vector<TPreciseSubject>& Subjects,
                         const TWorkload* Workload = nullptr);

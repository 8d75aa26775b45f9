// What the results database holds, for listing and for choosing runs: the
// machines, the runs, and the latest run of each kind per machine and build.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/Database.h"

struct TStoredMachine {
  std::int64_t Id = 0;
  std::string Tag;
  std::string Vendor;
  std::string Processor;
  std::optional<std::int64_t> Family, Model, Stepping;
  std::optional<double> ClockMhz;
  std::optional<std::int64_t> LogicalCpus, Cores, Packages;
  std::string OperatingSystem;
  std::string InstructionSets;
  std::int64_t Runs = 0;
};

struct TStoredRun {
  std::int64_t Id = 0;
  std::string Kind;
  std::string DateText;
  std::string DateSort;  // empty where the date could not be read
  std::int64_t MachineId = 0;
  std::string MachineTag;
  std::int64_t BuildId = 0;
  std::string ProgramVersion;
  std::string Compiler;
  std::string CompilerSettings;
  std::string SourceName;
  std::int64_t Results = 0;
};

std::vector<TStoredMachine> StoredMachines(IDatabase& Database);
// In the order they were made (dates as the sources give them), then stored;
// with a tag, only the runs of the machines with that tag.
std::vector<TStoredRun> StoredRuns(IDatabase& Database,
                                   const std::optional<std::string>& MachineTag);

// The scans stored, as runs of kind "scan" (their ids are the scan table's:
// "scan:ID" chooses one), in the order they were made; with a tag, only
// those of the machines with that tag. Results counts their points.
std::vector<TStoredRun> StoredScans(IDatabase& Database,
                                    const std::optional<std::string>& MachineTag);

// Whether A was made after B: by date where both have one, else by when
// they were stored.
bool IsLater(const TStoredRun& A, const TStoredRun& B);

// A choice of runs: "run:ID", "machine:TAG", "build:VERSION" or a plain
// machine tag, several joined by commas (all must hold). Raises
// EDatabaseError (exit 2) for a choice that names nothing stored.
std::vector<TStoredRun> ChooseRuns(IDatabase& Database, const std::string& Choice);
// The same choice among the scans: "scan:ID", "machine:TAG", "build:VERSION".
std::vector<TStoredRun> ChooseScans(IDatabase& Database, const std::string& Choice);

// A run's date in one form, ISO 8601: as the JSON gave it (its offset as
// +hh:mm), or a results file's local date and time (no offset known).
std::string IsoDateOf(const TStoredRun& Run);

// A run's build as the views name it: "VERSION" or "VERSION, COMPILER".
std::string BuildName(const TStoredRun& Run);

// The latest run of Kind among Runs, if any.
std::optional<TStoredRun> LatestOfKind(const std::vector<TStoredRun>& Runs,
                                       const std::string& Kind);

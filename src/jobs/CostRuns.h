// Instruction cost: every selected subject's instructions per call on the
// benchmark's loop, counted by this program run again under Valgrind's
// Callgrind (the counting run).
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "loaded/RoutineLibrary.h"
#include "measurement/InstructionCost.h"

// Thrown when Valgrind is not on PATH.
class EValgrindMissing : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The candidate indexes a cost run counts, in index order: every one for an
// empty Filter, else the ones it picks (none where it picks only routines of
// Loaded).
std::vector<int> CostCandidates(const std::string& Filter,
                                const std::vector<TLoadedRoutine>& Loaded);

// The candidates of Indexes as subjects, with Baselines every baseline after
// them.
std::vector<TPreciseSubject> CostSubjects(const std::vector<int>& Indexes, bool Baselines);

// The parent's part: finds Valgrind (EValgrindMissing, naming the package to
// install, when it is missing), runs this program's counting run under it with Arguments
// (the words after the program name, --worker added here), and returns the
// counts. StopRequested ends the counting run early (EJobInterrupted).
TCostRun MeasureCost(const std::vector<TPreciseSubject>& Subjects,
                     const std::vector<std::string>& Arguments,
                     const std::function<bool()>& StopRequested,
                     const TWorkload* Workload = nullptr);

// The counting run's part, under Valgrind (EUsageError elsewhere): counts
// Subjects, then the routines of Loaded that LoadedNames names, in that
// order, and leaves the counts to Callgrind's dump files. With a Workload,
// on its two halves instead of the sub-benchmarks.
void CountInCountingRun(std::vector<TPreciseSubject> Subjects,
                        const std::vector<TLoadedRoutine>& Loaded,
                        const std::vector<std::string>& LoadedNames,
                        const TWorkload* Workload = nullptr);

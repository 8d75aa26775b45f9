// The routines `skavix search` calls: the candidates named, those a filter
// picks and the loaded routines, each loaded one in a process of its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "contract/Candidate.h"
#include "jobs/LoadedRoutines.h"
#include "loaded/RoutineHost.h"

// A routine search calls: a candidate, or a loaded routine in a process of
// its own (this one never opens a library).
struct TSearchRoutine {
  std::string Name;
  CandidateFunction Function = nullptr;
  std::shared_ptr<TRoutineHost> Host;
};

// The candidates (and loaded routines) named by Candidates, in that order
// (EUsageError for a name that is neither), then the candidates and the
// loaded routines Filter picks; every candidate and loaded routine when
// neither picks any. A loaded routine's host waits as Load says.
std::vector<TSearchRoutine> SearchRoutines(const std::vector<std::string>& Candidates,
                                           const std::string& Filter, const TLoadOptions& Load);

/*
 * Builds the list of routines a search calls, from explicit names, then a filter, then everything
 * as the fallback. A candidate is entered with its function pointer, a loaded routine with a null
 * pointer and a TRoutineHost of its own. The steps append without looking for duplicates, so a
 * routine both named and matched by the filter is listed twice.
 */
#include "jobs/SearchRoutines.h"

#include <algorithm>

#include "jobs/NameFilter.h"
#include "jobs/UsageError.h"
#include "measurement/Registry.h"

namespace {

TSearchRoutine LoadedSearchRoutine(const TLoadOptions& Load, const TLoadedRoutine& Routine) {
  TWorkerWait Wait{Load.TimeoutSeconds, Load.StopRequested};
  // The limit is given in MiB and passed on in bytes: 512 becomes 536870912.
  return {Routine.Name, nullptr,
          std::make_shared<TRoutineHost>(Routine.Argument, Routine.Name, Load.MemoryLimitMiB << 20U,
                                         Wait)};
}

}  // namespace

std::vector<TSearchRoutine> SearchRoutines(const std::vector<std::string>& Candidates,
                                           const std::string& Filter, const TLoadOptions& Load) {
  std::vector<TSearchRoutine> Routines;
  for (const std::string& Name : Candidates) {
    const int Index = CandidateIndexOf(Name);
    const auto Loaded = std::ranges::find(Load.Routines, Name, &TLoadedRoutine::Name);
    // Tested first, so a candidate wins over a loaded routine of the same name.
    if (Index >= 0) {
      Routines.push_back({Name, CandidateTable[static_cast<std::size_t>(Index)].Function});
    } else if (Loaded != Load.Routines.end()) {
      Routines.push_back(LoadedSearchRoutine(Load, *Loaded));
    } else {
      throw EUsageError("--candidate", "no candidate named " + Name);
    }
  }
  if (!Filter.empty()) {
    const std::vector<TLoadedRoutine> Loaded = MatchingLoaded(Load.Routines, Filter);
    const std::vector<int> Matches = MatchingCandidates(Filter, Loaded);
    // Matches runs from the highest index down; walking it backwards lists the candidates in table
    // order, as the fallback below does.
    for (auto Index = Matches.rbegin(); Index != Matches.rend(); ++Index) {
      const TCandidateEntry& Entry = CandidateTable[static_cast<std::size_t>(*Index)];
      Routines.push_back({Entry.Name, Entry.Function});
    }
    for (const TLoadedRoutine& Routine : Loaded)
      Routines.push_back(LoadedSearchRoutine(Load, Routine));
  }
  // An unknown name or a filter that picks nothing has thrown by now, so the list is empty only
  // when neither was given.
  if (Routines.empty()) {
    for (const TCandidateEntry& Entry : CandidateTable)
      Routines.push_back({Entry.Name, Entry.Function});
    for (const TLoadedRoutine& Routine : Load.Routines) {
      Routines.push_back(LoadedSearchRoutine(Load, Routine));
    }
  }
  return Routines;
}

/*
 * Turns a filter into the list of subjects to scan, with the baselines appended after the
 * candidates on request.
 */
#include "jobs/ScanRuns.h"

#include "jobs/NameFilter.h"
#include "measurement/BaselineSubjects.h"
#include "measurement/Registry.h"

std::vector<TPreciseSubject> ScanSubjects(const std::string& Filter, bool Baselines,
                                          const std::vector<TLoadedRoutine>& Loaded) {
  std::vector<int> Indexes;
  if (Filter.empty()) {
    for (int I = 0; I < CandidateCount; ++I) Indexes.push_back(I);
  } else {
    // Without a matching candidate this returns an empty list if Loaded has entries and throws
    // otherwise.
    Indexes = MatchingCandidates(Filter, Loaded);
  }
  std::vector<TPreciseSubject> Subjects = CandidateSubjects(Indexes);
  if (Baselines) {
    const std::vector<TPreciseSubject> Found = BaselineSubjects();
    Subjects.insert(Subjects.end(), Found.begin(), Found.end());
  }
  return Subjects;
}

/*
 * Builds measurement subjects from the baseline table in its own order, leaving out entries that
 * report themselves unavailable on this machine.
 */
#include "measurement/BaselineSubjects.h"

#include "baselines/Baselines.h"

std::vector<TPreciseSubject> BaselineSubjects() {
  std::vector<TPreciseSubject> Subjects;
  for (const TBaselineEntry& Entry : BaselineTable()) {
    if (!Entry.Available()) continue;
    Subjects.push_back(PlacedSubject(Entry.Name, TSubjectKind::Baseline, Entry.Function));
    Subjects.back().KeepsContract = Entry.KeepsContract;
  }
  return Subjects;
}

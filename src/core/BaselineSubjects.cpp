/*
 * Turns the available entries of the baseline table into subjects, in table order, each marked as
 * a baseline and carrying its entry point's position within 16 and 64 bytes.
 */
#include "core/BaselineSubjects.h"

#include "baselines/Baselines.h"
#include "core/Registry.h"

std::vector<TPreciseSubject> BaselineSubjects() {
  std::vector<TPreciseSubject> Subjects;
  for (const TBaselineEntry& Entry : BaselineTable()) {
    if (!Entry.Available()) continue;
    TPreciseSubject Subject;
    Subject.Name = Entry.Name;
    Subject.Kind = TSubjectKind::Baseline;
    Subject.AlignDigit = AlignDigit(Entry.Function);
    Subject.EntryOffsetMod64 = EntryOffset64(Entry.Function);
    Subject.Function = Entry.Function;
    Subjects.push_back(std::move(Subject));
  }
  return Subjects;
}

#include "core/BaselineSubjects.h"

#include <cstdint>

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
    Subject.EntryOffsetMod64 = static_cast<int>(
        reinterpret_cast<std::uintptr_t>(reinterpret_cast<const void*>(Entry.Function)) % 64U);
    Subject.Function = Entry.Function;
    Subjects.push_back(std::move(Subject));
  }
  return Subjects;
}

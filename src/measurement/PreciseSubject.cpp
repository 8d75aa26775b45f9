/*
 * Builds precise-run subjects from routines and table entries, and translates kinds and copy names
 * to and from text. Everything that describes a routine's place in memory is filled in by
 * PlacedSubject, which CandidateSubjects calls for each index it is given.
 */
#include "measurement/PreciseSubject.h"

#include "measurement/LoopHeadOffsets.h"
#include "measurement/Registry.h"

const char* SubjectKindName(TSubjectKind Kind) {
  switch (Kind) {
    case TSubjectKind::Candidate:
      return "candidate";
    case TSubjectKind::Baseline:
      return "baseline";
    case TSubjectKind::Sweep:
      return "sweep";
    case TSubjectKind::Loaded:
      return "loaded";
  }
  // Reached only by a value outside the enumerators.
  return "candidate";
}

std::optional<TSubjectKind> SubjectKindFromName(const std::string& Name) {
  for (const TSubjectKind Kind : {TSubjectKind::Candidate, TSubjectKind::Baseline,
                                  TSubjectKind::Sweep, TSubjectKind::Loaded}) {
    // Comparing with SubjectKindName keeps each spelling in one place; the match is exact, case
    // included.
    if (Name == SubjectKindName(Kind)) return Kind;
  }
  return std::nullopt;
}

TPreciseSubject PlacedSubject(std::string Name, TSubjectKind Kind, CandidateFunction Function) {
  TPreciseSubject Subject;
  // Must come before the next line, which moves Name away.
  Subject.LoopHeadOffsetMod64 = LoopHeadOffset64(Name);
  Subject.Name = std::move(Name);
  Subject.Kind = Kind;
  Subject.AlignDigit = AlignDigit(Function);
  Subject.EntryOffsetMod64 = EntryOffset64(Function);
  Subject.Function = Function;
  return Subject;
}

std::vector<TPreciseSubject> CandidateSubjects(const std::vector<int>& Indexes) {
  std::vector<TPreciseSubject> Subjects;
  for (const int Index : Indexes) {
    // An index outside the table throws std::out_of_range.
    const TCandidateEntry& Entry = CandidateTable.at(static_cast<std::size_t>(Index));
    Subjects.push_back(PlacedSubject(Entry.Name, TSubjectKind::Candidate, Entry.Function));
  }
  return Subjects;
}

std::string CopyGroupName(const std::string& Name) {
  const std::size_t N = Name.size();
  // "Skavix_MVR_Pas_20_a" becomes "Skavix_MVR_Pas_20"; a bare "_a" is too short and stays whole.
  if (N >= 3 && Name[N - 2] == '_' && Name[N - 1] >= 'a' && Name[N - 1] <= 'd') {
    return Name.substr(0, N - 2);
  }
  return Name;
}

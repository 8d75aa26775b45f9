/*
 * Collects the subjects that one algorithm's sweep times and turns verdicts into names and back.
 * An algorithm without sweep copies simply adds none.
 */
#include "measurement/Sweep.h"

#include "measurement/Registry.h"
#include "measurement/SweepRegistry.h"

std::vector<TPreciseSubject> SweepSubjects(const std::string& Algorithm, bool WithCopies) {
  std::vector<TPreciseSubject> Subjects;
  for (const TSweepEntry& Copy : SweepCopiesOf(Algorithm)) {
    Subjects.push_back(PlacedSubject(Copy.Name, TSubjectKind::Sweep, Copy.Function));
  }
  if (!WithCopies) return Subjects;
  std::vector<int> Indexes;
  for (int I = 0; I < CandidateCount; ++I) {
    // CopyGroupName reduces a candidate's name to its algorithm, so every copy of that algorithm
    // qualifies. Indexes holds positions in CandidateTable, in ascending order.
    if (CopyGroupName(CandidateTable[static_cast<std::size_t>(I)].Name) == Algorithm) {
      Indexes.push_back(I);
    }
  }
  const std::vector<TPreciseSubject> Copies = CandidateSubjects(Indexes);
  Subjects.insert(Subjects.end(), Copies.begin(), Copies.end());
  return Subjects;
}

const char* SweepVerdictName(TSweepVerdict Verdict) {
  switch (Verdict) {
    case TSweepVerdict::Sensitive:
      return "sensitive";
    case TSweepVerdict::Insensitive:
      return "insensitive";
    case TSweepVerdict::Undecided:
      return "undecided";
  }
  return "";
}

std::optional<TSweepVerdict> SweepVerdictFromName(const std::string& Name) {
  // Searching through SweepVerdictName keeps the spellings in one place. The match is exact:
  // "sensitive" is found, "Sensitive" gives nullopt.
  for (const TSweepVerdict Verdict :
       {TSweepVerdict::Sensitive, TSweepVerdict::Insensitive, TSweepVerdict::Undecided}) {
    if (Name == SweepVerdictName(Verdict)) return Verdict;
  }
  return std::nullopt;
}

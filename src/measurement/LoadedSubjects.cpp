/*
 * Turns --load arguments into subjects that are measured like built-in routines. LoadRoutines
 * parses the arguments and passes BuiltInNameOwner to the loader as its name check; LoadedSubject
 * then converts each loaded routine.
 */
#include "measurement/LoadedSubjects.h"

#include "baselines/Baselines.h"
#include "measurement/Registry.h"
#include "measurement/SweepRegistry.h"

std::optional<std::string> BuiltInNameOwner(std::string_view Name) {
  if (CandidateIndexOf(Name) >= 0) return "candidate";
  if (FindBaseline(Name) != nullptr) return "baseline";
  for (const TSweepEntry& Copy : SweepTable()) {
    if (Name == Copy.Name) return "sweep copy";
  }
  return std::nullopt;
}

std::vector<TLoadedRoutine> LoadRoutines(const std::vector<std::string>& Arguments) {
  std::vector<TLoadRequest> Requests;
  Requests.reserve(Arguments.size());
  // All arguments are parsed before the loader gets the first request.
  for (const std::string& Argument : Arguments) Requests.push_back(ParseLoadRequest(Argument));
  return LoadRoutineLibraries(Requests, &BuiltInNameOwner);
}

TPreciseSubject LoadedSubject(const TLoadedRoutine& Routine) {
  // PlacedSubject fills the placement from this process's function pointer and symbols; the lines
  // below replace it with the library's own.
  TPreciseSubject Subject = PlacedSubject(Routine.Name, TSubjectKind::Loaded, Routine.Function);
  // Where it lay in the process that opened the library.
  Subject.AlignDigit = AlignDigit(Routine.EntryAddress);
  Subject.EntryOffsetMod64 = EntryOffset64(Routine.EntryAddress);
  Subject.LoopHeadOffsetMod64.reset();  // the program's own symbols say nothing of a library
  Subject.Library = Routine.Library;
  return Subject;
}

/*
 * Builds the list of subjects to verify and checks them one after another. VerifySubjects fixes
 * the order, and RunVerify keeps it, so the verdict at an index belongs to the subject at that
 * index. Candidates and baselines are checked in this process through VerifyCandidate; a loaded
 * routine is left to the caller's CheckLoaded step. A subject that cannot be checked still gets a
 * verdict, with no Result and no ChildFailure.
 */
#include "jobs/VerifyRuns.h"

#include <utility>

#include "baselines/Baselines.h"
#include "jobs/NameFilter.h"
#include "measurement/BaselineSubjects.h"
#include "measurement/LoadedSubjects.h"

// A child's failure counts whatever KeepsContract says; with neither a failure nor a Result the
// subject was not checked and fails nothing.
bool TVerifyVerdict::FailsTheRun() const {
  return !ChildFailure.empty() || (Result && !Result->Passed() && Subject.KeepsContract);
}

bool IsCheckable(const TVerifySubject& Subject) {
  return Subject.Placed.Function != nullptr || Subject.Placed.Kind == TSubjectKind::Loaded;
}

std::vector<TVerifySubject> VerifySubjects(const std::string& Filter, bool Baselines,
                                           const std::vector<TLoadedRoutine>& Loaded) {
  std::vector<TVerifySubject> Subjects;
  const std::vector<TLoadedRoutine> Matching = MatchingLoaded(Loaded, Filter);
  for (TPreciseSubject& Placed : CandidateSubjects(MatchingCandidates(Filter, Matching))) {
    Subjects.push_back({std::move(Placed), "", true});
  }
  for (const TBaselineEntry& Entry : BaselineTable()) {
    if (!Baselines) break;
    TVerifySubject Subject;
    if (Entry.Available()) {
      Subject.Placed = PlacedSubject(Entry.Name, TSubjectKind::Baseline, Entry.Function);
    } else {
      Subject.Placed.Name = Entry.Name;
      Subject.Placed.Kind = TSubjectKind::Baseline;
      Subject.Unavailable = Entry.Unavailable;
    }
    Subject.KeepsContract = Entry.KeepsContract;
    Subjects.push_back(std::move(Subject));
  }
  for (const TLoadedRoutine& Routine : Matching) {
    Subjects.push_back({LoadedSubject(Routine), "", true});
  }
  return Subjects;
}

std::vector<TVerifyVerdict> RunVerify(const std::vector<TVerifySubject>& Subjects,
                                      const TVerifyOptions& Options, const TVerifySteps& Steps) {
  std::vector<TVerifyVerdict> Verdicts;
  for (const TVerifySubject& Subject : Subjects) {
    TVerifyVerdict Verdict{Subject, std::nullopt, ""};
    if (IsCheckable(Subject)) {
      // One verdict is stored per finished subject, so the size is the number done before this
      // one: 0 for the first.
      const std::size_t Done = Verdicts.size();
      const auto Poll = [&Steps, &Subject, Done, &Subjects](const std::string& Stage) {
        if (Steps.Stage) Steps.Stage(Subject, Done, Subjects.size(), Stage);
      };
      if (Subject.Placed.Kind == TSubjectKind::Loaded) {
        Poll("in a child process");
        if (Steps.CheckLoaded) Steps.CheckLoaded(Subject, Verdict);
      } else {
        Poll(Options.Workload != nullptr ? "workload" : "edge cases");
        Verdict.Result = VerifyCandidate(Subject.Placed.Function, Options, Poll);
      }
    }
    // Told before the move below, which leaves Verdict without its contents.
    if (Steps.Known) Steps.Known(Verdict);
    Verdicts.push_back(std::move(Verdict));
  }
  return Verdicts;
}

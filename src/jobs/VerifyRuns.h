// Verify's run: the deeper check (validation/Verify.h) of each selected
// candidate, with the baselines after them and the loaded routines last;
// one verdict per subject.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "loaded/RoutineLibrary.h"
#include "measurement/PreciseSubject.h"
#include "validation/Verify.h"

// One routine verify checks: a candidate, a baseline (and whatever other
// kind of subject a later source adds), in the order they are checked.
struct TVerifySubject {
  TPreciseSubject Placed;     // name, kind, align digit; no Function where it cannot run here
  std::string Unavailable;    // why it cannot run here
  bool KeepsContract = true;  // a failure of one that does not is expected
};

// Whether the subject can be checked: it runs here, or it is a loaded
// routine (which runs in its child process).
bool IsCheckable(const TVerifySubject& Subject);

// The candidates whose names match Filter (the window's order), then, with
// Baselines, every baseline (the filter picks candidates only), then the
// routines of Loaded whose names match Filter.
std::vector<TVerifySubject> VerifySubjects(const std::string& Filter, bool Baselines,
                                           const std::vector<TLoadedRoutine>& Loaded);

// What verify found for one subject; no Result where it could not run.
struct TVerifyVerdict {
  TVerifySubject Subject;
  std::optional<TVerifyResult> Result;
  // A loaded routine whose check in its child process gave no answer: why
  // (a crash, a write into its strings, no answer in time). It failed.
  std::string ChildFailure;
  // Whether this verdict fails the run (a failure a non-keeper of the
  // contract shows is expected).
  [[nodiscard]] bool FailsTheRun() const;
};

// What verify tells while it runs, and the check of a loaded routine.
struct TVerifySteps {
  // The subject checked now, after Done of Count, at Stage ("edge cases",
  // ..., "in a child process").
  std::function<void(const TVerifySubject& Subject, std::size_t Done, std::size_t Count,
                     const std::string& Stage)>
      Stage;
  // Each verdict as soon as it is known, in the subjects' order.
  std::function<void(const TVerifyVerdict& Verdict)> Known;
  // A loaded routine's check, in a child process so that the routine cannot
  // take the run down: fills Verdict's Result, or its ChildFailure.
  std::function<void(const TVerifySubject& Subject, TVerifyVerdict& Verdict)> CheckLoaded;
};

// Checks each subject with Options, in order.
std::vector<TVerifyVerdict> RunVerify(const std::vector<TVerifySubject>& Subjects,
                                      const TVerifyOptions& Options, const TVerifySteps& Steps);

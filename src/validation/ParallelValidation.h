// Validation of several candidates on worker threads with exactly the
// effects of validating them one after another on the calling thread.
//
// Each candidate's chain is cut into pieces: one per case, and the long
// self-search cases (Validate18, Validate21) into ranges of their outer pass.
// Workers run the pieces with a validation part of their own (their own
// candidate pointer, generator, status, progress and trap record) and a
// watcher that records what the piece showed. The calling thread takes the
// pieces in serial order, through the chain scheduler, and plays back what
// each showed into the real validation part and its watcher: the same status
// texts, progress settings, repaints, failures shown and records, in the
// same order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "contract/Candidate.h"
#include "records/Records.h"

class TValidation;
class TReferenceMemo;

// A candidate to validate: the name its verdict line carries and its function.
struct TValidationSubject {
  std::string Name;
  CandidateFunction Function = nullptr;
};

struct TValidationRun {
  // The validation part whose watcher sees the run: it ends as a serial run
  // leaves it.
  TValidation* Main = nullptr;
  std::vector<TValidationSubject> Subjects;
  int Workers = 2;
  // Reference results of the cases that do not depend on the generator,
  // shared by every piece of the run; none: every check calls the reference.
  TReferenceMemo* Memo = nullptr;
  // Called in serial order before the first piece of subject K is played
  // back (the caller makes it the current candidate), and with its record
  // once its chain has ended.
  std::function<void(int K)> Begin;
  std::function<void(int K, TValidationRecord Record)> End;
};

// Runs the chains; the process-wide generator ends where a serial run leaves
// it. An EJobInterrupted from the watcher stops the workers and is passed on.
void ValidateInParallel(const TValidationRun& Run);

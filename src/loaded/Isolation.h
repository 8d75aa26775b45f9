// Running one check of a loaded routine in a child process, so that the
// routine cannot take the job down: a crash, a write into its arguments or
// a routine that never returns ends only the child, and the job goes on.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct TIsolatedRun {
  enum class TEnd {
    Answered,            // the child ended normally and wrote its answer
    WroteIntoArguments,  // the routine wrote into a read-only string
    Crashed,             // a signal ended the child
    TimedOut,            // no answer within the time limit
    Failed,              // the child ended with an error and no answer
  };
  TEnd End = TEnd::Failed;
  int ExitCode = 0;  // the child's exit code, or 128 + the signal
  // What the child wrote into its answer file (the answer, or the report of
  // the write).
  std::string Answer;
  double Seconds = 0.0;
};

// Starts Program with Arguments followed by "--answer-file FILE" (a new
// file in the temporary folder, removed afterwards) and waits at most
// TimeoutSeconds for it (ended then, TimedOut). StopRequested is asked now
// and then; once it says yes the child is ended too (the caller, who asked,
// knows why).
TIsolatedRun RunIsolated(const std::string& Program, const std::vector<std::string>& Arguments,
                         double TimeoutSeconds, const std::function<bool()>& StopRequested);

// Why a run that did not answer failed, for a Failed line: "crashed
// (Segmentation fault, signal 11)", "no answer within 60 s", the report of
// the write, or "the check ended with exit code 3".
std::string IsolatedFailureReason(const TIsolatedRun& Run, double TimeoutSeconds);

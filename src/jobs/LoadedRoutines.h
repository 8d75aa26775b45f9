// Routines loaded from the user's shared libraries: the listing, the checks
// and the benchmark, each in a child process of its own (this program started
// again as its hidden check-loaded command), and the timed jobs that run only
// the routines that passed validation. This process never opens a library: a
// child opens it and tells what it holds.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "loaded/Isolation.h"
#include "measurement/LoadedSubjects.h"
#include "records/Records.h"
#include "session/SkavixCore.h"
#include "validation/Verify.h"

struct TLoadOptions {
  std::vector<std::string> Libraries;   // the --load arguments, in order
  double TimeoutSeconds = 60.0;         // per routine and check in its child
  std::uint64_t MemoryLimitMiB = 4096;  // the address space of each child
  // Set by the front end once the libraries are loaded (each in a child:
  // no function here).
  std::vector<TLoadedRoutine> Routines;
  // Asked while a child runs: true ends it and the job (EJobInterrupted).
  std::function<bool()> StopRequested;
};

// A routine loaded from a shared library (--load): never part of the report
// or the results files either.
struct TLoadedResult {
  std::string Name;
  std::string Library;
  char Align = '0';
  int EntryOffset = 0;  // modulo 64
  // Its validation or benchmark record; a failed validation always has one.
  // A benchmark has none when the routine was not timed (see Reason).
  std::optional<TResultRecord> Record;
  // Why it failed in its child (a crash, a write into its arguments, no
  // answer in time) or why it was not benchmarked; empty otherwise.
  std::string Reason;
};

// Whether the routine failed: its check, or its timing, or it was not timed.
bool LoadedFailed(const TLoadedResult& Result);

// What a job over loaded routines tells while it runs.
struct TLoadedSteps {
  // The routine that runs now, and at what ("validating" while a benchmark
  // validates; empty otherwise).
  std::function<void(const std::string& Name, const std::string& Status)> Running;
  // Each result as soon as it is known (a benchmark's after each timing).
  std::function<void(const TLoadedResult& Result)> Done;
  // The failure text the trap of a routine's child saw (the window's error
  // box, --show-errors).
  std::function<void(const std::string& FailureText)> TrapFailure;
  // A line for the user, beside the results ("skavix: NAME failed while
  // timed: ..."); standard error where none is given.
  std::function<void(const std::string& Line)> Tell;
};

// Opens each of Options.Libraries in a child process of its own and puts
// what it holds into Options.Routines (ELoadError on a bad library, one
// whose opening or closing ends its process, or one that gives no answer
// within the timeout).
void LoadLibraries(TLoadOptions& Options);

// The routines of the libraries, opened in this process (only a child's).
void OpenLibrariesHere(TLoadOptions& Options);

// "Loaded routines:" and one line per routine: name, align digit, entry
// offset modulo 64, library.
std::string LoadedListText(const std::vector<TLoadedRoutine>& Routines);

// Each routine validated in a child process with the 21 validation cases.
std::vector<TLoadedResult> ValidateLoaded(const TLoadOptions& Options,
                                          const std::vector<TLoadedRoutine>& Routines,
                                          const TLoadedSteps& Steps = {});

// Each routine validated in a child, then the ones that passed benchmarked,
// Repetitions times, each run in a child of its own; the others say why not
// (on standard error, once, where Steps take no results).
std::vector<TLoadedResult> BenchmarkLoaded(const TLoadOptions& Options,
                                           const std::vector<TLoadedRoutine>& Routines,
                                           int Repetitions, const TLoadedSteps& Steps = {});

// The routines that pass validation (each in a child), as subjects of a
// precise run or an instruction count; the others are told on standard
// error with the reason, and Failed counts them (and Refused, if given,
// gets each one's name and the reason).
std::vector<TPreciseSubject> ValidatedLoadedSubjects(
    const TLoadOptions& Options, const std::vector<TLoadedRoutine>& Routines, const char* Job,
    int& Failed, std::vector<std::pair<std::string, std::string>>* Refused = nullptr);

// Opens the libraries of the loaded subjects among Subjects in this process
// and gives them their functions (for a process that measures them).
void OpenLoadedSubjects(const TLoadOptions& Options, std::vector<TPreciseSubject>& Subjects);

// What the loaded routines wrote to Output (their processes' standard
// output and error, named Where), escaped on standard error; nothing when
// nothing.
void TellLoadedOutput(const TCapturedOutput& Output, const std::string& Where);

// verify of one loaded routine (by name), in a child process: its result,
// or why the child gave none.
struct TLoadedVerify {
  std::optional<TVerifyResult> Result;
  std::string Reason;
};
TLoadedVerify VerifyLoadedInChild(const TLoadOptions& Options, const std::string& Name,
                                  const TVerifyOptions& Verify);

// The child's job (the hidden command check-loaded): checks one loaded
// routine and writes the answer to the file the parent names.
struct TCheckLoadedOptions {
  TLoadOptions Load;
  std::string Routine;
  std::string Check;  // "list", "validation", "verify" or "benchmark"
  std::uint64_t Cases = 0;
  double BudgetSeconds = 0.0;
  std::uint64_t Seed = 1;
  std::string AnswerFile;
  // verify on the user's cases (--workload, read by the command), each in
  // both placements, or called once as given (--as-given: validate's check).
  std::optional<TWorkload> Workload;
  bool AsGiven = false;
};
// The child's exit code: 0 when the answer was written, 3 when it could not be.
int RunLoadedCheck(TCheckLoadedOptions& Options);

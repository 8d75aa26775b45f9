// Routines loaded with --load on the console: the options, the listing,
// the checks and the benchmark, each in a child process of its own, and the
// timed jobs that run only the routines that passed validation. This
// process never opens a library: a child opens it and tells what it holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/ParserDeclarations.h"
#include "loaded/Isolation.h"
#include "measurement/LoadedSubjects.h"
#include "reporting/ConsoleView.h"
#include "reporting/ReportExport.h"
#include "session/SkavixCore.h"
#include "validation/Verify.h"

struct TLoadOptions {
  std::vector<std::string> Libraries;   // the --load arguments, in order
  double TimeoutSeconds = 60.0;         // per routine and check in its child
  std::uint64_t MemoryLimitMiB = 4096;  // the address space of each child
  // Set by the front end once the libraries are loaded (each in a child:
  // no function here).
  std::vector<TLoadedRoutine> Routines;
};

// --load LIB.so (repeatable), and with Limits --timeout SECONDS and
// --memory-limit MIB.
void AddLoadOptions(CLI::App& Command, TLoadOptions& Options, bool Limits);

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
// View, when given, names each routine as it runs and shows its row when done.
std::vector<TLoadedResult> ValidateLoaded(const TLoadOptions& Options,
                                          const std::vector<TLoadedRoutine>& Routines,
                                          TConsoleView* View = nullptr);

// Each routine validated in a child, then the ones that passed benchmarked,
// Repetitions times, each run in a child of its own; the others say why not.
// View, when given, names each routine as it runs and shows each timing's row.
std::vector<TLoadedResult> BenchmarkLoaded(const TLoadOptions& Options,
                                           const std::vector<TLoadedRoutine>& Routines,
                                           int Repetitions, TConsoleView* View = nullptr);

// The routines that pass validation (each in a child), as subjects of a
// precise run or an instruction count; the others are told on standard
// error with the reason, and Failed counts them.
std::vector<TPreciseSubject> ValidatedLoadedSubjects(const TLoadOptions& Options,
                                                     const std::vector<TLoadedRoutine>& Routines,
                                                     const char* Job, int& Failed);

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

// The child's command (hidden): checks one loaded routine and writes the
// answer to the file the parent names.
struct TCheckLoadedOptions {
  TLoadOptions Load;
  std::string Routine;
  std::string Check;  // "list", "validation", "verify" or "benchmark"
  std::uint64_t Cases = 0;
  double BudgetSeconds = 0.0;
  std::uint64_t Seed = 1;
  std::string AnswerFile;
};
CLI::App* AddCheckLoadedCommand(CLI::App& App, TCheckLoadedOptions& Options);
int RunCheckLoadedCommand(TCheckLoadedOptions& Options);

/*
 * Validates and verifies the routines of shared libraries in child processes, so that one that
 * crashes or hangs ends a child and not the job. CheckInChild starts the program again as
 * check-loaded; there RunCheckLoadedCommand loads the same libraries, runs one check and writes
 * one line of JSON, which the parent turns into a record or a reason. Benchmarking differs: it
 * calls the routine in this process, and only once its validation has passed. Both sides share the
 * JSON's keys and the hexadecimal form of raw bytes.
 */
#include "cli/LoadedRoutines.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/ConsoleView.h"
#include "loaded/Isolation.h"
#include "loaded/ReadOnlyArguments.h"
#include "measurement/Registry.h"
#include "platform/ProgramFile.h"
#include "records/JobInterrupted.h"
#include "view/MainView.h"

namespace {

using nlohmann::json;

// The answer of a check in a child, or why there is none.
struct TChildAnswer {
  // CheckInChild sets either this or Reason, never both.
  std::optional<json> Answer;
  std::string Reason;
};

// The failure text travels as hexadecimal: it holds the routine's bytes as
// they are, and JSON carries only UTF-8.
std::string HexOfBytes(const std::string& Bytes) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string Hex;
  for (const char C : Bytes) {
    // The cast keeps a byte above 127 from turning into a negative index where char is signed: the
    // byte 0xE9 gives "e9".
    Hex += Digits[static_cast<unsigned char>(C) >> 4U];
    Hex += Digits[static_cast<unsigned char>(C) & 15U];
  }
  return Hex;
}
// The way back from HexOfBytes, two digits to a byte: "e9" gives the byte 0xE9 again. An empty
// text gives no bytes.
std::string BytesOfHex(const std::string& Hex) {
  std::string Bytes;
  for (std::size_t I = 0; I + 1 < Hex.size(); I += 2) {
    Bytes += static_cast<char>(std::stoi(Hex.substr(I, 2), nullptr, 16));
  }
  return Bytes;
}

// Runs one check of one routine in a child and waits for it. Check holds the arguments that select
// the check. --answer-file, which the child's command requires, is not among the arguments built
// here, so RunIsolated has to supply it.
TChildAnswer CheckInChild(const TLoadOptions& Options, const TLoadedRoutine& Routine,
                          const std::vector<std::string>& Check) {
  std::vector<std::string> Arguments{"check-loaded"};
  for (const std::string& Library : Options.Libraries) {
    Arguments.insert(Arguments.end(), {"--load", Library});
  }
  Arguments.insert(Arguments.end(), {"--routine", Routine.Name});
  Arguments.insert(Arguments.end(), Check.begin(), Check.end());
  const TIsolatedRun Run = RunIsolated(ProgramFilePath(), Arguments, Options.TimeoutSeconds,
                                       &TConsoleView::InterruptRequested);
  // Asked before the child's end is looked at: a child stopped by the interrupt would otherwise be
  // reported as a failure of the routine.
  if (TConsoleView::InterruptRequested()) throw EJobInterrupted();
  TChildAnswer Answer;
  if (Run.End == TIsolatedRun::TEnd::Answered) {
    // A child can end in order and still leave text that does not parse; that becomes a reason
    // too, not an exception in the parent.
    try {
      Answer.Answer = json::parse(Run.Answer);
      return Answer;
    } catch (const json::exception&) {
      Answer.Reason = "the check in its child gave no readable answer";
      return Answer;
    }
  }
  Answer.Reason = IsolatedFailureReason(Run, Options.TimeoutSeconds);
  return Answer;
}

// Fills in what is known without calling the routine. Record and Reason are left to the caller.
TLoadedResult ResultOf(const TLoadedRoutine& Routine) {
  TLoadedResult Result;
  Result.Name = Routine.Name;
  Result.Library = Routine.Library;
  Result.Align = AlignDigit(Routine.Function);
  Result.EntryOffset = EntryOffset64(Routine.Function);
  return Result;
}

// A validation in a child: its record, or a failed one with the reason.
TLoadedResult ValidateInChild(const TLoadOptions& Options, const TLoadedRoutine& Routine) {
  TLoadedResult Result = ResultOf(Routine);
  const TChildAnswer Child = CheckInChild(Options, Routine, {"--check", "validation"});
  TValidationRecord Record;
  Record.Name = Routine.Name;
  Record.Align = Result.Align;
  if (Child.Answer) {
    // Each field falls back to a default when its key is missing; a missing "passed" counts as not
    // passed.
    Record.Passed = Child.Answer->value("passed", false);
    Record.FailedCase = Child.Answer->value("failed_case", 0);
    Record.FailureText = BytesOfHex(Child.Answer->value("failure_text_hex", std::string()));
    Record.Raised = Child.Answer->value("raised", false);
  } else {
    Result.Reason = Child.Reason;
  }
  Result.Record = Record;
  return Result;
}

// Why the routine failed, or an empty text if it passed. Reason goes first, because it is set when
// the child gave no answer and the record then holds no verdict. With an empty Reason the result
// must have a record, as those of ValidateInChild do. A failure in case 3 reads "Validate3
// failed", with the routine's text after a colon if there is one.
std::string ValidationFailure(const TLoadedResult& Result) {
  if (!Result.Reason.empty()) return Result.Reason;
  const auto* Record = std::get_if<TValidationRecord>(&*Result.Record);
  if (Record == nullptr || Record->Passed) return "";
  std::string Text = "Validate" + std::to_string(Record->FailedCase) + " failed";
  if (!Record->FailureText.empty()) Text += ": " + PrintableText(Record->FailureText);
  return Text;
}

}  // namespace

void AddLoadOptions(CLI::App& Command, TLoadOptions& Options, bool Timeout) {
  Command
      .add_option("--load", Options.Libraries,
                  "load the routines of a shared library built against skavix/routine.h "
                  "(repeatable; PREFIX=LIB.so puts PREFIX_ before their names)")
      ->type_name("LIB.so")
      ->allow_extra_args(false);
  if (Timeout) {
    Command
        .add_option("--timeout", Options.TimeoutSeconds,
                    "seconds a loaded routine's check in its child process may take (default 60)")
        ->type_name("SECONDS")
        ->check(CLI::Range(0.1, 86400.0));
  }
}

// Assigns the whole list, so a second call replaces the routines and does not add to them.
void LoadLibraries(TLoadOptions& Options) {
  Options.Routines = LoadRoutines(Options.Libraries);
}

// The heading is written for an empty list too, so a caller that wants none has to test first.
std::string LoadedListText(const std::vector<TLoadedRoutine>& Routines) {
  std::ostringstream Out;
  Out << "Loaded routines:\n";
  for (const TLoadedRoutine& Routine : Routines) {
    Out << Routine.Name << '\t' << AlignDigit(Routine.Function) << '\t'
        << EntryOffset64(Routine.Function) << '\t' << Routine.Library << '\n';
  }
  return Out.str();
}

namespace {

// A result without a record is one whose routine was not run, as BenchmarkLoaded leaves it after a
// failed validation; it counts as a failure.
bool Failed(const TLoadedResult& Result) {
  return !Result.Record || IsFailure(*Result.Record);
}

// Gives one result per routine in the order of Routines, and BenchmarkLoaded relies on that to
// pair them by index. Without Rows the view shows only that a validation is running, since the
// rows are to come from the benchmark. View may be null.
std::vector<TLoadedResult> ValidateEachLoaded(const TLoadOptions& Options,
                                              const std::vector<TLoadedRoutine>& Routines,
                                              TConsoleView* View, bool Rows) {
  std::vector<TLoadedResult> Results;
  Results.reserve(Routines.size());
  for (const TLoadedRoutine& Routine : Routines) {
    if (View != nullptr) View->ShowRunning(Routine.Name, Rows ? "" : "validating");
    Results.push_back(ValidateInChild(Options, Routine));
    if (View != nullptr && Rows)
      View->AddRow(LoadedConsoleLine(Results.back(), false), Failed(Results.back()));
  }
  return Results;
}

}  // namespace

std::vector<TLoadedResult> ValidateLoaded(const TLoadOptions& Options,
                                          const std::vector<TLoadedRoutine>& Routines,
                                          TConsoleView* View) {
  return ValidateEachLoaded(Options, Routines, View, true);
}

// Validates each routine once, then goes round all of them Repetitions times, so the results stand
// round by round: two routines A and B with three repetitions give A B A B A B. A routine that
// failed validation is never called here, but still gets a result with its reason in each round.
std::vector<TLoadedResult> BenchmarkLoaded(TSkavixCore& Core, const TLoadOptions& Options,
                                           const std::vector<TLoadedRoutine>& Routines,
                                           int Repetitions, TConsoleView* View) {
  std::vector<TLoadedResult> Validated = ValidateEachLoaded(Options, Routines, View, false);
  std::vector<TLoadedResult> Results;
  for (int R = 0; R < Repetitions; ++R) {
    for (std::size_t I = 0; I < Routines.size(); ++I) {
      TLoadedResult Result = ResultOf(Routines[I]);
      const std::string Failure = ValidationFailure(Validated[I]);
      if (View != nullptr) View->ShowRunning(Routines[I].Name, "");
      if (Failure.empty()) {
        Result.Record = Core.BenchmarkFunction(Routines[I].Name, Routines[I].Function);
      } else {
        Result.Reason = "not benchmarked: it failed validation (" + Failure + ")";
        // Said in the first round only, so that repetitions do not repeat it, and only without a
        // view, which gets a row for it instead.
        if (R == 0 && View == nullptr) {
          std::cerr << "skavix: " << Routines[I].Name << " " << Result.Reason << '\n';
        }
      }
      // The row has to be made before Result is moved into the list.
      if (View != nullptr) View->AddRow(LoadedConsoleLine(Result, false), Failed(Result));
      Results.push_back(std::move(Result));
    }
  }
  return Results;
}

// Validates the routines in children and returns those that passed, in their order. Failed is
// counted up and not reset, so the caller must initialise it and can carry a count in. Job is only
// a word for the message.
std::vector<TPreciseSubject> ValidatedLoadedSubjects(const TLoadOptions& Options,
                                                     const std::vector<TLoadedRoutine>& Routines,
                                                     const char* Job, int& Failed) {
  std::vector<TPreciseSubject> Subjects;
  for (const TLoadedRoutine& Routine : Routines) {
    const std::string Failure = ValidationFailure(ValidateInChild(Options, Routine));
    if (Failure.empty()) {
      Subjects.push_back(LoadedSubject(Routine));
    } else {
      ++Failed;
      std::cerr << "skavix: " << Routine.Name << " is left out of the " << Job
                << ": it failed validation (" << Failure << ")\n";
    }
  }
  return Subjects;
}

TLoadedVerify VerifyLoadedInChild(const TLoadOptions& Options, const std::string& Name,
                                  const TVerifyOptions& Verify) {
  const auto Routine = std::ranges::find(Options.Routines, Name, &TLoadedRoutine::Name);
  // The lookup goes through Options.Routines, so LoadLibraries must have run; otherwise no name is
  // found.
  if (Routine == Options.Routines.end()) return {std::nullopt, "no loaded routine named " + Name};
  std::vector<std::string> Check{"--check", "verify", "--seed", std::to_string(Verify.Seed)};
  // A budget, where one is set, takes the place of the count of cases; the child is given one of
  // the two.
  if (Verify.BudgetSeconds) {
    Check.insert(Check.end(), {"--budget", std::to_string(*Verify.BudgetSeconds)});
  } else {
    Check.insert(Check.end(), {"--cases", std::to_string(Verify.Cases)});
  }
  const TChildAnswer Child = CheckInChild(Options, *Routine, Check);
  if (!Child.Answer) return {std::nullopt, Child.Reason};
  TVerifyResult Result;
  // The default's type decides the type that is read; a plain 0 would read the count as an int and
  // could cut it short.
  Result.Calls = Child.Answer->value("calls", std::uint64_t{0});
  Result.RandomCases = Child.Answer->value("random_cases", std::uint64_t{0});
  // The child writes "failure" only when it found one, so a missing key means that the
  // verification passed.
  if (const auto Failure = Child.Answer->find("failure"); Failure != Child.Answer->end()) {
    TVerifyFailure F;
    F.Stage = Failure->value("stage", std::string());
    F.Placement = Failure->value("placement", std::string());
    F.Call = Failure->value("call", std::string());
    F.SubStrHex = Failure->value("substr_hex", std::string());
    F.SHex = Failure->value("s_hex", std::string());
    F.Offset = Failure->value("offset", 0);
    F.Expected = Failure->value("expected", 0);
    // What the routine returned may hold any bytes and so is decoded from hexadecimal; substr_hex
    // and s_hex are kept in their hexadecimal form.
    F.Got = BytesOfHex(Failure->value("got_hex", std::string()));
    Result.Failure = F;
  }
  return {Result, ""};
}

// The child's side of CheckInChild, whose argument names must match these. The empty group hides
// the command from the help, and CommandList tests for it as well. The limits are not offered, as
// the parent is the one that enforces the timeout.
CLI::App* AddCheckLoadedCommand(CLI::App& App, TCheckLoadedOptions& Options) {
  CLI::App* Command = App.add_subcommand("check-loaded", "");
  Command->group("");  // the child of a job, never started by hand
  AddLoadOptions(*Command, Options.Load, false);
  Command->add_option("--routine", Options.Routine)->required();
  Command->add_option("--check", Options.Check)
      ->required()
      ->check(CLI::IsMember({"validation", "verify"}));
  // RunCheckLoadedCommand uses a count or a budget only if it is above zero; otherwise the
  // verification keeps its own default.
  Command->add_option("--cases", Options.Cases);
  Command->add_option("--budget", Options.BudgetSeconds);
  Command->add_option("--seed", Options.Seed);
  Command->add_option("--answer-file", Options.AnswerFile)->required();
  return Command;
}

// Returns 0 once the whole answer is written and 3 if it is not. A routine that fails its check
// still gives 0, since the verdict is in the JSON and not in the exit code.
int RunCheckLoadedCommand(TCheckLoadedOptions& Options) {
  // Ended by the parent with SIGTERM, or with the job by the terminal's SIGINT.
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGINT, SIG_DFL);
  LoadLibraries(Options.Load);
  const TLoadedRoutine* Routine = nullptr;
  for (const TLoadedRoutine& Each : Options.Load.Routines) {
    if (Each.Name == Options.Routine) Routine = &Each;
  }
  if (Routine == nullptr)
    throw CLI::ValidationError("--routine", "no loaded routine named " + Options.Routine);
  // Without O_CREAT the file must exist already: whoever starts the child has to make it. O_TRUNC
  // drops any earlier content.
  const int Fd = open(Options.AnswerFile.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (Fd < 0) throw std::runtime_error("cannot open the answer file " + Options.AnswerFile);
  // Both checks call the routine through this wrapper, never directly. It takes the descriptor, so
  // the file has to be open by now.
  const CandidateFunction Call = ReadOnlyArgumentsCall(Routine->Function, Fd);
  json Answer;
  if (Options.Check == "validation") {
    TQuietView View;
    TSkavixCore Core(View);
    Core.FormCreate();
    const TValidationRecord Record = Core.ValidateFunction(Routine->Name, Call);
    // ValidateInChild reads these keys by name; one renamed on this side alone would turn into its
    // default there without an error.
    Answer = {{"passed", Record.Passed},
              {"failed_case", Record.FailedCase},
              {"failure_text_hex", HexOfBytes(Record.FailureText)},
              {"raised", Record.Raised}};
  } else {
    TVerifyOptions Verify;
    Verify.Seed = Options.Seed;
    if (Options.Cases > 0) Verify.Cases = Options.Cases;
    if (Options.BudgetSeconds > 0) Verify.BudgetSeconds = Options.BudgetSeconds;
    const TVerifyResult Result = VerifyCandidate(Call, Verify);
    Answer = {{"calls", Result.Calls}, {"random_cases", Result.RandomCases}};
    if (Result.Failure) {
      const TVerifyFailure& F = *Result.Failure;
      Answer["failure"] = {{"stage", F.Stage},       {"placement", F.Placement},
                           {"call", F.Call},         {"substr_hex", F.SubStrHex},
                           {"s_hex", F.SHex},        {"offset", F.Offset},
                           {"expected", F.Expected}, {"got_hex", HexOfBytes(F.Got)}};
    }
  }
  // With the replacing handler, bytes that are not UTF-8 in a plain field are substituted; by
  // default dump would throw and the answer would be lost.
  const std::string Text = Answer.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  const ssize_t Written = write(Fd, Text.data(), Text.size());
  close(Fd);
  // A write cut short counts as a failure, because the parent could not parse half an answer.
  return Written == static_cast<ssize_t>(Text.size()) ? 0 : 3;
}

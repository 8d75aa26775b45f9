/*
 * Runs routines from the user's shared libraries in child processes and turns the children's JSON
 * answers into records. On the parent's side LoadLibraries fills Options.Routines from a "list"
 * child per library, and the validate, benchmark and verify jobs go through CheckInChild, which
 * starts this program again as check-loaded. On the child's side RunLoadedCheck opens the library,
 * runs the one check asked for and writes one line of JSON to the answer file. The two sides share
 * nothing but the argument words and the JSON keys, so a key changed on one side must change on
 * the other. OpenLoadedSubjects is for a process that measures the routines itself: it opens their
 * libraries right there.
 */
#include "jobs/LoadedRoutines.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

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
  // Set when the check gave a usable answer, with Reason left empty; otherwise none, and Reason
  // says why.
  std::optional<json> Answer;
  std::string Reason;
};

// The failure text travels as hexadecimal: it holds the routine's bytes as
// they are, and JSON carries only UTF-8.
std::string HexOfBytes(const std::string& Bytes) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string Hex;
  for (const char C : Bytes) {
    // The cast comes first because char may be signed: a byte such as 0xE9 would be negative and
    // index before the table. As unsigned it gives Digits[14] and Digits[9], so "e9".
    Hex += Digits[static_cast<unsigned char>(C) >> 4U];
    Hex += Digits[static_cast<unsigned char>(C) & 15U];
  }
  return Hex;
}
// Undoes HexOfBytes two digits at a time: "e9" is read as 233 and stored as the byte 0xE9. An
// empty text gives no bytes, an odd last digit is dropped, and a pair that does not start as a
// hexadecimal number makes std::stoi throw.
std::string BytesOfHex(const std::string& Hex) {
  std::string Bytes;
  for (std::size_t I = 0; I + 1 < Hex.size(); I += 2) {
    Bytes += static_cast<char>(std::stoi(Hex.substr(I, 2), nullptr, 16));
  }
  return Bytes;
}

// The arguments of a child that opens the library Argument.
std::vector<std::string> ChildArguments(const std::string& Argument,
                                        const std::vector<std::string>& Check) {
  // A validation's words come out as: check-loaded --load ARGUMENT --routine NAME --check
  // validation.
  std::vector<std::string> Arguments{"check-loaded", "--load", Argument};
  Arguments.insert(Arguments.end(), Check.begin(), Check.end());
  return Arguments;
}

// Starts this very program with Arguments and returns how that run ended. A failing child is no
// exception here: the callers look at Run.End. Only a requested stop throws.
TIsolatedRun RunChild(const TLoadOptions& Options, const std::vector<std::string>& Arguments) {
  // Calling an empty std::function throws, so a job without StopRequested gets one that never asks
  // for a stop.
  const std::function<bool()> Stop =
      Options.StopRequested ? Options.StopRequested : [] { return false; };
  // The limit goes from MiB to bytes: 4096 << 20 is 4294967296.
  TIsolatedRun Run = RunIsolated(ProgramFilePath(), Arguments, Options.TimeoutSeconds,
                                 Options.MemoryLimitMiB << 20U, Stop);
  // Asked once more after the run, so that a child ended by the user's stop ends the job and is
  // not reported as a failure of its routine.
  if (Stop()) throw EJobInterrupted();
  return Run;
}

// "; its output: "..."" where the child wrote any.
std::string OutputNote(const TIsolatedRun& Run) {
  return Run.OutputBytes == 0 ? "" : "; its output: " + OutputExcerpt(Run);
}

// The answer of a check in a child, or why there is none. What the child
// wrote besides (the library's own output) is told on standard error.
TChildAnswer CheckInChild(const TLoadOptions& Options, const TLoadedRoutine& Routine,
                          const std::vector<std::string>& Check) {
  std::vector<std::string> Words{"--routine", Routine.Name};
  Words.insert(Words.end(), Check.begin(), Check.end());
  const TIsolatedRun Run = RunChild(Options, ChildArguments(Routine.Argument, Words));
  TChildAnswer Answer;
  // An answer counts only when the child also ended properly. One that answered and then crashed
  // takes the failure path at the end, and its answer is not read.
  if (Run.End == TIsolatedRun::TEnd::Answered) {
    try {
      Answer.Answer = json::parse(Run.Answer);
    } catch (const json::exception&) {
      // The exception came before the assignment, so Answer.Answer is still none here.
      Answer.Reason = "the check in its child gave no readable answer" + OutputNote(Run);
      return Answer;
    }
    if (const auto Error = Answer.Answer->find("error"); Error != Answer.Answer->end()) {
      Answer.Reason = "its check failed: " + Error->get<std::string>() + OutputNote(Run);
      // Error points into the answer, so the reset has to come after its text was copied into
      // Reason.
      Answer.Answer.reset();
    } else if (Run.OutputBytes > 0) {
      // Check.at(1) is the check's name, such as "validation": the callers all begin Check with
      // "--check" and its value.
      std::cerr << "skavix: " << Routine.Name << " wrote to its output in its child ("
                << Check.at(1) << "): " << OutputExcerpt(Run) << '\n';
    }
    return Answer;
  }
  Answer.Reason = IsolatedFailureReason(Run, Options.TimeoutSeconds) + OutputNote(Run);
  return Answer;
}

// The routines of one library, as a child that opened it tells them.
std::vector<TLoadedRoutine> DescribeInChild(const TLoadOptions& Options,
                                            const TLoadRequest& Request) {
  const std::string Argument = LoadArgument(Request);
  const TIsolatedRun Run = RunChild(Options, ChildArguments(Argument, {"--check", "list"}));
  const std::string Refused = "cannot load " + Request.Path + ": ";
  // A library that ends its process while being closed is refused too, although its table had been
  // read by then.
  if (Run.End != TIsolatedRun::TEnd::Answered) {
    std::string How = "the process that opened it ";
    if (Run.End == TIsolatedRun::TEnd::TimedOut) {
      How += "gave " + IsolatedFailureReason(Run, Options.TimeoutSeconds);
    } else if (Run.End == TIsolatedRun::TEnd::EndedAfterAnswer) {
      How += ChildEndText(Run) + " when it closed it";
    } else {
      How += ChildEndText(Run) + " before it had read the library's table";
    }
    throw ELoadError(Refused + How + OutputNote(Run));
  }
  json Answer;
  try {
    Answer = json::parse(Run.Answer);
  } catch (const json::exception&) {
    throw ELoadError(Refused + "the process that opened it gave no readable answer");
  }
  // "refused" holds the child's own ELoadError text, which is passed on as it stands. "error"
  // holds the text of another exception and gets the "cannot load" words in front.
  if (const auto Why = Answer.find("refused"); Why != Answer.end()) {
    throw ELoadError(Why->get<std::string>());
  }
  if (const auto Error = Answer.find("error"); Error != Answer.end()) {
    throw ELoadError(Refused + Error->get<std::string>());
  }
  std::vector<TLoadedRoutine> Routines;
  for (const json& Entry : Answer.at("routines")) {
    TLoadedRoutine Routine;
    Routine.Name = Entry.at("name").get<std::string>();
    Routine.Library = Request.Path;
    // Kept with the routine so that later checks can open the same library again from the routine
    // alone.
    Routine.Argument = Argument;
    Routine.Entry = Entry.at("entry").get<std::uint32_t>();
    Routine.Entries = Entry.at("entries").get<std::uint32_t>();
    // The address the routine had in the child, kept as a number for the align digit and the
    // offset: 4192, for instance, lies at offset 32 modulo 64. Function is not set, because the
    // library is not open in this process.
    Routine.EntryAddress = Entry.at("address").get<std::uintptr_t>();
    Routines.push_back(std::move(Routine));
  }
  if (Run.OutputBytes > 0) {
    std::cerr << "skavix: " << Request.Path
              << " wrote to its output when it was opened: " << OutputExcerpt(Run) << '\n';
  }
  return Routines;
}

// Runs in the child. The parent's BenchmarkOfJson reads these nine keys with at(), which throws on
// a missing one, so the two functions have to change together.
json JsonOfBenchmark(const TBenchmarkRecord& Record) {
  return {{"failed", Record.Failed},
          {"failure_reason", Record.FailureReason},
          {"subbench1", Record.SubBench1},
          {"subbench2", Record.SubBench2},
          {"total", Record.Total},
          {"subbench1_seconds", Record.SubBench1Seconds},
          {"subbench2_seconds", Record.SubBench2Seconds},
          {"subbench1_calls", Record.SubBench1CallsPerRun},
          {"subbench2_calls", Record.SubBench2CallsPerRun}};
}

// Name, Align and EntryAddress come from the parent's Routine and not from the answer, so a
// benchmark record agrees with the listing whatever address the library had in the child that
// timed it.
TBenchmarkRecord BenchmarkOfJson(const json& Answer, const TLoadedRoutine& Routine) {
  TBenchmarkRecord Record;
  Record.Name = Routine.Name;
  Record.Align = AlignDigit(Routine.EntryAddress);
  Record.EntryAddress = Routine.EntryAddress;
  Record.Failed = Answer.at("failed").get<bool>();
  Record.FailureReason = Answer.at("failure_reason").get<std::string>();
  Record.SubBench1 = Answer.at("subbench1").get<double>();
  Record.SubBench2 = Answer.at("subbench2").get<double>();
  Record.Total = Answer.at("total").get<double>();
  Record.SubBench1Seconds = Answer.at("subbench1_seconds").get<std::vector<double>>();
  Record.SubBench2Seconds = Answer.at("subbench2_seconds").get<std::vector<double>>();
  Record.SubBench1CallsPerRun = Answer.at("subbench1_calls").get<std::int64_t>();
  Record.SubBench2CallsPerRun = Answer.at("subbench2_calls").get<std::int64_t>();
  return Record;
}

// The part of a result that is known before a check runs. Record and Reason stay empty, and
// LoadedFailed counts such a result as failed until a Record is set.
TLoadedResult ResultOf(const TLoadedRoutine& Routine) {
  TLoadedResult Result;
  Result.Name = Routine.Name;
  Result.Library = Routine.Library;
  Result.Align = AlignDigit(Routine.EntryAddress);
  Result.EntryOffset = EntryOffset64(Routine.EntryAddress);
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
    // A key that is absent takes the default given here, so an answer without "passed" counts as a
    // failed validation.
    Record.Passed = Child.Answer->value("passed", false);
    Record.FailedCase = Child.Answer->value("failed_case", 0);
    Record.FailureText = BytesOfHex(Child.Answer->value("failure_text_hex", std::string()));
    Record.FailureDetail = BytesOfHex(Child.Answer->value("failure_detail_hex", std::string()));
    Record.Raised = Child.Answer->value("raised", false);
  } else {
    Result.Reason = Child.Reason;
  }
  // Set on both paths, also when the child gave no answer: ValidateEachLoaded and
  // ValidationFailure dereference Record without testing it.
  Result.Record = Record;
  return Result;
}

// Empty text means the routine passed; the callers decide by that alone. The child's Reason goes
// first, as its record then holds no failed case to tell of. Otherwise the record gives, for
// FailedCase 3, "Validate3 failed" and the account of the failure where there is a text. Record
// must be set whenever Reason is empty.
std::string ValidationFailure(const TLoadedResult& Result) {
  if (!Result.Reason.empty()) return Result.Reason;
  const auto* Record = std::get_if<TValidationRecord>(&*Result.Record);
  if (Record == nullptr || Record->Passed) return "";
  std::string Text = "Validate" + std::to_string(Record->FailedCase) + " failed";
  if (!Record->FailureText.empty()) Text += ": " + PrintableText(FailureAccount(*Record));
  return Text;
}

}  // namespace

void LoadLibraries(TLoadOptions& Options) {
  // A second call replaces the routines of the first instead of adding to them.
  Options.Routines.clear();
  for (const std::string& Argument : Options.Libraries) {
    const TLoadRequest Request = ParseLoadRequest(Argument);
    const std::vector<TLoadedRoutine> Added = DescribeInChild(Options, Request);
    // Names are checked against the libraries taken so far, before the insert. Later lookups go by
    // name alone and would find only the first of two equal names.
    RefuseTakenNames(Options.Routines, Request, Added);
    Options.Routines.insert(Options.Routines.end(), Added.begin(), Added.end());
  }
}

// Unlike the entries LoadLibraries makes, these carry a Function that can be called in this
// process, which the child's checks need.
void OpenLibrariesHere(TLoadOptions& Options) {
  Options.Routines = LoadRoutines(Options.Libraries);
}

std::string LoadedListText(const std::vector<TLoadedRoutine>& Routines) {
  std::ostringstream Out;
  Out << "Loaded routines:\n";
  for (const TLoadedRoutine& Routine : Routines) {
    Out << Routine.Name << '\t' << AlignDigit(Routine.EntryAddress) << '\t'
        << EntryOffset64(Routine.EntryAddress) << '\t' << Routine.Library << '\n';
  }
  return Out.str();
}

namespace {

// Rows tells the two callers apart. ValidateLoaded passes true, and each result goes to Done at
// once. BenchmarkLoaded passes false: the status reads "validating" and Done is kept for the
// timings. Results has one entry per routine in the order of Routines, and BenchmarkLoaded relies
// on that when it pairs them by index.
std::vector<TLoadedResult> ValidateEachLoaded(const TLoadOptions& Options,
                                              const std::vector<TLoadedRoutine>& Routines,
                                              const TLoadedSteps& Steps, bool Rows) {
  std::vector<TLoadedResult> Results;
  Results.reserve(Routines.size());
  for (const TLoadedRoutine& Routine : Routines) {
    // Members of Steps may be empty, and calling an empty std::function throws, so they are tested
    // before use.
    if (Steps.Running) Steps.Running(Routine.Name, Rows ? "" : "validating");
    Results.push_back(ValidateInChild(Options, Routine));
    // --show-errors: the failure the child's trap saw, as a candidate's is shown.
    const auto* Record = std::get_if<TValidationRecord>(&*Results.back().Record);
    if (Steps.TrapFailure && Record != nullptr && !Record->FailureText.empty()) {
      Steps.TrapFailure(Record->FailureText);
    }
    if (Steps.Done && Rows) Steps.Done(Results.back());
  }
  return Results;
}

}  // namespace

// A missing record is a failure too: BenchmarkLoaded leaves it out both for a routine that failed
// validation and for one that failed while timed.
bool LoadedFailed(const TLoadedResult& Result) {
  return !Result.Record || IsFailure(*Result.Record);
}

std::vector<TLoadedResult> ValidateLoaded(const TLoadOptions& Options,
                                          const std::vector<TLoadedRoutine>& Routines,
                                          const TLoadedSteps& Steps) {
  return ValidateEachLoaded(Options, Routines, Steps, true);
}

std::vector<TLoadedResult> BenchmarkLoaded(const TLoadOptions& Options,
                                           const std::vector<TLoadedRoutine>& Routines,
                                           int Repetitions, const TLoadedSteps& Steps) {
  // Validation runs once, before the first timing, and its outcome holds for all repetitions. With
  // Repetitions 0 the routines are still validated, but no results come back.
  std::vector<TLoadedResult> Validated = ValidateEachLoaded(Options, Routines, Steps, false);
  std::vector<TLoadedResult> Results;
  for (int R = 0; R < Repetitions; ++R) {
    // The routines take turns within a repetition: A and B with Repetitions 2 run as A, B, A, B
    // and give four results in that order.
    for (std::size_t I = 0; I < Routines.size(); ++I) {
      TLoadedResult Result = ResultOf(Routines[I]);
      const std::string Failure = ValidationFailure(Validated[I]);
      if (Steps.Running) Steps.Running(Routines[I].Name, "");
      if (!Failure.empty()) {
        Result.Reason = "not benchmarked: it failed validation (" + Failure + ")";
        // Without Done nobody would show the reason, so it is printed, but only in the first
        // round. With Done the result itself carries it, in every round.
        if (R == 0 && !Steps.Done) {
          std::cerr << "skavix: " << Routines[I].Name << " " << Result.Reason << '\n';
        }
      } else if (const TChildAnswer Child =
                     CheckInChild(Options, Routines[I], {"--check", "benchmark"});
                 Child.Answer) {
        const TBenchmarkRecord Record = BenchmarkOfJson(*Child.Answer, Routines[I]);
        // A timing can fail in two ways: the child answers with a failed record, or it gives no
        // answer. Both leave Record empty and begin Reason with the same words, which the test
        // below looks for.
        if (Record.Failed) {
          Result.Reason = "failed while timed: " + Record.FailureReason;
        } else {
          Result.Record = Record;
        }
      } else {
        // Child is declared in the condition above and stays in scope through this else branch.
        Result.Reason = "failed while timed: " + Child.Reason;
      }
      // A failure while timed is told on standard error, with or without a bar.
      if (Result.Reason.rfind("failed while timed: ", 0) == 0) {
        // Reached only for reasons that begin with "failed while timed: ", as rfind at position 0
        // matches nothing but the start. The wording must stay the same in all three places.
        const std::string Told = "skavix: " + Routines[I].Name + " " + PrintableText(Result.Reason);
        if (Steps.Tell) {
          Steps.Tell(Told);
        } else {
          std::cerr << Told << '\n';
        }
      }
      // Done comes before the move, after which Result's contents can't be relied on.
      if (Steps.Done) Steps.Done(Result);
      Results.push_back(std::move(Result));
    }
  }
  return Results;
}

std::vector<TPreciseSubject> ValidatedLoadedSubjects(
    const TLoadOptions& Options, const std::vector<TLoadedRoutine>& Routines, const char* Job,
    int& Failed, std::vector<std::pair<std::string, std::string>>* Refused) {
  std::vector<TPreciseSubject> Subjects;
  for (const TLoadedRoutine& Routine : Routines) {
    const std::string Failure = ValidationFailure(ValidateInChild(Options, Routine));
    if (Failure.empty()) {
      // For a routine that LoadLibraries described, the subject has no function to call yet.
      // OpenLoadedSubjects fills it in where the measuring is done.
      Subjects.push_back(LoadedSubject(Routine));
    } else {
      // Added to and not reset, so a caller can carry one count through several steps: 1 before
      // and two refused here makes 3.
      ++Failed;
      std::cerr << "skavix: " << Routine.Name << " is left out of the " << Job
                << ": it failed validation (" << Failure << ")\n";
      if (Refused != nullptr) {
        Refused->emplace_back(Routine.Name, "it failed validation (" + Failure + ")");
      }
    }
  }
  return Subjects;
}

// Works in two passes: the first collects the load arguments of the libraries that are needed, the
// second opens them and matches the subjects by name. Subjects of another kind are left as they
// are.
void OpenLoadedSubjects(const TLoadOptions& Options, std::vector<TPreciseSubject>& Subjects) {
  std::vector<std::string> Arguments;
  for (const TPreciseSubject& Subject : Subjects) {
    if (Subject.Kind != TSubjectKind::Loaded) continue;
    const auto Routine = std::ranges::find(Options.Routines, Subject.Name, &TLoadedRoutine::Name);
    if (Routine != Options.Routines.end() &&
        std::ranges::find(Arguments, Routine->Argument) == Arguments.end()) {
      // Each argument is taken once, so a library with three chosen routines is opened once, and
      // one without a chosen routine is not opened.
      Arguments.push_back(Routine->Argument);
    }
  }
  if (Arguments.empty()) return;
  const std::vector<TLoadedRoutine> Opened = LoadRoutines(Arguments);
  for (TPreciseSubject& Subject : Subjects) {
    if (Subject.Kind != TSubjectKind::Loaded) continue;
    const auto Routine = std::ranges::find(Opened, Subject.Name, &TLoadedRoutine::Name);
    if (Routine == Opened.end()) throw ELoadError("no loaded routine named " + Subject.Name);
    Subject.Function = Routine->Function;
  }
}

void TellLoadedOutput(const TCapturedOutput& Output, const std::string& Where) {
  std::string Kept;
  std::uint64_t Bytes = 0;
  Output.ReadInto(Kept, Bytes);
  if (Bytes > 0) {
    std::cerr << "skavix: the loaded routines wrote to the output of " << Where << ": "
              << OutputExcerpt(Kept, Bytes) << '\n';
  }
}

// Passes Verify on as command-line words and reads the result back from the child's answer. An
// unknown name gives a Reason without starting a child. A routine that fails verify still has a
// Result, with Failure set inside it; only a check that gave no answer leaves Result empty.
TLoadedVerify VerifyLoadedInChild(const TLoadOptions& Options, const std::string& Name,
                                  const TVerifyOptions& Verify) {
  const auto Routine = std::ranges::find(Options.Routines, Name, &TLoadedRoutine::Name);
  if (Routine == Options.Routines.end()) return {std::nullopt, "no loaded routine named " + Name};
  std::vector<std::string> Check{"--check", "verify", "--seed", std::to_string(Verify.Seed)};
  // Only one measure of the work is passed on: a workload goes before a budget, and a budget
  // before a number of cases.
  if (Verify.Workload != nullptr) {
    // The child reads the same file; the job has read it already.
    Check.insert(Check.end(), {"--workload", Verify.Workload->Id().Name});
    if (!Verify.Placed) Check.emplace_back("--as-given");
  } else if (Verify.BudgetSeconds) {
    Check.insert(Check.end(), {"--budget", std::to_string(*Verify.BudgetSeconds)});
  } else {
    Check.insert(Check.end(), {"--cases", std::to_string(Verify.Cases)});
  }
  const TChildAnswer Child = CheckInChild(Options, *Routine, Check);
  if (!Child.Answer) return {std::nullopt, Child.Reason};
  TVerifyResult Result;
  // The default's type decides what value() returns: a plain 0 would read the count as an int, too
  // narrow for large counts.
  Result.Calls = Child.Answer->value("calls", std::uint64_t{0});
  Result.RandomCases = Child.Answer->value("random_cases", std::uint64_t{0});
  Result.WorkloadCases = Child.Answer->value("workload_cases", std::uint64_t{0});
  // A passing verify has no "failure" key, so its absence leaves Result.Failure empty.
  if (const auto Failure = Child.Answer->find("failure"); Failure != Child.Answer->end()) {
    TVerifyFailure F;
    F.Stage = Failure->value("stage", std::string());
    F.Placement = Failure->value("placement", std::string());
    F.Call = Failure->value("call", std::string());
    F.SubStrHex = Failure->value("substr_hex", std::string());
    F.SHex = Failure->value("s_hex", std::string());
    F.Offset = Failure->value("offset", 0);
    F.Expected = Failure->value("expected", 0);
    // Got is turned back into bytes, while SubStrHex and SHex stay hexadecimal in the record.
    F.Got = BytesOfHex(Failure->value("got_hex", std::string()));
    Result.Failure = F;
  }
  return {Result, ""};
}

namespace {

// The answer of a check-loaded child: what it found, or why it could not.
json CheckLoadedAnswer(TCheckLoadedOptions& Options, int AnswerFd) {
  try {
    OpenLibrariesHere(Options.Load);
  } catch (const ELoadError& Error) {
    // Only ELoadError is answered as "refused"; other exceptions leave this function and become
    // "error" in RunLoadedCheck.
    return {{"refused", Error.what()}};
  }
  // The listing returns before any routine is called: it needs only what opening the library told.
  if (Options.Check == "list") {
    json Routines = json::array();
    for (const TLoadedRoutine& Each : Options.Load.Routines) {
      Routines.push_back({{"name", Each.Name},
                          {"entry", Each.Entry},
                          {"entries", Each.Entries},
                          {"address", Each.EntryAddress}});
    }
    return {{"routines", Routines}};
  }
  // Will point into Options.Load.Routines, so that vector must not change while the check runs.
  const TLoadedRoutine* Routine = nullptr;
  for (const TLoadedRoutine& Each : Options.Load.Routines) {
    if (Each.Name == Options.Routine) Routine = &Each;
  }
  if (Routine == nullptr) return {{"error", "no loaded routine named " + Options.Routine}};
  if (Options.Check == "benchmark") {
    TQuietView View;
    TSkavixCore Core(View);
    Core.FormCreate();
    // The timing gets the bare function, not the ReadOnlyArgumentsCall one made below, so the
    // wrapper's own work is not measured.
    return JsonOfBenchmark(Core.Jobs().BenchmarkFunction(Routine->Name, Routine->Function));
  }
  // Validation and verify call the routine through this wrapper. It is given the answer file's
  // descriptor, so the file has to be open before the check starts.
  const CandidateFunction Call = ReadOnlyArgumentsCall(Routine->Function, AnswerFd);
  if (Options.Check == "validation") {
    TQuietView View;
    TSkavixCore Core(View);
    Core.FormCreate();
    const TValidationRecord Record = Core.Jobs().ValidateFunction(Routine->Name, Call);
    return {{"passed", Record.Passed},
            {"failed_case", Record.FailedCase},
            {"failure_text_hex", HexOfBytes(Record.FailureText)},
            {"failure_detail_hex", HexOfBytes(Record.FailureDetail)},
            {"raised", Record.Raised}};
  }
  TVerifyOptions Verify;
  Verify.Seed = Options.Seed;
  // Zero cases or a zero budget means none was given, and the defaults of TVerifyOptions stay.
  if (Options.Cases > 0) Verify.Cases = Options.Cases;
  if (Options.BudgetSeconds > 0) Verify.BudgetSeconds = Options.BudgetSeconds;
  if (Options.Workload) {
    // Only a pointer is handed over, so Options must stay alive until VerifyCandidate returns.
    Verify.Workload = &*Options.Workload;
    Verify.Placed = !Options.AsGiven;
  }
  const TVerifyResult Result = VerifyCandidate(Call, Verify);
  json Answer = {{"calls", Result.Calls},
                 {"random_cases", Result.RandomCases},
                 {"workload_cases", Result.WorkloadCases}};
  if (Result.Failure) {
    const TVerifyFailure& F = *Result.Failure;
    Answer["failure"] = {{"stage", F.Stage},       {"placement", F.Placement},
                         {"call", F.Call},         {"substr_hex", F.SubStrHex},
                         {"s_hex", F.SHex},        {"offset", F.Offset},
                         {"expected", F.Expected}, {"got_hex", HexOfBytes(F.Got)}};
  }
  return Answer;
}

}  // namespace

int RunLoadedCheck(TCheckLoadedOptions& Options) {
  // Ended by the parent with SIGKILL; the job's signals are the parent's.
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGINT, SIG_DFL);
  // There is no O_CREAT, so the parent has to have made the file already. O_CLOEXEC keeps the
  // descriptor from programs the library may start.
  const int Fd = open(Options.AnswerFile.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  // Thrown outside the try below, since without the file there is no place to write an "error"
  // answer.
  if (Fd < 0) throw std::runtime_error("cannot open the answer file " + Options.AnswerFile);
  json Answer;
  int Code = 0;
  try {
    Answer = CheckLoadedAnswer(Options, Fd);
  } catch (const std::exception& Error) {
    // A failed check is still an answer and leaves Code at 0: the exit code tells only whether the
    // answer was written.
    Answer = {{"error", Error.what()}};
  }
  // What the library wrote goes to its output before the answer is given.
  std::fflush(nullptr);
  // With the default handler dump() throws on text that is not UTF-8, such as an odd byte in an
  // exception's message, and the answer would be lost. With replace such bytes become the
  // replacement character. The indent of -1 keeps the answer on one line.
  const std::string Text = Answer.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  const ssize_t Written = write(Fd, Text.data(), Text.size());
  close(Fd);
  // Covers a failed write, which returns -1, and a short one: 64 of 120 bytes written also gives
  // 3.
  if (Written != static_cast<ssize_t>(Text.size())) Code = 3;
  return Code;
}

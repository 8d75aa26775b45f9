// skavix: the console front end. Every job runs on the same core as the
// window; this file only reads the command line and writes the results.
#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>

#include "cli/BaselineRuns.h"
#include "cli/CheckedOutput.h"
#include "cli/ConsoleTable.h"
#include "cli/ConsoleView.h"
#include "cli/CostCommand.h"
#include "cli/DbCommand.h"
#include "cli/HelpTexts.h"
#include "cli/JobSummary.h"
#include "cli/LoadedRoutines.h"
#include "cli/NameFilter.h"
#include "cli/OptionChecks.h"
#include "cli/PlainProgress.h"
#include "cli/PreciseCommand.h"
#include "cli/ReportExport.h"
#include "cli/SearchInput.h"
#include "cli/SweepCommand.h"
#include "cli/VerifyCommand.h"
#include "measurement/BaselineSubjects.h"
#include "measurement/LoopHeadOffsets.h"
#include "measurement/Registry.h"
#include "measurement/SubBenchmarks.h"
#include "measurement/Workload.h"
#include "platform/AccessFaultGuard.h"
#include "platform/InstructionCounting.h"
#include "results/ResultFiles.h"
#include "session/SkavixCore.h"
#include "sysinfo/QuillmorCPUID.h"
#include "sysinfo/SystemInfoUnit.h"
#include "sysinfo/VersionBanner.h"
#include "view/JobInterrupted.h"

namespace {

enum TExitCode : int {
  ExitOk = 0,
  ExitCandidateFailed = 1,
  ExitUsage = 2,
  ExitJobError = 3,
  ExitInterrupted = 130,
};

struct TOptions {
  std::string Filter;
  int Repetitions = 1;
  bool NoFile = false;
  bool Clear = false;
  bool ShowErrors = false;
  int Jobs = 0;  // validate: worker threads, 0 for every processor the process may use
  bool EntryOffsets = false;
  bool Baselines = false;  // the baselines after the candidates
  std::string Format = "console";
  std::string Output;
  std::string Db;  // --db: the database the result also goes to
  // search
  std::vector<std::string> Candidates;
  bool Hex = false;
  std::string Batch;
  std::vector<std::string> Case;
  // --load: routines from shared libraries, after the candidates and baselines
  TLoadOptions Load;
  // cost: the loaded routines the parent validated, for the counting run
  std::vector<std::string> LoadedSubjects;
  // cost: count the loaded routines without validating them first
  bool Unvalidated = false;
};

TOutputFormat FormatOf(const std::string& Name) {
  if (Name == "csv") return TOutputFormat::Csv;
  if (Name == "json") return TOutputFormat::Json;
  return TOutputFormat::Console;
}

void WriteText(const TOptions& Options, const std::string& Text) {
  if (Options.Output.empty()) {
    std::cout << Text;
    return;
  }
  WriteOutputFile(Options.Output, Text);
}

void WriteResult(const TOptions& Options, const TJobResult& Result) {
  std::string Text = FormatJobResult(Result, FormatOf(Options.Format));
  // A person reading a benchmark table gets the window's column labels over
  // it; a pipe or a file gets the report lines alone.
  if (Result.Kind == TJobKind::Benchmark && FormatOf(Options.Format) == TOutputFormat::Console &&
      Options.Output.empty() && isatty(STDOUT_FILENO) == 1) {
    Text.insert(0, "Function Name\tAlign\tSubBench1\tSubBench2\tBench\n");
  }
  WriteText(Options, Text);
}

int ExitFor(const TJobResult& Result) {
  return HasFailure(Result) ? ExitCandidateFailed : ExitOk;
}

class TConsoleJob {
 public:
  explicit TConsoleJob(const TOptions& Opts)
      : Options(Opts),
        View(Opts.ShowErrors, isatty(STDERR_FILENO) == 1 ? TConsoleView::TProgressMode::Terminal
                                                         : TConsoleView::TProgressMode::Lines),
        Core(View) {
    View.Attach(Core);
    Core.FormCreate();
  }

  // The database the job's result also goes to, if any.
  void StoreIn(TJobStore* Database) { Store = Database; }

  int Validate() {
    Prepare();
    // One job is the serial run of the buttons; more run the candidates'
    // cases on worker threads with the same results, the reference results
    // of the fixed cases worked out once.
    const int Workers = Options.Jobs > 0 ? Options.Jobs : AllowedProcessorCount();
    const TSkavixCore::TValidateOptions Run{Workers, Workers > 1};
    if (Options.Filter.empty()) {
      View.StartJob("validate", CandidateCount);
      RunWritingBlock(Core.ValidationFileName(), TResultBlockKind::Validation,
                      [this, &Run] { Core.ValidateAll(Run, ShowVerdict()); });
    } else {
      const std::vector<int> Indexes = MatchingCandidates(Options.Filter, Loaded());
      View.StartJob("validate", static_cast<int>(Indexes.size()));
      Core.ValidateEach(Indexes, Run, ShowVerdict());
    }
    return Finish(TJobKind::Validation);
  }

  int Benchmark() {
    Prepare();
    if (Options.Filter.empty()) {
      View.StartJob("benchmark", CandidateCount * Options.Repetitions);
      for (int R = 0; R < Options.Repetitions; ++R) {
        RunWritingBlock(Core.BenchmarkFileName(), TResultBlockKind::Benchmark, [this] {
          Core.BenchmarkAll([this](TBenchmarkRecord R) { Core.ShowBenchmarkOfRun(std::move(R)); });
        });
      }
    } else {
      const std::vector<int> Indexes = MatchingCandidates(Options.Filter, Loaded());
      const int Count = static_cast<int>(Indexes.size());
      View.StartJob("benchmark", Count * Options.Repetitions);
      for (int R = 0; R < Options.Repetitions; ++R) {
        Core.BenchmarkEach(Indexes, [this](TBenchmarkRecord Record) {
          Core.ShowBenchmarkAsButton(std::move(Record));
        });
      }
    }
    return Finish(TJobKind::Benchmark);
  }

  int AlignCheck() {
    if (!Options.Output.empty()) CheckOutputFile(Options.Output);
    View.StartJob("align-check", CandidateCount, false);
    Core.ShowAlignCheck(Core.AlignCheck());
    const int Code = Finish(TJobKind::AlignCheck);
    return Code == ExitCandidateFailed ? ExitOk : Code;
  }

  int TestCase() {
    if (!Options.Output.empty()) CheckOutputFile(Options.Output);
    View.StartJob("test-case", 8);
    Core.TestCase([this](TBenchmarkRecord Record) { Core.ShowBenchmarkOfRun(std::move(Record)); });
    return Finish(TJobKind::Benchmark);
  }

  int SystemInfo() const {
    std::cout << "Caption: " << Core.Caption() << '\n'
              << "Compiler: " << CompilerNameText() << '\n'
              << "Compiler settings: " << CompilerSettingsText() << '\n'
              << "Program version: " << ProgramVersionText() << '\n'
              << "Processor target: " << TargetName(ProcessorTarget) << '\n'
              << "Processor: " << ProcessorDescription() << '\n'
              << "Processors allowed: " << AllowedProcessorCount() << '\n'
              << "Operating system: " << WindowsVersionText() << '\n'
              << "Instruction sets: " << InstructionSetText() << '\n'
              << "Validation file: " << Core.ValidationFileName() << '\n'
              << "Benchmark file: " << Core.BenchmarkFileName() << '\n'
              << "Results file: " << Core.ResultsFileName() << '\n';
    return ExitOk;
  }

 private:
  void Prepare() {
    Core.SetResultFilesEnabled(!Options.NoFile);
    if (Options.Clear) Core.DeleteResultFiles();
    if (!Options.Output.empty()) CheckOutputFile(Options.Output);
  }

  TSkavixCore::TVerdictSink ShowVerdict() {
    return [this](TValidationRecord Record) { Core.ShowVerdict(std::move(Record)); };
  }

  // A job that ends by appending its block to FileName; an error on the way
  // still gets its summary, saying that no block was written.
  template <typename TJob>
  void RunWritingBlock(const std::string& FileName, TResultBlockKind Kind, const TJob& Job) {
    try {
      Core.CheckResultFileWritable(FileName);
      Job();
      Core.AppendResultBlock(Kind, FileName);
      if (Options.NoFile) {
        NoBlockReason = "--no-file";
      } else {
        BlockFile = std::filesystem::absolute(FileName).string();
        ++Blocks;
      }
    } catch (const EJobInterrupted&) {
      throw;
    } catch (const EResultBlockError& Error) {
      // The work is done: its report is still given, the error told after it.
      BlockError = "the block was not written to the results file \"" + Error.FileName +
                   "\": " + Error.what();
      NoBlockReason = BlockError;
    } catch (const std::exception& Error) {
      NoBlockReason = std::string("the job stopped: ") + Error.what();
      View.EndJob();
      View.WriteLine(JobSummaryText(Summary(false)));
      throw;
    }
  }

  TJobSummary Summary(bool Benchmark) const {
    TJobSummary Result;
    Result.Job = View.JobName();
    Result.Candidates = View.Finished();
    Result.Failed = View.FailedCount();
    Result.Seconds = View.ElapsedSeconds();
    Result.Benchmark = Benchmark;
    Result.ResultsFile = BlockFile;
    Result.Blocks = Blocks;
    Result.NoResultsReason = NoBlockReason;
    if (Result.ResultsFile.empty() && Result.NoResultsReason.empty()) {
      Result.NoResultsReason = Options.Filter.empty() ? Result.Job + " writes no results file"
                                                      : "a run over --filter writes none";
    }
    return Result;
  }

  int Finish(TJobKind Kind) {
    View.EndJob();
    TJobResult Result = JobResultOf(Kind, Core.Report());
    // The baselines as often as the candidates ran (once for a validation).
    const int BaselineRounds = Kind == TJobKind::Benchmark ? Options.Repetitions : 1;
    for (int R = 0; Options.Baselines && R < BaselineRounds; ++R) {
      std::vector<TBaselineResult> Round = RunBaselines(Core, Kind);
      Result.Baselines.insert(Result.Baselines.end(), Round.begin(), Round.end());
    }
    // Loaded routines: validated each in a child process; timed here only
    // when they passed.
    if (Kind == TJobKind::Validation) Result.Loaded = ValidateLoaded(Options.Load, Loaded());
    if (Kind == TJobKind::Benchmark) {
      Result.Loaded = BenchmarkLoaded(Core, Options.Load, Loaded(), Options.Repetitions);
    }
    if (Kind == TJobKind::AlignCheck) Result.AlignClash = Core.AlignClash();
    Result.EntryOffsets = Options.EntryOffsets;
    if (Kind == TJobKind::Benchmark) Result.Analyses = ReadSpreadAnalyses(Core);
    WriteResult(Options, Result);
    if (Store != nullptr && Kind != TJobKind::AlignCheck) {
      Store->Save(FormatJobResult(Result, TOutputFormat::Json),
                  Kind == TJobKind::Validation ? "validate" : "benchmark");
    }
    // The table first, the summary after it: on a terminal the summary stays in view.
    std::cout.flush();
    TJobSummary Closed = Summary(Kind == TJobKind::Benchmark);
    if (Kind == TJobKind::AlignCheck) Closed.AlignClash = Result.AlignClash;
    std::string Closing = JobSummaryText(Closed);
    if (Result.Analyses) Closing += SpreadAnalysesText(*Result.Analyses);
    Closing.pop_back();
    View.WriteLine(Closing);
    if (!BlockError.empty()) {
      std::cerr << "skavix: error: " << BlockError << '\n';
      return ExitJobError;
    }
    return ExitFor(Result);
  }

  [[nodiscard]] std::vector<TLoadedRoutine> Loaded() const {
    return MatchingLoaded(Options.Load, Options.Filter);
  }

  const TOptions& Options;
  TConsoleView View;
  TSkavixCore Core;
  std::string BlockError;
  std::string BlockFile;
  int Blocks = 0;
  std::string NoBlockReason;
  TJobStore* Store = nullptr;
};

// A routine search calls: a candidate or a loaded routine.
struct TSearchRoutine {
  std::string Name;
  CandidateFunction Function;
};

std::vector<TSearchRoutine> SearchCandidates(const TOptions& Options) {
  std::vector<TSearchRoutine> Routines;
  for (const std::string& Name : Options.Candidates) {
    const int Index = CandidateIndexOf(Name);
    const auto Loaded = std::ranges::find(Options.Load.Routines, Name, &TLoadedRoutine::Name);
    if (Index >= 0) {
      Routines.push_back({Name, CandidateTable[static_cast<std::size_t>(Index)].Function});
    } else if (Loaded != Options.Load.Routines.end()) {
      Routines.push_back({Name, Loaded->Function});
    } else {
      throw CLI::ValidationError("--candidate", "no candidate named " + Name);
    }
  }
  if (!Options.Filter.empty()) {
    const std::vector<TLoadedRoutine> Loaded = MatchingLoaded(Options.Load, Options.Filter);
    const std::vector<int> Matches = MatchingCandidates(Options.Filter, Loaded);
    for (auto Index = Matches.rbegin(); Index != Matches.rend(); ++Index) {
      const TCandidateEntry& Entry = CandidateTable[static_cast<std::size_t>(*Index)];
      Routines.push_back({Entry.Name, Entry.Function});
    }
    for (const TLoadedRoutine& Routine : Loaded)
      Routines.push_back({Routine.Name, Routine.Function});
  }
  if (Routines.empty()) {
    for (const TCandidateEntry& Entry : CandidateTable)
      Routines.push_back({Entry.Name, Entry.Function});
    for (const TLoadedRoutine& Routine : Options.Load.Routines) {
      Routines.push_back({Routine.Name, Routine.Function});
    }
  }
  return Routines;
}

// One call of a routine; an error inside it (an access fault included) is
// reported instead of a position.
std::string CallCandidate(const TSearchRoutine& Routine, const TSearchCase& Case, bool& Failed) {
  const TString Sub(Case.SubStr);
  const TString Str(Case.S);
  try {
    return std::to_string(GuardedCall(Routine.Function, Sub.Value(), Str.Value(), Case.Offset));
  } catch (const std::exception& Error) {
    Failed = true;
    std::cerr << "skavix: " << Routine.Name << ": " << Error.what() << '\n';
    return "error";
  }
}

// Between calls and while the batch is read, SIGINT, SIGTERM and SIGHUP end
// the search (exit 128 + the signal).
void StopWhenAsked() {
  if (TConsoleView::InterruptRequested()) throw EJobInterrupted();
  if (StandardOutputFailed()) throw EOutputError("standard output failed");
}

// Runs Each on every case of the batch (a file, or - for standard input) as
// its line is read; what Each printed goes out before every read that may wait.
void ForEachBatchCase(const std::string& Batch,
                      const std::function<void(const TSearchCase&)>& Each) {
  const auto Poll = [] {
    std::cout.flush();
    StopWhenAsked();
  };
  if (Batch == "-") {
    ReadBatchCases(STDIN_FILENO, "standard input", Each, Poll);
    return;
  }
  int Fd = -1;
  do {
    Fd = open(Batch.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);  // a FIFO waits for its writer
    StopWhenAsked();
  } while (Fd < 0 && errno == EINTR);
  if (Fd < 0) throw EInputError("cannot read batch file " + Batch + ": " + std::strerror(errno));
  try {
    ReadBatchCases(Fd, Batch, Each, Poll);
    close(Fd);
  } catch (...) {
    close(Fd);
    throw;
  }
}

// One output line per case, printed as the batch is read: memory stays
// bounded on an endless input, and a bad line stops the search there (the
// lines before it are answered). The header comes with the first answer,
// so a batch whose first case is bad prints nothing.
bool SearchBatch(const std::string& Batch, const std::vector<TSearchRoutine>& Routines) {
  bool Failed = false;
  bool HeaderShown = false;
  const auto Header = [&] {
    if (HeaderShown) return;
    HeaderShown = true;
    std::cout << "line";
    for (const TSearchRoutine& Routine : Routines) std::cout << '\t' << Routine.Name;
    std::cout << '\n';
  };
  ForEachBatchCase(Batch, [&](const TSearchCase& Case) {
    StopWhenAsked();
    Header();
    std::cout << Case.LineNumber;
    for (const TSearchRoutine& Routine : Routines) {
      std::cout << '\t' << CallCandidate(Routine, Case, Failed);
    }
    std::cout << '\n';
  });
  Header();
  return Failed;
}

int Search(const TOptions& Options) {
  const std::vector<TSearchRoutine> Routines = SearchCandidates(Options);
  if (!Options.Batch.empty()) {
    if (!Options.Case.empty()) {
      throw CLI::ValidationError("search", "give either --batch or SUBSTR STRING OFFSET");
    }
    return SearchBatch(Options.Batch, Routines) ? ExitCandidateFailed : ExitOk;
  }
  if (Options.Case.size() != 3) {
    throw CLI::ValidationError("search", "expected SUBSTR STRING OFFSET");
  }
  TSearchCase Case;
  Case.SubStr = Options.Hex ? ParseHexBytes(Options.Case[0], "substring") : Options.Case[0];
  Case.S = Options.Hex ? ParseHexBytes(Options.Case[1], "string") : Options.Case[1];
  Case.Offset = ParseOffset(Options.Case[2], "argument");
  bool Failed = false;
  for (const TSearchRoutine& Routine : Routines) {
    std::cout << Routine.Name << '\t' << CallCandidate(Routine, Case, Failed) << '\n';
  }
  return Failed ? ExitCandidateFailed : ExitOk;
}

int List(const TOptions& Options) {
  if (Options.Baselines) {
    std::cout << BaselineListText(Options.EntryOffsets);
    if (!Options.Load.Routines.empty()) std::cout << LoadedListText(Options.Load.Routines);
    return ExitOk;
  }
  for (int I = 0; I < CandidateCount; ++I) {
    const TCandidateEntry& Entry = CandidateTable[static_cast<std::size_t>(I)];
    std::cout << I << '\t' << Entry.Name << '\t' << AlignDigit(Entry.Function);
    if (Options.EntryOffsets) {
      const std::optional<int> LoopHead = LoopHeadOffset64(Entry.Name);
      std::cout << '\t' << EntryOffset64(Entry.Function) << '\t'
                << (LoopHead ? std::to_string(*LoopHead) : "-");
    }
    std::cout << '\n';
  }
  if (!Options.Load.Routines.empty()) std::cout << LoadedListText(Options.Load.Routines);
  return ExitOk;
}

void AddOffsetsOption(CLI::App& Command, TOptions& Options) {
  Command.add_flag("--offsets", Options.EntryOffsets,
                   "show each candidate's entry offset modulo 64 after its align digit, and "
                   "where its hottest loop begins modulo 64 (- where unknown)");
}

// What benchmark --help says about the scores, from the sub-benchmarks' own
// figures.
std::string ScoresExplained() {
  std::string Text =
      "\nScores: each sub-benchmark times ten runs over its half of the workload; its\n"
      "score is the fastest run in seconds times its scale, rounded to the nearest\n"
      "whole number (halves to even). Lower is faster; the total is the sum.\n";
  if (BenchSubStrings.empty()) BuildBenchmarkWorkload();
  for (const TSubBenchDefinition& Definition : SubBenchDefinitions()) {
    const double Calls = static_cast<double>(Definition.CallsPerPass()) * Definition.Passes;
    char Line[200];
    std::snprintf(Line, sizeof Line,
                  "  %s: scale %.0f, %.0f calls a run; one unit = %.4f ns per call\n",
                  Definition.Name, Definition.Scale, Calls, 1e9 / Definition.Scale / Calls);
    Text += Line;
  }
  Text +=
      "After the job: the largest repeat spread (two runs of one candidate; green up to\n"
      "2.0 %, yellow up to 5.0 %, red above) and the largest alignment spread (two\n"
      "copies of one algorithm), on standard error and in the JSON and CSV output.";
  return Text;
}

// The selected candidates in index order (and the baselines after them),
// counted under Valgrind: this
// process starts the counting run and formats what it counted; the counting
// run (--worker) only counts.
int Cost(const TOptions& Options, const TCostCommandOptions& CostOptions, TJobStore* Store) {
  const std::vector<TLoadedRoutine> Loaded = MatchingLoaded(Options.Load, Options.Filter);
  std::vector<int> Indexes;
  if (Options.Filter.empty()) {
    for (int I = 0; I < CandidateCount; ++I) Indexes.push_back(I);
  } else {
    Indexes = MatchingCandidates(Options.Filter, Loaded);
    std::sort(Indexes.begin(), Indexes.end());
  }
  std::vector<TPreciseSubject> Subjects = CandidateSubjects(Indexes);
  if (Options.Baselines) {
    const std::vector<TPreciseSubject> Baselines = BaselineSubjects();
    Subjects.insert(Subjects.end(), Baselines.begin(), Baselines.end());
  }
  if (CostOptions.Worker) {
    // The counting run ends at once when its parent stops it.
    TConsoleView::ReleaseInterrupts();
    if (!RunningUnderValgrind()) {
      throw CLI::ValidationError("--worker", "is the counting run, which runs only under valgrind");
    }
    // The loaded routines the parent validated, in its order.
    for (const std::string& Name : Options.LoadedSubjects) {
      const auto Routine = std::ranges::find(Loaded, Name, &TLoadedRoutine::Name);
      if (Routine != Loaded.end()) Subjects.push_back(LoadedSubject(*Routine));
    }
    CountSubjectsInSimulator(Subjects);
    return ExitOk;
  }
  // Loaded routines are counted only when they pass validation (each in a
  // child process, before the counting run).
  // The counting run is a child process of its own, so --unvalidated may
  // count a routine that does not search at all (the harness's own cost).
  int LoadedFailed = 0;
  std::vector<TPreciseSubject> Validated;
  if (Options.Unvalidated) {
    for (const TLoadedRoutine& Routine : Loaded) {
      std::cerr << "skavix: " << Routine.Name << " is counted without validation (--unvalidated)\n";
      Validated.push_back(LoadedSubject(Routine));
    }
  } else {
    Validated = ValidatedLoadedSubjects(Options.Load, Loaded, "count", LoadedFailed);
  }
  Subjects.insert(Subjects.end(), Validated.begin(), Validated.end());
  std::vector<std::string> Arguments{"cost"};
  if (!Options.Filter.empty()) Arguments.insert(Arguments.end(), {"--filter", Options.Filter});
  if (Options.Baselines) Arguments.emplace_back("--baselines");
  for (const std::string& Library : Options.Load.Libraries) {
    Arguments.insert(Arguments.end(), {"--load", Library});
  }
  for (const TPreciseSubject& Subject : Validated) {
    Arguments.insert(Arguments.end(), {"--loaded-subject", Subject.Name});
  }
  std::cerr << "skavix: counting the instructions of " << Indexes.size()
            << (Indexes.size() == 1 ? " candidate" : " candidates")
            << (Options.Baselines ? " and the baselines" : "")
            << (Validated.empty() ? "" : " and " + std::to_string(Validated.size()) + " loaded")
            << " under valgrind (callgrind)\n";
  TPlainProgress Progress("cost");
  const TCostRun Run = MeasureCost(Subjects, Arguments, [&Progress, &Indexes] {
    Progress.Update("counting " + std::to_string(Indexes.size()) + " under valgrind");
    return TConsoleView::InterruptRequested();
  });
  const TCostFormat Format = Options.Format == "csv"    ? TCostFormat::Csv
                             : Options.Format == "json" ? TCostFormat::Json
                                                        : TCostFormat::Console;
  WriteText(Options, FormatCostRun(Run, Format));
  if (Store != nullptr) Store->Save(FormatCostRun(Run, TCostFormat::Json), "cost");
  Progress.Close(TPlainProgress::WrittenText(Options.Output, Options.Format));
  return LoadedFailed > 0 ? ExitCandidateFailed : ExitOk;
}

void AddOutputOptions(CLI::App& Command, TOptions& Options) {
  Command.add_option("--format", Options.Format, "console (the default), csv or json")
      ->type_name("FORMAT")
      ->check(CLI::IsMember({"console", "csv", "json"}));
  Command.add_option("--output", Options.Output, "write the formatted result to FILE")
      ->type_name("FILE");
}

void AddRunOptions(CLI::App& Command, TOptions& Options) {
  Command
      .add_option("--filter", Options.Filter,
                  "only the candidates whose names match REGEX, one after another")
      ->type_name("REGEX");
  Command.add_flag("--no-file", Options.NoFile, "append no block to the results file");
  Command.add_flag("--clear", Options.Clear, "delete both results files first");
  AddOutputOptions(Command, Options);
  AddOffsetsOption(Command, Options);
  AddDatabaseOption(Command, Options.Db);
}

void AddBaselinesFlag(CLI::App& Command, TOptions& Options, const char* What) {
  Command.add_flag("--baselines", Options.Baselines, What);
}

int Run(int argc, char** argv) {
  CLI::App App{"skavix: validate and benchmark the Skavix candidates from the console"};
  App.require_subcommand(1);
  std::string Banner = VersionBanner("skavix");
  Banner.pop_back();  // the parser ends it with its own newline
  App.set_version_flag("--version", Banner, "print the version and the build, then end");
  TOptions Options;

  CLI::App* ListCommand =
      App.add_subcommand("list", "index, name and align digit of every candidate");
  AddOffsetsOption(*ListCommand, Options);
  AddLoadOptions(*ListCommand, Options.Load, false);
  CLI::App* ValidateCommand = App.add_subcommand("validate", "validate the candidates");
  AddRunOptions(*ValidateCommand, Options);
  ValidateCommand->add_flag("--show-errors", Options.ShowErrors,
                            "print the text of every validation failure to standard error");
  ValidateCommand
      ->add_option("--jobs", Options.Jobs,
                   "validate on N threads (default: every processor this process may run on; "
                   "1: one candidate after another)")
      ->type_name("N")
      ->check(CLI::Range(1, 1024));
  AddBaselinesFlag(*ValidateCommand, Options,
                   "validate the baselines too, after the candidates (never in the results file)");
  AddLoadOptions(*ValidateCommand, Options.Load, true);
  AddBaselinesFlag(*ListCommand, Options, "list the baselines instead of the candidates");
  CLI::App* BenchmarkCommand = App.add_subcommand("benchmark", "benchmark the candidates");
  AddRunOptions(*BenchmarkCommand, Options);
  AddBaselinesFlag(*BenchmarkCommand, Options,
                   "benchmark the baselines too, after the candidates (never in the results file)");
  BenchmarkCommand->add_option("--repetitions", Options.Repetitions, "run the benchmark N times")
      ->type_name("N")
      ->check(CLI::Range(1, 1000));
  BenchmarkCommand->footer(ScoresExplained());
  AddLoadOptions(*BenchmarkCommand, Options.Load, true);
  CLI::App* AlignCommand = App.add_subcommand("align-check", "list every copy's align digit");
  AddOutputOptions(*AlignCommand, Options);
  AddOffsetsOption(*AlignCommand, Options);
  CLI::App* TestCaseCommand =
      App.add_subcommand("test-case", "benchmark the copies of Skavix_MVR_Pas_16 and _18");
  AddOutputOptions(*TestCaseCommand, Options);
  AddOffsetsOption(*TestCaseCommand, Options);
  CLI::App* SysinfoCommand = App.add_subcommand("sysinfo", "describe the build and the machine");
  CLI::App* SearchCommand = App.add_subcommand("search", "call candidates on one or more cases");
  SearchCommand->add_option("--candidate", Options.Candidates, "a candidate by name (repeatable)")
      ->type_name("NAME")
      ->allow_extra_args(false);
  SearchCommand->add_option("--filter", Options.Filter, "the candidates whose names match REGEX")
      ->type_name("REGEX");
  SearchCommand->add_flag("--hex", Options.Hex, "SUBSTR and STRING are hexadecimal bytes");
  SearchCommand
      ->add_option("--batch", Options.Batch,
                   "FILE (or - for standard input) of lines \"HEXSUB HEXSTRING OFFSET\"")
      ->type_name("FILE");
  SearchCommand->add_option("case", Options.Case, "SUBSTR STRING OFFSET")->type_name("TEXT");
  AddLoadOptions(*SearchCommand, Options.Load, false);
  TVerifyCommandOptions VerifyOptions;
  CLI::App* VerifyCommand = AddVerifyCommand(App, VerifyOptions);
  AddLoadOptions(*VerifyCommand, Options.Load, true);
  TSweepCommandOptions SweepOptions;
  CLI::App* SweepCommand = AddSweepCommand(App, SweepOptions);
  SweepCommand
      ->add_option("--filter", Options.Filter, "only the algorithms whose names match REGEX")
      ->type_name("REGEX");
  AddOutputOptions(*SweepCommand, Options);
  AddDatabaseOption(*SweepCommand, Options.Db);
  TCostCommandOptions CostOptions;
  CLI::App* CostCommand = AddCostCommand(App, CostOptions);
  CostCommand->add_option("--filter", Options.Filter, "only the candidates whose names match REGEX")
      ->type_name("REGEX");
  AddOutputOptions(*CostCommand, Options);
  AddBaselinesFlag(*CostCommand, Options, "count the baselines too, after the candidates");
  AddDatabaseOption(*CostCommand, Options.Db);
  AddLoadOptions(*CostCommand, Options.Load, true);
  CostCommand->add_option("--loaded-subject", Options.LoadedSubjects)->group("");
  CostCommand->add_flag("--unvalidated", Options.Unvalidated,
                        "count the loaded routines without validating them first (for a routine "
                        "that does not search, such as an empty one: the harness's own cost)");
  TPreciseCommandOptions PreciseOptions;
  CLI::App* PreciseCommand = AddPreciseCommand(App, PreciseOptions);
  PreciseCommand->add_option("--filter", Options.Filter,
                             "only the candidates whose names match REGEX");
  PreciseCommand->add_option("--output", Options.Output, "write the formatted result to FILE");
  AddDatabaseOption(*PreciseCommand, Options.Db);
  AddLoadOptions(*PreciseCommand, PreciseOptions.Load, true);
  TCheckLoadedOptions CheckLoadedOptions;
  CLI::App* CheckLoadedCommand = AddCheckLoadedCommand(App, CheckLoadedOptions);
  TCompareCommandOptions CompareOptions;
  CLI::App* CompareCommand = AddCompareCommand(App, CompareOptions);
  TDbCommandOptions DbOptions;
  CLI::App* DbCommand = AddDbCommand(App, DbOptions);

  ApplyHelpStyle(App);
  ApplyOptionChecks(App);
  if (const std::optional<std::string> Unknown = UnknownCommandMessage(App, argc, argv)) {
    std::cerr << *Unknown;
    return ExitUsage;
  }
  try {
    App.parse(argc, argv);
  } catch (const CLI::ParseError& Error) {
    const int Code = App.exit(Error);
    return Code == 0 ? ExitOk : ExitUsage;
  }

  try {
    // A loaded routine's check in a child process: nothing of the job's own.
    if (CheckLoadedCommand->parsed()) return RunCheckLoadedCommand(CheckLoadedOptions);
    // Every library is loaded and checked before anything runs.
    LoadLibraries(Options.Load);
    LoadLibraries(PreciseOptions.Load);
  } catch (const ELoadError& Error) {
    std::cerr << "skavix: " << Error.what() << '\n';
    return ExitUsage;
  } catch (const CLI::Error& Error) {
    std::cerr << "skavix: " << Error.what() << '\n';
    return ExitUsage;
  } catch (const std::exception& Error) {
    std::cerr << "skavix: error: " << Error.what() << '\n';
    return ExitJobError;
  }

  TConsoleView::CatchInterrupts();
  // Tables for a person at a terminal fit its width; a file or a pipe gets them whole.
  if (Options.Output.empty()) SetConsoleWidth(StandardOutputColumns());
  try {
    if (ListCommand->parsed()) return List(Options);
    if (SearchCommand->parsed()) return Search(Options);
    // The database a job's result also goes to, reached before the job
    // starts (for precise and sweep after the restart without address
    // randomisation, which would drop the connection).
    std::unique_ptr<TJobStore> Store;
    const auto OpenStore = [&Options, &Store] {
      if (!Options.Db.empty()) Store = std::make_unique<TJobStore>(Options.Db);
    };
    // The file a long job's result goes to is checked before the job.
    if ((SweepCommand->parsed() || PreciseCommand->parsed() || CostCommand->parsed()) &&
        !Options.Output.empty() && !CostOptions.Worker) {
      CheckOutputFile(Options.Output);
    }
    if (CostCommand->parsed()) {
      if (!CostOptions.Worker) OpenStore();
      return Cost(Options, CostOptions, Store.get());
    }
    if (VerifyCommand->parsed()) return RunVerifyCommand(VerifyOptions, Options.Load);
    if (SweepCommand->parsed()) {
      ApplyAddressRandomisation(SweepOptions.AddressRandomisation, argv);
      OpenStore();
      TPlainProgress Progress("sweep");
      const auto Sweeps = RunSweeps(SweepOptions, Options.Filter, Progress);
      WriteText(Options, FormatSweeps(Sweeps, FormatOf(Options.Format)));
      if (Store) Store->Save(FormatSweeps(Sweeps, TOutputFormat::Json), "sweep");
      Progress.Close(TPlainProgress::WrittenText(Options.Output, Options.Format));
      return ExitOk;
    }
    if (PreciseCommand->parsed()) {
      PreciseOptions.AddressRandomisationNote =
          ApplyAddressRandomisation(PreciseOptions.AddressRandomisation, argv);
      OpenStore();
      if (Store) {
        PreciseOptions.Store = [&Store](const std::string& Json) { Store->Save(Json, "precise"); };
      }
      TPlainProgress Progress("precise");
      const int Code =
          RunPreciseCommand(PreciseOptions, Options.Filter, Progress,
                            [&Options](const std::string& Text) { WriteText(Options, Text); });
      Progress.Close(TPlainProgress::WrittenText(Options.Output, PreciseOptions.Format));
      return Code;
    }
    if (CompareCommand->parsed()) return RunCompareCommand(CompareOptions, std::cout, std::cerr);
    if (DbCommand->parsed()) return RunDbCommand(DbOptions, std::cout, std::cerr);
    TConsoleJob Job(Options);
    if (ValidateCommand->parsed() || BenchmarkCommand->parsed()) {
      OpenStore();
      Job.StoreIn(Store.get());
    }
    if (ValidateCommand->parsed()) return Job.Validate();
    if (BenchmarkCommand->parsed()) return Job.Benchmark();
    if (AlignCommand->parsed()) return Job.AlignCheck();
    if (TestCaseCommand->parsed()) return Job.TestCase();
    if (SysinfoCommand->parsed()) return Job.SystemInfo();
  } catch (const CLI::Error& Error) {
    std::cerr << "skavix: " << Error.what() << '\n';
    return ExitUsage;
  } catch (const EDatabaseError& Error) {
    std::cerr << "skavix: " << Error.what() << '\n';
    return Error.ExitCode;
  } catch (const EValgrindMissing& Error) {
    std::cerr << "skavix: " << Error.what() << '\n';
    return ExitUsage;
  } catch (const EInputError& Error) {
    std::cerr << "skavix: " << Error.what() << '\n';
    return ExitUsage;
  } catch (const EJobInterrupted&) {
    if (TConsoleView::InterruptSignal() == 0) {
      // Standard output lost its reader: the cause is told at the end.
      std::cerr << "skavix: the job stopped: nobody reads standard output any more; no results "
                   "were written\n";
      return ExitJobError;
    }
    if (SearchCommand->parsed()) {
      std::cerr << "skavix: interrupted\n";
      return 128 + TConsoleView::InterruptSignal();
    }
    std::cerr << "\nskavix: interrupted; no results were written\n";
    return ExitInterrupted;
  } catch (const std::exception& Error) {
    // A failed standard output is told once, with its cause, at the end.
    if (!StandardOutputFailed()) std::cerr << "skavix: error: " << Error.what() << '\n';
    return ExitJobError;
  }
  return ExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  InstallCheckedStandardOutput();
  int Code = ExitJobError;
  try {
    Code = Run(argc, argv);
  } catch (const std::exception& Error) {
    std::cerr << "skavix: error: " << Error.what() << '\n';
  } catch (...) {
    std::cerr << "skavix: unknown error\n";
  }
  const std::string OutputError = FinishStandardOutput();
  // After a signal the output's fate (a hung-up terminal fails every write)
  // does not change what ended the program.
  if (OutputError.empty() || TConsoleView::InterruptSignal() != 0) return Code;
  std::cerr << "skavix: error: standard output not written: " << OutputError << '\n';
  return ExitJobError;
}

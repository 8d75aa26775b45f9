// skavix: the console front end. Every job runs on the same core as the
// window; this file only reads the command line and writes the results.
#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/CheckedOutput.h"
#include "cli/ConsoleView.h"
#include "cli/CostCommand.h"
#include "cli/NameFilter.h"
#include "cli/ReportExport.h"
#include "cli/SearchInput.h"
#include "core/JobInterrupted.h"
#include "core/Registry.h"
#include "core/ResultFiles.h"
#include "core/SkavixCore.h"
#include "platform/AccessFaultGuard.h"
#include "platform/InstructionCounting.h"
#include "sysinfo/QuillmorCPUID.h"
#include "sysinfo/SystemInfoUnit.h"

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
  std::string Format = "console";
  std::string Output;
  // search
  std::vector<std::string> Candidates;
  bool Hex = false;
  std::string Batch;
  std::vector<std::string> Case;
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
  WriteText(Options, FormatJobResult(Result, FormatOf(Options.Format)));
}

int ExitFor(const TJobResult& Result) {
  for (const std::string& Line : Result.Lines) {
    if (IsFailureLine(Line)) return ExitCandidateFailed;
  }
  return ExitOk;
}

class TConsoleJob {
 public:
  explicit TConsoleJob(const TOptions& Opts)
      : Options(Opts), View(Opts.ShowErrors, isatty(STDERR_FILENO) == 1), Core(View) {
    View.Attach(Core);
    Core.FormCreate();
  }

  int Validate() {
    Prepare();
    if (Options.Filter.empty()) {
      View.StartJob("validate", CandidateCount);
      KeepingBlockError([this] { Core.ValidateAllButtonClick(); });
    } else {
      const std::vector<int> Indexes = MatchingIndexes(Options.Filter);
      View.StartJob("validate", static_cast<int>(Indexes.size()));
      for (std::size_t K = 0; K < Indexes.size(); ++K) {
        View.StartCandidate(static_cast<int>(K));
        Core.SelectIndex(Indexes[K]);
        Core.ValidateButtonClick();
      }
    }
    return Finish(TJobKind::Validation);
  }

  int Benchmark() {
    Prepare();
    if (Options.Filter.empty()) {
      View.StartJob("benchmark", CandidateCount * Options.Repetitions);
      KeepingBlockError([this] {
        for (int R = 0; R < Options.Repetitions; ++R) {
          View.StartCandidate(R * CandidateCount);
          Core.RunAllBenchmarksButtonClick();
        }
      });
    } else {
      const std::vector<int> Indexes = MatchingIndexes(Options.Filter);
      const int Count = static_cast<int>(Indexes.size());
      View.StartJob("benchmark", Count * Options.Repetitions);
      for (int R = 0; R < Options.Repetitions; ++R) {
        for (int K = 0; K < Count; ++K) {
          View.StartCandidate(R * Count + K);
          Core.SelectIndex(Indexes[static_cast<std::size_t>(K)]);
          Core.BenchmarkButtonClick();
        }
      }
    }
    return Finish(TJobKind::Benchmark);
  }

  int AlignCheck() {
    if (!Options.Output.empty()) CheckOutputFile(Options.Output);
    View.StartJob("align-check", CandidateCount);
    Core.AlignCheckButtonClick();
    const int Code = Finish(TJobKind::AlignCheck);
    return Code == ExitCandidateFailed ? ExitOk : Code;
  }

  int TestCase() {
    if (!Options.Output.empty()) CheckOutputFile(Options.Output);
    View.StartJob("test-case", 8);
    Core.TestCaseButtonClick();
    return Finish(TJobKind::Benchmark);
  }

  int SystemInfo() const {
    std::cout << "Caption: " << Core.Caption() << '\n'
              << "Compiler: " << CompilerNameText() << '\n'
              << "Compiler settings: " << CompilerSettingsText() << '\n'
              << "Program version: " << ProgramVersionText() << '\n'
              << "Processor target: " << TargetName(ProcessorTarget) << '\n'
              << "Processor: " << ProcessorDescription() << '\n'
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

  // A job whose block could not be written at its end still gives its
  // report; the error is told after it.
  template <typename TJob>
  void KeepingBlockError(const TJob& Job) {
    try {
      Job();
    } catch (const EResultBlockError& Error) {
      BlockError = "the block was not written to the results file \"" + Error.FileName +
                   "\": " + Error.what();
    }
  }

  int Finish(TJobKind Kind) {
    View.EndJob();
    TJobResult Result;
    Result.Kind = Kind;
    Result.Lines = Core.Report().Lines();
    Result.Records = Core.BenchmarkRecords();
    if (Kind == TJobKind::AlignCheck) Result.AlignClash = Core.Edit("AlignCheckEdit").Text;
    WriteResult(Options, Result);
    if (!BlockError.empty()) {
      std::cerr << "skavix: error: " << BlockError << '\n';
      return ExitJobError;
    }
    return ExitFor(Result);
  }

  const TOptions& Options;
  TConsoleView View;
  TSkavixCore Core;
  std::string BlockError;
};

std::vector<int> SearchCandidates(const TOptions& Options) {
  std::vector<int> Indexes;
  for (const std::string& Name : Options.Candidates) {
    const int Index = CandidateIndexOf(Name);
    if (Index < 0) throw CLI::ValidationError("--candidate", "no candidate named " + Name);
    Indexes.push_back(Index);
  }
  if (!Options.Filter.empty()) {
    const std::vector<int> Matches = MatchingIndexes(Options.Filter);
    Indexes.insert(Indexes.end(), Matches.rbegin(), Matches.rend());
  }
  if (Indexes.empty()) {
    for (int I = 0; I < CandidateCount; ++I) Indexes.push_back(I);
  }
  return Indexes;
}

// One call of a candidate; an error inside it (an access fault included) is
// reported instead of a position.
std::string CallCandidate(int Index, const TSearchCase& Case, bool& Failed) {
  const TString Sub(Case.SubStr);
  const TString Str(Case.S);
  try {
    const CandidateFunction Function = CandidateTable[static_cast<std::size_t>(Index)].Function;
    return std::to_string(GuardedCall(Function, Sub.Value(), Str.Value(), Case.Offset));
  } catch (const std::exception& Error) {
    Failed = true;
    std::cerr << "skavix: " << CandidateTable[static_cast<std::size_t>(Index)].Name << ": "
              << Error.what() << '\n';
    return "error";
  }
}

// Between calls and while the batch is read, SIGINT and SIGTERM end the
// search (exit 128 + the signal).
void StopWhenAsked() {
  if (TConsoleView::InterruptRequested()) throw EJobInterrupted();
  if (StandardOutputFailed()) throw EOutputError("standard output failed");
}

std::vector<TSearchCase> ReadBatchOption(const std::string& Batch) {
  if (Batch == "-") return ReadBatch(STDIN_FILENO, "standard input", StopWhenAsked);
  int Fd = -1;
  do {
    Fd = open(Batch.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);  // a FIFO waits for its writer
    StopWhenAsked();
  } while (Fd < 0 && errno == EINTR);
  if (Fd < 0) throw EInputError("cannot read batch file " + Batch + ": " + std::strerror(errno));
  try {
    std::vector<TSearchCase> Cases = ReadBatch(Fd, Batch, StopWhenAsked);
    close(Fd);
    return Cases;
  } catch (...) {
    close(Fd);
    throw;
  }
}

int Search(const TOptions& Options) {
  const std::vector<int> Indexes = SearchCandidates(Options);
  std::vector<TSearchCase> Cases;
  if (!Options.Batch.empty()) {
    if (!Options.Case.empty()) {
      throw CLI::ValidationError("search", "give either --batch or SUBSTR STRING OFFSET");
    }
    Cases = ReadBatchOption(Options.Batch);
  } else {
    if (Options.Case.size() != 3) {
      throw CLI::ValidationError("search", "expected SUBSTR STRING OFFSET");
    }
    TSearchCase Case;
    Case.SubStr = Options.Hex ? ParseHexBytes(Options.Case[0], "substring") : Options.Case[0];
    Case.S = Options.Hex ? ParseHexBytes(Options.Case[1], "string") : Options.Case[1];
    Case.Offset = ParseOffset(Options.Case[2], "argument");
    Cases.push_back(Case);
  }
  bool Failed = false;
  if (Options.Batch.empty()) {
    for (const int Index : Indexes) {
      std::cout << CandidateTable[static_cast<std::size_t>(Index)].Name << '\t'
                << CallCandidate(Index, Cases[0], Failed) << '\n';
    }
  } else {
    std::cout << "line";
    for (const int Index : Indexes) {
      std::cout << '\t' << CandidateTable[static_cast<std::size_t>(Index)].Name;
    }
    std::cout << '\n';
    for (const TSearchCase& Case : Cases) {
      StopWhenAsked();
      std::cout << Case.LineNumber;
      for (const int Index : Indexes) std::cout << '\t' << CallCandidate(Index, Case, Failed);
      std::cout << '\n';
    }
  }
  return Failed ? ExitCandidateFailed : ExitOk;
}

int List() {
  for (int I = 0; I < CandidateCount; ++I) {
    const TCandidateEntry& Entry = CandidateTable[static_cast<std::size_t>(I)];
    std::cout << I << '\t' << Entry.Name << '\t' << AlignDigit(Entry.Function) << '\n';
  }
  return ExitOk;
}

// The selected candidates in index order, counted under Valgrind: this
// process starts the counting run and formats what it counted; the counting
// run (--worker) only counts.
int Cost(const TOptions& Options, const TCostCommandOptions& CostOptions) {
  std::vector<int> Indexes;
  if (Options.Filter.empty()) {
    for (int I = 0; I < CandidateCount; ++I) Indexes.push_back(I);
  } else {
    Indexes = MatchingIndexes(Options.Filter);
    std::sort(Indexes.begin(), Indexes.end());
  }
  const std::vector<TPreciseSubject> Subjects = CandidateSubjects(Indexes);
  if (CostOptions.Worker) {
    if (!RunningUnderValgrind()) {
      throw CLI::ValidationError("--worker", "is the counting run, which runs only under valgrind");
    }
    CountSubjectsInSimulator(Subjects);
    return ExitOk;
  }
  std::vector<std::string> Arguments{"cost"};
  if (!Options.Filter.empty()) Arguments.insert(Arguments.end(), {"--filter", Options.Filter});
  std::cerr << "skavix: counting the instructions of " << Subjects.size()
            << " candidates under valgrind (callgrind)\n";
  const TCostRun Run = MeasureCost(Subjects, Arguments, &TConsoleView::InterruptRequested);
  const TCostFormat Format = Options.Format == "csv"    ? TCostFormat::Csv
                             : Options.Format == "json" ? TCostFormat::Json
                                                        : TCostFormat::Console;
  WriteText(Options, FormatCostRun(Run, Format));
  return ExitOk;
}

void AddOutputOptions(CLI::App& Command, TOptions& Options) {
  Command.add_option("--format", Options.Format, "console, csv or json")
      ->check(CLI::IsMember({"console", "csv", "json"}));
  Command.add_option("--output", Options.Output, "write the formatted result to FILE");
}

void AddRunOptions(CLI::App& Command, TOptions& Options) {
  Command.add_option("--filter", Options.Filter,
                     "only the candidates whose names match REGEX, one after another");
  Command.add_flag("--no-file", Options.NoFile, "append no block to the results file");
  Command.add_flag("--clear", Options.Clear, "delete both results files first");
  Command.add_flag("--show-errors", Options.ShowErrors,
                   "print the text of every validation failure to standard error");
  AddOutputOptions(Command, Options);
}

int Run(int argc, char** argv) {
  CLI::App App{"skavix: validate and benchmark the Skavix candidates from the console"};
  App.require_subcommand(1);
  TOptions Options;

  CLI::App* ListCommand =
      App.add_subcommand("list", "index, name and align digit of every candidate");
  CLI::App* ValidateCommand = App.add_subcommand("validate", "validate the candidates");
  AddRunOptions(*ValidateCommand, Options);
  CLI::App* BenchmarkCommand = App.add_subcommand("benchmark", "benchmark the candidates");
  AddRunOptions(*BenchmarkCommand, Options);
  BenchmarkCommand->add_option("--repetitions", Options.Repetitions, "run the benchmark N times")
      ->check(CLI::Range(1, 1000));
  CLI::App* AlignCommand = App.add_subcommand("align-check", "list every copy's align digit");
  AddOutputOptions(*AlignCommand, Options);
  CLI::App* TestCaseCommand =
      App.add_subcommand("test-case", "benchmark the copies of Skavix_MVR_Pas_16 and _18");
  AddOutputOptions(*TestCaseCommand, Options);
  CLI::App* SysinfoCommand = App.add_subcommand("sysinfo", "describe the build and the machine");
  CLI::App* SearchCommand = App.add_subcommand("search", "call candidates on one or more cases");
  SearchCommand->add_option("--candidate", Options.Candidates, "a candidate by name (repeatable)")
      ->allow_extra_args(false);
  SearchCommand->add_option("--filter", Options.Filter, "the candidates whose names match REGEX");
  SearchCommand->add_flag("--hex", Options.Hex, "SUBSTR and STRING are hexadecimal bytes");
  SearchCommand->add_option("--batch", Options.Batch,
                            "FILE (or - for standard input) of lines \"HEXSUB HEXSTRING OFFSET\"");
  SearchCommand->add_option("case", Options.Case, "SUBSTR STRING OFFSET");
  TCostCommandOptions CostOptions;
  CLI::App* CostCommand = AddCostCommand(App, CostOptions);
  CostCommand->add_option("--filter", Options.Filter,
                          "only the candidates whose names match REGEX");
  AddOutputOptions(*CostCommand, Options);

  try {
    App.parse(argc, argv);
  } catch (const CLI::ParseError& Error) {
    const int Code = App.exit(Error);
    return Code == 0 ? ExitOk : ExitUsage;
  }

  TConsoleView::CatchInterrupts();
  try {
    if (ListCommand->parsed()) return List();
    if (SearchCommand->parsed()) return Search(Options);
    if (CostCommand->parsed()) return Cost(Options, CostOptions);
    TConsoleJob Job(Options);
    if (ValidateCommand->parsed()) return Job.Validate();
    if (BenchmarkCommand->parsed()) return Job.Benchmark();
    if (AlignCommand->parsed()) return Job.AlignCheck();
    if (TestCaseCommand->parsed()) return Job.TestCase();
    if (SysinfoCommand->parsed()) return Job.SystemInfo();
  } catch (const CLI::Error& Error) {
    std::cerr << "skavix: " << Error.what() << '\n';
    return ExitUsage;
  } catch (const EValgrindMissing& Error) {
    std::cerr << "skavix: " << Error.what() << '\n';
    return ExitUsage;
  } catch (const EInputError& Error) {
    std::cerr << "skavix: " << Error.what() << '\n';
    return ExitUsage;
  } catch (const EJobInterrupted&) {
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
  if (OutputError.empty()) return Code;
  std::cerr << "skavix: error: standard output not written: " << OutputError << '\n';
  return ExitJobError;
}

/*
 * Declares the options of the precise command, runs its job and turns the outcome into a report
 * and an exit code. The parser writes into the members of TPreciseCommand; Load then fills in the
 * loaded routines, and Run settles address randomisation, opens the database if one is named and
 * calls RunPreciseCommand. That function hands the job a set of callbacks for progress, the
 * workload and the loaded routines, then writes the result, stores it and picks the code. The
 * callbacks hold references to the options and to locals, so these must outlive the job.
 */
#include "cli/PreciseCommand.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>

#include "cli/Command.h"
#include "cli/CompareCommand.h"
#include "cli/CostCommand.h"
#include "cli/DbCommand.h"
#include "cli/FormatOption.h"
#include "cli/LoadOptions.h"
#include "cli/OptionParser.h"
#include "comparison/PairComparison.h"
#include "jobs/PreciseRuns.h"
#include "jobs/SearchInput.h"
#include "platform/RunConditions.h"
#include "reporting/CheckedOutput.h"
#include "reporting/ConsoleView.h"
#include "reporting/PlainProgress.h"
#include "reporting/PreciseReport.h"
#include "reporting/ReportExport.h"
#include "results/PreciseFile.h"

namespace {

// The command's options beyond the job's own.
struct TPreciseCommandOptions : TPreciseJobOptions {
  TOutputFormat Format = TOutputFormat::Console;
  // Kept as the option's text; the option's check admits only off and on.
  std::string AddressRandomisation = "off";
  // Where the run's JSON also goes once it is written (--db), if anywhere.
  std::function<void(const std::string& Json)> Store;
  // --load: routines measured after the candidates and baselines, each
  // once it passed validation in a child process.
  TLoadOptions Load;
};

// Adds the command's own options; --filter and --output are the caller's.
CLI::App* AddPreciseCommand(CLI::App& App, TPreciseCommandOptions& Options) {
  CLI::App* Command = AddSubcommand(
      App, "precise",
      "benchmark in interleaved rounds with confidence intervals; exit 0, 1 when a subject "
      "failed; a run of two subjects exits as compare --pair: 0 the same, 1 faster or slower, 4 "
      "undecided");
  Command->footer(
      "How it measures: every round takes one sample of each sub-benchmark of every\n"
      "subject, in an order drawn from the seed; the rounds go on until each subject's\n"
      "95% interval of its median time per call is within --target, or --budget is\n"
      "spent. Each subject is also given relative to an anchor measured in the same\n"
      "rounds (--relative-to), so that a slowdown of the host cancels. Rounds that ran\n"
      "more than 15% slower as a whole are left out of the intervals\n"
      "(--keep-slow-rounds keeps them). compare judges two such runs.");
  // The options and the flag functions below keep references into Run, so Options has to stay in
  // place until parsing is over.
  TPreciseOptions& Run = Options.Run;
  Command->add_flag("--baselines", Options.Baselines,
                    "measure the baselines too, after the candidates, as kind baseline");
  // FiniteNumber comes first so that nan and inf are refused with its message. A budget of 0 is
  // refused too, whereas --target and --least-span accept 0.
  Command
      ->add_option("--budget", Run.BudgetSeconds, "end within SECONDS, the analysis included (600)")
      ->check(FiniteNumber & CLI::PositiveNumber);
  Command
      ->add_option("--target", Run.TargetHalfWidthPercent,
                   "stop once every interval's half-width is below PERCENT (0.5)")
      ->check(FiniteNumber & CLI::NonNegativeNumber);
  Command
      ->add_option("--least-span", Run.LeastSpanSeconds,
                   "let the target end the run only after SECONDS of rounds (30; 0: at once)")
      ->check(FiniteNumber & CLI::NonNegativeNumber);
  // The flag switches a setting off, so a function clears the field; how often the flag was given
  // does not matter. --every-round and --unpaired-samples work the same way.
  Command->add_flag_function(
      "--spend-budget", [&Run](std::int64_t /*Count*/) { Run.StopOutOfReach = false; },
      "measure on to the budget when the target is out of reach (default: stop once every "
      "subject short of it is, after the least span)");
  CLI::Option* MinRounds =
      Command->add_option("--min-rounds", Run.MinRounds, "measure at least N rounds (12)")
          ->check(CLI::Range(1, 1000000));
  CLI::Option* MaxRounds =
      Command->add_option("--max-rounds", Run.MaxRounds, "measure at most N rounds (0: no limit)")
          ->check(CLI::Range(0, 1000000));
  // The ranges above judge each option alone; this runs after parsing, when both values are known,
  // defaults included. --min-rounds 20 with --max-rounds 10 is refused, while a maximum of 0 sets
  // no limit and skips the test. A command keeps one such callback, so setting another on it would
  // drop this check.
  Command->callback([&Run, MinRounds, MaxRounds] {
    if (Run.MaxRounds > 0 && Run.MinRounds > Run.MaxRounds) {
      throw CLI::ValidationError(
          MinRounds->get_name() + " " + std::to_string(Run.MinRounds),
          "is more than " + MaxRounds->get_name() + " " + std::to_string(Run.MaxRounds));
    }
  });
  Command->add_option("--relative-to", Run.RelativeTo,
                      std::string("give every subject relative to NAME, measured in the same "
                                  "rounds (default: ") +
                          DefaultRelativeAnchor + " when measured, else the first subject)");
  Command
      ->add_option("--anchor-samples", Run.AnchorSamplesPerRound,
                   "sample the anchor N times per round, the relative figures divide by their "
                   "median (7; a run of two: always 1)")
      ->check(CLI::Range(1, 100));
  Command->add_flag("--keep-slow-rounds", Run.KeepSlowRounds,
                    "keep the rounds that ran slow in the intervals");
  Command->add_flag_function(
      "--every-round", [&Run](std::int64_t /*Count*/) { Run.Adaptive = false; },
      "measure every subject in every round (default: subjects whose intervals are narrow "
      "enough less often)");
  Command->add_option("--seed", Options.Seed, "the round order's seed (default: from the clock)");
  Command
      ->add_option("--pass-divisor", Run.PassDivisor,
                   "a sample makes 1/N of the benchmark's passes (1000)")
      ->check(CLI::Range(1, 10000));
  Command
      ->add_option(
          "--verdicts", Options.Verdicts,
          "normalised (by the round's calibration, the default) or raw times for the verdicts")
      ->check(CLI::IsMember({"raw", "normalised"}));
  Command->add_flag_function(
      "--unpaired-samples", [&Run](std::int64_t /*Count*/) { Run.PairedSamples = false; },
      "take every sample after an untimed pass of its own, anywhere in the round (default: a "
      "subject's SubBench2 sample straight after its SubBench1 sample)");
  Command->add_flag("--pin", Run.Pin, "pin the run to the processor it starts on");
  Command
      ->add_option("--workload", Options.WorkloadFile,
                   "time the cases of FILE (see examples/workload.txt) instead of the fixed "
                   "workload: its first and second half in place of SubBench1 and SubBench2")
      ->type_name("FILE");
  AddProcessesOption(*Command, Run.Processes);
  AddAddressRandomisationOption(*Command, Options.AddressRandomisation);
  // The choices come from the reporter, so the option offers the formats it lists.
  AddFormatOption(*Command, Options.Format, PreciseReporter().Formats(), false);
  return Command;
}

}  // namespace

void AddProcessesOption(CLI::App& Command, int& Processes) {
  Command
      .add_option("--processes", Processes,
                  "spread the rounds over N copies of this process, one at a time (8; 1: measure "
                  "here)")
      ->check(CLI::Range(1, MaxProcesses));
}

void AddAddressRandomisationOption(CLI::App& Command, std::string& Choice) {
  Command
      .add_option("--address-randomisation", Choice,
                  "off (the default: the program starts again at the addresses of every such "
                  "run) or on")
      ->check(CLI::IsMember({"off", "on"}));
}

// A restart that succeeds does not come back here: the program begins again and, on reaching this
// call, finds randomisation off and returns empty. Text comes back only when the restart failed,
// and the caller then measures with randomisation on and keeps the reason as a note.
std::string ApplyAddressRandomisation(const std::string& Choice, char** Argv) {
  if (Choice != "off" || AddressRandomisationOff()) return {};
  std::string Why = RestartWithoutAddressRandomisation(Argv);
  std::fprintf(stderr, "skavix: warning: address randomisation stays on: %s\n", Why.c_str());
  return Why;
}

namespace {

// Runs the candidates Filter picks (all when empty) and hands the formatted
// result to Write. Progress goes to standard error: a redrawn line on a
// terminal, Plain's lines elsewhere.
int RunPreciseCommand(TPreciseCommandOptions& Options, const std::string& Filter,
                      TPlainProgress& Plain, const std::function<void(const std::string&)>& Write) {
  // The line is redrawn only when Plain shows nothing and standard error is a terminal; otherwise
  // each round's text goes to Plain.
  const bool Progress = !Plain.Shown() && isatty(STDERR_FILENO) == 1;
  // Written by the ValidatedLoaded callback during the job and read for the exit code after it.
  int LoadedFailed = 0;
  TPreciseSteps Steps;
  Steps.StopRequested = &TConsoleView::InterruptRequested;
  Steps.AfterRound = [Progress, &Plain](const TPreciseRun& SoFar) {
    const TPreciseContext& C = SoFar.Context;
    char Text[160];
    // Gives, for example, "round 12, 45 s of 600, 3 of 8 within +-0.5%"; snprintf cuts anything
    // beyond the buffer.
    std::snprintf(Text, sizeof Text, "round %d, %.0f s of %.0f, %d of %zu within +-%.2g%%",
                  C.Rounds, C.ElapsedSeconds, C.BudgetSeconds, C.SubjectsWithinTarget,
                  SoFar.Subjects.size(), C.TargetHalfWidthPercent);
    if (Progress) {
      // The carriage return goes back to the start of the line and the escape sequence erases to
      // its end, so a shorter text leaves no tail of the longer one before it.
      std::fprintf(stderr, "\r\033[Kprecise: %s", Text);
    } else {
      Plain.Update(Text);
    }
  };
  Steps.ReadWorkload = &ReadWorkload;
  Steps.ValidatedLoaded = [&Options, &LoadedFailed](const std::vector<TLoadedRoutine>& Routines) {
    return ValidatedLoadedSubjects(Options.Load, Routines, "precise run", LoadedFailed);
  };
  Steps.Starts = [&Options](std::size_t Candidates, std::size_t Loaded,
                            const TPreciseOptions& Run) {
    // Empty without loaded routines, so the sentence closes up; with two of them it adds " and 2
    // loaded".
    const std::string LoadedText = Loaded == 0 ? "" : " and " + std::to_string(Loaded) + " loaded";
    std::fprintf(stderr, "skavix: precise run of %zu candidates%s%s, seed %llu, budget %.0f s\n",
                 Candidates, Options.Baselines ? " and the baselines" : "", LoadedText.c_str(),
                 static_cast<unsigned long long>(Run.Seed), Run.BudgetSeconds);
    std::fflush(stderr);
  };
  // Loaded routines are measured only by measuring processes, which open
  // their libraries; this one never does.
  const TCapturedOutput LoadedOutput;
  // Runs inside the job and completes Run for the loaded subjects. LoadedOutput is declared
  // outside the callback because the descriptor given to Run must stay open until the measuring
  // ends and its text is told below.
  Steps.PrepareLoaded = [&Options, &LoadedOutput](const std::vector<TPreciseSubject>& Loaded,
                                                  TPreciseOptions& Run) {
    // Without loaded subjects Run keeps its own settings, and the limits of the --load options do
    // not touch the built-in candidates.
    if (Loaded.empty()) return;
    const TLoadOptions& Load = Options.Load;
    Run.OpenSubjects = [&Load](std::vector<TPreciseSubject>& Opened) {
      OpenLoadedSubjects(Load, Opened);
    };
    // MiB to bytes: the default 4096 becomes 4294967296.
    Run.MemoryLimitBytes = Load.MemoryLimitMiB << 20U;
    Run.OutputFd = LoadedOutput.Fd();
    Run.ItemTimeoutSeconds = Load.TimeoutSeconds;
  };
  const TPreciseRun Run = RunPreciseJob(Options, Filter, Options.Load.Routines, Steps);
  TellLoadedOutput(LoadedOutput, "its measuring processes");
  // A failed subject does not end the command here: the report is still written and stored, and
  // the failure shows in the exit code.
  for (const TSubjectResult& Subject : Run.Subjects) {
    if (Subject.Failed) {
      std::cerr << "skavix: " << Subject.Subject.Name
                << " failed in the precise run: " << PrintableText(Subject.Error) << '\n';
    }
  }
  if (Progress) std::fputs("\r\033[K", stderr);
  // The result is written before it is stored, so an error from the database comes after the user
  // has the report. The database gets JSON whatever --format says.
  Write(PreciseReporter().Write(Run, Options.Format));
  if (Options.Store) Options.Store(PreciseReporter().Write(Run, TOutputFormat::Json));
  // Failures are judged before the pair, so a failed subject gives 1 whatever the verdict would
  // be.
  for (const TSubjectResult& Subject : Run.Subjects) {
    if (Subject.Failed) return 1;
  }
  // Routines refused by validation were never made subjects of the run, so the loop above cannot
  // see them; their count is looked at separately.
  if (LoadedFailed > 0) return 1;
  // A run of two is a pair: it exits as compare --pair of its file does.
  const std::optional<TPairComparison> Pair = PairOfTwoSubjects(Run);
  // Code 1 therefore has two meanings for a run of two: a failure, or a verdict of faster or
  // slower. Any other run without failures gives 0.
  return Pair ? PairExitCode(Pair->Verdict) : 0;
}

// Holds the values the parser fills in and carries them from Add through Load to Run, so the
// object must live from the declaration of the options to the end of the run.
class TPreciseCommand final : public ICommand {
 public:
  CLI::App* Add(CLI::App& App) override {
    CLI::App* Command = AddPreciseCommand(App, Options);
    Command->add_option("--filter", Filter, "only the candidates whose names match REGEX");
    Command->add_option("--output", Out.Output, "write the formatted result to FILE");
    AddDatabaseOption(*Command, Db);
    AddLoadOptions(*Command, Options.Load, true);
    return Command;
  }

  // Has to come before Run, which passes Options.Load.Routines to the job.
  void Load() override { LoadLibraries(Options.Load); }
  [[nodiscard]] std::string OutputFile() const override { return Out.Output; }
  // The steps that can end or restart the program come before the measuring. After a restart the
  // output file is checked a second time, since the program runs from its beginning again.
  int Run(char** Argv) override {
    // The file the result goes to is checked before the job.
    if (!Out.Output.empty()) CheckOutputFile(Out.Output);
    Options.AddressRandomisationNote =
        ApplyAddressRandomisation(Options.AddressRandomisation, Argv);
    // Reached after the restart without address randomisation, which
    // would drop the connection.
    std::unique_ptr<TJobStore> Store;
    if (!Db.empty()) Store = std::make_unique<TJobStore>(Db);
    if (Store) {
      // The function refers to the local Store, so it may be called only until Run returns;
      // RunPreciseCommand calls it before that.
      Options.Store = [&Store](const std::string& Json) { Store->Save(Json, "precise"); };
    }
    TPlainProgress Progress("precise");
    const int Code = RunPreciseCommand(Options, Filter, Progress,
                                       [this](const std::string& Text) { WriteText(Out, Text); });
    // Closed after the result was written, so that the closing text can tell where it went.
    Progress.Close(TPlainProgress::WrittenText(Out.Output, FormatName(Options.Format)));
    return Code;
  }

 private:
  TPreciseCommandOptions Options;
  // Empty means every candidate.
  std::string Filter;
  TOutputOptions Out;
  // Empty means that no database is opened and the result is not stored.
  std::string Db;
};

}  // namespace

std::unique_ptr<ICommand> MakePreciseCommand() {
  return std::make_unique<TPreciseCommand>();
}

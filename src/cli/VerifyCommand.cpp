/*
 * Checks candidates against generated cases or a workload and reports one verdict per subject.
 * AddVerifyCommand binds the options, and RunVerifyCommand turns them into the job's settings,
 * picks the subjects and runs RunVerify with callbacks for progress, verdicts and loaded routines.
 * Verdicts go out one by one into a pipe, or as one document at the end. The validate command
 * enters at RunVerifyCommand with AsGiven set, so a change there affects both commands.
 */
#include "cli/VerifyCommand.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>

#include "cli/Command.h"
#include "cli/FormatOption.h"
#include "cli/LoadOptions.h"
#include "cli/OptionChecks.h"
#include "cli/OptionParser.h"
#include "jobs/LoadedRoutines.h"
#include "jobs/SearchInput.h"
#include "reporting/CheckedOutput.h"
#include "reporting/ConsoleView.h"
#include "reporting/PlainProgress.h"
#include "reporting/VerifyReport.h"

CLI::App* AddVerifyCommand(CLI::App& App, TVerifyCommandOptions& Options) {
  CLI::App* Command =
      AddSubcommand(App, "verify",
                    "check candidates harder than validation: edge cases, every byte in every "
                    "position, random cases, against guard pages");
  Command->add_option("--filter", Options.Filter, "only the candidates whose names match REGEX");
  CLI::Option* Cases =
      Command
          ->add_option("--cases", Options.Cases,
                       "random cases per candidate (default " + std::to_string(DefaultVerifyCases) +
                           "; one seed, the same cases)")
          ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{1} << 40));
  Command
      ->add_option("--budget", Options.BudgetSeconds,
                   "random cases for SECONDS per candidate instead of a count (how many depends "
                   "on the machine and its load)")
      ->check(FiniteNumber & CLI::Range(0.001, 86400.0))
      ->excludes(Cases);
  Command->add_option("--seed", Options.Seed, "seed of the random cases (default 1)");
  // The exclusion of --budget is looked up by name, so that option must already have been added to
  // the command. --seed is accepted along with a workload.
  Command
      ->add_option("--workload", Options.Workload,
                   "check the cases of FILE instead (see examples/workload.txt), each against "
                   "guard pages")
      ->type_name("FILE")
      ->excludes(Cases)
      ->excludes("--budget");
  Command->add_flag("--baselines", Options.Baselines,
                    "the baselines too, after the candidates (the filter picks candidates only)");
  AddFormatOption(*Command, Options.Format, VerifyReporter().Formats());
  Command->add_option("--output", Options.Output, "write the verdicts to FILE");
  return Command;
}

int RunVerifyCommand(const TVerifyCommandOptions& Options, const TLoadOptions& Load) {
  TVerifyOptions Verify;
  std::optional<TWorkload> Workload;
  if (!Options.Workload.empty()) {
    Workload = ReadWorkload(Options.Workload);
    // Verify keeps a pointer into the local optional, so Workload must stay in place, unchanged,
    // until the last use of Verify in the summary.
    Verify.Workload = &*Workload;
    Verify.Placed = !Options.AsGiven;
  }
  Verify.Seed = Options.Seed;
  Verify.Cases = Options.Cases;
  // Without a positive budget the field keeps its own default, and the count in Cases stands.
  if (Options.BudgetSeconds > 0) Verify.BudgetSeconds = Options.BudgetSeconds;
  const std::vector<TVerifySubject> Subjects =
      VerifySubjects(Options.Filter, Options.Baselines, Load.Routines);
  // Checked before the job, so a long run isn't spent on a result that can't be written.
  if (!Options.Output.empty()) CheckOutputFile(Options.Output);

  TConsoleView View(false, isatty(STDERR_FILENO) == 1 ? TConsoleView::TProgressMode::Terminal
                                                      : TConsoleView::TProgressMode::Lines);
  const char* const Job = Options.AsGiven ? "validate" : "verify";
  TPlainProgress Plain(Job);
  // Into a pipe the lines go out as each verdict is known, so that a reader
  // that has gone (`skavix verify | head -1`) stops the job at the next line
  // nobody takes; a terminal or a file gets them at the end, and JSON is one
  // document.
  std::optional<TVerdictRows> Streamed;
  if (Options.Output.empty() && Options.Format != TOutputFormat::Json && StandardOutputIsPipe()) {
    Streamed.emplace(Verify, Options.Format == TOutputFormat::Csv);
  }
  // The view's job is ended before the throw, because the exception skips the EndJob after
  // RunVerify.
  const auto Stream = [&View](const std::string& Text) {
    if (WriteNow(Text)) return;
    View.EndJob();
    throw EOutputError("standard output failed");
  };
  // The header goes out before the first subject is checked, so a reader already gone ends the
  // command before any checking.
  if (Streamed) Stream(Streamed->Header());
  View.StartJob(Job, static_cast<int>(Subjects.size()));
  // The callbacks hold references to locals of this function, which is sound because Steps is used
  // only by the RunVerify call below.
  TVerifySteps Steps;
  Steps.Stage = [&View, &Plain](const TVerifySubject& Subject, std::size_t Done, std::size_t Count,
                                const std::string& Stage) {
    View.ShowRunning(Subject.Placed.Name, Stage);
    // With two of five subjects finished this reads "2 of 5 done, now", then the subject's name
    // and stage.
    Plain.Update(std::to_string(Done) + " of " + std::to_string(Count) + " done, now " +
                 Subject.Placed.Name + ", " + Stage);
  };
  // Each verdict reaches the console view first and then the pipe, so its row has been added even
  // when the write fails and ends the job.
  Steps.Known = [&View, &Verify, &Streamed, &Stream](const TVerifyVerdict& Verdict) {
    View.AddRow(VerdictConsoleLine(Verdict, Verify), Verdict.FailsTheRun());
    if (Streamed) Stream(Streamed->Next(Verdict));
  };
  // A loaded routine is checked by VerifyLoadedInChild, and the verdict takes both its result and
  // its failure reason.
  Steps.CheckLoaded = [&Load, &Verify](const TVerifySubject& Subject, TVerifyVerdict& Verdict) {
    const TLoadedVerify Child = VerifyLoadedInChild(Load, Subject.Placed.Name, Verify);
    Verdict.Result = Child.Result;
    Verdict.ChildFailure = Child.Reason;
  };
  // The verdicts are collected even when streamed, since the summary and the exit code need them
  // all.
  const std::vector<TVerifyVerdict> Verdicts = RunVerify(Subjects, Verify, Steps);
  View.EndJob();

  // Streamed rows are already out, so writing the report here as well would print every verdict
  // twice.
  if (!Streamed) {
    const std::string Text = VerifyReporter().Write({&Verdicts, &Verify}, Options.Format);
    if (Options.Output.empty()) {
      std::cout << Text << std::flush;
    } else {
      WriteOutputFile(Options.Output, Text);
    }
  }
  // The summary goes to standard error, which keeps standard output to the verdicts alone for CSV
  // or JSON readers.
  std::fputs(VerifySummaryText(Verdicts, Verify).c_str(), stderr);
  Plain.Close(TPlainProgress::WrittenText(Options.Output, FormatName(Options.Format)));
  // One failing verdict is enough for exit code 1; an empty list gives 0.
  for (const TVerifyVerdict& Verdict : Verdicts) {
    if (Verdict.FailsTheRun()) return 1;
  }
  return 0;
}

namespace {

class TVerifyCommand final : public ICommand {
 public:
  CLI::App* Add(CLI::App& App) override {
    CLI::App* Command = AddVerifyCommand(App, Options);
    AddLoadOptions(*Command, LoadOptions, true);
    return Command;
  }
  void Load() override { LoadLibraries(LoadOptions); }
  int Run(char** /*Argv*/) override { return RunVerifyCommand(Options, LoadOptions); }

 private:
  TVerifyCommandOptions Options;
  TLoadOptions LoadOptions;
};

}  // namespace

std::unique_ptr<ICommand> MakeVerifyCommand() {
  return std::make_unique<TVerifyCommand>();
}

// skavix validate: Validate All, or Validate on each candidate a filter
// picks, on one thread or several; with --workload, every subject's answer
// to each of the user's cases held to the reference's.

#include "cli/Command.h"
#include "cli/ConsoleJob.h"
#include "cli/LoadOptions.h"
#include "cli/OptionParser.h"
#include "cli/VerifyCommand.h"

namespace {

// Validates in one of two ways, chosen in Run: without a workload the base class runs the job and
// RunJob supplies its work, and with one the verify command's code does everything and RunJob
// isn't used.
class TValidateCommand final : public TStoredJobCommand {
 public:
  CLI::App* Add(CLI::App& App) override {
    CLI::App* Command = AddSubcommand(App, "validate", "validate the candidates");
    AddRunOptions(*Command, Options);
    Command->add_flag("--show-errors", Options.ShowErrors,
                      "print the text of every validation failure to standard error");
    Command
        ->add_option("--jobs", Options.Jobs,
                     "validate on N threads (default: every processor this process may run on; "
                     "1: one candidate after another)")
        ->type_name("N")
        ->check(CLI::Range(1, 1024));
    Command->add_flag(
        "--baselines", Options.Baselines,
        "validate the baselines too, after the candidates (never in the results file)");
    Command
        ->add_option("--workload", Workload,
                     "instead, call every subject on each case of FILE (see "
                     "examples/workload.txt) and compare with the reference; one verdict per "
                     "subject, no results file")
        ->type_name("FILE");
    AddLoadOptions(*Command, Options.Load, true);
    return Command;
  }

  int Run(char** Argv) override {
    if (Workload.empty()) return TStoredJobCommand::Run(Argv);
    // Refused before any work starts, since this path never opens a database.
    if (!Options.Db.empty()) throw CLI::ValidationError("--workload", "is not stored (--db)");
    // Only the filter, the baselines, the output settings and the loaded routines carry over; the
    // other fields of Check keep their defaults. AsGiven clears Placed for the workload's cases
    // and makes the progress lines say "validate" instead of "verify". The exit code is
    // RunVerifyCommand's: 1 when a verdict fails the run, else 0.
    TVerifyCommandOptions Check;
    Check.Filter = Options.Filter;
    Check.Baselines = Options.Baselines;
    Check.Format = Options.Out.Format;
    Check.Output = Options.Out.Output;
    Check.Workload = Workload;
    Check.AsGiven = true;
    return RunVerifyCommand(Check, Options.Load);
  }

  int RunJob(TConsoleJob& Job) override { return Job.Validate(); }

 private:
  std::string Workload;
};

}  // namespace

std::unique_ptr<ICommand> MakeValidateCommand() {
  return std::make_unique<TValidateCommand>();
}

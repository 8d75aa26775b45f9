// skavix validate: Validate All, or Validate on each candidate a filter
// picks, on one thread or several.
#include "cli/Command.h"
#include "cli/ConsoleJob.h"

namespace {

// Declares the options of a validation job and starts it. Add binds the filters, thread count and
// switches to the inherited Options and must run before parsing; RunJob then receives a ready job
// and returns the result of its Validate. The thread count is limited to 1 to 1024, so a zero or
// negative number is refused while parsing.
class TValidateCommand final : public TStoredJobCommand {
 public:
  CLI::App* Add(CLI::App& App) override {
    CLI::App* Command = App.add_subcommand("validate", "validate the candidates");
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
    AddLoadOptions(*Command, Options.Load, true);
    return Command;
  }

  int RunJob(TConsoleJob& Job) override { return Job.Validate(); }
};

}  // namespace

std::unique_ptr<ICommand> MakeValidateCommand() {
  return std::make_unique<TValidateCommand>();
}

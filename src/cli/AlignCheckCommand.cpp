// skavix align-check: the Align Check button.

#include "cli/Command.h"
#include "cli/ConsoleJob.h"
#include "cli/OptionParser.h"

namespace {

// Registers the align-check subcommand and runs it: Add ties the options to one shared member,
// which OutputFile and Run read afterwards.
class TAlignCheckCommand final : public ICommand {
 public:
  CLI::App* Add(CLI::App& App) override {
    CLI::App* Command = AddSubcommand(App, "align-check", "list every copy's align digit");
    AddOutputOptions(*Command, Options.Out, JobReporter());
    AddOffsetsOption(*Command, Options.EntryOffsets);
    return Command;
  }

  [[nodiscard]] std::string OutputFile() const override { return Options.Out.Output; }
  // The job is a temporary built from Options as they stand at this call, so parsing must come
  // first.
  int Run(char** /*Argv*/) override { return TConsoleJob(Options).AlignCheck(); }

 private:
  TJobOptions Options;
};

}  // namespace

std::unique_ptr<ICommand> MakeAlignCheckCommand() {
  return std::make_unique<TAlignCheckCommand>();
}

// skavix test-case: the Test Case button.

#include "cli/Command.h"
#include "cli/ConsoleJob.h"
#include "cli/OptionParser.h"

namespace {

// Parsing fills Options through the references Add hands out, and Run builds the job from them, so
// the command object has to outlive the parse.
class TTestCaseCommand final : public ICommand {
 public:
  CLI::App* Add(CLI::App& App) override {
    CLI::App* Command =
        AddSubcommand(App, "test-case", "benchmark the copies of Skavix_MVR_Pas_16 and _18");
    AddOutputOptions(*Command, Options.Out, JobReporter());
    AddOffsetsOption(*Command, Options.EntryOffsets);
    return Command;
  }

  // Empty when no output file was given on the command line.
  [[nodiscard]] std::string OutputFile() const override { return Options.Out.Output; }
  int Run(char** /*Argv*/) override { return TConsoleJob(Options).TestCase(); }

 private:
  TJobOptions Options;
};

}  // namespace

std::unique_ptr<ICommand> MakeTestCaseCommand() {
  return std::make_unique<TTestCaseCommand>();
}

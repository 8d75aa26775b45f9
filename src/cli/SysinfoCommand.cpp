// skavix sysinfo: caption, processor, operating system, instruction sets and
// the results files' names.

#include "cli/Command.h"
#include "cli/ConsoleJob.h"
#include "cli/OptionParser.h"

namespace {

class TSysinfoCommand final : public ICommand {
 public:
  CLI::App* Add(CLI::App& App) override {
    return AddSubcommand(App, "sysinfo", "describe the build and the machine");
  }

  int Run(char** /*Argv*/) override { return TConsoleJob(Options).SystemInfo(); }

 private:
  TJobOptions Options;
};

}  // namespace

std::unique_ptr<ICommand> MakeSysinfoCommand() {
  return std::make_unique<TSysinfoCommand>();
}

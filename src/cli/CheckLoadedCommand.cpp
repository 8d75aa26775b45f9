// The check of one loaded routine in a child process (started by the jobs
// that take --load): nothing of a job's own runs.
#include <memory>

#include "cli/Command.h"
#include "cli/LoadedRoutines.h"

namespace {

class TCheckLoadedCommand final : public ICommand {
 public:
  CLI::App* Add(CLI::App& App) override { return AddCheckLoadedCommand(App, Options); }
  std::optional<int> RunAlone() override { return RunCheckLoadedCommand(Options); }
  int Run(char** /*Argv*/) override { return RunCheckLoadedCommand(Options); }

 private:
  TCheckLoadedOptions Options;
};

}  // namespace

std::unique_ptr<ICommand> MakeCheckLoadedCommand() {
  return std::make_unique<TCheckLoadedCommand>();
}

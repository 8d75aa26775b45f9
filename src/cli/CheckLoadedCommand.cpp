// The check of one loaded routine in a child process (started by the jobs
// that take --load): nothing of a job's own runs.
#include <memory>

#include "cli/Command.h"
#include "cli/LoadOptions.h"
#include "cli/OptionParser.h"
#include "jobs/LoadedRoutines.h"
#include "jobs/SearchInput.h"

namespace {

CLI::App* AddCheckLoadedCommand(CLI::App& App, TCheckLoadedOptions& Options,
                                std::string& WorkloadFile) {
  CLI::App* Command = AddSubcommand(App, "check-loaded", "");
  Command->group("");  // the child of a job, never started by hand
  AddLoadOptions(*Command, Options.Load, false);
  Command->add_option("--routine", Options.Routine);
  Command->add_option("--check", Options.Check)
      ->required()
      ->check(CLI::IsMember({"list", "validation", "verify", "benchmark"}));
  Command->add_option("--cases", Options.Cases);
  Command->add_option("--budget", Options.BudgetSeconds);
  Command->add_option("--seed", Options.Seed);
  Command->add_option("--answer-file", Options.AnswerFile)->required();
  Command->add_option("--workload", WorkloadFile);
  Command->add_flag("--as-given", Options.AsGiven);
  return Command;
}

class TCheckLoadedCommand final : public ICommand {
 public:
  CLI::App* Add(CLI::App& App) override {
    return AddCheckLoadedCommand(App, Options, WorkloadFile);
  }
  std::optional<int> RunAlone() override { return Check(); }
  int Run(char** /*Argv*/) override { return Check(); }

 private:
  // The cases of --workload are read here, as the job read them.
  int Check() {
    if (!WorkloadFile.empty()) Options.Workload = ReadWorkload(WorkloadFile);
    return RunLoadedCheck(Options);
  }
  TCheckLoadedOptions Options;
  std::string WorkloadFile;
};

}  // namespace

std::unique_ptr<ICommand> MakeCheckLoadedCommand() {
  return std::make_unique<TCheckLoadedCommand>();
}

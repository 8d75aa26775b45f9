// skavix sweep: each selected algorithm's sixteen sweep copies (entries at
// 0, 4, ..., 60 modulo 64) timed in interleaved rounds, with the algorithm's
// copies among the candidates in the same rounds.
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "cli/Command.h"
#include "cli/DbCommand.h"
#include "cli/OptionParser.h"
#include "cli/PreciseCommand.h"
#include "reporting/CheckedOutput.h"
#include "reporting/ConsoleView.h"
#include "reporting/PlainProgress.h"
#include "reporting/SweepReport.h"

namespace {

// The command's options beyond the job's own.
struct TSweepCommandOptions : TSweepJobOptions {
  std::string AddressRandomisation = "off";
};

CLI::App* AddSweepCommand(CLI::App& App, TSweepCommandOptions& Options) {
  CLI::App* Command = AddSubcommand(
      App, "sweep", "time each algorithm at the entry offsets 0, 4, ..., 60 modulo 64");
  TPreciseOptions& Run = Options.Run;
  Run.BudgetSeconds = 120.0;
  // A sweep looks for effects of a few percent between offsets: 1% will do.
  Run.TargetHalfWidthPercent = 1.0;
  Command->add_option("--budget", Run.BudgetSeconds, "seconds per algorithm at most")
      ->check(FiniteNumber & CLI::Range(1.0, 86400.0));
  Command
      ->add_option("--target", Run.TargetHalfWidthPercent,
                   "stop once every interval is this narrow (half-width, % of the median)")
      ->check(FiniteNumber & CLI::Range(0.01, 100.0));
  CLI::Option* MinRounds = Command->add_option("--min-rounds", Run.MinRounds, "rounds at least")
                               ->check(CLI::Range(2, 100000));
  CLI::Option* MaxRounds =
      Command->add_option("--max-rounds", Run.MaxRounds, "rounds at most (0: no limit)")
          ->check(CLI::Range(0, 100000));
  // A usage error before any work, as precise has it.
  Command->callback([&Run, MinRounds, MaxRounds] {
    if (Run.MaxRounds > 0 && Run.MinRounds > Run.MaxRounds) {
      throw CLI::ValidationError(
          MinRounds->get_name() + " " + std::to_string(Run.MinRounds),
          "is more than " + MaxRounds->get_name() + " " + std::to_string(Run.MaxRounds));
    }
  });
  Command->add_option("--seed", Run.Seed, "seed of the round order");
  Command->add_flag("--pin", Run.Pin, "keep the thread on the processor it starts on");
  AddProcessesOption(*Command, Run.Processes);
  AddAddressRandomisationOption(*Command, Options.AddressRandomisation);
  Command->add_flag("--no-copies", Options.WithoutCopies,
                    "time the sweep copies only, not the algorithm's copies among the candidates");
  return Command;
}

// Sweeps with progress on standard error: a redrawn line on a terminal,
// Plain's lines elsewhere.
std::vector<TSweepResult> RunSweepsTelling(const TSweepJobOptions& Options,
                                           const std::string& Filter, TPlainProgress& Plain) {
  const bool Progress = !Plain.Shown() && isatty(STDERR_FILENO) == 1;
  std::string Where;
  TSweepProgress Telling;
  Telling.StopRequested = &TConsoleView::InterruptRequested;
  Telling.Starts = [&Plain, &Where, Progress](std::size_t K, std::size_t Count,
                                              const std::string& Algorithm) {
    Where = "algorithm " + std::to_string(K + 1) + " of " + std::to_string(Count) + " (" +
            Algorithm + ")";
    Plain.Update(Where + ", starts");
    if (Progress)
      std::fprintf(stderr, "\r\033[Ksweep [%zu/%zu] %s", K + 1, Count, Algorithm.c_str());
  };
  Telling.AfterRound = [&Plain, &Where](const TPreciseRun& SoFar) {
    char Text[96];
    std::snprintf(Text, sizeof Text, ", round %d, %.0f s of %.0f", SoFar.Context.Rounds,
                  SoFar.Context.ElapsedSeconds, SoFar.Context.BudgetSeconds);
    Plain.Update(Where + Text);
  };
  std::vector<TSweepResult> Sweeps = RunSweeps(Options, Filter, Telling);
  if (Progress) std::fputs("\r\033[K", stderr);
  return Sweeps;
}

class TSweepCommand final : public ICommand {
 public:
  // Parsed values land directly in this object's members, which Run then reads; the object must
  // therefore outlive the parsing.
  CLI::App* Add(CLI::App& App) override {
    CLI::App* Command = AddSweepCommand(App, Options);
    Command->add_option("--filter", Filter, "only the algorithms whose names match REGEX")
        ->type_name("REGEX");
    AddOutputOptions(*Command, Out, SweepReporter());
    AddDatabaseOption(*Command, Db);
    return Command;
  }

  [[nodiscard]] std::string OutputFile() const override { return Out.Output; }
  int Run(char** Argv) override {
    // The file the result goes to is checked before the job.
    if (!Out.Output.empty()) CheckOutputFile(Out.Output);
    ApplyAddressRandomisation(Options.AddressRandomisation, Argv);
    // Reached after the restart without address randomisation, which
    // would drop the connection.
    std::unique_ptr<TJobStore> Store;
    if (!Db.empty()) Store = std::make_unique<TJobStore>(Db);
    TPlainProgress Progress("sweep");
    const auto Sweeps = RunSweepsTelling(Options, Filter, Progress);
    WriteText(Out, SweepReporter().Write(Sweeps, Out.Format));
    if (Store) Store->Save(SweepReporter().Write(Sweeps, TOutputFormat::Json), "sweep");
    Progress.Close(TPlainProgress::WrittenText(Out.Output, FormatName(Out.Format)));
    return ExitOk;
  }

 private:
  TSweepCommandOptions Options;
  std::string Filter;
  TOutputOptions Out;
  std::string Db;
};

}  // namespace

std::unique_ptr<ICommand> MakeSweepCommand() {
  return std::make_unique<TSweepCommand>();
}

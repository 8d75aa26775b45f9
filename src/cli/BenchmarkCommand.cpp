// skavix benchmark: Benchmark All N times, or Benchmark on each candidate a
// filter picks.
#include <string>

#include "cli/Command.h"
#include "cli/ConsoleJob.h"
#include "cli/LoadOptions.h"
#include "cli/OptionParser.h"
#include "reporting/ReportExport.h"

namespace {

// Holds no run logic of its own: Add binds the parser to the inherited Options, and RunJob is
// handed the console job that does the work.
class TBenchmarkCommand final : public TStoredJobCommand {
 public:
  CLI::App* Add(CLI::App& App) override {
    CLI::App* Command = AddSubcommand(App, "benchmark", "benchmark the candidates");
    AddRunOptions(*Command, Options);
    Command->add_flag(
        "--baselines", Options.Baselines,
        "benchmark the baselines too, after the candidates (never in the results file)");
    // A given value outside 1 to 1000 is refused while parsing, so TConsoleJob::Benchmark can
    // multiply its progress total by it without a check.
    Command->add_option("--repetitions", Options.Repetitions, "run the benchmark N times")
        ->type_name("N")
        ->check(CLI::Range(1, 1000));
    Command->footer(BenchmarkScoresText());
    AddLoadOptions(*Command, Options.Load, true);
    return Command;
  }

  int RunJob(TConsoleJob& Job) override { return Job.Benchmark(); }
};

}  // namespace

std::unique_ptr<ICommand> MakeBenchmarkCommand() {
  return std::make_unique<TBenchmarkCommand>();
}

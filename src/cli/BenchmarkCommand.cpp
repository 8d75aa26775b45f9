// skavix benchmark: Benchmark All N times, or Benchmark on each candidate a
// filter picks.
#include <cstdio>
#include <string>

#include "cli/Command.h"
#include "cli/ConsoleJob.h"
#include "cli/LoadOptions.h"
#include "cli/OptionParser.h"
#include "measurement/SubBenchmarks.h"
#include "measurement/Workload.h"

namespace {

// What --help says about the scores, from the sub-benchmarks' own figures.
std::string ScoresExplained() {
  std::string Text =
      "\nScores: each sub-benchmark times ten runs over its half of the workload; its\n"
      "score is the fastest run in seconds times its scale, rounded to the nearest\n"
      "whole number (halves to even). Lower is faster; the total is the sum.\n";
  if (BenchSubStrings.empty()) BuildBenchmarkWorkload();
  for (const TSubBenchDefinition& Definition : SubBenchDefinitions()) {
    const double Calls = static_cast<double>(Definition.CallsPerPass()) * Definition.Passes;
    char Line[200];
    std::snprintf(Line, sizeof Line,
                  "  %s: scale %.0f, %.0f calls a run; one unit = %.4f ns per call\n",
                  Definition.Name, Definition.Scale, Calls, 1e9 / Definition.Scale / Calls);
    Text += Line;
  }
  Text +=
      "After the job: the largest repeat spread (two runs of one candidate; green up to\n"
      "2.0 %, yellow up to 5.0 %, red above) and the largest alignment spread (two\n"
      "copies of one algorithm), on standard error and in the JSON and CSV output.";
  return Text;
}

class TBenchmarkCommand final : public TStoredJobCommand {
 public:
  CLI::App* Add(CLI::App& App) override {
    CLI::App* Command = AddSubcommand(App, "benchmark", "benchmark the candidates");
    AddRunOptions(*Command, Options);
    Command->add_flag(
        "--baselines", Options.Baselines,
        "benchmark the baselines too, after the candidates (never in the results file)");
    Command->add_option("--repetitions", Options.Repetitions, "run the benchmark N times")
        ->type_name("N")
        ->check(CLI::Range(1, 1000));
    Command->footer(ScoresExplained());
    AddLoadOptions(*Command, Options.Load, true);
    return Command;
  }

  int RunJob(TConsoleJob& Job) override { return Job.Benchmark(); }
};

}  // namespace

std::unique_ptr<ICommand> MakeBenchmarkCommand() {
  return std::make_unique<TBenchmarkCommand>();
}

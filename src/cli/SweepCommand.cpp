#include "cli/SweepCommand.h"

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>

#include "cli/Command.h"
#include "cli/DbCommand.h"
#include "cli/OptionParser.h"
#include "cli/PreciseCommand.h"
#include "comparison/SweepComparison.h"
#include "reporting/CheckedOutput.h"
#include "reporting/ConsoleTable.h"
#include "reporting/ConsoleView.h"
#include "reporting/PlainProgress.h"
#include "reporting/ReportExport.h"
#include "results/SweepFile.h"

namespace {

std::string Fixed(double Value, int Decimals) {
  std::array<char, 64> Text{};
  std::snprintf(Text.data(), Text.size(), "%.*f", Decimals, Value);
  return Text.data();
}

std::string General(double Value) {
  std::array<char, 64> Text{};
  std::snprintf(Text.data(), Text.size(), "%.3g", Value);
  return Text.data();
}

std::string MedianText(const TSampleSummary& Summary) {
  return Fixed(Summary.Median, 2) + " [" + Fixed(Summary.MedianInterval.Low, 2) + ", " +
         Fixed(Summary.MedianInterval.High, 2) + "]";
}

// A loop head's offset, "-" where it is unknown.
std::string LoopHeadText(const std::optional<int>& LoopHead) {
  return LoopHead ? std::to_string(*LoopHead) : "-";
}

std::string CurveVerdict(const TSweepCurve& Curve) {
  if (Curve.Fastest < 0) return "no points";
  const TSweepPoint& Fast = Curve.Points[static_cast<std::size_t>(Curve.Fastest)];
  const TSweepPoint& Slow = Curve.Points[static_cast<std::size_t>(Curve.Slowest)];
  return "fastest " + std::to_string(Fast.Offset) + " (" + Fixed(Fast.Summary.Median, 2) +
         " ns), slowest " + std::to_string(Slow.Offset) + " (" + Fixed(Slow.Summary.Median, 2) +
         " ns): ratio " + Fixed(Curve.Ratio, 4) + " [" + Fixed(Curve.RatioInterval.Low, 4) + ", " +
         Fixed(Curve.RatioInterval.High, 4) + "], p = " + General(Curve.PValue) + ", " +
         (Curve.Significant ? "significant" : "not significant");
}

void WriteConsole(std::ostringstream& Out, const TSweepResult& Sweep) {
  const TPreciseContext& C = Sweep.Run.Context;
  Out << Sweep.Algorithm << ": " << Sweep.Curves[0].Points.size() << " entry offsets modulo 64, "
      << C.Rounds << " rounds, " << Fixed(C.ElapsedSeconds, 1) << " s, load "
      << Fixed(C.LoadAverageStart[0], 2) << " -> " << Fixed(C.LoadAverageEnd[0], 2) << ", "
      << C.StopReason << ", address randomisation " << C.AddressRandomisation << '\n';
  if (!C.NoiseVerdict.empty()) Out << "  " << C.NoiseVerdict << '\n';
  const long Percent = std::lround(C.Level * 100.0);
  for (std::size_t B = 0; B < 2; ++B) {
    const TSweepCurve& Curve = Sweep.Curves[B];
    Out << SubBenchNames[B] << ", ns per call (offset, loop head offset, median [" << Percent
        << "% interval], rank):\n";
    for (const TSweepPoint& Point : Curve.Points) {
      Out << "  " << PadLeft(std::to_string(Point.Offset), 2) << "  "
          << PadLeft(LoopHeadText(Point.LoopHead), 2) << "  "
          << PadRight(MedianText(Point.Summary), 28) << ' ' << Point.Rank << '\n';
    }
    Out << "  " << CurveVerdict(Curve) << '\n';
  }
  if (Sweep.Copies.empty()) return;
  Out << "Copies among the candidates (offset and loop head offset modulo 64; rank of that "
         "offset in SubBench1, SubBench2; own median where timed):\n";
  for (const TSweepCopyPlace& Copy : Sweep.Copies) {
    Out << "  " << PadRight(Copy.Name, 22) << " align " << Copy.AlignDigit << "  offset "
        << PadRight(std::to_string(Copy.Offset), 2) << "  loop head "
        << PadRight(LoopHeadText(Copy.LoopHead), 2) << "  rank " << Copy.Rank[0] << ", "
        << Copy.Rank[1];
    for (std::size_t B = 0; B < 2; ++B) {
      if (!Copy.Measured[B]) continue;
      Out << (B == 0 ? "  own " : "; ") << MedianText(*Copy.Measured[B])
          << (Copy.AgreesWithSweep[B] ? " agrees" : " differs");
    }
    Out << '\n';
  }
}

void WriteSummary(std::ostringstream& Out, const std::vector<TSweepResult>& Sweeps) {
  Out << "Summary: slowest / fastest offset in SubBench1, SubBench2 (* significant); "
         "insensitive: both at most "
      << Fixed(InsensitiveMargin * 100.0, 0) << "% apart within their intervals\n";
  for (const TSweepResult& Sweep : Sweeps) {
    Out << "  " << PadRight(Sweep.Algorithm, 20);
    for (const TSweepCurve& Curve : Sweep.Curves) {
      Out << "  " << Fixed(Curve.Ratio, 3) << (Curve.Significant ? '*' : ' ');
    }
    Out << "  " << SweepVerdictName(Sweep.Verdict) << '\n';
  }
}

void WriteCsvRow(std::ostringstream& Out, const std::string& Algorithm, const char* Kind,
                 const std::string& Name, char Digit, int Offset,
                 const std::optional<int>& LoopHead, std::size_t SubBench,
                 const TSampleSummary& Summary, int Rank) {
  Out << CsvField(Algorithm) << ',' << Kind << ',' << CsvField(Name) << ',' << Digit << ','
      << Offset << ',' << (LoopHead ? std::to_string(*LoopHead) : "") << ','
      << SubBenchNames[SubBench] << ',' << Summary.Count << ',' << Fixed(Summary.Median, 3) << ','
      << Fixed(Summary.MedianInterval.Low, 3) << ',' << Fixed(Summary.MedianInterval.High, 3) << ','
      << (Rank > 0 ? std::to_string(Rank) : "") << '\n';
}

void WriteCsv(std::ostringstream& Out, const std::vector<TSweepResult>& Sweeps) {
  Out << "algorithm,kind,name,align_digit,entry_offset_mod64,loop_head_offset_mod64,"
         "sub_benchmark,samples_count,"
         "median_ns,ci_low_ns,ci_high_ns,rank\n";
  for (const TSweepResult& Sweep : Sweeps) {
    for (std::size_t B = 0; B < 2; ++B) {
      for (const TSweepPoint& Point : Sweep.Curves[B].Points) {
        const char Digit = "0123456789ABCDEF"[Point.Offset % 16];
        WriteCsvRow(Out, Sweep.Algorithm, "sweep", Point.Name, Digit, Point.Offset, Point.LoopHead,
                    B, Point.Summary, Point.Rank);
      }
      for (const TSweepCopyPlace& Copy : Sweep.Copies) {
        if (!Copy.Measured[B]) continue;
        WriteCsvRow(Out, Sweep.Algorithm, "candidate", Copy.Name, Copy.AlignDigit, Copy.Offset,
                    Copy.LoopHead, B, *Copy.Measured[B], Copy.Rank[B]);
      }
    }
  }
}

}  // namespace

namespace {

std::string ConsoleText(const std::vector<TSweepResult>& Sweeps) {
  std::ostringstream Out;
  for (const TSweepResult& Sweep : Sweeps) {
    WriteConsole(Out, Sweep);
    Out << '\n';
  }
  WriteSummary(Out, Sweeps);
  // At a terminal a line too long for it continues, indented, on the next.
  if (ConsoleWidth() > 0) return FitProse(Out.str(), ConsoleWidth(), 4);
  return Out.str();
}

std::string CsvText(const std::vector<TSweepResult>& Sweeps) {
  std::ostringstream Out;
  WriteCsv(Out, Sweeps);
  return Out.str();
}

std::string JsonText(const std::vector<TSweepResult>& Sweeps) {
  return SweepDocumentText(Sweeps, ThisRunContext());
}

}  // namespace

const TReporter<std::vector<TSweepResult>>& SweepReporter() {
  static const TReporter<std::vector<TSweepResult>> Reporter(
      {&ConsoleText, &CsvText, &JsonText, nullptr});
  return Reporter;
}

std::string FormatSweeps(const std::vector<TSweepResult>& Sweeps, TOutputFormat Format) {
  return SweepReporter().Write(Sweeps, Format);
}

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

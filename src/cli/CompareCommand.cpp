#include "cli/CompareCommand.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "cli/Command.h"
#include "cli/ConsoleTable.h"
#include "cli/CostCommand.h"
#include "cli/FigureText.h"
#include "cli/OptionChecks.h"
#include "measurement/PreciseAnalysis.h"
#include "measurement/SubBenchmarks.h"
#include "results/PreciseFile.h"

namespace {

using nlohmann::json;

// A run read from a file, with the series the options ask the verdicts to use.
TPreciseRun ReadRun(const json& Document, const TCompareCommandOptions& Options) {
  TPreciseRun Run = PreciseRunFromJson(Document, {Options.RelativeTo, Options.KeepSlowRounds});
  if (!Options.Verdicts.empty()) {
    Run.Context.Verdicts =
        Options.Verdicts == "normalised" ? TVerdictSeries::Normalised : TVerdictSeries::Raw;
  }
  return Run;
}

// Runs on different cases measure different things: refused (exit 2) unless
// --different-workloads asks for the comparison anyway, which then says so.
void CheckSameWorkload(const std::optional<TWorkloadIdentity>& A,
                       const std::optional<TWorkloadIdentity>& B,
                       const TCompareCommandOptions& Options) {
  if (A.has_value() == B.has_value() && (!A || A->SameCases(*B))) return;
  const std::string Text = "A ran on " + WorkloadName(A) + ", B on " + WorkloadName(B) +
                           ": their figures are of different cases";
  if (!Options.DifferentWorkloads) {
    throw EPreciseFileError(Text + " (--different-workloads compares them anyway)");
  }
  std::cerr << "skavix: compare: note: " << Text << '\n';
}

TRunComparison CompareChecked(const TPreciseRun& A, const TPreciseRun& B,
                              const TCompareCommandOptions& Options) {
  TRunComparison Comparison =
      CompareRuns(A, B, Options.ThresholdPercent, Options.Alpha, !Options.Absolute);
  if (Comparison.Rows.empty()) {
    throw EPreciseFileError("the two runs have no measured subject in common");
  }
  return Comparison;
}

int ComparePreciseDocuments(const json& DocA, const json& DocB,
                            const TCompareCommandOptions& Options, std::ostream& Out) {
  const TPreciseRun A = ReadRun(DocA, Options);
  const TPreciseRun B = ReadRun(DocB, Options);
  CheckSameWorkload(A.Context.Workload, B.Context.Workload, Options);
  const TRunComparison Comparison = CompareChecked(A, B, Options);
  Out << CompareReporter().Write({&Comparison, &A, &B, &Options}, TOutputFormat::Console);
  return RunComparisonExitCode(Comparison);
}

int CompareAPair(const json& Document, const TCompareCommandOptions& Options, std::ostream& Out) {
  if (!IsPreciseDocument(Document)) {
    throw EPreciseFileError(Options.FileA + " is not a precise run");
  }
  const TPreciseRun Run = ReadRun(Document, Options);
  TPairComparison Pair;
  try {
    Pair =
        ComparePair(Run, Options.Pair[0], Options.Pair[1], Options.ThresholdPercent, Options.Alpha);
  } catch (const std::invalid_argument& Error) {
    throw EPreciseFileError(Options.FileA + ": " + Error.what());
  }
  Out << PairReporter().Write({&Pair, &Run, &Options}, TOutputFormat::Console);
  return PairExitCode(Pair.Verdict);
}

int CompareCostFiles(const json& DocA, const json& DocB, const TCompareCommandOptions& Options,
                     std::ostream& Out) {
  try {
    CheckSameWorkload(CostRunFromJson(DocA).Workload, CostRunFromJson(DocB).Workload, Options);
    return CompareCostDocuments(DocA, DocB, Out);
  } catch (const std::runtime_error& Error) {
    throw EPreciseFileError(Error.what());
  }
}

struct TComparableKind {
  const char* Name;
  bool (*Is)(const json&);
  int (*Compare)(const json&, const json&, const TCompareCommandOptions&, std::ostream&);
};

const std::array<TComparableKind, 2> ComparableKinds = {
    TComparableKind{"precise run", &IsPreciseDocument, &ComparePreciseDocuments},
    TComparableKind{"cost file", &IsCostDocument, &CompareCostFiles}};

}  // namespace

int RunComparisonExitCode(const TRunComparison& Comparison) {
  if (Comparison.Faster + Comparison.Slower > 0) return 1;
  return Comparison.Undecided > 0 ? CompareUndecidedExitCode : 0;
}

int PairExitCode(TPairVerdict Verdict) {
  switch (Verdict) {
    case TPairVerdict::Same:
      return 0;
    case TPairVerdict::Undecided:
      return CompareUndecidedExitCode;
    case TPairVerdict::Faster:
    case TPairVerdict::Slower:
      break;
  }
  return 1;
}

CLI::App* AddCompareCommand(CLI::App& App, TCompareCommandOptions& Options) {
  CLI::App* Command = App.add_subcommand(
      "compare",
      "compare two precise runs (or two cost files): B against A; exit 0 the same, 1 differences, "
      "2 bad input, 4 undecided (see README)");
  Command->add_option("A", Options.FileA, "the first file (the reference)")->required();
  CLI::Option* Second = Command->add_option("B", Options.FileB, "the second file");
  CLI::Option* Halves = Command->add_flag(
      "--halves", Options.Halves, "compare the odd rounds of the precise run A with its even ones");
  CLI::Option* Pair = Command
                          ->add_option("--pair", Options.Pair,
                                       "compare subject B with subject A in the same rounds of "
                                       "the precise run A")
                          ->expected(2)
                          ->type_name("A B");
  Second->excludes(Halves);
  Pair->excludes(Second);
  Pair->excludes(Halves);
  Command->callback([Second, Halves, Pair] {
    if (Second->count() == 0 && Halves->count() == 0 && Pair->count() == 0) {
      throw CLI::RequiredError("B (or --halves, or --pair)");
    }
  });
  Command
      ->add_option("--threshold", Options.ThresholdPercent,
                   "flag differences larger than PERCENT only (2)")
      ->check(FiniteNumber & CLI::NonNegativeNumber);
  Command->add_option("--alpha", Options.Alpha, "significance level, Holm-corrected (0.05)")
      ->check(FiniteNumber & CLI::Range(0.0, 1.0));
  Command->add_flag("--absolute", Options.Absolute,
                    "compare times even where both runs give relative figures to one anchor");
  Command->add_option("--relative-to", Options.RelativeTo,
                      "take the relative figures of both runs to NAME (default: each run's own)");
  Command->add_flag("--different-workloads", Options.DifferentWorkloads,
                    "compare runs made on different workloads (refused otherwise)");
  Command->add_flag("--keep-slow-rounds", Options.KeepSlowRounds,
                    "keep the rounds that ran slow in both runs");
  Command
      ->add_option("--verdicts", Options.Verdicts,
                   "compare raw or normalised times (default: what both files used)")
      ->check(CLI::IsMember({"raw", "normalised"}));
  return Command;
}

int RunCompareCommand(const TCompareCommandOptions& Options, std::ostream& Out, std::ostream& Err) {
  try {
    const json A = ReadJsonDocument(Options.FileA);
    if (!Options.Pair.empty()) return CompareAPair(A, Options, Out);
    if (Options.Halves) {
      if (!IsPreciseDocument(A)) throw EPreciseFileError(Options.FileA + " is not a precise run");
      const auto [Odd, Even] = SplitRunByRoundParity(ReadRun(A, Options));
      const TRunComparison Comparison = CompareChecked(Odd, Even, Options);
      Out << "A: the odd rounds, B: the even rounds of " << Options.FileA << '\n'
          << CompareReporter().Write({&Comparison, &Odd, &Even, &Options}, TOutputFormat::Console);
      return RunComparisonExitCode(Comparison);
    }
    const json B = ReadJsonDocument(Options.FileB);
    for (const TComparableKind& Kind : ComparableKinds) {
      const bool IsA = Kind.Is(A);
      const bool IsB = Kind.Is(B);
      if (IsA && IsB) return Kind.Compare(A, B, Options, Out);
      if (IsA || IsB) {
        throw EPreciseFileError((IsA ? Options.FileB : Options.FileA) + " is not a " + Kind.Name +
                                " like " + (IsA ? Options.FileA : Options.FileB));
      }
    }
    throw EPreciseFileError(Options.FileA +
                            " is neither a precise run (skavix precise --format "
                            "json) nor a cost file (skavix cost --format json)");
  } catch (const EPreciseFileError& Error) {
    Err << "skavix: compare: " << Error.what() << '\n';
    return 2;
  }
}

namespace {

// The lines over the comparison's table: the two runs, what the figures
// are, and what the marks mean.
std::string ComparisonHeader(const TRunComparisonReport& Report) {
  const TRunComparison& Comparison = *Report.Comparison;
  const TPreciseRun& A = *Report.A;
  const TPreciseRun& B = *Report.B;
  const TCompareCommandOptions& Options = *Report.Options;
  std::ostringstream Header;
  const auto Describe = [](const char* Label, const TPreciseRun& Run) {
    return Printf("%s: %d rounds, seed %llu, %s, address randomisation %s, version %s, %s\n", Label,
                  Run.Context.Rounds, static_cast<unsigned long long>(Run.Context.Seed),
                  Run.Context.Verdicts == TVerdictSeries::Raw ? "raw" : "normalised",
                  RandomisationText(Run.Context).c_str(), Run.Context.ProgramVersion.c_str(),
                  Run.Context.Processor.c_str());
  };
  Header << Describe("A", A) << Describe("B", B);
  if (!Comparison.RelativeTo.empty()) {
    Header << "Relative figures: each subject over " << Comparison.RelativeTo
           << " in the same rounds of its run (its own row: times); --absolute compares times\n";
  }
  if (Comparison.CalibrationScale != 1.0) {
    const double Percent = 100.0 * (1.0 / Comparison.CalibrationScale - 1.0);
    Header << Printf(
        "Normalised times: B at A's calibration speed (B's kernel ran %.2f%% %s); "
        "--verdicts raw compares the clocks too\n",
        std::fabs(Percent), Percent >= 0.0 ? "slower" : "faster");
  }
  for (const std::string& Note : Comparison.Notes) Header << "Note: " << Note << "\n";
  if (A.Context.AddressRandomisation != "off" || B.Context.AddressRandomisation != "off") {
    Header << "Note: address randomisation was not off in both runs (on, or not recorded): "
              "such a run places its stack, heap and libraries anew, and differences of a few "
              "percent can come from placement alone\n";
  }
  Header << Printf(
      "Ratio B/A of the median ns per call with its 95%% interval; p from Mann-Whitney "
      "U, Holm-corrected; flagged (*) where significant at %.2g and beyond %.3g%%, and beyond "
      "the drift within either run (~: not beyond it, not flagged); ?: undecided, a run "
      "drifted by more than the threshold\n\n",
      Options.Alpha, Options.ThresholdPercent);
  return Header.str();
}

std::string ComparisonConsoleText(const TRunComparisonReport& Report) {
  const TRunComparison& Comparison = *Report.Comparison;
  std::ostringstream Out;
  Out << FitProse(ComparisonHeader(Report), ConsoleWidth());
  const bool Relative = !Comparison.RelativeTo.empty();
  const auto Figure = [&Comparison, Relative](const TRunComparisonRow& Row, double Value) {
    return Relative && Row.Name != Comparison.RelativeTo ? Printf("%.4f", Value) : Ns(Value);
  };
  std::vector<std::vector<std::string>> Rows;
  for (const TRunComparisonRow& Row : Comparison.Rows) {
    Rows.push_back(
        {Row.Name, SubBenchNames[static_cast<std::size_t>(Row.SubBench)], Figure(Row, Row.MedianA),
         Figure(Row, Row.MedianB),
         Printf("%.4f [%.4f, %.4f]", Row.Ratio, Row.RatioInterval.Low, Row.RatioInterval.High),
         Printf("%.2g", Row.PValue),
         Row.Flagged       ? "*"
         : Row.WithinDrift ? "~ ?"
         : Row.Undecided   ? "?"
                           : ""});
  }
  TTableLayout Layout;
  Layout.RightAligned = {false, false, true, true};
  Layout.MinWidths = {4, 9, 10, 10, 26, 8};
  Layout.NamePrefix = "Skavix_";
  Out << FitTable({"Name", "Sub", Relative ? "A" : "A ns/call", Relative ? "B" : "B ns/call",
                   "Ratio B/A [95% CI]", "p", ""},
                  Rows, Layout, ConsoleWidth());
  for (const std::string& Name : Comparison.OnlyInA) Out << Name << "  only in A\n";
  for (const std::string& Name : Comparison.OnlyInB) Out << Name << "  only in B\n";
  // How many subjects agree within 0.5% and 1% in both sub-benchmarks.
  std::map<std::string, double> Largest;
  for (const TRunComparisonRow& Row : Comparison.Rows) {
    double& Difference = Largest[Row.Name];
    Difference = std::max(Difference, 100.0 * std::fabs(Row.Ratio - 1.0));
  }
  int WithinHalf = 0;
  int WithinOne = 0;
  for (const auto& [Name, Difference] : Largest) {
    WithinHalf += Difference <= 0.5 ? 1 : 0;
    WithinOne += Difference <= 1.0 ? 1 : 0;
  }
  Out << FitProse(
      Printf("\n%d faster, %d slower, %d unchanged, %d undecided (%d beyond the threshold only "
             "within the runs' drift); median absolute difference %.2f%%; medians within 0.5%%: "
             "%d, within 1%%: %d of %zu\n",
             Comparison.Faster, Comparison.Slower, Comparison.Unchanged, Comparison.Undecided,
             Comparison.WithinDrift, Comparison.MedianAbsoluteDifferencePercent, WithinHalf,
             WithinOne, Largest.size()),
      ConsoleWidth());
  return Out.str();
}

std::string PairConsoleText(const TPairComparisonReport& Report) {
  const TPairComparison& Pair = *Report.Pair;
  const TCompareCommandOptions& Options = *Report.Options;
  std::string Text = Printf(
      "B: %s against A: %s in the same rounds of %s; ratio B/A: the median of the ratios of the "
      "rounds with its %.0f%% interval; p from Mann-Whitney U; faster or slower where "
      "significant at %.2g and beyond %.3g%%\n\n",
      Pair.B.c_str(), Pair.A.c_str(), Options.FileA.c_str(), Report.Run->Context.Level * 100,
      Options.Alpha, Options.ThresholdPercent);
  Text += Printf("%-9s  %10s  %10s  %-26s  %-8s  %6s  %s\n", "Sub", "A ns/call", "B ns/call",
                 "Ratio B/A [95% CI]", "p", "rounds", "verdict");
  for (const TPairRow& Row : Pair.Rows) {
    Text +=
        Printf("%-9s  %10s  %10s  %-26s  %-8.2g  %6d  %s\n",
               SubBenchNames[static_cast<std::size_t>(Row.SubBench)], Ns(Row.MedianA).c_str(),
               Ns(Row.MedianB).c_str(),
               Printf("%.4f [%.4f, %.4f]", Row.Ratio, Row.RatioInterval.Low, Row.RatioInterval.High)
                   .c_str(),
               Row.PValue, Row.Rounds, PairVerdictName(Row.Verdict));
  }
  Text += "\n" + Pair.B + ": " + PairVerdictName(Pair.Verdict);
  if (Pair.Verdict == TPairVerdict::Same)
    Text += Printf(" within %.3g%%", Options.ThresholdPercent);
  if (Pair.Verdict == TPairVerdict::Faster || Pair.Verdict == TPairVerdict::Slower) {
    Text += " than " + Pair.A;
  }
  if (Pair.Verdict == TPairVerdict::Undecided) {
    Text += Printf(" (an interval reaches beyond %.3g%%)", Options.ThresholdPercent);
  }
  return FitProse(Text + '\n', ConsoleWidth());
}

class TPairReporter final : public IReporter<TPairComparisonReport> {
 public:
  [[nodiscard]] TWriter Writer(TOutputFormat Format) const override {
    switch (Format) {
      case TOutputFormat::Console:
        return &PairConsoleText;
      case TOutputFormat::Csv:
      case TOutputFormat::Json:
      case TOutputFormat::Markdown:
        return nullptr;
    }
    return nullptr;
  }
};

class TCompareReporter final : public IReporter<TRunComparisonReport> {
 public:
  [[nodiscard]] TWriter Writer(TOutputFormat Format) const override {
    switch (Format) {
      case TOutputFormat::Console:
        return &ComparisonConsoleText;
      case TOutputFormat::Csv:
      case TOutputFormat::Json:
      case TOutputFormat::Markdown:
        return nullptr;
    }
    return nullptr;
  }
};

}  // namespace

const IReporter<TRunComparisonReport>& CompareReporter() {
  static const TCompareReporter Reporter;
  return Reporter;
}

const IReporter<TPairComparisonReport>& PairReporter() {
  static const TPairReporter Reporter;
  return Reporter;
}

namespace {

class TCompareCommand final : public ICommand {
 public:
  CLI::App* Add(CLI::App& App) override { return AddCompareCommand(App, Options); }
  int Run(char** /*Argv*/) override { return RunCompareCommand(Options, std::cout, std::cerr); }

 private:
  TCompareCommandOptions Options;
};

}  // namespace

std::unique_ptr<ICommand> MakeCompareCommand() {
  return std::make_unique<TCompareCommand>();
}

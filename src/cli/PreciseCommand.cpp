#include "cli/PreciseCommand.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/ConsoleTable.h"
#include "cli/ConsoleView.h"
#include "cli/CostCommand.h"
#include "cli/NameFilter.h"
#include "cli/ReportExport.h"
#include "measurement/BaselineSubjects.h"
#include "measurement/Registry.h"
#include "measurement/SubBenchmarks.h"
#include "measurement/Workload.h"
#include "platform/RunConditions.h"
#include "results/PreciseFile.h"
#include "sysinfo/SystemInfoUnit.h"
#include "view/JobInterrupted.h"

namespace {

using nlohmann::json;

std::string Printf(const char* Format, auto... Values) {
  char Text[512];
  std::snprintf(Text, sizeof Text, Format, Values...);
  return Text;
}

// Four significant digits, in fixed notation (11.23, 123.4, 1234).
std::string Ns(double Value) {
  const int Digits =
      Value > 0.0 ? std::clamp(3 - static_cast<int>(std::floor(std::log10(Value))), 0, 3) : 2;
  return Printf("%.*f", Digits, Value);
}

std::string WithInterval(const TSeries& Series) {
  const TSampleSummary& Summary = Series.Summary;
  return Ns(Summary.Median) + " [" + Ns(Summary.MedianInterval.Low) + ", " +
         Ns(Summary.MedianInterval.High) + "] " + Printf("+-%.2f%%", Summary.HalfWidthPercent());
}

// The benchmark's weighting of the two sub-benchmarks (their scores add up to
// the total), from the medians: what "faster" means in the table.
double TotalOfMedians(const TPreciseRun& Run, const TSubjectResult& Subject) {
  const std::array<TSubBenchDefinition, 2> Definitions = SubBenchDefinitions();
  double Total = 0.0;
  for (std::size_t B = 0; B < 2; ++B) {
    const TSubBenchDefinition& D = Definitions[B];
    Total += VerdictSeries(Run, Subject, static_cast<int>(B)).Summary.Median * 1e-9 * D.Scale *
             D.Passes * D.CallsPerPass();
  }
  return Total;
}

std::vector<const TSubjectResult*> FastestFirst(const TPreciseRun& Run) {
  std::vector<const TSubjectResult*> Order;
  for (const TSubjectResult& Subject : Run.Subjects) Order.push_back(&Subject);
  std::stable_sort(Order.begin(), Order.end(), [&](const auto* L, const auto* R) {
    if (L->Failed != R->Failed) return R->Failed;
    return TotalOfMedians(Run, *L) < TotalOfMedians(Run, *R);
  });
  return Order;
}

double FastestTotal(const TPreciseRun& Run) {
  double Fastest = 0.0;
  for (const TSubjectResult& Subject : Run.Subjects) {
    if (Subject.Failed) continue;
    const double Total = TotalOfMedians(Run, Subject);
    if (Fastest == 0.0 || Total < Fastest) Fastest = Total;
  }
  return Fastest;
}

std::string RandomisationText(const TPreciseContext& Context) {
  return Context.AddressRandomisation.empty() ? "not recorded" : Context.AddressRandomisation;
}

std::vector<std::string> ContextLines(const TPreciseRun& Run) {
  const TPreciseContext& C = Run.Context;
  std::vector<std::string> Lines;
  int Failed = 0;
  for (const TSubjectResult& Subject : Run.Subjects) Failed += Subject.Failed ? 1 : 0;
  Lines.push_back(
      Printf("Precise run: %zu subjects, %d rounds after %d warm-up round, %.1f s of "
             "a %.0f s budget (%s)",
             Run.Subjects.size(), C.Rounds, C.WarmupRounds, C.ElapsedSeconds, C.BudgetSeconds,
             C.StopReason.c_str()));
  Lines.push_back(Printf("Seed %llu: the order changes every round; --seed %llu repeats it",
                         static_cast<unsigned long long>(C.Seed),
                         static_cast<unsigned long long>(C.Seed)));
  Lines.push_back(
      Printf("Samples: 1/%d of the benchmark's passes: SubBench1 %d passes x %d "
             "calls, SubBench2 %d passes x %d calls",
             C.PassDivisor, C.PassesPerSample[0], C.CallsPerPass[0], C.PassesPerSample[1],
             C.CallsPerPass[1]));
  const std::string Pinned =
      C.PinnedCpu >= 0 ? Printf("pinned to CPU %d", C.PinnedCpu) : "not pinned";
  Lines.push_back(
      Printf("Noise floor: calibration kernel %.3f ms per sample, CV %.2f%% over "
             "rounds; load average %.2f at start, %.2f at end; %s; address randomisation %s",
             C.Calibration.Median / 1e6, C.Calibration.CvPercent, C.LoadAverageStart[0],
             C.LoadAverageEnd[0], Pinned.c_str(), RandomisationText(C).c_str()));
  if (!C.DriftWorst.empty()) {
    Lines.push_back(Printf(
        "Drift: the medians of the run's four quarters in time lie %.2f%% apart beyond their "
        "intervals (median over subjects), %.2f%% at most (%s)",
        C.DriftMedianPercent, C.DriftWorstPercent, C.DriftWorst.c_str()));
  }
  if (C.SubjectsDrifting > 0) {
    Lines.push_back(Printf(
        "Warning: %d subjects changed speed by more than %.3g%% between the quarters of the run "
        "(beyond their intervals): a run at another time can differ by as much",
        C.SubjectsDrifting, DriftLimitPercent));
  }
  if (!C.AddressRandomisationNote.empty()) {
    Lines.push_back("Warning: address randomisation stayed on (" + C.AddressRandomisationNote +
                    "): another run places the program differently");
  }
  Lines.push_back(
      Printf("Verdicts on %s times: median ns per call with its %.0f%% interval; "
             "+-%.2g%% reached by %d of %zu",
             C.Verdicts == TVerdictSeries::Raw ? "raw" : "normalised", C.Level * 100,
             C.TargetHalfWidthPercent, C.SubjectsWithinTarget,
             Run.Subjects.size() - static_cast<std::size_t>(Failed)));
  if (C.SubjectsWithManyOutliers > 0) {
    Lines.push_back(
        Printf("Warning: %d subjects have more than 5%% of their samples far above "
               "the median (outliers): other processes probably interfered",
               C.SubjectsWithManyOutliers));
  }
  if (!C.NoiseVerdict.empty()) Lines.push_back("Warning: " + C.NoiseVerdict);
  return Lines;
}

std::vector<std::string> EffectLines(const TPreciseRun& Run) {
  std::vector<std::string> Lines;
  if (Run.CopyComparisons.empty()) return Lines;
  int Significant = 0;
  for (const TCopyComparison& C : Run.CopyComparisons) Significant += C.Significant ? 1 : 0;
  Lines.push_back(
      Printf("Copies compared pairwise (Mann-Whitney U, Holm-corrected at %.0f%% over "
             "%zu tests): %d significant alignment effects",
             Run.Context.Alpha * 100, Run.CopyComparisons.size(), Significant));
  for (const TCopyComparison& C : Run.CopyComparisons) {
    if (!C.Significant) continue;
    Lines.push_back(Printf("  %s / %s  %s  %.4f [%.4f, %.4f]  p %.2g", C.B.c_str(), C.A.c_str(),
                           SubBenchNames[static_cast<std::size_t>(C.SubBench)], C.Ratio,
                           C.RatioInterval.Low, C.RatioInterval.High, C.PValue));
  }
  return Lines;
}

// The table's rows, fastest first: name, digit, the two sub-benchmarks,
// ratio, samples; a failed candidate has its error in the third cell and
// nothing after it.
using TRow = std::array<std::string, 6>;

std::vector<TRow> TableRows(const TPreciseRun& Run) {
  std::vector<TRow> Rows;
  const double Fastest = FastestTotal(Run);
  for (const TSubjectResult* S : FastestFirst(Run)) {
    const std::string Digit(1, S->Subject.AlignDigit);
    if (S->Failed) {
      Rows.push_back({S->Subject.Name, Digit, "failed: " + S->Error, "", "", ""});
      continue;
    }
    Rows.push_back({S->Subject.Name, Digit, WithInterval(VerdictSeries(Run, *S, 0)),
                    WithInterval(VerdictSeries(Run, *S, 1)),
                    Printf("%.3f", Fastest > 0.0 ? TotalOfMedians(Run, *S) / Fastest : 0.0),
                    std::to_string(VerdictSeries(Run, *S, 0).Summary.Count)});
  }
  return Rows;
}

const TRow TableHeader = {
    "Name",  "Digit",  "SubBench1 ns/call [95% CI]", "SubBench2 ns/call [95% CI]",
    "Ratio", "Samples"};

std::string ConsoleTable(const TPreciseRun& Run) {
  const int Width = ConsoleWidth();
  std::ostringstream Out;
  for (const std::string& Line : ContextLines(Run)) Out << FitProse(Line, Width) << '\n';
  Out << '\n';
  std::vector<std::vector<std::string>> Rows;
  for (const TRow& Row : TableRows(Run)) Rows.emplace_back(Row.begin(), Row.end());
  TTableLayout Layout;
  Layout.NamePrefix = "Skavix_";
  Out << FitTable(std::vector<std::string>(TableHeader.begin(), TableHeader.end()), Rows, Layout,
                  Width);
  const std::vector<std::string> Effects = EffectLines(Run);
  if (!Effects.empty()) Out << '\n';
  for (const std::string& Effect : Effects) Out << FitProse(Effect, Width) << '\n';
  return Out.str();
}

std::string MarkdownTable(const TPreciseRun& Run) {
  std::ostringstream Out;
  for (const std::string& Line : ContextLines(Run)) Out << "- " << Line << '\n';
  Out << '\n';
  const auto Line = [&Out](const TRow& Row) {
    for (const std::string& Cell : Row) Out << "| " << Cell << ' ';
    Out << "|\n";
  };
  Line(TableHeader);
  Out << "|---|---|---|---|---|---|\n";
  for (const TRow& Row : TableRows(Run)) Line(Row);
  const std::vector<std::string> Effects = EffectLines(Run);
  if (!Effects.empty()) Out << '\n';
  for (const std::string& Effect : Effects) Out << Effect << "  \n";
  return Out.str();
}

std::string CsvTable(const TPreciseRun& Run) {
  std::ostringstream Out;
  Out << "name,kind,align_digit,entry_offset_mod64,sub_benchmark,failed,samples_count,min_ns,"
         "median_ns,ci_low_ns,ci_high_ns,half_width_percent,cv_percent,high_outliers_count,score,"
         "normalised_median_ns,normalised_ci_low_ns,normalised_ci_high_ns\n";
  for (const TSubjectResult& S : Run.Subjects) {
    for (std::size_t B = 0; B < 2; ++B) {
      const TSampleSummary& Raw = S.SubBench[B].Raw.Summary;
      const TSampleSummary& Norm = S.SubBench[B].Normalised.Summary;
      const std::optional<int>& Offset = S.Subject.EntryOffsetMod64;
      Out << S.Subject.Name << ',' << SubjectKindName(S.Subject.Kind) << ',' << S.Subject.AlignDigit
          << ',' << (Offset ? std::to_string(*Offset) : "") << ',' << SubBenchNames[B] << ','
          << (S.Failed ? "true" : "false") << ',' << Raw.Count
          << Printf(",%.6g,%.6g,%.6g,%.6g,%.4f,%.4f,", Raw.Min, Raw.Median, Raw.MedianInterval.Low,
                    Raw.MedianInterval.High, Raw.HalfWidthPercent(), Raw.CvPercent)
          << Raw.HighOutliers << ',' << S.SubBench[B].Score
          << Printf(",%.6g,%.6g,%.6g\n", Norm.Median, Norm.MedianInterval.Low,
                    Norm.MedianInterval.High);
    }
  }
  return Out.str();
}

std::uint64_t SeedFromClock() {
  timespec Now{};
  clock_gettime(CLOCK_REALTIME, &Now);
  // Short enough to type again.
  return static_cast<std::uint64_t>(Now.tv_sec % 1000000) * 1000U +
         static_cast<std::uint64_t>(Now.tv_nsec / 1000000);
}

// ---- the kinds of file compare knows ----------------------------------------
// A run read from a file, with the series the options ask the verdicts to use.
TPreciseRun ReadRun(const json& Document, const TCompareCommandOptions& Options) {
  TPreciseRun Run = PreciseRunFromJson(Document);
  if (!Options.Verdicts.empty()) {
    Run.Context.Verdicts =
        Options.Verdicts == "normalised" ? TVerdictSeries::Normalised : TVerdictSeries::Raw;
  }
  return Run;
}

int ComparePreciseDocuments(const json& DocA, const json& DocB,
                            const TCompareCommandOptions& Options, std::ostream& Out) {
  const TPreciseRun A = ReadRun(DocA, Options);
  const TPreciseRun B = ReadRun(DocB, Options);
  const TRunComparison Comparison = CompareRuns(A, B, Options.ThresholdPercent, Options.Alpha);
  Out << FormatRunComparison(Comparison, A, B, Options);
  return Comparison.Faster + Comparison.Slower > 0 ? 1 : 0;
}

int CompareCostFiles(const json& DocA, const json& DocB, const TCompareCommandOptions& /*Options*/,
                     std::ostream& Out) {
  try {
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

CLI::App* AddPreciseCommand(CLI::App& App, TPreciseCommandOptions& Options) {
  CLI::App* Command = App.add_subcommand(
      "precise", "benchmark in interleaved rounds with confidence intervals (see README)");
  TPreciseOptions& Run = Options.Run;
  Command->add_flag("--baselines", Options.Baselines,
                    "measure the baselines too, after the candidates, as kind baseline");
  Command->add_option("--budget", Run.BudgetSeconds, "stop after SECONDS at the latest (600)")
      ->check(CLI::PositiveNumber);
  Command
      ->add_option("--target", Run.TargetHalfWidthPercent,
                   "stop once every interval's half-width is below PERCENT (0.5)")
      ->check(CLI::NonNegativeNumber);
  Command->add_option("--min-rounds", Run.MinRounds, "measure at least N rounds (12)")
      ->check(CLI::Range(1, 1000000));
  Command->add_option("--max-rounds", Run.MaxRounds, "measure at most N rounds (0: no limit)")
      ->check(CLI::Range(0, 1000000));
  Command->add_option("--seed", Options.Seed, "the round order's seed (default: from the clock)");
  Command
      ->add_option("--pass-divisor", Run.PassDivisor,
                   "a sample makes 1/N of the benchmark's passes (100)")
      ->check(CLI::Range(1, 10000));
  Command
      ->add_option(
          "--verdicts", Options.Verdicts,
          "normalised (by the round's calibration, the default) or raw times for the verdicts")
      ->check(CLI::IsMember({"raw", "normalised"}));
  Command->add_flag("--pin", Run.Pin, "pin the run to the processor it starts on");
  AddAddressRandomisationOption(*Command, Options.AddressRandomisation);
  Command->add_option("--format", Options.Format, "console, csv, json or markdown")
      ->check(CLI::IsMember({"console", "csv", "json", "markdown"}));
  return Command;
}

void AddAddressRandomisationOption(CLI::App& Command, std::string& Choice) {
  Command
      .add_option("--address-randomisation", Choice,
                  "off (the default: the program starts again at the addresses of every such "
                  "run) or on")
      ->check(CLI::IsMember({"off", "on"}));
}

std::string ApplyAddressRandomisation(const std::string& Choice, char** Argv) {
  if (Choice != "off" || AddressRandomisationOff()) return {};
  std::string Why = RestartWithoutAddressRandomisation(Argv);
  std::fprintf(stderr, "skavix: warning: address randomisation stays on: %s\n", Why.c_str());
  return Why;
}

int RunPreciseCommand(TPreciseCommandOptions& Options, const std::string& Filter,
                      TPlainProgress& Plain, const std::function<void(const std::string&)>& Write) {
  std::vector<int> Indexes;
  if (Filter.empty()) {
    for (int I = CandidateCount - 1; I >= 0; --I) Indexes.push_back(I);
  } else {
    Indexes = MatchingIndexes(Filter);
  }
  TPreciseOptions& RunOptions = Options.Run;
  RunOptions.Seed = Options.Seed ? *Options.Seed : SeedFromClock();
  RunOptions.Verdicts =
      Options.Verdicts == "normalised" ? TVerdictSeries::Normalised : TVerdictSeries::Raw;
  const bool Progress = !Plain.Shown() && isatty(STDERR_FILENO) == 1;
  const std::size_t Count = Indexes.size();
  RunOptions.AfterRound = [Progress, Count, &Plain](const TPreciseRun& SoFar) {
    if (TConsoleView::InterruptRequested()) throw EJobInterrupted();
    const TPreciseContext& C = SoFar.Context;
    char Text[160];
    std::snprintf(Text, sizeof Text, "round %d, %.0f s of %.0f, %d of %zu within +-%.2g%%",
                  C.Rounds, C.ElapsedSeconds, C.BudgetSeconds, C.SubjectsWithinTarget, Count,
                  C.TargetHalfWidthPercent);
    if (Progress) {
      std::fprintf(stderr, "\r\033[Kprecise: %s", Text);
    } else {
      Plain.Update(Text);
    }
  };
  if (BenchSubStrings.empty()) BuildBenchmarkWorkload();
  std::vector<TPreciseSubject> Subjects = CandidateSubjects(Indexes);
  if (Options.Baselines) {
    const std::vector<TPreciseSubject> Baselines = BaselineSubjects();
    Subjects.insert(Subjects.end(), Baselines.begin(), Baselines.end());
  }
  std::fprintf(stderr, "skavix: precise run of %zu candidates%s, seed %llu, budget %.0f s\n", Count,
               Options.Baselines ? " and the baselines" : "",
               static_cast<unsigned long long>(RunOptions.Seed), RunOptions.BudgetSeconds);
  TPreciseRun Run = RunPrecise(Subjects, RunOptions);
  if (Progress) std::fputs("\r\033[K", stderr);
  Run.Context.ProgramVersion = ProgramVersionText();
  Run.Context.Processor = ProcessorDescription();
  Run.Context.DateTime = JobContext()["date_time"].get<std::string>();
  Run.Context.AddressRandomisationNote = Options.AddressRandomisationNote;
  const TPreciseFormat Format = Options.Format == "csv"        ? TPreciseFormat::Csv
                                : Options.Format == "json"     ? TPreciseFormat::Json
                                : Options.Format == "markdown" ? TPreciseFormat::Markdown
                                                               : TPreciseFormat::Console;
  Write(FormatPreciseRun(Run, Format));
  for (const TSubjectResult& Subject : Run.Subjects) {
    if (Subject.Failed) return 1;
  }
  return 0;
}

std::string FormatPreciseRun(const TPreciseRun& Run, TPreciseFormat Format) {
  switch (Format) {
    case TPreciseFormat::Csv:
      return CsvTable(Run);
    case TPreciseFormat::Json:
      return PreciseRunToJson(Run).dump(1) + "\n";
    case TPreciseFormat::Markdown:
      return MarkdownTable(Run);
    case TPreciseFormat::Console:
      break;
  }
  return ConsoleTable(Run);
}

CLI::App* AddCompareCommand(CLI::App& App, TCompareCommandOptions& Options) {
  CLI::App* Command =
      App.add_subcommand("compare", "compare two precise runs (or two cost files): B against A");
  Command->add_option("A", Options.FileA, "the first file (the reference)")->required();
  CLI::Option* Second = Command->add_option("B", Options.FileB, "the second file");
  CLI::Option* Halves = Command->add_flag(
      "--halves", Options.Halves, "compare the odd rounds of the precise run A with its even ones");
  Second->excludes(Halves);
  Command->callback([Second, Halves] {
    if (Second->count() == 0 && Halves->count() == 0) {
      throw CLI::RequiredError("B (or --halves)");
    }
  });
  Command
      ->add_option("--threshold", Options.ThresholdPercent,
                   "flag differences larger than PERCENT only (2)")
      ->check(CLI::NonNegativeNumber);
  Command->add_option("--alpha", Options.Alpha, "significance level, Holm-corrected (0.05)")
      ->check(CLI::Range(0.0, 1.0));
  Command
      ->add_option("--verdicts", Options.Verdicts,
                   "compare raw or normalised times (default: what both files used)")
      ->check(CLI::IsMember({"raw", "normalised"}));
  return Command;
}

int RunCompareCommand(const TCompareCommandOptions& Options, std::ostream& Out, std::ostream& Err) {
  try {
    const json A = ReadJsonDocument(Options.FileA);
    if (Options.Halves) {
      if (!IsPreciseDocument(A)) throw EPreciseFileError(Options.FileA + " is not a precise run");
      const std::array<TPreciseRun, 2> Halves = SplitRunByRoundParity(ReadRun(A, Options));
      const TRunComparison Comparison =
          CompareRuns(Halves[0], Halves[1], Options.ThresholdPercent, Options.Alpha);
      Out << "A: the odd rounds, B: the even rounds of " << Options.FileA << '\n'
          << FormatRunComparison(Comparison, Halves[0], Halves[1], Options);
      return Comparison.Faster + Comparison.Slower > 0 ? 1 : 0;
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

std::string FormatRunComparison(const TRunComparison& Comparison, const TPreciseRun& A,
                                const TPreciseRun& B, const TCompareCommandOptions& Options) {
  std::ostringstream Out;
  std::ostringstream Header;
  const auto Describe = [](const char* Label, const TPreciseRun& Run) {
    return Printf("%s: %d rounds, seed %llu, %s, address randomisation %s, version %s, %s\n", Label,
                  Run.Context.Rounds, static_cast<unsigned long long>(Run.Context.Seed),
                  Run.Context.Verdicts == TVerdictSeries::Raw ? "raw" : "normalised",
                  RandomisationText(Run.Context).c_str(), Run.Context.ProgramVersion.c_str(),
                  Run.Context.Processor.c_str());
  };
  Header << Describe("A", A) << Describe("B", B);
  if (Comparison.CalibrationScale != 1.0) {
    const double Percent = 100.0 * (1.0 / Comparison.CalibrationScale - 1.0);
    Header << Printf(
        "Normalised times: B at A's calibration speed (B's kernel ran %.2f%% %s); "
        "--verdicts raw compares the clocks too\n",
        std::fabs(Percent), Percent >= 0.0 ? "slower" : "faster");
  }
  if (A.Context.AddressRandomisation != "off" || B.Context.AddressRandomisation != "off") {
    Header << "Note: address randomisation was not off in both runs (on, or not recorded): "
              "such a run places its stack, heap and libraries anew, and differences of a few "
              "percent can come from placement alone\n";
  }
  Header << Printf(
      "Ratio B/A of the median ns per call with its 95%% interval; p from Mann-Whitney "
      "U, Holm-corrected; flagged (*) where significant at %.2g and beyond %.3g%%, and beyond "
      "the drift within either run (~: not beyond it, not flagged)\n\n",
      Options.Alpha, Options.ThresholdPercent);
  Out << FitProse(Header.str(), ConsoleWidth());
  std::vector<std::vector<std::string>> Rows;
  for (const TRunComparisonRow& Row : Comparison.Rows) {
    Rows.push_back(
        {Row.Name, SubBenchNames[static_cast<std::size_t>(Row.SubBench)], Ns(Row.MedianA),
         Ns(Row.MedianB),
         Printf("%.4f [%.4f, %.4f]", Row.Ratio, Row.RatioInterval.Low, Row.RatioInterval.High),
         Printf("%.2g", Row.PValue),
         Row.Flagged       ? "*"
         : Row.WithinDrift ? "~"
                           : ""});
  }
  TTableLayout Layout;
  Layout.RightAligned = {false, false, true, true};
  Layout.MinWidths = {4, 9, 10, 10, 26, 8};
  Layout.NamePrefix = "Skavix_";
  Out << FitTable({"Name", "Sub", "A ns/call", "B ns/call", "Ratio B/A [95% CI]", "p", ""}, Rows,
                  Layout, ConsoleWidth());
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
      Printf(
          "\n%d faster, %d slower, %d unchanged (%d of them only within the runs' drift); median "
          "absolute difference %.2f%%; medians within 0.5%%: %d, within 1%%: %d of %zu\n",
          Comparison.Faster, Comparison.Slower, Comparison.Unchanged, Comparison.WithinDrift,
          Comparison.MedianAbsoluteDifferencePercent, WithinHalf, WithinOne, Largest.size()),
      ConsoleWidth());
  return Out.str();
}

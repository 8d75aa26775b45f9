#include "cli/PreciseCommand.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/CheckedOutput.h"
#include "cli/Command.h"
#include "cli/ConsoleTable.h"
#include "cli/ConsoleView.h"
#include "cli/CostCommand.h"
#include "cli/DbCommand.h"
#include "cli/PlainProgress.h"
#include "cli/ReportExport.h"
#include "jobs/NameFilter.h"
#include "measurement/BaselineSubjects.h"
#include "measurement/Registry.h"
#include "measurement/SubBenchmarks.h"
#include "measurement/Workload.h"
#include "platform/RunConditions.h"
#include "records/JobInterrupted.h"
#include "results/PreciseFile.h"
#include "sysinfo/SystemInfoUnit.h"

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

std::string RelativeText(const TSeries& Series) {
  const TSampleSummary& Summary = Series.Summary;
  if (Summary.Count == 0) return "-";
  return Printf("%.4f [%.4f, %.4f]", Summary.Median, Summary.MedianInterval.Low,
                Summary.MedianInterval.High);
}

// "rounds 12-30, 41, 100-180 (at 3.1-7.9 s, ...)": runs of consecutive rounds.
std::string Stretches(const TPreciseContext& C) {
  std::vector<std::pair<int, int>> Runs;
  for (const int Round : C.SlowRounds) {
    if (!Runs.empty() && Runs.back().second + 1 == Round) {
      Runs.back().second = Round;
    } else {
      Runs.emplace_back(Round, Round);
    }
  }
  // The longest first, at most five of them.
  std::stable_sort(Runs.begin(), Runs.end(), [](const auto& L, const auto& R) {
    return L.second - L.first > R.second - R.first;
  });
  const std::size_t Shown = std::min<std::size_t>(Runs.size(), 5);
  std::string Text;
  for (std::size_t K = 0; K < Shown; ++K) {
    const auto [First, Last] = Runs[K];
    Text += K == 0 ? "" : ", ";
    Text += First == Last ? Printf("%d", First) : Printf("%d-%d", First, Last);
    const auto Slot = static_cast<std::size_t>(Last - 1);
    if (Slot < C.RoundEndSeconds.size()) {
      const double From = First >= 2 ? C.RoundEndSeconds[static_cast<std::size_t>(First - 2)] : 0.0;
      Text += Printf(" (%.1f-%.1f s)", From, C.RoundEndSeconds[Slot]);
    }
  }
  if (Runs.size() > Shown) Text += Printf(" and %zu more", Runs.size() - Shown);
  return Text;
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
             "calls, SubBench2 %d passes x %d calls; %s",
             C.PassDivisor, C.PassesPerSample[0], C.CallsPerPass[0], C.PassesPerSample[1],
             C.CallsPerPass[1],
             C.PairedSamples ? "a subject's SubBench2 sample straight after its SubBench1 "
                               "sample, which warms it (--unpaired-samples: an untimed pass each)"
                             : "every sample after an untimed pass of its own"));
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
  if (C.Processes > 1) {
    const std::string Spread =
        C.ProcessSpreadWorst.empty()
            ? std::string(" (too few rounds to compare them)")
            : Printf(
                  ": the medians depend on which processes measured them by +-%.2f%% (95%%, "
                  "from the spread of the processes' medians; median over subjects), +-%.2f%% "
                  "at most (%s)",
                  C.ProcessSpreadMedianPercent, C.ProcessSpreadWorstPercent,
                  C.ProcessSpreadWorst.c_str());
    Lines.push_back(
        Printf("Processes: %d measured a seeded share of the rounds each", C.Processes) + Spread);
  }
  if (C.SubjectsSpreadOverProcesses > 0) {
    Lines.push_back(
        Printf("Warning: for %d subjects that is more than +-%.3g%%: a run in other processes can "
               "differ by as much",
               C.SubjectsSpreadOverProcesses, DriftLimitPercent));
  }
  if (!C.SlowRounds.empty()) {
    Lines.push_back(
        Printf("Slow rounds: %zu of %d ran more than %.0f%% slower (the subjects as a whole or the "
               "calibration): rounds %s; %s",
               C.SlowRounds.size(), C.Rounds, SlowRoundLimitPercent, Stretches(C).c_str(),
               C.KeepSlowRounds ? "kept in the intervals (--keep-slow-rounds)"
                                : "left out of the intervals (--keep-slow-rounds keeps them)"));
  } else {
    Lines.push_back(Printf("Slow rounds: none of %d ran more than %.0f%% slower", C.Rounds,
                           SlowRoundLimitPercent));
  }
  if (!C.RelativeTo.empty()) {
    const std::string Several =
        C.AnchorSampled == C.RelativeTo && C.AnchorSamplesPerRound > 1
            ? Printf(" (the median of its %d samples there)", C.AnchorSamplesPerRound)
            : std::string();
    Lines.push_back("Relative figures: per round, each subject's sample over " + C.RelativeTo +
                    "'s in the same round" + Several +
                    "; their median with its interval (--relative-to NAME)");
  }
  if (!C.AddressRandomisationNote.empty()) {
    Lines.push_back("Warning: address randomisation stayed on (" + C.AddressRandomisationNote +
                    "): another run places the program differently");
  }
  Lines.push_back(
      Printf("Verdicts on %s times: median ns per call with its %.0f%% interval; "
             "+-%.2g%% reached by %d of %zu%s",
             C.Verdicts == TVerdictSeries::Raw ? "raw" : "normalised", C.Level * 100,
             C.TargetHalfWidthPercent, C.SubjectsWithinTarget,
             Run.Subjects.size() - static_cast<std::size_t>(Failed),
             C.RelativeTo.empty() ? "" : " in the relative figures (the anchor: in its times)"));
  if (C.SubjectsWithManyOutliers > 0) {
    Lines.push_back(
        Printf("Warning: %d subjects have more than 5%% of their samples far above "
               "the median (outliers): other processes probably interfered",
               C.SubjectsWithManyOutliers));
  }
  if (!C.NoiseVerdict.empty()) Lines.push_back("Warning: " + C.NoiseVerdict);
  return Lines;
}

// With exactly two subjects: the second against the first in the same rounds.
std::vector<std::string> PairLines(const TPreciseRun& Run) {
  std::vector<const TSubjectResult*> Live;
  for (const TSubjectResult& Subject : Run.Subjects) {
    if (!Subject.Failed) Live.push_back(&Subject);
  }
  if (Live.size() != 2 || Run.Subjects.size() != 2) return {};
  const TPairComparison Pair = ComparePair(Run, Live[0]->Subject.Name, Live[1]->Subject.Name,
                                           DriftLimitPercent, Run.Context.Alpha);
  std::vector<std::string> Lines;
  Lines.push_back(Printf("Pair %s / %s in the same rounds: %s (threshold %.3g%%)", Pair.B.c_str(),
                         Pair.A.c_str(), PairVerdictName(Pair.Verdict), DriftLimitPercent));
  for (const TPairRow& Row : Pair.Rows) {
    Lines.push_back(Printf("  %s  %.4f [%.4f, %.4f]  p %.2g  %d rounds  %s",
                           SubBenchNames[static_cast<std::size_t>(Row.SubBench)], Row.Ratio,
                           Row.RatioInterval.Low, Row.RatioInterval.High, Row.PValue, Row.Rounds,
                           PairVerdictName(Row.Verdict)));
  }
  return Lines;
}

std::vector<std::string> EffectLines(const TPreciseRun& Run) {
  std::vector<std::string> Lines = PairLines(Run);
  if (Run.CopyComparisons.empty()) return Lines;
  int Significant = 0;
  for (const TCopyComparison& C : Run.CopyComparisons) Significant += C.Significant ? 1 : 0;
  if (!Lines.empty()) Lines.emplace_back();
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
using TRow = std::array<std::string, 8>;

std::vector<TRow> TableRows(const TPreciseRun& Run) {
  std::vector<TRow> Rows;
  const double Fastest = FastestTotal(Run);
  for (const TSubjectResult* S : FastestFirst(Run)) {
    const std::string Digit(1, S->Subject.AlignDigit);
    if (S->Failed) {
      Rows.push_back({S->Subject.Name, Digit, "failed: " + S->Error, "", "", "", "", ""});
      continue;
    }
    Rows.push_back({S->Subject.Name, Digit, WithInterval(VerdictSeries(Run, *S, 0)),
                    WithInterval(VerdictSeries(Run, *S, 1)),
                    Printf("%.3f", Fastest > 0.0 ? TotalOfMedians(Run, *S) / Fastest : 0.0),
                    std::to_string(VerdictSeries(Run, *S, 0).Summary.Count),
                    RelativeText(S->SubBench[0].Relative), RelativeText(S->SubBench[1].Relative)});
  }
  return Rows;
}

const TRow TableHeader = {
    "Name",  "Align",   "SubBench1 ns/call [95% CI]",  "SubBench2 ns/call [95% CI]",
    "Ratio", "Samples", "SubBench1 relative [95% CI]", "SubBench2 relative [95% CI]"};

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
  Out << "|---|---|---|---|---|---|---|---|\n";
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
         "normalised_median_ns,normalised_ci_low_ns,normalised_ci_high_ns,relative_to,"
         "relative_samples_count,relative_median_ratio,relative_ci_low_ratio,"
         "relative_ci_high_ratio\n";
  for (const TSubjectResult& S : Run.Subjects) {
    for (std::size_t B = 0; B < 2; ++B) {
      const TSampleSummary& Raw = S.SubBench[B].Raw.Summary;
      const TSampleSummary& Norm = S.SubBench[B].Normalised.Summary;
      const TSampleSummary& Rel = S.SubBench[B].Relative.Summary;
      const std::optional<int>& Offset = S.Subject.EntryOffsetMod64;
      Out << S.Subject.Name << ',' << SubjectKindName(S.Subject.Kind) << ',' << S.Subject.AlignDigit
          << ',' << (Offset ? std::to_string(*Offset) : "") << ',' << SubBenchNames[B] << ','
          << (S.Failed ? "true" : "false") << ',' << S.SubBench[B].Raw.SamplesNs.size()
          << Printf(",%.6g,%.6g,%.6g,%.6g,%.4f,%.4f,", Raw.Min, Raw.Median, Raw.MedianInterval.Low,
                    Raw.MedianInterval.High, Raw.HalfWidthPercent(), Raw.CvPercent)
          << Raw.HighOutliers << ',' << S.SubBench[B].Score
          << Printf(",%.6g,%.6g,%.6g,", Norm.Median, Norm.MedianInterval.Low,
                    Norm.MedianInterval.High)
          << Run.Context.RelativeTo << ',' << Rel.Count
          << Printf(",%.6g,%.6g,%.6g\n", Rel.Median, Rel.MedianInterval.Low,
                    Rel.MedianInterval.High);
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
  TPreciseRun Run = PreciseRunFromJson(Document, {Options.RelativeTo, Options.KeepSlowRounds});
  if (!Options.Verdicts.empty()) {
    Run.Context.Verdicts =
        Options.Verdicts == "normalised" ? TVerdictSeries::Normalised : TVerdictSeries::Raw;
  }
  return Run;
}

// 1 when something differs, else 4 when something cannot be told, else 0.
int ComparisonExitCode(const TRunComparison& Comparison) {
  if (Comparison.Faster + Comparison.Slower > 0) return 1;
  return Comparison.Undecided > 0 ? CompareUndecidedExitCode : 0;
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
  const TRunComparison Comparison = CompareChecked(A, B, Options);
  Out << CompareReporter().Write({&Comparison, &A, &B, &Options}, TOutputFormat::Console);
  return ComparisonExitCode(Comparison);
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
  switch (Pair.Verdict) {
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

const CLI::Validator FiniteNumber(
    [](const std::string& Text) -> std::string {
      try {
        std::size_t End = 0;
        const double Value = std::stod(Text, &End);
        if (End == Text.size() && std::isfinite(Value)) return {};
      } catch (const std::exception&) {
      }
      return "a finite number is needed, not " + Text.substr(0, 80);
    },
    "NUMBER");

CLI::App* AddPreciseCommand(CLI::App& App, TPreciseCommandOptions& Options) {
  CLI::App* Command = App.add_subcommand(
      "precise", "benchmark in interleaved rounds with confidence intervals (see README)");
  TPreciseOptions& Run = Options.Run;
  Command->add_flag("--baselines", Options.Baselines,
                    "measure the baselines too, after the candidates, as kind baseline");
  Command
      ->add_option("--budget", Run.BudgetSeconds, "end within SECONDS, the analysis included (600)")
      ->check(FiniteNumber & CLI::PositiveNumber);
  Command
      ->add_option("--target", Run.TargetHalfWidthPercent,
                   "stop once every interval's half-width is below PERCENT (0.5)")
      ->check(FiniteNumber & CLI::NonNegativeNumber);
  CLI::Option* MinRounds =
      Command->add_option("--min-rounds", Run.MinRounds, "measure at least N rounds (12)")
          ->check(CLI::Range(1, 1000000));
  CLI::Option* MaxRounds =
      Command->add_option("--max-rounds", Run.MaxRounds, "measure at most N rounds (0: no limit)")
          ->check(CLI::Range(0, 1000000));
  Command->callback([&Run, MinRounds, MaxRounds] {
    if (Run.MaxRounds > 0 && Run.MinRounds > Run.MaxRounds) {
      throw CLI::ValidationError(
          MinRounds->get_name() + " " + std::to_string(Run.MinRounds),
          "is more than " + MaxRounds->get_name() + " " + std::to_string(Run.MaxRounds));
    }
  });
  Command->add_option("--relative-to", Run.RelativeTo,
                      std::string("give every subject relative to NAME, measured in the same "
                                  "rounds (default: ") +
                          DefaultRelativeAnchor + " when measured, else the first subject)");
  Command
      ->add_option("--anchor-samples", Run.AnchorSamplesPerRound,
                   "sample the anchor N times per round, the relative figures divide by their "
                   "median (7; a run of two: always 1)")
      ->check(CLI::Range(1, 100));
  Command->add_flag("--keep-slow-rounds", Run.KeepSlowRounds,
                    "keep the rounds that ran slow in the intervals");
  Command->add_flag_function(
      "--every-round", [&Run](std::int64_t /*Count*/) { Run.Adaptive = false; },
      "measure every subject in every round (default: subjects whose intervals are narrow "
      "enough less often)");
  Command->add_option("--seed", Options.Seed, "the round order's seed (default: from the clock)");
  Command
      ->add_option("--pass-divisor", Run.PassDivisor,
                   "a sample makes 1/N of the benchmark's passes (1000)")
      ->check(CLI::Range(1, 10000));
  Command
      ->add_option(
          "--verdicts", Options.Verdicts,
          "normalised (by the round's calibration, the default) or raw times for the verdicts")
      ->check(CLI::IsMember({"raw", "normalised"}));
  Command->add_flag_function(
      "--unpaired-samples", [&Run](std::int64_t /*Count*/) { Run.PairedSamples = false; },
      "take every sample after an untimed pass of its own, anywhere in the round (default: a "
      "subject's SubBench2 sample straight after its SubBench1 sample)");
  Command->add_flag("--pin", Run.Pin, "pin the run to the processor it starts on");
  AddProcessesOption(*Command, Run.Processes);
  AddAddressRandomisationOption(*Command, Options.AddressRandomisation);
  AddFormatOption(*Command, Options.Format, PreciseReporter().Formats(), false);
  return Command;
}

void AddProcessesOption(CLI::App& Command, int& Processes) {
  Command
      .add_option("--processes", Processes,
                  "spread the rounds over N copies of this process, one at a time (8; 1: measure "
                  "here)")
      ->check(CLI::Range(1, MaxProcesses));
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
  const auto Started = std::chrono::steady_clock::now();
  const std::vector<TLoadedRoutine> Loaded = MatchingLoaded(Options.Load, Filter);
  std::vector<int> Indexes;
  if (Filter.empty()) {
    for (int I = CandidateCount - 1; I >= 0; --I) Indexes.push_back(I);
  } else {
    Indexes = MatchingCandidates(Filter, Loaded);
  }
  TPreciseOptions& RunOptions = Options.Run;
  RunOptions.Seed = Options.Seed ? *Options.Seed : SeedFromClock();
  RunOptions.Verdicts =
      Options.Verdicts == "normalised" ? TVerdictSeries::Normalised : TVerdictSeries::Raw;
  const bool Progress = !Plain.Shown() && isatty(STDERR_FILENO) == 1;
  const std::size_t Count = Indexes.size();
  RunOptions.AfterRound = [Progress, &Plain](const TPreciseRun& SoFar) {
    if (TConsoleView::InterruptRequested()) throw EJobInterrupted();
    const TPreciseContext& C = SoFar.Context;
    char Text[160];
    std::snprintf(Text, sizeof Text, "round %d, %.0f s of %.0f, %d of %zu within +-%.2g%%",
                  C.Rounds, C.ElapsedSeconds, C.BudgetSeconds, C.SubjectsWithinTarget,
                  SoFar.Subjects.size(), C.TargetHalfWidthPercent);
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
  int LoadedFailed = 0;
  const std::vector<TPreciseSubject> LoadedSubjects =
      ValidatedLoadedSubjects(Options.Load, Loaded, "precise run", LoadedFailed);
  Subjects.insert(Subjects.end(), LoadedSubjects.begin(), LoadedSubjects.end());
  const std::string LoadedText =
      LoadedSubjects.empty() ? "" : " and " + std::to_string(LoadedSubjects.size()) + " loaded";
  if (!RunOptions.RelativeTo.empty() &&
      std::none_of(Subjects.begin(), Subjects.end(), [&RunOptions](const TPreciseSubject& Subject) {
        return Subject.Name == RunOptions.RelativeTo;
      })) {
    throw CLI::ValidationError("--relative-to " + RunOptions.RelativeTo,
                               "is not among the subjects of this run");
  }
  // The processor's description measures its clock (three quarters of a
  // second the first time): before the run, so that the budget covers it.
  const std::string Processor = ProcessorDescription();
  RunOptions.SpentBeforeSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
  std::fprintf(stderr, "skavix: precise run of %zu candidates%s%s, seed %llu, budget %.0f s\n",
               Count, Options.Baselines ? " and the baselines" : "", LoadedText.c_str(),
               static_cast<unsigned long long>(RunOptions.Seed), RunOptions.BudgetSeconds);
  TPreciseRun Run = RunPrecise(Subjects, RunOptions);
  if (Progress) std::fputs("\r\033[K", stderr);
  Run.Context.ProgramVersion = ProgramVersionText();
  Run.Context.Processor = Processor;
  Run.Context.DateTime = JobContext()["date_time"].get<std::string>();
  Run.Context.AddressRandomisationNote = Options.AddressRandomisationNote;
  Write(PreciseReporter().Write(Run, Options.Format));
  if (Options.Store) Options.Store(PreciseReporter().Write(Run, TOutputFormat::Json));
  for (const TSubjectResult& Subject : Run.Subjects) {
    if (Subject.Failed) return 1;
  }
  return LoadedFailed > 0 ? 1 : 0;
}

namespace {

std::string JsonText(const TPreciseRun& Run) {
  return PreciseRunToJson(Run).dump(1) + "\n";
}

class TPreciseReporter final : public IReporter<TPreciseRun> {
 public:
  [[nodiscard]] TWriter Writer(TOutputFormat Format) const override {
    switch (Format) {
      case TOutputFormat::Console:
        return &ConsoleTable;
      case TOutputFormat::Csv:
        return &CsvTable;
      case TOutputFormat::Json:
        return &JsonText;
      case TOutputFormat::Markdown:
        return &MarkdownTable;
    }
    return nullptr;
  }
};

}  // namespace

const IReporter<TPreciseRun>& PreciseReporter() {
  static const TPreciseReporter Reporter;
  return Reporter;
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
      return ComparisonExitCode(Comparison);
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
  return Text + '\n';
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

class TPreciseCommand final : public ICommand {
 public:
  CLI::App* Add(CLI::App& App) override {
    CLI::App* Command = AddPreciseCommand(App, Options);
    Command->add_option("--filter", Filter, "only the candidates whose names match REGEX");
    Command->add_option("--output", Out.Output, "write the formatted result to FILE");
    AddDatabaseOption(*Command, Db);
    AddLoadOptions(*Command, Options.Load, true);
    return Command;
  }

  void Load() override { LoadLibraries(Options.Load); }
  [[nodiscard]] std::string OutputFile() const override { return Out.Output; }
  int Run(char** Argv) override {
    // The file the result goes to is checked before the job.
    if (!Out.Output.empty()) CheckOutputFile(Out.Output);
    Options.AddressRandomisationNote =
        ApplyAddressRandomisation(Options.AddressRandomisation, Argv);
    // Reached after the restart without address randomisation, which
    // would drop the connection.
    std::unique_ptr<TJobStore> Store;
    if (!Db.empty()) Store = std::make_unique<TJobStore>(Db);
    if (Store) {
      Options.Store = [&Store](const std::string& Json) { Store->Save(Json, "precise"); };
    }
    TPlainProgress Progress("precise");
    const int Code = RunPreciseCommand(Options, Filter, Progress,
                                       [this](const std::string& Text) { WriteText(Out, Text); });
    Progress.Close(TPlainProgress::WrittenText(Out.Output, FormatName(Options.Format)));
    return Code;
  }

 private:
  TPreciseCommandOptions Options;
  std::string Filter;
  TOutputOptions Out;
  std::string Db;
};

class TCompareCommand final : public ICommand {
 public:
  CLI::App* Add(CLI::App& App) override { return AddCompareCommand(App, Options); }
  int Run(char** /*Argv*/) override { return RunCompareCommand(Options, std::cout, std::cerr); }

 private:
  TCompareCommandOptions Options;
};

}  // namespace

std::unique_ptr<ICommand> MakePreciseCommand() {
  return std::make_unique<TPreciseCommand>();
}

std::unique_ptr<ICommand> MakeCompareCommand() {
  return std::make_unique<TCompareCommand>();
}

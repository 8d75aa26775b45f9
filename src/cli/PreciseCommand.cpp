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

#include "cli/Command.h"
#include "cli/CompareCommand.h"
#include "cli/CostCommand.h"
#include "cli/DbCommand.h"
#include "cli/FormatOption.h"
#include "cli/LoadOptions.h"
#include "cli/OptionParser.h"
#include "comparison/PairComparison.h"
#include "jobs/PreciseRuns.h"
#include "jobs/SearchInput.h"
#include "measurement/HostStates.h"
#include "platform/RunConditions.h"
#include "reporting/CheckedOutput.h"
#include "reporting/ConsoleTable.h"
#include "reporting/ConsoleView.h"
#include "reporting/FigureText.h"
#include "reporting/PlainProgress.h"
#include "reporting/ReportExport.h"
#include "results/PreciseFile.h"

namespace {

// The command's options beyond the job's own.
struct TPreciseCommandOptions : TPreciseJobOptions {
  TOutputFormat Format = TOutputFormat::Console;
  std::string AddressRandomisation = "off";
  // Where the run's JSON also goes once it is written (--db), if anywhere.
  std::function<void(const std::string& Json)> Store;
  // --load: routines measured after the candidates and baselines, each
  // once it passed validation in a child process.
  TLoadOptions Load;
};

using nlohmann::json;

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

// How steady the run was: drift between its quarters and the spread over
// its measuring processes, with the warnings they raise.
std::vector<std::string> SteadinessLines(const TPreciseContext& C) {
  std::vector<std::string> Lines;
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
  return Lines;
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
  if (C.Workload) Lines.push_back(WorkloadNote(*C.Workload));
  const std::string Pinned =
      C.PinnedCpu >= 0 ? Printf("pinned to CPU %d", C.PinnedCpu) : "not pinned";
  Lines.push_back(
      Printf("Noise floor: calibration kernel %.3f ms per sample, CV %.2f%% over "
             "rounds; load average %.2f at start, %.2f at end; %s; address randomisation %s",
             C.Calibration.Median / 1e6, C.Calibration.CvPercent, C.LoadAverageStart[0],
             C.LoadAverageEnd[0], Pinned.c_str(), RandomisationText(C).c_str()));
  for (std::string& Line : SteadinessLines(C)) Lines.push_back(std::move(Line));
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
  if (!C.HostStates.empty()) {
    Lines.push_back("Host states: " + HostStateMix(C) +
                    Printf("; a round's speed is the median over the subjects but the anchor of "
                           "their sample over their median, two states lie %.3gx apart or more "
                           "(the figures per state: --format json)",
                           HostStateRatio));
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
  if (!C.SpanVerdict.empty()) Lines.push_back("Warning: " + C.SpanVerdict);
  return Lines;
}

// With exactly two subjects: the second against the first in the same rounds.
std::vector<std::string> PairLines(const TPreciseRun& Run) {
  const std::optional<TPairComparison> Found = PairOfTwoSubjects(Run);
  if (!Found) return {};
  const TPairComparison& Pair = *Found;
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

// Adds the command's own options; --filter and --output are the caller's.
CLI::App* AddPreciseCommand(CLI::App& App, TPreciseCommandOptions& Options) {
  CLI::App* Command = AddSubcommand(
      App, "precise",
      "benchmark in interleaved rounds with confidence intervals; exit 0, 1 when a subject "
      "failed; a run of two subjects exits as compare --pair: 0 the same, 1 faster or slower, 4 "
      "undecided");
  Command->footer(
      "How it measures: every round takes one sample of each sub-benchmark of every\n"
      "subject, in an order drawn from the seed; the rounds go on until each subject's\n"
      "95% interval of its median time per call is within --target, or --budget is\n"
      "spent. Each subject is also given relative to an anchor measured in the same\n"
      "rounds (--relative-to), so that a slowdown of the host cancels. Rounds that ran\n"
      "more than 15% slower as a whole are left out of the intervals\n"
      "(--keep-slow-rounds keeps them). compare judges two such runs.");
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
  Command
      ->add_option("--least-span", Run.LeastSpanSeconds,
                   "let the target end the run only after SECONDS of rounds (30; 0: at once)")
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
  Command
      ->add_option("--workload", Options.WorkloadFile,
                   "time the cases of FILE (see examples/workload.txt) instead of the fixed "
                   "workload: its first and second half in place of SubBench1 and SubBench2")
      ->type_name("FILE");
  AddProcessesOption(*Command, Run.Processes);
  AddAddressRandomisationOption(*Command, Options.AddressRandomisation);
  AddFormatOption(*Command, Options.Format, PreciseReporter().Formats(), false);
  return Command;
}

}  // namespace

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

namespace {

// Runs the candidates Filter picks (all when empty) and hands the formatted
// result to Write. Progress goes to standard error: a redrawn line on a
// terminal, Plain's lines elsewhere.
int RunPreciseCommand(TPreciseCommandOptions& Options, const std::string& Filter,
                      TPlainProgress& Plain, const std::function<void(const std::string&)>& Write) {
  const bool Progress = !Plain.Shown() && isatty(STDERR_FILENO) == 1;
  int LoadedFailed = 0;
  TPreciseSteps Steps;
  Steps.StopRequested = &TConsoleView::InterruptRequested;
  Steps.AfterRound = [Progress, &Plain](const TPreciseRun& SoFar) {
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
  Steps.ReadWorkload = &ReadWorkload;
  Steps.ValidatedLoaded = [&Options, &LoadedFailed](const std::vector<TLoadedRoutine>& Routines) {
    return ValidatedLoadedSubjects(Options.Load, Routines, "precise run", LoadedFailed);
  };
  Steps.Starts = [&Options](std::size_t Candidates, std::size_t Loaded,
                            const TPreciseOptions& Run) {
    const std::string LoadedText = Loaded == 0 ? "" : " and " + std::to_string(Loaded) + " loaded";
    std::fprintf(stderr, "skavix: precise run of %zu candidates%s%s, seed %llu, budget %.0f s\n",
                 Candidates, Options.Baselines ? " and the baselines" : "", LoadedText.c_str(),
                 static_cast<unsigned long long>(Run.Seed), Run.BudgetSeconds);
    std::fflush(stderr);
  };
  // Loaded routines are measured only by measuring processes, which open
  // their libraries; this one never does.
  const TCapturedOutput LoadedOutput;
  Steps.PrepareLoaded = [&Options, &LoadedOutput](const std::vector<TPreciseSubject>& Loaded,
                                                  TPreciseOptions& Run) {
    if (Loaded.empty()) return;
    const TLoadOptions& Load = Options.Load;
    Run.OpenSubjects = [&Load](std::vector<TPreciseSubject>& Opened) {
      OpenLoadedSubjects(Load, Opened);
    };
    Run.MemoryLimitBytes = Load.MemoryLimitMiB << 20U;
    Run.OutputFd = LoadedOutput.Fd();
    Run.ItemTimeoutSeconds = Load.TimeoutSeconds;
  };
  const TPreciseRun Run = RunPreciseJob(Options, Filter, Options.Load.Routines, Steps);
  TellLoadedOutput(LoadedOutput, "its measuring processes");
  for (const TSubjectResult& Subject : Run.Subjects) {
    if (Subject.Failed) {
      std::cerr << "skavix: " << Subject.Subject.Name
                << " failed in the precise run: " << PrintableText(Subject.Error) << '\n';
    }
  }
  if (Progress) std::fputs("\r\033[K", stderr);
  Write(PreciseReporter().Write(Run, Options.Format));
  if (Options.Store) Options.Store(PreciseReporter().Write(Run, TOutputFormat::Json));
  for (const TSubjectResult& Subject : Run.Subjects) {
    if (Subject.Failed) return 1;
  }
  if (LoadedFailed > 0) return 1;
  // A run of two is a pair: it exits as compare --pair of its file does.
  const std::optional<TPairComparison> Pair = PairOfTwoSubjects(Run);
  return Pair ? PairExitCode(Pair->Verdict) : 0;
}

std::string JsonText(const TPreciseRun& Run) {
  return PreciseRunToJson(Run).dump() + "\n";
}

}  // namespace

const TReporter<TPreciseRun>& PreciseReporter() {
  static const TReporter<TPreciseRun> Reporter(
      {&ConsoleTable, &CsvTable, &JsonText, &MarkdownTable});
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

}  // namespace

std::unique_ptr<ICommand> MakePreciseCommand() {
  return std::make_unique<TPreciseCommand>();
}

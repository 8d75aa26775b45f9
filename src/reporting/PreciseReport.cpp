/*
 * Renders a finished precise run as a console table, CSV, JSON or Markdown, reading the same
 * TPreciseRun without changing it. The console and Markdown writers share ContextLines, TableRows
 * and EffectLines, so they carry the same content and differ in layout. CSV instead lists the
 * subjects in the run's order with a row per sub-benchmark, and JSON is left to PreciseRunToJson.
 * PreciseReporter ties the four writers to the output formats.
 */
#include "reporting/PreciseReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "comparison/PairComparison.h"
#include "measurement/HostStates.h"
#include "measurement/PreciseAnalysis.h"
#include "measurement/SubBenchmarks.h"
#include "reporting/ConsoleTable.h"
#include "reporting/FigureText.h"
#include "reporting/ReportExport.h"
#include "results/PreciseFile.h"

namespace {

using nlohmann::json;

// A summary without samples prints "-", so that missing relative figures are not mistaken for a
// ratio of zero.
std::string RelativeText(const TSeries& Series) {
  const TSampleSummary& Summary = Series.Summary;
  if (Summary.Count == 0) return "-";
  return Printf("%.4f [%.4f, %.4f]", Summary.Median, Summary.MedianInterval.Low,
                Summary.MedianInterval.High);
}

// "rounds 12-30, 41, 100-180 (at 3.1-7.9 s, ...)": runs of consecutive rounds.
std::string Stretches(const TPreciseContext& C) {
  // Each pair holds the first and last round of a run, both included: 12, 13, 14, 41 become 12-14
  // and 41-41. A round extends the last run only when it is one above its end, so the merging
  // relies on SlowRounds being in ascending order.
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
    // The difference is the length less one, which orders runs just as well. Runs of equal length
    // keep their order in time, because the sort is stable.
    return L.second - L.first > R.second - R.first;
  });
  const std::size_t Shown = std::min<std::size_t>(Runs.size(), 5);
  std::string Text;
  for (std::size_t K = 0; K < Shown; ++K) {
    const auto [First, Last] = Runs[K];
    Text += K == 0 ? "" : ", ";
    Text += First == Last ? Printf("%d", First) : Printf("%d-%d", First, Last);
    // Rounds count from 1 and the vector from 0, so the end of round 30 is at index 29. When that
    // end was not recorded, the rounds are printed without times.
    const auto Slot = static_cast<std::size_t>(Last - 1);
    if (Slot < C.RoundEndSeconds.size()) {
      // A stretch begins where the round before it ended: for 12-30 that is the end of round 11,
      // at index 10. Round 1 has no predecessor and begins at 0.
      const double From = First >= 2 ? C.RoundEndSeconds[static_cast<std::size_t>(First - 2)] : 0.0;
      Text += Printf(" (%.1f-%.1f s)", From, C.RoundEndSeconds[Slot]);
    }
  }
  // Seven runs print five and then " and 2 more".
  if (Runs.size() > Shown) Text += Printf(" and %zu more", Runs.size() - Shown);
  return Text;
}

std::string WithInterval(const TSeries& Series) {
  const TSampleSummary& Summary = Series.Summary;
  return Ns(Summary.Median) + " [" + Ns(Summary.MedianInterval.Low) + ", " +
         Ns(Summary.MedianInterval.High) + "] " + Printf("+-%.2f%%", Summary.HalfWidthPercent());
}

// The interval for another run of the series the target is held to (the
// relative figures, the anchor's times), "-" where the run has none.
std::string AnotherRunText(const TPreciseRun& Run, const TSubjectResult& Subject, int SubBench) {
  const TSeries& Series = TargetSeries(Run, Subject, SubBench);
  if (!Series.Span) return "-";
  // The address tells which series was chosen, and with it whether the bounds are ratios or times.
  // This needs TargetSeries to return a reference into Subject: a copy would not match, and ratios
  // would be printed as nanoseconds.
  const bool Ratio = &Series == &Subject.SubBench.at(static_cast<std::size_t>(SubBench)).Relative;
  const std::string Low = Ratio ? Printf("%.4f", Series.Span->Low) : Ns(Series.Span->Low);
  const std::string High = Ratio ? Printf("%.4f", Series.Span->High) : Ns(Series.Span->High);
  return "[" + Low + ", " + High + "] " + Printf("+-%.2f%%", Series.SpanHalfWidthPercent());
}

// The benchmark's weighting of the two sub-benchmarks (their scores add up to
// the total), from the medians: what "faster" means in the table.
double TotalOfMedians(const TPreciseRun& Run, const TSubjectResult& Subject) {
  const std::array<TSubBenchDefinition, 2> Definitions = SubBenchDefinitions();
  double Total = 0.0;
  for (std::size_t B = 0; B < 2; ++B) {
    const TSubBenchDefinition& D = Definitions[B];
    // The factor 1e-9 turns nanoseconds per call into seconds, which are then multiplied up to the
    // full number of calls. A median of 10 ns with a scale of 1, 1000 passes and 2000 calls per
    // pass adds 0.02.
    Total += VerdictSeries(Run, Subject, static_cast<int>(B)).Summary.Median * 1e-9 * D.Scale *
             D.Passes * D.CallsPerPass();
  }
  return Total;
}

// The pointers refer into Run.Subjects, so the result is valid only while Run lives and its
// subjects stay in place.
std::vector<const TSubjectResult*> FastestFirst(const TPreciseRun& Run) {
  std::vector<const TSubjectResult*> Order;
  for (const TSubjectResult& Subject : Run.Subjects) Order.push_back(&Subject);
  std::stable_sort(Order.begin(), Order.end(), [&](const auto* L, const auto* R) {
    // When just one of the two failed, the other goes first, whatever the totals say. This keeps
    // failed subjects at the end of the table even if their medians are zero.
    if (L->Failed != R->Failed) return R->Failed;
    return TotalOfMedians(Run, *L) < TotalOfMedians(Run, *R);
  });
  return Order;
}

// Returns 0.0 when no subject succeeded; TableRows tests for that before it divides.
double FastestTotal(const TPreciseRun& Run) {
  double Fastest = 0.0;
  for (const TSubjectResult& Subject : Run.Subjects) {
    if (Subject.Failed) continue;
    const double Total = TotalOfMedians(Run, Subject);
    // Zero doubles as the mark for "nothing found yet", so the first successful subject sets the
    // value.
    if (Fastest == 0.0 || Total < Fastest) Fastest = Total;
  }
  return Fastest;
}

// How steady the run was: drift between its quarters and the spread over
// its measuring processes, with the warnings they raise.
std::vector<std::string> SteadinessLines(const TPreciseContext& C) {
  std::vector<std::string> Lines;
  // An empty DriftWorst leaves out the figures, while the warning below depends on its own count
  // of subjects.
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
  // A single process has no spread to report. With several, the line still gives their number when
  // the spread could not be worked out, and says so instead of printing zeros.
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
  // "That" in this warning points back to the spread in the processes line, so the two have to
  // stay next to each other.
  if (C.SubjectsSpreadOverProcesses > 0) {
    Lines.push_back(
        Printf("Warning: for %d subjects that is more than +-%.3g%%: a run in other processes can "
               "differ by as much",
               C.SubjectsSpreadOverProcesses, DriftLimitPercent));
  }
  return Lines;
}

// Each string is one paragraph without a line break at its end: the console writer wraps it to the
// width, the Markdown writer makes it a list item. Lines that depend on an option or a finding are
// left out when there is nothing to say.
std::vector<std::string> ContextLines(const TPreciseRun& Run) {
  const TPreciseContext& C = Run.Context;
  std::vector<std::string> Lines;
  int Failed = 0;
  // Counted here for the verdict line further down, which takes the failed subjects off the total.
  for (const TSubjectResult& Subject : Run.Subjects) Failed += Subject.Failed ? 1 : 0;
  Lines.push_back(
      Printf("Precise run: %zu subjects, %d rounds after %d warm-up round, %.1f s of "
             "a %.0f s budget (%s)",
             Run.Subjects.size(), C.Rounds, C.WarmupRounds, C.ElapsedSeconds, C.BudgetSeconds,
             C.StopReason.c_str()));
  // Printf hands its values to snprintf unconverted, so the casts are needed to match %llu
  // whatever integer type Seed has.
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
  // CPU 0 is a valid number, so a negative value stands for no pinning.
  const std::string Pinned =
      C.PinnedCpu >= 0 ? Printf("pinned to CPU %d", C.PinnedCpu) : "not pinned";
  // The calibration median is in nanoseconds and is divided by 1e6 for milliseconds: 2500000
  // prints as 2.500 ms.
  Lines.push_back(
      Printf("Noise floor: calibration kernel %.3f ms per sample, CV %.2f%% over "
             "rounds; load average %.2f at start, %.2f at end; %s; address randomisation %s",
             C.Calibration.Median / 1e6, C.Calibration.CvPercent, C.LoadAverageStart[0],
             C.LoadAverageEnd[0], Pinned.c_str(), RandomisationText(C).c_str()));
  // The loop keeps the returned vector alive until it ends, so its strings can be moved out
  // instead of copied.
  for (std::string& Line : SteadinessLines(C)) Lines.push_back(std::move(Line));
  // A run without slow rounds gets a line too, so the reader can tell that they were looked for
  // and with what limit.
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
    const std::array<double, 2>& Shift = C.SlowStateShiftPercent;
    // One shift other than zero is enough to print both; the clause is dropped when both are
    // exactly zero. The + in the format keeps the sign, since a shift can go either way.
    const std::string Relative =
        Shift[0] != 0.0 || Shift[1] != 0.0
            ? Printf(
                  "; the relative figures lie a median %+.1f%% (SubBench1) and %+.1f%% "
                  "(SubBench2) from the fast state's in the slow one",
                  Shift[0], Shift[1])
            : std::string();
    Lines.push_back("Host states: " + HostStateMix(C) + Relative +
                    Printf("; a round's speed is the median over the subjects but the anchor of "
                           "their sample over their median, two states lie %.3gx apart or more "
                           "(the figures per state: --format json)",
                           HostStateRatio));
  }
  if (!C.RelativeTo.empty()) {
    // The note on several samples appears only when the subject sampled repeatedly is the one the
    // figures are relative to.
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
  // Failed subjects cannot reach the target and are taken off the total: with 73 subjects, 2
  // failed and 60 within the target, the line says "60 of 71". Level is a fraction, so 0.95 prints
  // as 95%.
  Lines.push_back(
      Printf("Verdicts on %s times: median ns per call with its %.0f%% interval; "
             "+-%.2g%% reached by %d of %zu%s",
             C.Verdicts == TVerdictSeries::Raw ? "raw" : "normalised", C.Level * 100,
             C.TargetHalfWidthPercent, C.SubjectsWithinTarget,
             Run.Subjects.size() - static_cast<std::size_t>(Failed),
             C.RelativeTo.empty() ? "" : " in the relative figures (the anchor: in its times)"));
  Lines.push_back(
      "Another run: the 95% interval that holds another run's median (over stretches of the "
      "run's seconds and its processes), of the figures the target is held to");
  if (C.SubjectsWithManyOutliers > 0) {
    Lines.push_back(
        Printf("Warning: %d subjects have more than 5%% of their samples far above "
               "the median (outliers): other processes probably interfered",
               C.SubjectsWithManyOutliers));
  }
  // These verdicts arrive as finished sentences, and an empty one means there is nothing to add.
  // The one from Reach is printed without the word "Warning".
  if (!C.NoiseVerdict.empty()) Lines.push_back("Warning: " + C.NoiseVerdict);
  if (!C.SpanVerdict.empty()) Lines.push_back("Warning: " + C.SpanVerdict);
  if (!C.Reach.Verdict.empty()) Lines.push_back(C.Reach.Verdict);
  return Lines;
}

// With exactly two subjects: the second against the first in the same rounds.
std::vector<std::string> PairLines(const TPreciseRun& Run) {
  // PairOfTwoSubjects decides whether the run is a pair; without a result EffectLines goes
  // straight on to the copies.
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

// The pair's lines come first and the copies' after them. The result is empty when the run has
// neither, and both writers then leave out the section with its blank line.
std::vector<std::string> EffectLines(const TPreciseRun& Run) {
  std::vector<std::string> Lines = PairLines(Run);
  if (Run.CopyComparisons.empty()) return Lines;
  int Significant = 0;
  for (const TCopyComparison& C : Run.CopyComparisons) Significant += C.Significant ? 1 : 0;
  // An empty string becomes the blank line between the two parts. It is added only after pair
  // lines, because the writers already put a blank line before the section.
  if (!Lines.empty()) Lines.emplace_back();
  // The number of tests covers all the comparisons, also those not listed below, since the
  // correction was made over that many. With no significant effect the heading still appears and
  // says 0.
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
// ratio, samples, the relative figures and the intervals for another run; a
// failed candidate has its error in the third cell and nothing after it.
using TRow = std::array<std::string, 10>;

// The cells follow the order of TableHeader, and a column added to one has to be added to the
// other at the same place. The fastest total is worked out once, ahead of the loop, as the base of
// each ratio.
std::vector<TRow> TableRows(const TPreciseRun& Run) {
  std::vector<TRow> Rows;
  const double Fastest = FastestTotal(Run);
  for (const TSubjectResult* S : FastestFirst(Run)) {
    const std::string Digit(1, S->Subject.AlignDigit);
    if (S->Failed) {
      // The error takes the place of the first time, and seven empty cells fill the row up to its
      // ten columns.
      Rows.push_back({S->Subject.Name, Digit, "failed: " + S->Error, "", "", "", "", "", "", ""});
      continue;
    }
    // The fastest subject gets the ratio 1.000, and a total of 0.030 against a fastest of 0.020
    // gets 1.500. The sample count is the one behind the SubBench1 verdict.
    Rows.push_back({S->Subject.Name, Digit, WithInterval(VerdictSeries(Run, *S, 0)),
                    WithInterval(VerdictSeries(Run, *S, 1)),
                    Printf("%.3f", Fastest > 0.0 ? TotalOfMedians(Run, *S) / Fastest : 0.0),
                    std::to_string(VerdictSeries(Run, *S, 0).Summary.Count),
                    RelativeText(S->SubBench[0].Relative), RelativeText(S->SubBench[1].Relative),
                    AnotherRunText(Run, *S, 0), AnotherRunText(Run, *S, 1)});
  }
  return Rows;
}

// Both table writers use these headings. The array's size comes from TRow, but a heading too few
// would still compile and leave an empty last cell.
const TRow TableHeader = {"Name",
                          "Align",
                          "SubBench1 ns/call [95% CI]",
                          "SubBench2 ns/call [95% CI]",
                          "Ratio",
                          "Samples",
                          "SubBench1 relative [95% CI]",
                          "SubBench2 relative [95% CI]",
                          "SubBench1 another run [95%]",
                          "SubBench2 another run [95%]"};

std::string ConsoleTable(const TPreciseRun& Run) {
  // Asked for once, so that the prose and the table are fitted to the same width.
  const int Width = ConsoleWidth();
  std::ostringstream Out;
  for (const std::string& Line : ContextLines(Run)) Out << FitProse(Line, Width) << '\n';
  Out << '\n';
  std::vector<std::vector<std::string>> Rows;
  // FitTable is given rows as vectors, so the fixed arrays are copied over cell by cell.
  for (const TRow& Row : TableRows(Run)) Rows.emplace_back(Row.begin(), Row.end());
  TTableLayout Layout;
  Layout.NamePrefix = "Skavix_";
  Out << FitTable(std::vector<std::string>(TableHeader.begin(), TableHeader.end()), Rows, Layout,
                  Width);
  // Collected before anything is printed, because the blank line belongs there only when effects
  // follow.
  const std::vector<std::string> Effects = EffectLines(Run);
  if (!Effects.empty()) Out << '\n';
  for (const std::string& Effect : Effects) Out << FitProse(Effect, Width) << '\n';
  return Out.str();
}

// The lines go out at their full length, unlike the console's, since a Markdown viewer wraps them
// itself.
std::string MarkdownTable(const TPreciseRun& Run) {
  std::ostringstream Out;
  for (const std::string& Line : ContextLines(Run)) Out << "- " << Line << '\n';
  Out << '\n';
  const auto Line = [&Out](const TRow& Row) {
    for (const std::string& Cell : Row) Out << "| " << Cell << ' ';
    Out << "|\n";
  };
  Line(TableHeader);
  // Markdown needs one group of dashes per column, so this row has to keep the ten columns of
  // TRow.
  Out << "|---|---|---|---|---|---|---|---|---|---|\n";
  for (const TRow& Row : TableRows(Run)) Line(Row);
  const std::vector<std::string> Effects = EffectLines(Run);
  if (!Effects.empty()) Out << '\n';
  // Two spaces at the end of a line force a line break in Markdown; without them the effects would
  // run together into one paragraph.
  for (const std::string& Effect : Effects) Out << Effect << "  \n";
  return Out.str();
}

// Three subjects give six rows under the heading. Failed subjects keep their rows, marked true in
// the failed column, so a reader of the data has to filter on it.
std::string CsvTable(const TPreciseRun& Run) {
  std::ostringstream Out;
  // The names here and the values streamed below are matched by position alone, 23 of each, so a
  // new column has to go into both at the same place.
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
      // An offset that was not recorded leaves its cell empty, which sets it apart from an offset
      // of 0. The samples_count column is the number of raw samples held, not the Count of their
      // summary.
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

std::string JsonText(const TPreciseRun& Run) {
  // dump without an indent puts the whole document on one line, and the line break added here ends
  // it.
  return PreciseRunToJson(Run).dump() + "\n";
}

}  // namespace

const TReporter<TPreciseRun>& PreciseReporter() {
  // Built at the first call and kept until the program ends, so callers may hold on to the
  // reference. The writers must stand in the order console, csv, json, markdown: the constructor
  // checks how many there are, but two swapped ones have the same type and would compile.
  static const TReporter<TPreciseRun> Reporter(
      {&ConsoleTable, &CsvTable, &JsonText, &MarkdownTable});
  return Reporter;
}

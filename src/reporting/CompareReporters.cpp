// The reporters of compare's two documents: two precise runs compared, and
// two subjects of one run compared in the same rounds; each in console
// text, CSV, JSON and markdown (a pull request's comment).
#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "measurement/HostStates.h"
#include "measurement/SubBenchmarks.h"
#include "reporting/CompareReport.h"
#include "reporting/ConsoleTable.h"
#include "reporting/FigureText.h"
#include "reporting/ReportExport.h"
#include "results/PreciseFile.h"

namespace {

// Which of the host's states the rows compare, after each run's mix; empty
// where the runs' rounds carry none.
std::string HostStatesLine(const TRunComparisonReport& Report) {
  const TComparedHostStates& States = Report.Comparison->HostStates;
  const TPreciseContext& A = Report.A->Context;
  const TPreciseContext& B = Report.B->Context;
  // One run without states is enough to leave the line out: there is then nothing to match the
  // other run's states with.
  if (A.HostStates.empty() || B.HostStates.empty()) return {};
  std::string Line = "Host states: A " + HostStateMix(A) + "; B " + HostStateMix(B) + "; ";
  // The whole-run case is tested first and names no state; only the shared case looks the two
  // states up.
  if (States.WholeRuns) {
    Line +=
        Printf("the same state (B's times %.2fx A's): the runs compared whole", States.TimesRatio);
  } else if (States.Shared) {
    // Called for shared states only. A state number can be negative (HostStatesJson writes null
    // for it), and the cast would turn that into an index far past the end of HostStates.
    const auto Which = [](const TPreciseContext& Context, int State) {
      const auto Index = static_cast<std::size_t>(State);
      return Printf("'s %s state (%d rounds)", HostStateName(Context, Index).c_str(),
                    Context.HostStates[Index].Rounds);
    };
    Line += "compared in A" + Which(A, States.StateA) + " and B" + Which(B, States.StateB) +
            Printf(", where B's times are %.2fx A's; the rounds of other states are left out",
                   States.TimesRatio);
  } else {
    // Neither flag set means that there was no common basis for the rows, so the text names the
    // least number of rounds a state needs.
    Line += Printf("no state both hold with %d rounds or more: every row undecided",
                   HostStateMinRounds);
  }
  return Line;
}

// The lines over the comparison's table: the two runs, what the figures
// are, and what the marks mean.
std::string ComparisonHeader(const TRunComparisonReport& Report) {
  const TRunComparison& Comparison = *Report.Comparison;
  const TPreciseRun& A = *Report.A;
  const TPreciseRun& B = *Report.B;
  const TCompareOptions& Options = *Report.Options;
  std::ostringstream Header;
  // The seed is cast because %llu expects exactly that type. Version and processor go through
  // PrintableText, so a control byte in them shows as \xNN instead of acting on the terminal.
  const auto Describe = [](const char* Label, const TPreciseRun& Run) {
    return Printf("%s: %d rounds, seed %llu, %s, address randomisation %s, version %s, %s\n", Label,
                  Run.Context.Rounds, static_cast<unsigned long long>(Run.Context.Seed),
                  Run.Context.Verdicts == TVerdictSeries::Raw ? "raw" : "normalised",
                  RandomisationText(Run.Context).c_str(),
                  PrintableText(Run.Context.ProgramVersion).c_str(),
                  PrintableText(Run.Context.Processor).c_str());
  };
  Header << Describe("A", A) << Describe("B", B);
  // An empty RelativeTo means that the figures are times; the same test decides the figures' form
  // in the table, the CSV, the JSON and the markdown.
  if (!Comparison.RelativeTo.empty()) {
    Header << "Relative figures: each subject over " << Comparison.RelativeTo
           << " in the same rounds of its run (its own row: times); --absolute compares times\n";
  }
  // Exactly 1.0 stands for no rescaling, so the comparison needs no tolerance.
  if (Comparison.CalibrationScale != 1.0) {
    // The scale is turned round to tell how B's kernel ran: 0.98 gives 100 * (1 / 0.98 - 1) =
    // 2.04, "2.04% slower"; 1.05 gives -4.76, "4.76% faster". The word carries the sign, so the
    // number is printed without it.
    const double Percent = 100.0 * (1.0 / Comparison.CalibrationScale - 1.0);
    Header << Printf(
        "Normalised times: B at A's calibration speed (B's kernel ran %.2f%% %s); "
        "--verdicts raw compares the clocks too\n",
        std::fabs(Percent), Percent >= 0.0 ? "slower" : "faster");
  }
  if (const std::string States = HostStatesLine(Report); !States.empty()) Header << States << "\n";
  for (const std::string& Note : Comparison.Notes) Header << "Note: " << Note << "\n";
  // Whatever is not the exact text "off" counts here, an empty setting included; one such run of
  // the two brings the note.
  if (A.Context.AddressRandomisation != "off" || B.Context.AddressRandomisation != "off") {
    Header << "Note: address randomisation was not off in both runs (on, or not recorded): "
              "such a run places its stack, heap and libraries anew, and differences of a few "
              "percent can come from placement alone\n";
  }
  // This legend explains the marks that ComparisonConsoleText puts in the last column; a mark
  // changed there has to change here. With the default options the limits read "0.05" and "2%".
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
  // In a relative comparison the anchor's own row still holds times, so the form is chosen row by
  // row: four decimals for a ratio, Ns for a time.
  const auto Figure = [&Comparison, Relative](const TRunComparisonRow& Row, double Value) {
    return Relative && Row.Name != Comparison.RelativeTo ? Printf("%.4f", Value) : Ns(Value);
  };
  std::vector<std::vector<std::string>> Rows;
  for (const TRunComparisonRow& Row : Comparison.Rows) {
    // The seven cells follow the order of the column heads given to FitTable below. In the last
    // one a flag wins; a row within the drift shows both marks because it is undecided too, and so
    // it has to be tested before the plain undecided case.
    Rows.push_back(
        {PrintableText(Row.Name), SubBenchNames[static_cast<std::size_t>(Row.SubBench)],
         Figure(Row, Row.MedianA), Figure(Row, Row.MedianB),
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
  // The heads of A and B drop their unit in a relative comparison, where the cells are ratios
  // except in the anchor's row.
  Out << FitTable({"Name", "Sub", Relative ? "A" : "A ns/call", Relative ? "B" : "B ns/call",
                   "Ratio B/A [95% CI]", "p", ""},
                  Rows, Layout, ConsoleWidth());
  for (const std::string& Name : Comparison.OnlyInA) Out << Name << "  only in A\n";
  for (const std::string& Name : Comparison.OnlyInB) Out << Name << "  only in B\n";
  // How many subjects agree within 0.5% and 1% in both sub-benchmarks.
  std::map<std::string, double> Largest;
  for (const TRunComparisonRow& Row : Comparison.Rows) {
    // A name seen for the first time starts at 0.0, so the maximum below needs no special case for
    // the first row.
    double& Difference = Largest[Row.Name];
    // Keeps the subject's worst row. Ratios of 1.003 and 0.992 differ by 0.3% and 0.8%; 0.8 stays,
    // and the subject counts as within 1% but not within 0.5%.
    Difference = std::max(Difference, 100.0 * std::fabs(Row.Ratio - 1.0));
  }
  int WithinHalf = 0;
  int WithinOne = 0;
  // The two counts overlap: a subject within 0.5% is also counted within 1%.
  for (const auto& [Name, Difference] : Largest) {
    WithinHalf += Difference <= 0.5 ? 1 : 0;
    WithinOne += Difference <= 1.0 ? 1 : 0;
  }
  // The closing "of %zu" counts the distinct names that have rows; names held by one run alone
  // have none and are listed separately above.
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
  const TCompareOptions& Options = *Report.Options;
  // The interval's level is stored as a fraction in the run and shown as a percentage: 0.95
  // becomes "95%". The %% pairs print a single percent sign.
  std::string Text = Printf(
      "B: %s against A: %s in the same rounds of %s; ratio B/A: the median of the ratios of the "
      "rounds with its %.0f%% interval; p from Mann-Whitney U; faster or slower where "
      "significant at %.2g and beyond %.3g%%\n\n",
      Pair.B.c_str(), Pair.A.c_str(), Options.FileA.c_str(), Report.Run->Context.Level * 100,
      Options.Alpha, Options.ThresholdPercent);
  // The widths have to equal those of the row format below, or heads and figures part. The 26
  // leaves room for a ratio with its interval: "0.9876 [0.9812, 0.9941]" takes 23 characters.
  Text += Printf("%-9s  %10s  %10s  %-26s  %-8s  %6s  %s\n", "Sub", "A ns/call", "B ns/call",
                 "Ratio B/A [95% CI]", "p", "rounds", "verdict");
  for (const TPairRow& Row : Pair.Rows) {
    // The ratio and its interval are formatted on their own first, so that they can be padded as
    // one column. The temporary strings behind the c_str() calls live until the whole expression
    // ends, after the outer Printf has read them.
    Text +=
        Printf("%-9s  %10s  %10s  %-26s  %-8.2g  %6d  %s\n",
               SubBenchNames[static_cast<std::size_t>(Row.SubBench)], Ns(Row.MedianA).c_str(),
               Ns(Row.MedianB).c_str(),
               Printf("%.4f [%.4f, %.4f]", Row.Ratio, Row.RatioInterval.Low, Row.RatioInterval.High)
                   .c_str(),
               Row.PValue, Row.Rounds, PairVerdictName(Row.Verdict));
  }
  // The closing line gives the verdict on the pair as a whole, apart from the rows' own verdicts.
  // The tests below add the ending that fits it: the threshold for Same, the other subject's name
  // for Faster and Slower, the reason for Undecided.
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

// ---- CSV, JSON and markdown --------------------------------------------------

// A row's verdict in a word: faster or slower (flagged), within_drift
// (beyond the threshold, not beyond a run's drift: undecided), undecided,
// unchanged.
const char* RowVerdict(const TRunComparisonRow& Row) {
  // The ratio is B over A in time per call, so a flagged 1.05 means that B is slower and a flagged
  // 0.95 that it is faster. The order of the tests is that of the console's marks: a row within
  // the drift is undecided as well and would lose its own word if Undecided came first.
  if (Row.Flagged) return Row.Ratio > 1.0 ? "slower" : "faster";
  if (Row.WithinDrift) return "within_drift";
  return Row.Undecided ? "undecided" : "unchanged";
}

// What a row's medians are: a relative figure (a ratio to the anchor) or ns per call.
const char* RowFigure(const TRunComparison& Comparison, const TRunComparisonRow& Row) {
  // ComparisonMarkdown compares this text with "ns_per_call" to choose a cell's form, and the CSV
  // and JSON carry it as a value; a changed word has to change there too.
  return !Comparison.RelativeTo.empty() && Row.Name != Comparison.RelativeTo ? "relative"
                                                                             : "ns_per_call";
}

const char* SubBenchName(int SubBench) {
  // An index outside the table raises std::out_of_range; a negative one becomes a very large
  // number by the cast and is caught the same way.
  return SubBenchNames.at(static_cast<std::size_t>(SubBench));
}

std::string ComparisonCsv(const TRunComparisonReport& Report) {
  const TRunComparison& Comparison = *Report.Comparison;
  // Eleven columns, which the rows and the only-in lines below have to fill in the same order.
  std::string Text =
      "name,sub_benchmark,figure,median_a,median_b,ratio,ratio_ci_low,ratio_ci_high,p_holm,"
      "drift_percent,verdict\n";
  for (const TRunComparisonRow& Row : Comparison.Rows) {
    // The Printf part starts and ends with a comma, joining the figure's kind before it to the
    // verdict after it. Its seven numbers run from median_a to drift_percent: six significant
    // digits for medians and ratios, three for the p-value and the drift.
    Text += CsvField(Row.Name) + ',' + SubBenchName(Row.SubBench) + ',' +
            RowFigure(Comparison, Row) +
            Printf(",%.6g,%.6g,%.6g,%.6g,%.6g,%.3g,%.3g,", Row.MedianA, Row.MedianB, Row.Ratio,
                   Row.RatioInterval.Low, Row.RatioInterval.High, Row.PValue, Row.DriftPercent) +
            RowVerdict(Row) + '\n';
  }
  // The ten commas leave the nine columns between name and verdict empty, so these lines keep the
  // eleven columns of the others.
  for (const std::string& Name : Comparison.OnlyInA)
    Text += CsvField(Name) + ",,,,,,,,,,only_in_a\n";
  for (const std::string& Name : Comparison.OnlyInB)
    Text += CsvField(Name) + ",,,,,,,,,,only_in_b\n";
  return Text;
}

nlohmann::json RunJson(const TPreciseRun& Run) {
  const TPreciseContext& C = Run.Context;
  // Shared by ComparisonJson and PairJson, so a key changed here changes both documents. The texts
  // go in without PrintableText because the JSON writer does its own escaping.
  return {{"rounds", C.Rounds},
          {"seed", C.Seed},
          {"verdict_series", C.Verdicts == TVerdictSeries::Raw ? "raw" : "normalised"},
          {"address_randomisation", C.AddressRandomisation},
          {"program_version", C.ProgramVersion},
          {"processor", C.Processor},
          {"date_time", C.DateTime}};
}

// Each run's states and which the rows compare (null: the whole runs, or
// none shared).
nlohmann::json HostStatesJson(const TRunComparisonReport& Report) {
  const TComparedHostStates& States = Report.Comparison->HostStates;
  const auto Name = [](const TPreciseRun& Run, int State) {
    // Both branches are made json values by hand: a null and a string have no common type for the
    // conditional operator.
    return State < 0 ? nlohmann::json(nullptr)
                     : nlohmann::json(HostStateName(Run.Context, static_cast<std::size_t>(State)));
  };
  // The keys are there whether or not states were found, so a reader can rely on them; compared_a
  // and compared_b are null when no state was chosen.
  return {{"a", HostStatesToJson(Report.A->Context)},
          {"b", HostStatesToJson(Report.B->Context)},
          {"whole_runs", States.WholeRuns},
          {"shared", States.Shared},
          {"compared_a", Name(*Report.A, States.StateA)},
          {"compared_b", Name(*Report.B, States.StateB)},
          {"times_ratio", States.TimesRatio}};
}

std::string ComparisonJson(const TRunComparisonReport& Report) {
  const TRunComparison& Comparison = *Report.Comparison;
  nlohmann::json Rows = nlohmann::json::array();
  for (const TRunComparisonRow& Row : Comparison.Rows) {
    // The numbers go in at full precision, unlike the CSV's rounded ones; one that is not finite
    // is written as null by the library.
    Rows.push_back({{"name", Row.Name},
                    {"sub_benchmark", SubBenchName(Row.SubBench)},
                    {"figure", RowFigure(Comparison, Row)},
                    {"median_a", Row.MedianA},
                    {"median_b", Row.MedianB},
                    {"ratio", Row.Ratio},
                    {"ratio_ci_low", Row.RatioInterval.Low},
                    {"ratio_ci_high", Row.RatioInterval.High},
                    {"p_holm", Row.PValue},
                    {"drift_percent", Row.DriftPercent},
                    {"verdict", RowVerdict(Row)}});
  }
  // The library makes an object of this list only while each entry is a pair that starts with a
  // string; a single entry of another shape would turn the whole into an array. Its default object
  // sorts the keys, so the written order is alphabetical and not the one seen here.
  const nlohmann::json Document = {
      {"a", RunJson(*Report.A)},
      {"b", RunJson(*Report.B)},
      {"threshold_percent", Report.Options->ThresholdPercent},
      {"alpha", Report.Options->Alpha},
      {"relative_to", Comparison.RelativeTo},
      {"calibration_scale", Comparison.CalibrationScale},
      {"notes", Comparison.Notes},
      {"host_states", HostStatesJson(Report)},
      {"rows", Rows},
      {"only_in_a", Comparison.OnlyInA},
      {"only_in_b", Comparison.OnlyInB},
      {"faster_count", Comparison.Faster},
      {"slower_count", Comparison.Slower},
      {"unchanged_count", Comparison.Unchanged},
      {"undecided_count", Comparison.Undecided},
      {"within_drift_count", Comparison.WithinDrift},
      {"median_absolute_difference_percent", Comparison.MedianAbsoluteDifferencePercent}};
  // Two blanks of indentation for each level. dump raises an exception when a string is not valid
  // UTF-8.
  return Document.dump(2) + '\n';
}

// A markdown table cell: no bar, no line break.
std::string Cell(std::string Text) {
  // A bar would end the cell and shift the columns after it, and a line break would end the row:
  // "a|b" becomes "a/b". Text is a copy, so the caller's string stays as it is.
  std::replace(Text.begin(), Text.end(), '|', '/');
  std::replace(Text.begin(), Text.end(), '\n', ' ');
  return Text;
}

// For a pull request's comment: the verdict first, the rows that moved most
// at the top.
std::string ComparisonMarkdown(const TRunComparisonReport& Report) {
  const TRunComparison& Comparison = *Report.Comparison;
  const TCompareOptions& Options = *Report.Options;
  std::ostringstream Out;
  Out << Printf("### B against A: %d faster, %d slower, %d unchanged, %d undecided\n\n",
                Comparison.Faster, Comparison.Slower, Comparison.Unchanged, Comparison.Undecided);
  // Both pairs have the same type, a label and a pointer to a run, which lets one loop write both
  // lines without copying a run.
  for (const auto& [Label, Run] : {std::pair{"A", Report.A}, std::pair{"B", Report.B}}) {
    Out << "- " << Label << ": " << Cell(Run->Context.ProgramVersion) << ", " << Run->Context.Rounds
        << " rounds, seed " << Run->Context.Seed << ", "
        << Cell(Run->Context.DateTime.empty() ? "no date" : Run->Context.DateTime) << '\n';
  }
  Out << Printf(
      "\nFlagged where significant at %.2g (Mann-Whitney U, Holm-corrected), beyond %.3g%% and "
      "beyond the drift within either run; undecided where a run drifted by more than the "
      "threshold.",
      Options.Alpha, Options.ThresholdPercent);
  if (!Comparison.RelativeTo.empty()) {
    Out << " Relative figures: each subject over `" << Cell(Comparison.RelativeTo)
        << "` in the same rounds of its run (its own row: ns per call).";
  }
  Out << "\n\n";
  // The states' line comes from the same function as the console's, so the two texts agree; Cell
  // keeps it on one line.
  if (const std::string States = HostStatesLine(Report); !States.empty()) {
    Out << Cell(States) << "\n\n";
  }
  // Cell matters here as well: a line break inside a note could end the quoted block early.
  for (const std::string& Note : Comparison.Notes) Out << "> **Note:** " << Cell(Note) << "\n\n";
  // The comparison is const and its rows keep their order for the other reporters, so pointers to
  // them are sorted instead. They stay valid because Comparison.Rows does not change meanwhile.
  std::vector<const TRunComparisonRow*> Rows;
  for (const TRunComparisonRow& Row : Comparison.Rows) Rows.push_back(&Row);
  // The logarithm weighs both directions alike: 0.5 and 2.0 both give 0.693, and 0.90 (0.105)
  // comes before 1.10 (0.095). Rows that moved equally far keep their original order. The ratios
  // have to be positive, since the logarithm of a negative one is NaN, which breaks the ordering a
  // sort needs.
  std::stable_sort(Rows.begin(), Rows.end(), [](const auto* L, const auto* R) {
    return std::fabs(std::log(L->Ratio)) > std::fabs(std::log(R->Ratio));
  });
  // Seven columns; the second line sets their alignment, with the colon on the right for numbers.
  // The rows below must write seven cells too.
  Out << "| Name | Sub | A | B | Ratio B/A [95% CI] | p | Verdict |\n"
         "|:--|:--|--:|--:|:--|--:|:--|\n";
  for (const TRunComparisonRow* Row : Rows) {
    // Made a std::string so that the characters are compared and not the addresses of two
    // literals.
    const bool Times = std::string(RowFigure(Comparison, *Row)) == "ns_per_call";
    // Each time carries its unit in the cell because a relative comparison mixes ratios with the
    // anchor's times in one table.
    const auto Figure = [Times](double Value) {
      return Times ? Ns(Value) + " ns" : Printf("%.4f", Value);
    };
    // A std::string, so that the stars can be joined to it below: a flagged row shows
    // "**slower**", others the bare word.
    const std::string Verdict = RowVerdict(*Row);
    Out << "| " << Cell(Row->Name) << " | " << SubBenchName(Row->SubBench) << " | "
        << Figure(Row->MedianA) << " | " << Figure(Row->MedianB) << " | "
        << Printf("%.4f [%.4f, %.4f]", Row->Ratio, Row->RatioInterval.Low, Row->RatioInterval.High)
        << " | " << Printf("%.2g", Row->PValue) << " | "
        << (Row->Flagged ? "**" + Verdict + "**" : Verdict) << " |\n";
  }
  // Pointers to the two lists, so that neither is copied into the pair.
  for (const auto& [Label, Names] :
       {std::pair{"A", &Comparison.OnlyInA}, std::pair{"B", &Comparison.OnlyInB}}) {
    // A run without names of its own gets no heading.
    if (Names->empty()) continue;
    Out << "\nOnly in " << Label << ":";
    for (const std::string& Name : *Names) Out << " `" << Cell(Name) << "`";
    Out << '\n';
  }
  return Out.str();
}

std::string PairCsv(const TPairComparisonReport& Report) {
  const TPairComparison& Pair = *Report.Pair;
  std::string Text =
      "a,b,sub_benchmark,median_a_ns,median_b_ns,ratio,ratio_ci_low,ratio_ci_high,p,rounds,"
      "verdict\n";
  for (const TPairRow& Row : Pair.Rows) {
    // Both names are repeated on each line, so a line can be understood when taken out of the
    // file. Eleven columns again, the number of rounds standing before the verdict.
    Text += CsvField(Pair.A) + ',' + CsvField(Pair.B) + ',' + SubBenchName(Row.SubBench) +
            Printf(",%.6g,%.6g,%.6g,%.6g,%.6g,%.3g,%d,", Row.MedianA, Row.MedianB, Row.Ratio,
                   Row.RatioInterval.Low, Row.RatioInterval.High, Row.PValue, Row.Rounds) +
            PairVerdictName(Row.Verdict) + '\n';
  }
  // The last line holds the verdict on the pair as a whole. Nine commas leave the eight columns
  // from sub_benchmark to rounds empty, and the empty sub_benchmark tells it from the rows.
  return Text + CsvField(Pair.A) + ',' + CsvField(Pair.B) + ",,,,,,,,," +
         PairVerdictName(Pair.Verdict) + '\n';
}

std::string PairJson(const TPairComparisonReport& Report) {
  const TPairComparison& Pair = *Report.Pair;
  nlohmann::json Rows = nlohmann::json::array();
  for (const TPairRow& Row : Pair.Rows) {
    // The key is "p" here and "p_holm" in ComparisonJson, so a reader of both documents has to
    // look for each name.
    Rows.push_back({{"sub_benchmark", SubBenchName(Row.SubBench)},
                    {"median_a_ns", Row.MedianA},
                    {"median_b_ns", Row.MedianB},
                    {"ratio", Row.Ratio},
                    {"ratio_ci_low", Row.RatioInterval.Low},
                    {"ratio_ci_high", Row.RatioInterval.High},
                    {"p", Row.PValue},
                    {"rounds", Row.Rounds},
                    {"verdict", PairVerdictName(Row.Verdict)}});
  }
  // "verdict" appears on two levels: in each row for one sub-benchmark, and here for the pair as a
  // whole. One run is described, since both subjects come from it.
  const nlohmann::json Document = {{"a", Pair.A},
                                   {"b", Pair.B},
                                   {"run", RunJson(*Report.Run)},
                                   {"threshold_percent", Report.Options->ThresholdPercent},
                                   {"alpha", Report.Options->Alpha},
                                   {"rows", Rows},
                                   {"verdict", PairVerdictName(Pair.Verdict)}};
  return Document.dump(2) + '\n';
}

std::string PairMarkdown(const TPairComparisonReport& Report) {
  const TPairComparison& Pair = *Report.Pair;
  const TCompareOptions& Options = *Report.Options;
  std::ostringstream Out;
  // The heading puts the overall verdict first, with B named before A as in the ratio B/A.
  Out << "### `" << Cell(Pair.B) << "` against `" << Cell(Pair.A)
      << "`: " << PairVerdictName(Pair.Verdict) << "\n\n"
      << Printf(
             "In the same rounds of one run: the median of the rounds' ratios B/A with its "
             "%.0f%% interval; faster or slower where significant at %.2g (Mann-Whitney U) and "
             "beyond %.3g%%, undecided where the interval reaches beyond it.\n\n",
             Report.Run->Context.Level * 100, Options.Alpha, Options.ThresholdPercent)
      << "| Sub | A | B | Ratio B/A [95% CI] | p | Rounds | Verdict |\n"
         "|:--|--:|--:|:--|--:|--:|:--|\n";
  for (const TPairRow& Row : Pair.Rows) {
    // The medians have a fixed "ns" here: a pair's rows are always times, with no anchor to turn
    // them into ratios.
    Out << "| " << SubBenchName(Row.SubBench) << " | " << Ns(Row.MedianA) << " ns | "
        << Ns(Row.MedianB) << " ns | "
        << Printf("%.4f [%.4f, %.4f]", Row.Ratio, Row.RatioInterval.Low, Row.RatioInterval.High)
        << " | " << Printf("%.2g", Row.PValue) << " | " << Row.Rounds << " | "
        << PairVerdictName(Row.Verdict) << " |\n";
  }
  return Out.str();
}

}  // namespace

const TReporter<TRunComparisonReport>& CompareReporter() {
  // Built at the first call and kept until the program ends, so the returned reference stays
  // valid. The four writers stand in the order console, CSV, JSON, markdown; they share one
  // signature, so the compiler would not notice two of them swapped.
  static const TReporter<TRunComparisonReport> Reporter(
      {&ComparisonConsoleText, &ComparisonCsv, &ComparisonJson, &ComparisonMarkdown});
  return Reporter;
}

const TReporter<TPairComparisonReport>& PairReporter() {
  // The same order of formats as in CompareReporter, with the same need to keep it.
  static const TReporter<TPairComparisonReport> Reporter(
      {&PairConsoleText, &PairCsv, &PairJson, &PairMarkdown});
  return Reporter;
}

/*
 * Turns the comparison of two scans into console text, markdown, CSV or JSON, and into an exit
 * code for scripts. The writers take one report and reach its figures through Comparison, which
 * must be set. Console and markdown share the builders of two tables, the winners by point and the
 * subjects that moved, and add the same summary and legend. CSV and JSON walk the points
 * themselves and keep the unchanged rows too. The verdicts arrive with the comparison; here they
 * are only put into words, so a new verdict has to be added to each form.
 */
#include "cli/ScanComparisonReporter.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "cli/CompareCommand.h"
#include "cli/ScanCommand.h"
#include "reporting/ConsoleTable.h"
#include "reporting/ConsoleView.h"
#include "reporting/FigureText.h"
#include "reporting/ReportExport.h"

using nlohmann::json;

namespace {

// "*" flagged, "~" within the drift between runs, "?" undecided, "" the same.
std::string Flag(const TScanComparisonRow& Row) {
  // The first flag that holds wins, so a row both flagged and undecided shows "*". MovedRows
  // relies on the empty text to leave a row out.
  return Row.Flagged ? "*" : Row.WithinDrift ? "~" : Row.Undecided ? "?" : "";
}

// A change takes precedence over a tie. "same" is what remains when neither is set, which includes
// a point where the comparison found no winner to set apart.
std::string WinnerVerdict(const TScanComparisonPoint& Point) {
  return Point.WinnerChanged ? "changed" : Point.WinnerTied ? "tied" : "same";
}

// The CSV writer uses these cells as well and writes them without quoting, so they must stay free
// of commas and quotes.
std::vector<std::string> PointCells(const TScanPoint& Point) {
  return {std::to_string(Point.SLength), std::to_string(Point.SubStrLength),
          MatchPlaceName(Point.Place), MatchCaseName(Point.Case)};
}

std::vector<std::vector<std::string>> WinnerRows(const TScanComparison& C) {
  std::vector<std::vector<std::string>> Rows;
  for (const TScanComparisonPoint& Point : C.Points) {
    std::vector<std::string> Row = PointCells(Point.Point);
    // A scan without a winner at this point has an empty name, shown as "-" so that the cell is
    // not blank.
    Row.insert(Row.end(),
               {Point.BaseWinner.empty() ? "-" : Point.BaseWinner,
                Point.HeadWinner.empty() ? "-" : Point.HeadWinner, WinnerVerdict(Point)});
    Rows.push_back(std::move(Row));
  }
  return Rows;
}

// The rows a reader looks at: flagged, within the drift or undecided.
std::vector<std::vector<std::string>> MovedRows(const TScanComparison& C) {
  std::vector<std::vector<std::string>> Rows;
  for (const TScanComparisonPoint& Point : C.Points) {
    for (const TScanComparisonRow& R : Point.Rows) {
      // Unchanged rows are dropped here, so the table can be empty; the console writer tests for
      // that.
      if (Flag(R).empty()) continue;
      std::vector<std::string> Row = PointCells(Point.Point);
      // Seven cells after the four of the point give the eleven columns of MovedHeader. The ratio
      // is head over base, so less than 1 means a faster head: 90 ns against 100 ns gives 0.9000.
      Row.insert(Row.end(),
                 {R.Name, ScanFigure(R.BaseNs), ScanFigure(R.HeadNs), Printf("%.4f", R.Ratio),
                  Printf("%.4f, %.4f", R.RatioInterval.Low, R.RatioInterval.High),
                  Printf("%.2f", R.DriftPercent), Flag(R)});
      Rows.push_back(std::move(Row));
    }
  }
  return Rows;
}

// Matched by position to the cells of WinnerRows and to the first alignment flags in ConsoleText.
const std::vector<std::string> ComparedWinnerHeader = {
    "S bytes", "SubStr", "match", "case", "base winner", "head winner", "winner"};
const std::vector<std::string> MovedHeader = {
    "S bytes",      "SubStr",          "match",        "case",    "subject", "base ns/call",
    "head ns/call", "ratio head/base", "95% interval", "drift %", "flag"};

// The first two lines are always there; the others appear only when their count or list is not
// empty, so an ordinary comparison stays short.
std::vector<std::string> Summary(const TScanComparisonReport& R) {
  const TScanComparison& C = *R.Comparison;
  int Tied = 0;
  for (const TScanComparisonPoint& Point : C.Points) Tied += Point.WinnerTied ? 1 : 0;
  std::vector<std::string> Lines;
  Lines.push_back(Printf("%d of %zu points changed winner (%d more between subjects tied there)",
                         C.WinnersChanged, C.Points.size(), Tied));
  Lines.push_back(
      Printf("%d subjects faster, %d slower, %d faster at some points and slower at "
             "others, %d unchanged, %d undecided (threshold %.3g%%)",
             C.Faster, C.Slower, C.Mixed, C.Unchanged, C.Undecided, R.ThresholdPercent));
  if (C.MovedAsAWhole > 0) {
    Lines.push_back(
        Printf("At %d points the subjects as a whole moved beyond the threshold (the "
               "host's state changed between the scans): their rows are undecided",
               C.MovedAsAWhole));
  }
  if (C.PointsOnlyInBase > 0 || C.PointsOnlyInHead > 0) {
    Lines.push_back(Printf("%d points only in the base, %d only in the head", C.PointsOnlyInBase,
                           C.PointsOnlyInHead));
  }
  const auto Names = [](const std::vector<std::string>& List) {
    std::string Text;
    for (const std::string& Name : List) Text += (Text.empty() ? "" : ", ") + Name;
    return Text;
  };
  if (!C.OnlyInBase.empty()) Lines.push_back("Only in the base: " + Names(C.OnlyInBase));
  if (!C.OnlyInHead.empty()) Lines.push_back("Only in the head: " + Names(C.OnlyInHead));
  return Lines;
}

// The compiler joins the pieces into one string without line ends; the console writer wraps it to
// the width, and markdown uses it as one paragraph.
const char* const Legend =
    "Head over base per point and subject: ns per call and their ratio with its 95% interval "
    "(the two figures' intervals together). Flagged (*): beyond the threshold, outside the "
    "interval and beyond the drift (the two figures' intervals for another run together: a "
    "scan at another time moves it by about that much); ~ within that drift; ? undecided (the "
    "interval or the drift is wider than the threshold, or the point's subjects moved as a "
    "whole). A winner changed where neither scan's winner is tied with the other's.";

std::string ConsoleText(const TScanComparisonReport& R) {
  const TScanComparison& C = *R.Comparison;
  const int Width = ConsoleWidth();
  std::ostringstream Out;
  // The names and notes come from the report's data, so they go through PrintableText before they
  // reach the console.
  Out << "A, the base: " << PrintableText(R.BaseName)
      << "\nB, the head: " << PrintableText(R.HeadName) << '\n';
  for (const std::string& Note : C.Notes) Out << "Note: " << PrintableText(Note) << '\n';
  Out << FitProse(Legend, Width) << "\n\n";
  TTableLayout Layout;
  Layout.RightAligned = {true, true, false, false, false, false, false};
  // Set once and kept for the second table as well, since only the alignment flags are replaced
  // further down.
  Layout.NamePrefix = "Skavix_";
  Out << FitTable(ComparedWinnerHeader, WinnerRows(C), Layout, Width) << '\n';
  // Built once and kept, because the rows decide between the plain sentence and the table.
  const std::vector<std::vector<std::string>> Moved = MovedRows(C);
  if (Moved.empty()) {
    Out << "No subject moved beyond the threshold at any point, and none is undecided.\n";
  } else {
    // Eleven flags now, for MovedHeader. The interval and the flag stay on the left as text.
    Layout.RightAligned = {true, true, false, false, false, true, true, true, false, true, false};
    Out << "The subjects that moved or cannot tell, by point:\n"
        << FitTable(MovedHeader, Moved, Layout, Width) << '\n';
  }
  for (const std::string& Line : Summary(R)) Out << FitProse(Line, Width) << '\n';
  return Out.str();
}

std::string MarkdownText(const TScanComparisonReport& R) {
  const TScanComparison& C = *R.Comparison;
  std::string Text = "# Two scans compared\n\n- A, the base: " + R.BaseName +
                     "\n- B, the head: " + R.HeadName + '\n';
  for (const std::string& Note : C.Notes) Text += "- Note: " + Note + '\n';
  for (const std::string& Line : Summary(R)) Text += "- " + Line + '\n';
  // The std::string at the start is needed: two plain character pointers cannot be joined with +.
  Text += std::string("\n") + Legend + "\n\n## Winners\n\n" +
          MarkdownTableOf(ComparedWinnerHeader, WinnerRows(C));
  Text += "\n## The subjects that moved or cannot tell\n\n" +
          MarkdownTableOf(MovedHeader, MovedRows(C));
  return Text;
}

std::string CsvText(const TScanComparisonReport& R) {
  std::ostringstream Out;
  Out << "s_length_bytes,substr_length_bytes,match,match_case,subject,base_ns_per_call,"
         "head_ns_per_call,ratio,ratio_low,ratio_high,drift_percent,flag,base_winner,"
         "head_winner,winner\n";
  // One line per subject and point, unchanged ones included with an empty flag. The point's
  // winners are repeated on each line, and a point without rows gives no line at all.
  for (const TScanComparisonPoint& Point : R.Comparison->Points) {
    for (const TScanComparisonRow& Row : Point.Rows) {
      for (const std::string& Cell : PointCells(Point.Point)) Out << Cell << ',';
      // Names may need quoting, so they go through CsvField. A missing winner stays an empty field
      // here, not the "-" of the tables.
      Out << CsvField(Row.Name) << ','
          << Printf("%.6g,%.6g,%.6g,%.6g,%.6g,%.4g", Row.BaseNs, Row.HeadNs, Row.Ratio,
                    Row.RatioInterval.Low, Row.RatioInterval.High, Row.DriftPercent)
          << ',' << Flag(Row) << ',' << CsvField(Point.BaseWinner) << ','
          << CsvField(Point.HeadWinner) << ',' << WinnerVerdict(Point) << '\n';
    }
  }
  return Out.str();
}

std::string JsonText(const TScanComparisonReport& R) {
  const TScanComparison& C = *R.Comparison;
  json Points = json::array();
  for (const TScanComparisonPoint& Point : C.Points) {
    json Rows = json::array();
    for (const TScanComparisonRow& Row : Point.Rows) {
      // A braced list of pairs that each start with a string becomes a JSON object, so each entry
      // must keep the form of key and value.
      Rows.push_back({{"subject", Row.Name},
                      {"base_ns_per_call", Row.BaseNs},
                      {"head_ns_per_call", Row.HeadNs},
                      {"ratio", Row.Ratio},
                      {"ratio_low", Row.RatioInterval.Low},
                      {"ratio_high", Row.RatioInterval.High},
                      {"drift_percent", Row.DriftPercent},
                      {"significant", Row.Significant},
                      {"within_drift", Row.WithinDrift},
                      {"flagged", Row.Flagged},
                      {"moved_as_a_whole", Row.MovedAsAWhole},
                      {"undecided", Row.Undecided}});
    }
    // A missing winner becomes null, which a reader can tell from a name. Both branches are made
    // json because the conditional needs one common type.
    const auto Name = [](const std::string& Winner) {
      return Winner.empty() ? json(nullptr) : json(Winner);
    };
    Points.push_back({{"s_length_bytes", Point.Point.SLength},
                      {"substr_length_bytes", Point.Point.SubStrLength},
                      {"match", MatchPlaceName(Point.Point.Place)},
                      {"match_case", MatchCaseName(Point.Point.Case)},
                      {"base_winner", Name(Point.BaseWinner)},
                      {"head_winner", Name(Point.HeadWinner)},
                      {"winner_changed", Point.WinnerChanged},
                      {"winner_tied", Point.WinnerTied},
                      {"common_shift_percent", Point.CommonShiftPercent},
                      {"rows", Rows}});
  }
  // The counts are written even when zero, unlike the lines of Summary, so a reader finds the same
  // keys in each document.
  const json Document = {{"job", "scan-compare"},
                         {"base", R.BaseName},
                         {"head", R.HeadName},
                         {"threshold_percent", R.ThresholdPercent},
                         {"notes", C.Notes},
                         {"winners_changed_count", C.WinnersChanged},
                         {"faster_count", C.Faster},
                         {"slower_count", C.Slower},
                         {"mixed_count", C.Mixed},
                         {"unchanged_count", C.Unchanged},
                         {"undecided_count", C.Undecided},
                         {"points_moved_as_a_whole_count", C.MovedAsAWhole},
                         {"points_only_in_base_count", C.PointsOnlyInBase},
                         {"points_only_in_head_count", C.PointsOnlyInHead},
                         {"only_in_base", C.OnlyInBase},
                         {"only_in_head", C.OnlyInHead},
                         {"points", Points}};
  return Document.dump(1) + '\n';
}

}  // namespace

const TReporter<TScanComparisonReport>& ScanComparisonReporter() {
  static const TReporter<TScanComparisonReport> Reporter(
      {&ConsoleText, &CsvText, &JsonText, &MarkdownText});
  return Reporter;
}

// Any decided change gives 1, a faster subject as much as a slower one, and outranks undecided
// ones: one slower and three undecided give 1, three undecided alone give
// CompareUndecidedExitCode. Points or subjects found in just one of the scans have no effect on
// the code.
int ScanComparisonExitCode(const TScanComparison& Comparison) {
  if (Comparison.WinnersChanged > 0 || Comparison.Faster > 0 || Comparison.Slower > 0 ||
      Comparison.Mixed > 0) {
    return 1;
  }
  return Comparison.Undecided > 0 ? CompareUndecidedExitCode : 0;
}

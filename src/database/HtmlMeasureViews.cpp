/*
 * Turns stored run results into rated columns, one per machine, and renders them as HTML.
 * HeatViewOf picks each machine's runs, passes their rows to the filler for the measure and then
 * calls Rate, so Ratio, Tie and Best are ready before a view is drawn. HeatMap and WinnerTable
 * only read finished views and append to the caller's string. The fillers keep a subject's first
 * cell, so runs must reach them newest first. Names are plain text inside the views and are
 * escaped when written.
 */
#include "database/HtmlMeasureViews.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "database/HtmlText.h"
#include "measurement/PreciseSubject.h"

namespace {

using TResultsOf = std::vector<TSqlRow>;

// Green at the best, through yellow to red at three times the best and beyond.
std::string Colour(double Ratio) {
  // On a log scale equal factors give equal steps of hue: ratio 1 gives hue 120 (green), about
  // 1.73 (the square root of 3) gives 60 (yellow), 3 gives 0 (red). The clamp keeps ratios under 1
  // green and those above 3 red.
  const double T = std::clamp(std::log(Ratio) / std::log(3.0), 0.0, 1.0);
  const int Hue = static_cast<int>(std::lround(120.0 * (1.0 - T)));
  return "hsl(" + std::to_string(Hue) + ",70%,72%)";
}

// Gathers one run's rows into whole cells first and only then offers them to the column, so a
// cell's figures come from a single run and are not mixed with another run's.
void FillFromPrecise(THeatColumn& Column, const TResultsOf& Rows, std::int64_t RunId) {
  std::map<std::string, THeatCell> Cells;
  for (const TSqlRow& R : Rows) {
    const std::string Metric = AsText(R[3]);
    const int Sub = static_cast<int>(AsInt(R[2]));
    // The range check also protects the at(B) calls below, which would throw for an index outside
    // the two sub-benchmarks.
    if (AsText(R[1]) == "sweep" || Sub < 1 || Sub > 2) continue;
    const auto B = static_cast<std::size_t>(Sub - 1);
    THeatCell& Cell = Cells[AsText(R[0])];
    Cell.Kind = AsText(R[1]);
    Cell.RunId = RunId;
    // The two sub-benchmarks' rows add up to the total, and so do their interval ends: 100 [98,
    // 103] and 50 [49, 52] give 150 [147, 155]. value_or(0.0) starts the sum at the first row, so
    // Low and High stay empty for a subject without such rows.
    if (Metric == "median_score") {
      Cell.SubBench.at(B) = AsDouble(R[4]);
      Cell.Value += AsDouble(R[4]);
      Cell.Low = Cell.Low.value_or(0.0) + AsDouble(R[5]);
      Cell.High = Cell.High.value_or(0.0) + AsDouble(R[6]);
    } else if (Metric == "median_ns") {
      Cell.Ns.at(B) = AsDouble(R[4]);
      // An interval is kept only with both ends present; otherwise the median stands alone and
      // Figures leaves out the brackets.
      if (!IsNull(R[5]) && !IsNull(R[6])) Cell.NsInterval.at(B) = {AsDouble(R[5]), AsDouble(R[6])};
    }
  }
  for (auto& [Name, Cell] : Cells) {
    // A subject without a positive score is dropped, even if it has ns figures, which leaves its
    // place free for an earlier run of the same build. try_emplace does not overwrite a cell
    // already there.
    if (Cell.Value > 0.0) Column.Cells.try_emplace(Name, Cell);  // later runs came first
  }
}

// Slot 0 of each array holds the overall score, slots 1 and 2 the sub-benchmarks; -1 marks a slot
// with no row yet. Cells made here have no interval and no ns figures.
void FillFromBenchmark(THeatColumn& Column, const TResultsOf& Rows, std::int64_t RunId) {
  // The fastest line of each candidate (Bench Test repeats them).
  std::map<std::string, std::array<double, 3>> Best;
  std::map<std::string, std::string> Kinds;
  for (const TSqlRow& R : Rows) {
    if (AsText(R[3]) != "score") continue;
    // A negative number becomes a huge unsigned one in the cast, so the single test against 2
    // rejects both ends of the range.
    const auto Sub = static_cast<std::size_t>(AsInt(R[2]));
    if (Sub > 2) continue;
    auto [It, New] = Best.try_emplace(AsText(R[0]), std::array<double, 3>{-1.0, -1.0, -1.0});
    Kinds[AsText(R[0])] = AsText(R[1]);
    double& Slot = It->second.at(Sub);
    // Each slot takes its own minimum, so the parts need not come from one line or add up to the
    // total: 200 (120 + 80) and 198 (121 + 77) give 198 with parts 120 and 77.
    if (Slot < 0.0 || AsDouble(R[4]) < Slot) Slot = AsDouble(R[4]);
  }
  for (const auto& [Name, Scores] : Best) {
    // Without an overall score there is nothing to rate, so the subject gets no cell from this
    // run.
    if (Scores[0] < 0.0) continue;
    THeatCell Cell;
    Cell.Kind = Kinds[Name];
    Cell.RunId = RunId;
    Cell.Value = Scores[0];
    Cell.SubBench = {Scores[1], Scores[2]};
    Column.Cells.try_emplace(Name, Cell);
  }
}

// The best candidate of a column, and every cell over it.
void Rate(THeatColumn& Column) {
  for (const auto& [Name, Cell] : Column.Cells) {
    // Baselines and loaded routines cannot become the best, yet they are rated against it below,
    // so their ratio can fall under 1.
    if (Cell.Kind != "candidate") continue;
    // The empty test must come first, as at() would throw for a name not in the map. The strict
    // comparison lets the first name in map order win among equal values.
    if (Column.Best.empty() || Cell.Value < Column.Cells.at(Column.Best).Value) Column.Best = Name;
  }
  // With no candidate in the column every Ratio stays empty; HeatMap then draws dashes and
  // WinnerTable a row of dashes.
  if (Column.Best.empty()) return;
  const THeatCell Best = Column.Cells.at(Column.Best);
  for (auto& [Name, Cell] : Column.Cells) {
    if (Best.Value > 0.0) Cell.Ratio = Cell.Value / Best.Value;
    // Two intervals meet when each starts no later than the other ends: against a best of [147,
    // 155], [154, 160] ties and [156, 160] does not. Equal values tie even without intervals,
    // which is the only way for benchmark cells. The best itself is not marked.
    Cell.Tie = Name != Column.Best &&
               (Cell.Value == Best.Value || (Cell.Low && Cell.High && Best.Low && Best.High &&
                                             *Cell.Low <= *Best.High && *Cell.High >= *Best.Low));
  }
}

// Builds the hover text as plain text with names unescaped; the caller must escape the whole
// result once.
std::string Figures(TReportMeasure Measure, const THeatColumn& Column, const std::string& Name,
                    const THeatCell& Cell) {
  std::string Text = Name + " on " + Column.Machine.Tag + " (" + MeasureText(Measure) +
                     "): " + HtmlFixed(Cell.Value, 1) + " points (SubBench1 " +
                     HtmlFixed(Cell.SubBench[0], 1) + " + SubBench2 " +
                     HtmlFixed(Cell.SubBench[1], 1) + " points)";
  if (Cell.Low && Cell.High)
    Text += ", 95% [" + HtmlFixed(*Cell.Low, 1) + ", " + HtmlFixed(*Cell.High, 1) + "] points";
  for (std::size_t B = 0; B < 2; ++B) {
    // Benchmark cells have no ns figures, so this loop adds nothing for them.
    if (!Cell.Ns.at(B)) continue;
    Text += "; SubBench" + std::to_string(B + 1) + " " + HtmlFixed(*Cell.Ns.at(B), 2) + " ns/call";
    if (Cell.NsInterval.at(B)) {
      Text += " [" + HtmlFixed(Cell.NsInterval.at(B)->first, 2) + ", " +
              HtmlFixed(Cell.NsInterval.at(B)->second, 2) + "]";
    }
  }
  if (Cell.Ratio)
    Text += "; " + HtmlFixed(*Cell.Ratio, 3) + "x the best candidate (" + Column.Best + ")";
  if (Cell.Tie) Text += " (tie: intervals overlap)";
  return Text + "; " + (Measure == TReportMeasure::Precise ? "precise" : "benchmark") + " run " +
         std::to_string(Cell.RunId) + ", build " + Column.Build;
}

// The copies' spread per algorithm: slowest copy over fastest, the largest one.
std::pair<std::string, double> CopySpread(const THeatColumn& Column) {
  // Lowest and highest value of each copy group; both start at the first copy's value.
  std::map<std::string, std::pair<double, double>> Range;
  for (const auto& [Name, Cell] : Column.Cells) {
    const std::string Group = CopyGroupName(Name);
    // A name that is its own group is not a numbered copy of anything and has no spread to
    // measure.
    if (Group == Name) continue;
    auto [It, New] = Range.try_emplace(Group, Cell.Value, Cell.Value);
    It->second.first = std::min(It->second.first, Cell.Value);
    It->second.second = std::max(It->second.second, Cell.Value);
  }
  std::pair<std::string, double> Worst{"", 1.0};
  for (const auto& [Group, MinMax] : Range) {
    // Copies at 100, 104 and 110 points give 1.10. A lowest value of zero counts as no spread,
    // which avoids the division.
    const double Ratio = MinMax.first > 0.0 ? MinMax.second / MinMax.first : 1.0;
    // Because the start is 1.0 and the comparison strict, single or equally fast copies leave the
    // name empty, which WinnerTable shows as a dash.
    if (Ratio > Worst.second) Worst = {Group, Ratio};
  }
  return Worst;
}

// Rows of a view: the candidates (and loaded routines) by the geometric mean
// of their ratios, then the baselines, the references.
std::vector<std::string> RowsOf(const THeatView& View) {
  // Sum of the ratios' logarithms and their count, per subject over all columns. The mean
  // logarithm sorts just like the geometric mean, so no exp is needed here.
  std::map<std::string, std::pair<double, int>> LogSums;
  std::map<std::string, bool> Reference;
  for (const THeatColumn& Column : View.Columns) {
    for (const auto& [Name, Cell] : Column.Cells) {
      auto& Sum = LogSums[Name];
      Reference[Name] = Cell.Kind == "baseline";
      if (Cell.Ratio && *Cell.Ratio > 0.0) {
        Sum.first += std::log(*Cell.Ratio);
        ++Sum.second;
      }
    }
  }
  std::vector<std::tuple<bool, double, std::string>> Sorted;
  Sorted.reserve(LogSums.size());
  for (const auto& [Name, Sum] : LogSums) {
    // A subject with no usable ratio gets an infinite mean and so sinks to the end of its group
    // instead of leading it with 0.
    Sorted.emplace_back(Reference[Name], Sum.second > 0 ? Sum.first / Sum.second : HUGE_VAL, Name);
  }
  // Tuples compare left to right: false before true puts the baselines last, then the lower mean
  // comes first, then the name settles equal means. HeatMap relies on the baselines being together
  // at the end.
  std::ranges::sort(Sorted);
  std::vector<std::string> Out;
  Out.reserve(Sorted.size());
  for (const auto& Row : Sorted) Out.push_back(std::get<2>(Row));
  return Out;
}

}  // namespace

// The fillers here and ExtrasOf in the report read these columns by position, so a change to the
// SELECT list must be made in them too. No row order is requested; readers have to gather by
// subject name.
TResultsOf RunResultRows(IDatabase& Db, std::int64_t RunId) {
  return Db.Query(
      "SELECT s.name, s.kind, r.sub_benchmark, r.metric, r.value, r.interval_low, "
      "r.interval_high FROM result r JOIN subject s ON s.id = r.subject_id WHERE r.run_id = ?",
      {RunId});
}

// Per machine the runs of one kind of the latest build that has one, each
// subject from the latest run that measured it.
THeatView HeatViewOf(IDatabase& Db, TReportMeasure Measure,
                     const std::vector<TStoredMachine>& Machines,
                     const std::vector<TStoredRun>& Runs) {
  const std::string Kind = Measure == TReportMeasure::Precise ? "precise" : "benchmark";
  THeatView View;
  View.Measure = Measure;
  for (const TStoredMachine& Machine : Machines) {
    std::vector<TStoredRun> Own;
    for (const TStoredRun& Run : Runs) {
      if (Run.MachineId == Machine.Id && Run.Kind == Kind) Own.push_back(Run);
    }
    // A machine without a run of this kind gets no column; the test also guards the back() calls
    // below.
    if (Own.empty()) continue;
    // The latest build is thus the one run last, whatever its id: measuring an older build again
    // makes that build the column's.
    const std::int64_t LatestBuild = Own.back().BuildId;  // Runs are in the order they were made
    THeatColumn Column;
    Column.Machine = Machine;
    Column.Build = BuildName(Own.back());
    // Newest first, so the first cell stored for a subject is its latest. If run 9 measured A and
    // run 7 of the same build A and B, A comes from 9 and B from 7.
    for (auto Run = Own.rbegin(); Run != Own.rend(); ++Run) {
      // Skips rather than stops, since runs of another build may lie between those of this one.
      if (Run->BuildId != LatestBuild) continue;
      if (Measure == TReportMeasure::Precise) {
        FillFromPrecise(Column, RunResultRows(Db, Run->Id), Run->Id);
      } else {
        FillFromBenchmark(Column, RunResultRows(Db, Run->Id), Run->Id);
      }
    }
    // Must wait until every run has been read, as an earlier run can still add the best candidate.
    Rate(Column);
    View.Columns.push_back(std::move(Column));
  }
  return View;
}

std::string MeasureText(TReportMeasure Measure) {
  return Measure == TReportMeasure::Precise ? "precise median" : "Benchmark All fastest of ten";
}

// The ids built from this prefix are link targets: the section gets "precise-view" or
// "benchmark-view", which the report's navigation uses, and each row the prefix plus its subject's
// id part.
void HeatMap(std::string& H, const THeatView& View) {
  const bool Precise = View.Measure == TReportMeasure::Precise;
  const std::string Id = Precise ? "precise" : "benchmark";
  H += "<h2 id=\"" + Id + "-view\">" +
       (Precise ? std::string("Precise runs: median time")
                : std::string("Benchmark All: fastest of ten runs")) +
       "</h2>\n<p>";
  H += Precise ? "Each cell: the subject's median time in a precise run (both sub-benchmarks on "
                 "the benchmark's scale, in points; lower is faster) over the best candidate's "
                 "on that machine, the latest build with a precise run. A green frame: its 95% "
                 "interval meets the best candidate's."
               : "Each cell: the subject's Benchmark All score (the fastest of ten runs of each "
                 "sub-benchmark, in points; lower is faster; no interval) over the best "
                 "candidate's on that machine, the latest build with a Benchmark All.";
  H += " Baselines stand below the candidates as references (a ratio under 1.00x: faster than "
       "the best candidate); they are never the denominator. Hover a cell for its figures.</p>\n";
  // The heading above is written even for an empty view, so the navigation link still has a
  // target.
  if (View.Columns.empty()) {
    H += "<p class=\"empty\">No " + std::string(Precise ? "precise run" : "Benchmark All") +
         " stored.</p>\n";
    return;
  }
  H += "<table class=\"heatmap\" id=\"" + Id + "\"><thead><tr><th>subject</th>";
  for (const THeatColumn& Column : View.Columns) {
    H += "<th class=\"machine\" title=\"" + HtmlEscaped(Column.Machine.Processor) + "\">" +
         HtmlMachineLink(Column.Machine.Tag) + "<br><small>build " + HtmlEscaped(Column.Build) +
         "</small></th>";
  }
  H += "<th>geometric mean of ratios</th></tr></thead><tbody>\n";
  bool References = false;
  // Each row goes over the columns twice: first for the kind and the mean, as the row's class and
  // the separator come before its cells, then for the cells.
  for (const std::string& Name : RowsOf(View)) {
    std::optional<std::string> Kind;
    double LogSum = 0.0;
    int Count = 0;
    for (const THeatColumn& Column : View.Columns) {
      const auto Found = Column.Cells.find(Name);
      if (Found == Column.Cells.end()) continue;
      Kind = Found->second.Kind;
      if (Found->second.Ratio && *Found->second.Ratio > 0.0) {
        LogSum += std::log(*Found->second.Ratio);
        ++Count;
      }
    }
    const bool Reference = Kind == "baseline";
    // Written once, before the first baseline. The span covers the machine columns plus the
    // subject and mean columns: 3 machines give 5.
    if (Reference && !References) {
      References = true;
      H += "<tr class=\"references\"><th colspan=\"" + std::to_string(View.Columns.size() + 2) +
           "\">references (baselines)</th></tr>\n";
    }
    H += "<tr class=\"subject" + std::string(Reference ? " reference" : "") + "\" id=\"" + Id +
         "-" + HtmlIdPart(Name) + "\"><th>" + HtmlEscaped(Name) + "</th>";
    for (const THeatColumn& Column : View.Columns) {
      const auto Found = Column.Cells.find(Name);
      // Cells without a ratio also get the dash, so the dereferences of Ratio below hold a value.
      if (Found == Column.Cells.end() || !Found->second.Ratio) {
        H += "<td class=\"cell none\" title=\"not measured on " + HtmlEscaped(Column.Machine.Tag) +
             "\">-</td>";
        continue;
      }
      const THeatCell& Cell = Found->second;
      // Escaped once and used twice, in the title attribute and in the hover box.
      const std::string Text = HtmlEscaped(Figures(View.Measure, Column, Name, Cell));
      H += "<td class=\"cell";
      H += Name == Column.Best ? " best" : "";
      H += Cell.Tie ? " tie" : "";
      H += Reference ? " reference" : "";
      H += "\"";
      // Baselines get no inline colour, which would override the background their class has in the
      // style sheet.
      if (!Reference) H += " style=\"background:" + Colour(*Cell.Ratio) + "\"";
      H += " title=\"";
      H += Text;
      H += "\"><a href=\"#run-" + std::to_string(Cell.RunId) + "\">" + HtmlFixed(*Cell.Ratio, 2) +
           "x</a><span class=\"tip\">";
      H += Text;
      H += "</span></td>";
    }
    H += "<td>";
    // Back from the mean logarithm to the geometric mean: ratios 1.00 and 1.21 give 1.100x.
    H += Count > 0 ? HtmlFixed(std::exp(LogSum / Count), 3) + "x" : std::string("-");
    H += "</td></tr>\n";
  }
  H += "</tbody></table>\n";
}

void WinnerTable(std::string& H, const THeatView& Precise, const THeatView& Benchmark) {
  H += "<h2>Winner and placement per machine</h2>\n<table id=\"winners\"><thead><tr>"
       "<th>machine</th><th>measure</th><th>build</th><th>winner</th><th>its fastest copy</th>"
       "<th>largest copies' spread (slowest over fastest copy)</th></tr></thead><tbody>\n";
  // Goes through pointers so that neither view is copied.
  for (const THeatView* View : {&Precise, &Benchmark}) {
    for (const THeatColumn& Column : View->Columns) {
      H += "<tr><td>" + HtmlMachineLink(Column.Machine.Tag) + "</td><td>" +
           MeasureText(View->Measure) + "</td><td>" + HtmlEscaped(Column.Build) + "</td>";
      // The dashes fill the last three columns, and the continue keeps at() from throwing on an
      // empty name.
      if (Column.Best.empty()) {
        H += "<td>-</td><td>-</td><td>-</td></tr>\n";
        continue;
      }
      const THeatCell& Best = Column.Cells.at(Column.Best);
      // The best cell's name is that of a single copy; its group name is shown as the winner.
      H += "<td>" + HtmlEscaped(CopyGroupName(Column.Best)) + "</td><td>" +
           HtmlEscaped(Column.Best) + " (" + HtmlFixed(Best.Value, 1) + " points, " +
           HtmlRunLink(Best.RunId) + ")</td>";
      const auto [Spread, Ratio] = CopySpread(Column);
      // A ratio of 1.10 is written as +10.0%. The group with the largest spread need not be the
      // winner's.
      H += "<td>" +
           (Spread.empty()
                ? std::string("-")
                : HtmlEscaped(Spread) + ": +" + HtmlFixed(100.0 * (Ratio - 1.0), 1) + "%") +
           "</td></tr>\n";
    }
  }
  H += "</tbody></table>\n";
}

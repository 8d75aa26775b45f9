#include "database/HtmlReport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "database/Catalogue.h"
#include "measurement/PreciseSubject.h"

namespace {

struct TCell {
  double Value = 0.0;  // on the benchmark's scale: lower is faster
  std::optional<double> Low, High;
  std::array<double, 2> SubBench{};
  std::string Source;           // "precise run 12" or "benchmark run 3"
  std::optional<double> Ratio;  // over the best on its machine
  bool Tie = false;             // its interval meets the best's
  std::array<std::optional<double>, 2> Instructions;
};

struct TColumn {
  TStoredMachine Machine;
  std::string Build;
  std::map<std::string, TCell> Cells;  // by subject name
  std::string Best;
  std::vector<std::pair<std::string, std::array<double, 2>>> Sweeps;  // algorithm, ratio per sub
};

std::string Escaped(const std::string& Text) {
  std::string Out;
  for (const char C : Text) {
    switch (C) {
      case '&':
        Out += "&amp;";
        break;
      case '<':
        Out += "&lt;";
        break;
      case '>':
        Out += "&gt;";
        break;
      case '"':
        Out += "&quot;";
        break;
      case '\'':
        Out += "&#39;";
        break;
      default:
        Out += C;
    }
  }
  return Out;
}

std::string Fixed(double Value, int Decimals) {
  std::array<char, 64> Buffer{};
  std::snprintf(Buffer.data(), Buffer.size(), "%.*f", Decimals, Value);
  return Buffer.data();
}

// Green at the best, through yellow to red at three times the best and beyond.
std::string Colour(double Ratio) {
  const double T = std::clamp(std::log(Ratio) / std::log(3.0), 0.0, 1.0);
  const int Hue = static_cast<int>(std::lround(120.0 * (1.0 - T)));
  return "hsl(" + std::to_string(Hue) + ",70%,72%)";
}

using TResultsOf = std::vector<TSqlRow>;

TResultsOf ResultsOf(IDatabase& Db, std::int64_t RunId) {
  return Db.Query(
      "SELECT s.name, s.kind, r.sub_benchmark, r.metric, r.value, r.interval_low, "
      "r.interval_high FROM result r JOIN subject s ON s.id = r.subject_id WHERE r.run_id = ?",
      {RunId});
}

void FillFromPrecise(TColumn& Column, const TResultsOf& Rows, std::int64_t RunId) {
  for (const TSqlRow& R : Rows) {
    if (AsText(R[3]) != "median_score" || AsText(R[1]) == "sweep") continue;
    const int Sub = static_cast<int>(AsInt(R[2]));
    if (Sub < 1 || Sub > 2) continue;
    TCell& Cell = Column.Cells[AsText(R[0])];
    Cell.Source = "precise run " + std::to_string(RunId);
    Cell.SubBench.at(static_cast<std::size_t>(Sub - 1)) = AsDouble(R[4]);
    Cell.Value += AsDouble(R[4]);
    Cell.Low = Cell.Low.value_or(0.0) + AsDouble(R[5]);
    Cell.High = Cell.High.value_or(0.0) + AsDouble(R[6]);
  }
}

void FillFromBenchmark(TColumn& Column, const TResultsOf& Rows, std::int64_t RunId) {
  // The fastest line of each candidate (Bench Test repeats them).
  std::map<std::string, std::array<double, 3>> Best;
  for (const TSqlRow& R : Rows) {
    if (AsText(R[3]) != "score") continue;
    const auto Sub = static_cast<std::size_t>(AsInt(R[2]));
    if (Sub > 2) continue;
    auto [It, New] = Best.try_emplace(AsText(R[0]), std::array<double, 3>{-1.0, -1.0, -1.0});
    double& Slot = It->second.at(Sub);
    if (Slot < 0.0 || AsDouble(R[4]) < Slot) Slot = AsDouble(R[4]);
  }
  for (const auto& [Name, Scores] : Best) {
    if (Scores[0] < 0.0) continue;
    TCell& Cell = Column.Cells[Name];
    Cell.Source = "benchmark run " + std::to_string(RunId);
    Cell.Value = Scores[0];
    Cell.SubBench = {Scores[1], Scores[2]};
  }
}

std::vector<TColumn> Columns(IDatabase& Db) {
  const std::vector<TStoredMachine> Machines = StoredMachines(Db);
  const std::vector<TStoredRun> Runs = StoredRuns(Db, std::nullopt);
  std::vector<TColumn> Out;
  for (const TStoredMachine& Machine : Machines) {
    std::vector<TStoredRun> Own;
    for (const TStoredRun& Run : Runs) {
      if (Run.MachineId == Machine.Id) Own.push_back(Run);
    }
    if (Own.empty()) continue;
    // Its latest build: the build of its latest run (a copy: the erase below
    // moves the runs).
    const TStoredRun Latest = *std::ranges::max_element(
        Own, [](const TStoredRun& A, const TStoredRun& B) { return IsLater(B, A); });
    std::erase_if(Own, [&Latest](const TStoredRun& Run) { return Run.BuildId != Latest.BuildId; });
    TColumn Column;
    Column.Machine = Machine;
    Column.Build = Latest.ProgramVersion + (Latest.Compiler.empty() ? "" : ", " + Latest.Compiler);
    // Each subject from the latest run that measured it, a precise run's
    // median before a benchmark's score (both on the benchmark's scale).
    std::ranges::sort(Own, [](const TStoredRun& A, const TStoredRun& B) { return IsLater(B, A); });
    for (const char* Kind : {"benchmark", "precise"}) {
      for (const TStoredRun& Run : Own) {
        if (Run.Kind != Kind) continue;
        TColumn Measured;
        if (Run.Kind == "precise") {
          FillFromPrecise(Measured, ResultsOf(Db, Run.Id), Run.Id);
        } else {
          FillFromBenchmark(Measured, ResultsOf(Db, Run.Id), Run.Id);
        }
        for (auto& [Name, Cell] : Measured.Cells) Column.Cells[Name] = Cell;
      }
    }
    if (const auto Cost = LatestOfKind(Own, "cost")) {
      for (const TSqlRow& R : ResultsOf(Db, Cost->Id)) {
        const auto Sub = AsInt(R[2]);
        if (AsText(R[3]) != "instructions_per_call" || Sub < 1 || Sub > 2) continue;
        const auto Found = Column.Cells.find(AsText(R[0]));
        if (Found != Column.Cells.end()) {
          Found->second.Instructions.at(static_cast<std::size_t>(Sub - 1)) = AsDouble(R[4]);
        }
      }
    }
    if (const auto Sweep = LatestOfKind(Own, "sweep")) {
      std::map<std::string, std::array<double, 2>> Ratios;
      for (const TSqlRow& R : ResultsOf(Db, Sweep->Id)) {
        const auto Sub = AsInt(R[2]);
        if (AsText(R[3]) != "sweep_ratio" || Sub < 1 || Sub > 2) continue;
        Ratios[AsText(R[0])].at(static_cast<std::size_t>(Sub - 1)) = AsDouble(R[4]);
      }
      Column.Sweeps.assign(Ratios.begin(), Ratios.end());
    }
    // The best, and every cell over it.
    for (const auto& [Name, Cell] : Column.Cells) {
      if (Column.Best.empty() || Cell.Value < Column.Cells[Column.Best].Value) Column.Best = Name;
    }
    if (!Column.Best.empty()) {
      const TCell Best = Column.Cells[Column.Best];
      for (auto& [Name, Cell] : Column.Cells) {
        if (Best.Value > 0.0) Cell.Ratio = Cell.Value / Best.Value;
        Cell.Tie = Name != Column.Best &&
                   (Cell.Value == Best.Value || (Cell.Low && Best.High && *Cell.Low <= *Best.High));
      }
    }
    Out.push_back(std::move(Column));
  }
  return Out;
}

std::string Figures(const TColumn& Column, const std::string& Name, const TCell& Cell) {
  std::string Text = Name + " on " + Column.Machine.Tag + ": " + Fixed(Cell.Value, 1) + " (" +
                     Fixed(Cell.SubBench[0], 1) + " + " + Fixed(Cell.SubBench[1], 1) + ")";
  if (Cell.Low && Cell.High)
    Text += ", 95% [" + Fixed(*Cell.Low, 1) + ", " + Fixed(*Cell.High, 1) + "]";
  if (Cell.Ratio) Text += ", " + Fixed(*Cell.Ratio, 3) + "x the best";
  if (Cell.Tie) Text += " (tie: intervals overlap)";
  if (Cell.Instructions[0] && Cell.Instructions[1]) {
    Text += "; instructions per call " + Fixed(*Cell.Instructions[0], 2) + " / " +
            Fixed(*Cell.Instructions[1], 2);
  }
  return Text + "; " + Cell.Source + ", build " + Column.Build;
}

// The copies' spread per algorithm: slowest copy over fastest, the largest one.
std::pair<std::string, double> CopySpread(const TColumn& Column) {
  std::map<std::string, std::pair<double, double>> Range;
  for (const auto& [Name, Cell] : Column.Cells) {
    const std::string Group = CopyGroupName(Name);
    if (Group == Name) continue;
    auto [It, New] = Range.try_emplace(Group, Cell.Value, Cell.Value);
    It->second.first = std::min(It->second.first, Cell.Value);
    It->second.second = std::max(It->second.second, Cell.Value);
  }
  std::pair<std::string, double> Worst{"", 1.0};
  for (const auto& [Group, MinMax] : Range) {
    const double Ratio = MinMax.first > 0.0 ? MinMax.second / MinMax.first : 1.0;
    if (Ratio > Worst.second) Worst = {Group, Ratio};
  }
  return Worst;
}

}  // namespace

std::string HtmlReport(IDatabase& Database) {
  const std::vector<TColumn> Columns = ::Columns(Database);
  // Rows: every subject measured anywhere, by the geometric mean of its ratios.
  std::map<std::string, std::pair<double, int>> LogSums;
  for (const TColumn& Column : Columns) {
    for (const auto& [Name, Cell] : Column.Cells) {
      auto& Sum = LogSums[Name];
      if (Cell.Ratio && *Cell.Ratio > 0.0) {
        Sum.first += std::log(*Cell.Ratio);
        ++Sum.second;
      }
    }
  }
  std::vector<std::pair<double, std::string>> Rows;
  Rows.reserve(LogSums.size());
  for (const auto& [Name, Sum] : LogSums) {
    Rows.emplace_back(Sum.second > 0 ? std::exp(Sum.first / Sum.second) : HUGE_VAL, Name);
  }
  std::ranges::sort(Rows);

  std::string H;
  H.reserve(1 << 20);
  H += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
       "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src "
       "'unsafe-inline'\">\n<title>SkavixBV results</title>\n<style>\n"
       "body{font-family:sans-serif;margin:1.5em;color:#222}\n"
       "table{border-collapse:collapse;margin-bottom:1.5em}\n"
       "th,td{border:1px solid #ccc;padding:2px 6px;font-size:13px}\n"
       "th{background:#f3f3f3;text-align:left}\n"
       "#heatmap td.cell{position:relative;text-align:right;min-width:4em}\n"
       "#heatmap td.tie{outline:2px solid #2a7;outline-offset:-3px}\n"
       "#heatmap td.best{font-weight:bold}\n"
       "#heatmap td.none{background:#eee;color:#999;text-align:center}\n"
       "#heatmap td .tip{display:none;position:absolute;z-index:2;left:100%;top:0;width:24em;"
       "background:#ffd;border:1px solid #999;padding:4px;text-align:left;font-weight:normal;"
       "white-space:normal}\n"
       "#heatmap td:hover .tip{display:block}\n"
       "</style></head><body>\n";
  H += "<h1>SkavixBV results</h1>\n<p>" + std::to_string(Columns.size()) + " machines, " +
       std::to_string(Rows.size()) +
       " subjects. Each cell is the time (benchmark scale, lower is faster; the median of a "
       "precise run where one is stored, else the benchmark's total) over the best on that "
       "machine; a green frame marks a tie with the best (the intervals overlap). Rows are "
       "sorted by the geometric mean of their ratios. Hover a cell for its figures.</p>\n";
  H += "<table id=\"heatmap\"><thead><tr><th>subject</th>";
  for (const TColumn& Column : Columns) {
    H += "<th class=\"machine\" title=\"" + Escaped(Column.Machine.Processor) + "\">" +
         Escaped(Column.Machine.Tag) + "</th>";
  }
  H += "<th>geometric mean</th></tr></thead><tbody>\n";
  for (const auto& [Mean, Name] : Rows) {
    H += "<tr class=\"subject\"><th>" + Escaped(Name) + "</th>";
    for (const TColumn& Column : Columns) {
      const auto Found = Column.Cells.find(Name);
      if (Found == Column.Cells.end() || !Found->second.Ratio) {
        H += "<td class=\"cell none\" title=\"not measured on " + Escaped(Column.Machine.Tag) +
             "\">-</td>";
        continue;
      }
      const TCell& Cell = Found->second;
      const std::string Text = Escaped(Figures(Column, Name, Cell));
      H += "<td class=\"cell";
      H += Name == Column.Best ? " best" : "";
      H += Cell.Tie ? " tie" : "";
      H += "\" style=\"background:" + Colour(*Cell.Ratio) + "\" title=\"";
      H += Text;
      H += "\">" + Fixed(*Cell.Ratio, 2) + "<span class=\"tip\">";
      H += Text;
      H += "</span></td>";
    }
    H += "<td>" + (std::isfinite(Mean) ? Fixed(Mean, 3) : std::string("-")) + "</td></tr>\n";
  }
  H += "</tbody></table>\n";

  H +=
      "<h2>Winner and placement per machine</h2>\n<table id=\"winners\"><thead><tr>"
      "<th>machine</th><th>build</th><th>winner</th><th>its fastest copy</th>"
      "<th>largest copies' spread</th><th>sweep: slowest/fastest offset</th></tr></thead><tbody>\n";
  for (const TColumn& Column : Columns) {
    H += "<tr><td>" + Escaped(Column.Machine.Tag) + "</td><td>" + Escaped(Column.Build) + "</td>";
    if (Column.Best.empty()) {
      H += "<td>-</td><td>-</td><td>-</td>";
    } else {
      const std::string Group = CopyGroupName(Column.Best);
      H += "<td>" + Escaped(Group) + "</td><td>" + Escaped(Column.Best) + " (" +
           Fixed(Column.Cells.at(Column.Best).Value, 1) + ")</td>";
      const auto [Spread, Ratio] = CopySpread(Column);
      H += "<td>" +
           (Spread.empty() ? std::string("-")
                           : Escaped(Spread) + ": " + Fixed(100.0 * (Ratio - 1.0), 1) + "%") +
           "</td>";
    }
    std::string Sweeps;
    for (const auto& [Algorithm, Ratio] : Column.Sweeps) {
      Sweeps += (Sweeps.empty() ? "" : "<br>") + Escaped(Algorithm) + ": " + Fixed(Ratio[0], 3) +
                " / " + Fixed(Ratio[1], 3);
    }
    H += "<td>" + (Sweeps.empty() ? std::string("no sweep stored") : Sweeps) + "</td></tr>\n";
  }
  H += "</tbody></table>\n";

  bool AnyCost = false;
  for (const TColumn& Column : Columns) {
    for (const auto& [Name, Cell] : Column.Cells)
      AnyCost = AnyCost || Cell.Instructions[0].has_value();
  }
  if (AnyCost) {
    H += "<h2>Time and instructions per call</h2>\n<table id=\"cost\"><thead><tr><th>machine</th>"
         "<th>subject</th><th>SubBench1 time</th><th>instructions</th><th>SubBench2 time</th>"
         "<th>instructions</th></tr></thead><tbody>\n";
    for (const TColumn& Column : Columns) {
      for (const auto& [Mean, Name] : Rows) {
        const auto Found = Column.Cells.find(Name);
        if (Found == Column.Cells.end() || !Found->second.Instructions[0]) continue;
        const TCell& Cell = Found->second;
        H += "<tr><td>" + Escaped(Column.Machine.Tag) + "</td><td>" + Escaped(Name) + "</td><td>" +
             Fixed(Cell.SubBench[0], 1) + "</td><td>" + Fixed(*Cell.Instructions[0], 2) +
             "</td><td>" + Fixed(Cell.SubBench[1], 1) + "</td><td>" +
             Fixed(Cell.Instructions[1].value_or(0.0), 2) + "</td></tr>\n";
      }
    }
    H += "</tbody></table>\n";
  }

  H += "<h2>Machines</h2>\n<table id=\"machines\"><thead><tr><th>tag</th><th>processor</th>"
       "<th>operating system</th><th>instruction sets</th></tr></thead><tbody>\n";
  for (const TColumn& Column : Columns) {
    const TStoredMachine& M = Column.Machine;
    H += "<tr><td>" + Escaped(M.Tag) + "</td><td>" + Escaped(M.Processor) + "</td><td>" +
         Escaped(M.OperatingSystem) + "</td><td>" + Escaped(M.InstructionSets) + "</td></tr>\n";
  }
  H += "</tbody></table>\n</body></html>\n";
  return H;
}

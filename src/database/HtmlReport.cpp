#include "database/HtmlReport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "database/Catalogue.h"
#include "database/History.h"
#include "measurement/PreciseSubject.h"
#include "measurement/SubBenchmarks.h"

namespace {

// The two measures the database holds, each in views of its own: they are
// never set side by side in one table.
enum class TMeasure { Precise, Benchmark };

struct TCell {
  double Value = 0.0;  // both sub-benchmarks on the benchmark's scale, in points
  std::optional<double> Low, High;
  std::array<double, 2> SubBench{};         // points
  std::array<std::optional<double>, 2> Ns;  // precise: median ns per call
  std::array<std::optional<std::pair<double, double>>, 2> NsInterval;
  std::string Kind;  // the subject's: "candidate", "baseline", "loaded"
  std::int64_t RunId = 0;
  std::optional<double> Ratio;  // over the best candidate on its machine
  bool Tie = false;             // its interval meets the best candidate's
};

struct TColumn {
  TStoredMachine Machine;
  std::string Build;
  std::map<std::string, TCell> Cells;  // by subject name
  std::string Best;                    // the best candidate
};

struct TView {
  TMeasure Measure = TMeasure::Precise;
  std::vector<TColumn> Columns;
};

// Per machine what the latest build with a sweep or a cost run holds.
struct TMachineExtras {
  std::string SweepBuild;
  std::int64_t SweepRun = 0;
  std::vector<std::pair<std::string, std::array<double, 2>>> Sweeps;  // algorithm, ratio per sub
  std::int64_t CostRun = 0;
  std::map<std::string, std::array<std::optional<double>, 2>> Instructions;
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

// A name as part of an element's id: letters, digits, '-' and '_' only.
std::string IdPart(const std::string& Text) {
  std::string Out;
  for (const char C : Text) {
    const bool Plain = (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') ||
                       C == '-' || C == '_';
    Out += Plain ? C : '.';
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

std::string BuildName(const TStoredRun& Run) {
  return Run.ProgramVersion + (Run.Compiler.empty() ? "" : ", " + Run.Compiler);
}

std::string RunLink(std::int64_t RunId) {
  return "<a href=\"#run-" + std::to_string(RunId) + "\">run " + std::to_string(RunId) + "</a>";
}

std::string MachineLink(const std::string& Tag) {
  return "<a href=\"#machine-" + IdPart(Tag) + "\">" + Escaped(Tag) + "</a>";
}

using TResultsOf = std::vector<TSqlRow>;

TResultsOf ResultsOf(IDatabase& Db, std::int64_t RunId) {
  return Db.Query(
      "SELECT s.name, s.kind, r.sub_benchmark, r.metric, r.value, r.interval_low, "
      "r.interval_high FROM result r JOIN subject s ON s.id = r.subject_id WHERE r.run_id = ?",
      {RunId});
}

void FillFromPrecise(TColumn& Column, const TResultsOf& Rows, std::int64_t RunId) {
  std::map<std::string, TCell> Cells;
  for (const TSqlRow& R : Rows) {
    const std::string Metric = AsText(R[3]);
    const int Sub = static_cast<int>(AsInt(R[2]));
    if (AsText(R[1]) == "sweep" || Sub < 1 || Sub > 2) continue;
    const auto B = static_cast<std::size_t>(Sub - 1);
    TCell& Cell = Cells[AsText(R[0])];
    Cell.Kind = AsText(R[1]);
    Cell.RunId = RunId;
    if (Metric == "median_score") {
      Cell.SubBench.at(B) = AsDouble(R[4]);
      Cell.Value += AsDouble(R[4]);
      Cell.Low = Cell.Low.value_or(0.0) + AsDouble(R[5]);
      Cell.High = Cell.High.value_or(0.0) + AsDouble(R[6]);
    } else if (Metric == "median_ns") {
      Cell.Ns.at(B) = AsDouble(R[4]);
      if (!IsNull(R[5]) && !IsNull(R[6])) Cell.NsInterval.at(B) = {AsDouble(R[5]), AsDouble(R[6])};
    }
  }
  for (auto& [Name, Cell] : Cells) {
    if (Cell.Value > 0.0) Column.Cells.try_emplace(Name, Cell);  // later runs came first
  }
}

void FillFromBenchmark(TColumn& Column, const TResultsOf& Rows, std::int64_t RunId) {
  // The fastest line of each candidate (Bench Test repeats them).
  std::map<std::string, std::array<double, 3>> Best;
  std::map<std::string, std::string> Kinds;
  for (const TSqlRow& R : Rows) {
    if (AsText(R[3]) != "score") continue;
    const auto Sub = static_cast<std::size_t>(AsInt(R[2]));
    if (Sub > 2) continue;
    auto [It, New] = Best.try_emplace(AsText(R[0]), std::array<double, 3>{-1.0, -1.0, -1.0});
    Kinds[AsText(R[0])] = AsText(R[1]);
    double& Slot = It->second.at(Sub);
    if (Slot < 0.0 || AsDouble(R[4]) < Slot) Slot = AsDouble(R[4]);
  }
  for (const auto& [Name, Scores] : Best) {
    if (Scores[0] < 0.0) continue;
    TCell Cell;
    Cell.Kind = Kinds[Name];
    Cell.RunId = RunId;
    Cell.Value = Scores[0];
    Cell.SubBench = {Scores[1], Scores[2]};
    Column.Cells.try_emplace(Name, Cell);
  }
}

// The best candidate of a column, and every cell over it.
void Rate(TColumn& Column) {
  for (const auto& [Name, Cell] : Column.Cells) {
    if (Cell.Kind != "candidate") continue;
    if (Column.Best.empty() || Cell.Value < Column.Cells.at(Column.Best).Value) Column.Best = Name;
  }
  if (Column.Best.empty()) return;
  const TCell Best = Column.Cells.at(Column.Best);
  for (auto& [Name, Cell] : Column.Cells) {
    if (Best.Value > 0.0) Cell.Ratio = Cell.Value / Best.Value;
    Cell.Tie = Name != Column.Best &&
               (Cell.Value == Best.Value || (Cell.Low && Cell.High && Best.Low && Best.High &&
                                             *Cell.Low <= *Best.High && *Cell.High >= *Best.Low));
  }
}

// Per machine the runs of one kind of the latest build that has one, each
// subject from the latest run that measured it.
TView ViewOf(IDatabase& Db, TMeasure Measure, const std::vector<TStoredMachine>& Machines,
             const std::vector<TStoredRun>& Runs) {
  const std::string Kind = Measure == TMeasure::Precise ? "precise" : "benchmark";
  TView View;
  View.Measure = Measure;
  for (const TStoredMachine& Machine : Machines) {
    std::vector<TStoredRun> Own;
    for (const TStoredRun& Run : Runs) {
      if (Run.MachineId == Machine.Id && Run.Kind == Kind) Own.push_back(Run);
    }
    if (Own.empty()) continue;
    const std::int64_t LatestBuild = Own.back().BuildId;  // Runs are in the order they were made
    TColumn Column;
    Column.Machine = Machine;
    Column.Build = BuildName(Own.back());
    for (auto Run = Own.rbegin(); Run != Own.rend(); ++Run) {
      if (Run->BuildId != LatestBuild) continue;
      if (Measure == TMeasure::Precise) {
        FillFromPrecise(Column, ResultsOf(Db, Run->Id), Run->Id);
      } else {
        FillFromBenchmark(Column, ResultsOf(Db, Run->Id), Run->Id);
      }
    }
    Rate(Column);
    View.Columns.push_back(std::move(Column));
  }
  return View;
}

std::map<std::int64_t, TMachineExtras> ExtrasOf(IDatabase& Db,
                                                const std::vector<TStoredMachine>& Machines,
                                                const std::vector<TStoredRun>& Runs) {
  std::map<std::int64_t, TMachineExtras> Out;
  for (const TStoredMachine& Machine : Machines) {
    std::vector<TStoredRun> Own;
    for (const TStoredRun& Run : Runs) {
      if (Run.MachineId == Machine.Id) Own.push_back(Run);
    }
    TMachineExtras& E = Out[Machine.Id];
    if (const auto Cost = LatestOfKind(Own, "cost")) {
      E.CostRun = Cost->Id;
      for (const TSqlRow& R : ResultsOf(Db, Cost->Id)) {
        const auto Sub = AsInt(R[2]);
        if (AsText(R[3]) != "instructions_per_call" || Sub < 1 || Sub > 2) continue;
        E.Instructions[AsText(R[0])].at(static_cast<std::size_t>(Sub - 1)) = AsDouble(R[4]);
      }
    }
    if (const auto Sweep = LatestOfKind(Own, "sweep")) {
      E.SweepRun = Sweep->Id;
      E.SweepBuild = BuildName(*Sweep);
      std::map<std::string, std::array<double, 2>> Ratios;
      for (const TSqlRow& R : ResultsOf(Db, Sweep->Id)) {
        const auto Sub = AsInt(R[2]);
        if (AsText(R[3]) != "sweep_ratio" || Sub < 1 || Sub > 2) continue;
        Ratios[AsText(R[0])].at(static_cast<std::size_t>(Sub - 1)) = AsDouble(R[4]);
      }
      E.Sweeps.assign(Ratios.begin(), Ratios.end());
    }
  }
  return Out;
}

std::string MeasureText(TMeasure Measure) {
  return Measure == TMeasure::Precise ? "precise median" : "Benchmark All fastest of ten";
}

std::string Figures(TMeasure Measure, const TColumn& Column, const std::string& Name,
                    const TCell& Cell) {
  std::string Text = Name + " on " + Column.Machine.Tag + " (" + MeasureText(Measure) +
                     "): " + Fixed(Cell.Value, 1) + " points (SubBench1 " +
                     Fixed(Cell.SubBench[0], 1) + " + SubBench2 " + Fixed(Cell.SubBench[1], 1) +
                     " points)";
  if (Cell.Low && Cell.High)
    Text += ", 95% [" + Fixed(*Cell.Low, 1) + ", " + Fixed(*Cell.High, 1) + "] points";
  for (std::size_t B = 0; B < 2; ++B) {
    if (!Cell.Ns.at(B)) continue;
    Text += "; SubBench" + std::to_string(B + 1) + " " + Fixed(*Cell.Ns.at(B), 2) + " ns/call";
    if (Cell.NsInterval.at(B)) {
      Text += " [" + Fixed(Cell.NsInterval.at(B)->first, 2) + ", " +
              Fixed(Cell.NsInterval.at(B)->second, 2) + "]";
    }
  }
  if (Cell.Ratio)
    Text += "; " + Fixed(*Cell.Ratio, 3) + "x the best candidate (" + Column.Best + ")";
  if (Cell.Tie) Text += " (tie: intervals overlap)";
  return Text + "; " + (Measure == TMeasure::Precise ? "precise" : "benchmark") + " run " +
         std::to_string(Cell.RunId) + ", build " + Column.Build;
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

// Rows of a view: the candidates (and loaded routines) by the geometric mean
// of their ratios, then the baselines, the references.
std::vector<std::string> RowsOf(const TView& View) {
  std::map<std::string, std::pair<double, int>> LogSums;
  std::map<std::string, bool> Reference;
  for (const TColumn& Column : View.Columns) {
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
    Sorted.emplace_back(Reference[Name], Sum.second > 0 ? Sum.first / Sum.second : HUGE_VAL, Name);
  }
  std::ranges::sort(Sorted);
  std::vector<std::string> Out;
  Out.reserve(Sorted.size());
  for (const auto& Row : Sorted) Out.push_back(std::get<2>(Row));
  return Out;
}

void HeatMap(std::string& H, const TView& View) {
  const bool Precise = View.Measure == TMeasure::Precise;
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
  if (View.Columns.empty()) {
    H += "<p class=\"empty\">No " + std::string(Precise ? "precise run" : "Benchmark All") +
         " stored.</p>\n";
    return;
  }
  H += "<table class=\"heatmap\" id=\"" + Id + "\"><thead><tr><th>subject</th>";
  for (const TColumn& Column : View.Columns) {
    H += "<th class=\"machine\" title=\"" + Escaped(Column.Machine.Processor) + "\">" +
         MachineLink(Column.Machine.Tag) + "<br><small>build " + Escaped(Column.Build) +
         "</small></th>";
  }
  H += "<th>geometric mean of ratios</th></tr></thead><tbody>\n";
  bool References = false;
  for (const std::string& Name : RowsOf(View)) {
    std::optional<std::string> Kind;
    double LogSum = 0.0;
    int Count = 0;
    for (const TColumn& Column : View.Columns) {
      const auto Found = Column.Cells.find(Name);
      if (Found == Column.Cells.end()) continue;
      Kind = Found->second.Kind;
      if (Found->second.Ratio && *Found->second.Ratio > 0.0) {
        LogSum += std::log(*Found->second.Ratio);
        ++Count;
      }
    }
    const bool Reference = Kind == "baseline";
    if (Reference && !References) {
      References = true;
      H += "<tr class=\"references\"><th colspan=\"" + std::to_string(View.Columns.size() + 2) +
           "\">references (baselines)</th></tr>\n";
    }
    H += "<tr class=\"subject" + std::string(Reference ? " reference" : "") + "\" id=\"" + Id +
         "-" + IdPart(Name) + "\"><th>" + Escaped(Name) + "</th>";
    for (const TColumn& Column : View.Columns) {
      const auto Found = Column.Cells.find(Name);
      if (Found == Column.Cells.end() || !Found->second.Ratio) {
        H += "<td class=\"cell none\" title=\"not measured on " + Escaped(Column.Machine.Tag) +
             "\">-</td>";
        continue;
      }
      const TCell& Cell = Found->second;
      const std::string Text = Escaped(Figures(View.Measure, Column, Name, Cell));
      H += "<td class=\"cell";
      H += Name == Column.Best ? " best" : "";
      H += Cell.Tie ? " tie" : "";
      H += Reference ? " reference" : "";
      H += "\"";
      if (!Reference) H += " style=\"background:" + Colour(*Cell.Ratio) + "\"";
      H += " title=\"";
      H += Text;
      H += "\"><a href=\"#run-" + std::to_string(Cell.RunId) + "\">" + Fixed(*Cell.Ratio, 2) +
           "x</a><span class=\"tip\">";
      H += Text;
      H += "</span></td>";
    }
    H += "<td>";
    H += Count > 0 ? Fixed(std::exp(LogSum / Count), 3) + "x" : std::string("-");
    H += "</td></tr>\n";
  }
  H += "</tbody></table>\n";
}

// The value of an algorithm in a build: its fastest copy's median time on the
// benchmark's scale (both sub-benchmarks), in points.
struct TTrend {
  std::string Machine;
  std::vector<std::string> Builds;                              // in order
  std::map<std::string, std::map<std::size_t, double>> Points;  // algorithm: build index -> points
  std::vector<THistoryChange> Changes;
};

std::vector<TTrend> Trends(IDatabase& Db, double ThresholdPercent) {
  const std::array<TSubBenchDefinition, 2> Definitions = SubBenchDefinitions();
  std::array<double, 2> PerNs{};
  for (std::size_t B = 0; B < 2; ++B) {
    const TSubBenchDefinition& D = Definitions.at(B);
    PerNs.at(B) = 1e-9 * D.CallsPerPass() * D.Passes * D.Scale;
  }
  std::map<std::string, TTrend> ByMachine;
  for (const THistorySeries& S : StoredHistory(Db, {})) {
    TTrend& T = ByMachine[S.MachineTag];
    T.Machine = S.MachineTag;
    // Series of one machine share its builds' order; the longest names them all.
    std::vector<std::string> Builds;
    Builds.reserve(S.Points.size());
    for (const THistoryPoint& P : S.Points) Builds.push_back(P.Build);
    for (const std::string& Build : Builds) {
      if (std::ranges::find(T.Builds, Build) == T.Builds.end()) T.Builds.push_back(Build);
    }
    const std::string Algorithm = CopyGroupName(S.Subject);
    for (const THistoryPoint& P : S.Points) {
      if (!P.SubBench[0] || !P.SubBench[1]) continue;
      const double Value = P.SubBench[0]->MedianNs * PerNs[0] + P.SubBench[1]->MedianNs * PerNs[1];
      const auto Index =
          static_cast<std::size_t>(std::ranges::find(T.Builds, P.Build) - T.Builds.begin());
      auto [It, New] = T.Points[Algorithm].try_emplace(Index, Value);
      It->second = std::min(It->second, Value);
    }
    for (THistoryChange& C : HistoryChanges(S, ThresholdPercent)) T.Changes.push_back(std::move(C));
  }
  std::vector<TTrend> Out;
  Out.reserve(ByMachine.size());
  for (auto& [Tag, T] : ByMachine) Out.push_back(std::move(T));
  return Out;
}

std::string TrendColour(std::size_t Index, std::size_t Count) {
  const auto Hue = static_cast<long>(std::lround(
      360.0 * static_cast<double>(Index) / static_cast<double>(std::max<std::size_t>(Count, 1))));
  return "hsl(" + std::to_string(Hue) + "," + (Index % 2 == 0 ? "70%,40%" : "55%,55%") + ")";
}

void TrendChart(std::string& H, const TTrend& T) {
  constexpr double Width = 960.0;
  constexpr double Height = 360.0;
  constexpr double Left = 70.0;
  constexpr double Right = 20.0;
  constexpr double Top = 16.0;
  constexpr double Bottom = 60.0;
  // Each algorithm over its own median across the builds: steps of a few
  // percent show whatever the algorithm's speed.
  std::map<std::string, double> Centre;
  double Low = 0.97;
  double High = 1.08;
  for (const auto& [Algorithm, Points] : T.Points) {
    std::vector<double> Values;
    Values.reserve(Points.size());
    for (const auto& [Index, Value] : Points) Values.push_back(Value);
    if (Values.empty()) continue;
    std::ranges::sort(Values);
    const double M = Values.size() % 2 == 1
                         ? Values[Values.size() / 2]
                         : 0.5 * (Values[Values.size() / 2 - 1] + Values[Values.size() / 2]);
    Centre[Algorithm] = M;
    Low = std::min(Low, Values.front() / M);
    High = std::max(High, Values.back() / M);
  }
  if (Centre.empty() || T.Builds.empty()) return;
  Low -= 0.01;
  High += 0.01;
  const std::size_t N = T.Builds.size();
  const auto X = [&](std::size_t Index) {
    return N == 1 ? Left + (Width - Left - Right) / 2.0
                  : Left + (Width - Left - Right) * static_cast<double>(Index) /
                               static_cast<double>(N - 1);
  };
  const auto YOf = [&](double Relative) {
    return Top + (Height - Top - Bottom) * (High - Relative) / (High - Low);
  };
  H += "<svg class=\"trend\" id=\"trend-" + IdPart(T.Machine) + "\" width=\"" + Fixed(Width, 0) +
       "\" height=\"" + Fixed(Height, 0) + "\" viewBox=\"0 0 " + Fixed(Width, 0) + " " +
       Fixed(Height, 0) + "\" role=\"img\"><title>" + Escaped(T.Machine) +
       ": each algorithm's fastest copy over builds, over its median across them (precise "
       "median time, both sub-benchmarks)</title>\n";
  H += "<rect x=\"" + Fixed(Left, 0) + "\" y=\"" + Fixed(Top, 0) + "\" width=\"" +
       Fixed(Width - Left - Right, 0) + "\" height=\"" + Fixed(Height - Top - Bottom, 0) +
       "\" fill=\"#fafafa\" stroke=\"#bbb\"/>\n";
  // The value axis: a line every 5% (every 10% or 20% over a wide range).
  const double TickStep = High - Low > 1.0 ? 0.2 : (High - Low > 0.4 ? 0.1 : 0.05);
  for (double Tick = std::ceil(Low / TickStep) * TickStep; Tick <= High; Tick += TickStep) {
    const double Yv = YOf(Tick);
    const bool One = std::fabs(Tick - 1.0) < 1e-9;
    H += "<line x1=\"" + Fixed(Left, 0) + "\" x2=\"" + Fixed(Width - Right, 0) + "\" y1=\"" +
         Fixed(Yv, 1) + "\" y2=\"" + Fixed(Yv, 1) + "\" stroke=\"" + (One ? "#999" : "#e4e4e4") +
         "\"/><text x=\"" + Fixed(Left - 4, 0) + "\" y=\"" + Fixed(Yv + 4, 1) +
         "\" font-size=\"11\" text-anchor=\"end\">" + (Tick >= 1.0 - 1e-9 ? "+" : "") +
         Fixed(100.0 * (Tick - 1.0), 0) + "%</text>\n";
  }
  const auto Y = [&](const std::string& Algorithm, double Value) {
    return YOf(Value / Centre.at(Algorithm));
  };
  H += "<text x=\"12\" y=\"" + Fixed(Top + (Height - Top - Bottom) / 2, 0) +
       "\" font-size=\"11\" transform=\"rotate(-90 12 " +
       Fixed(Top + (Height - Top - Bottom) / 2, 0) +
       ")\" text-anchor=\"middle\">time over its median (lower is faster)</text>\n";
  // The build axis: about ten names.
  const std::size_t Step = std::max<std::size_t>(1, (N + 9) / 10);
  for (std::size_t I = 0; I < N; I += Step) {
    H += "<text x=\"" + Fixed(X(I), 1) + "\" y=\"" + Fixed(Height - Bottom + 16, 0) +
         "\" font-size=\"11\" text-anchor=\"middle\">" + Escaped(T.Builds[I]) + "</text>\n";
  }
  H += "<text x=\"" + Fixed(Left + (Width - Left - Right) / 2, 0) + "\" y=\"" +
       Fixed(Height - 12, 0) + "\" font-size=\"11\" text-anchor=\"middle\">build (" +
       std::to_string(N) + ", in the order first measured)</text>\n";
  std::size_t Index = 0;
  std::map<std::string, std::string> Colours;
  for (const auto& Entry : T.Points) {
    const std::string& Algorithm = Entry.first;
    const std::string Stroke = TrendColour(Index++, T.Points.size());
    Colours[Algorithm] = Stroke;
    std::string Line;
    std::optional<std::size_t> Previous;
    const auto Flush = [&] {
      if (!Line.empty()) {
        H += "<polyline class=\"algorithm\" fill=\"none\" stroke=\"" + Stroke +
             "\" stroke-width=\"1.5\" points=\"";
        H += Line;
        H += "\"><title>" + Escaped(Algorithm) + "</title></polyline>\n";
      }
      Line.clear();
    };
    for (const auto& [Build, Value] : Entry.second) {
      if (Previous && Build != *Previous + 1) Flush();
      if (!Line.empty()) Line += ' ';
      Line += Fixed(X(Build), 1);
      Line += ',';
      Line += Fixed(Y(Algorithm, Value), 1);
      Previous = Build;
    }
    Flush();
  }
  // The changes: a ring on the algorithm's line at the first build after each.
  std::map<std::pair<std::string, std::size_t>, std::string> Rings;
  for (const THistoryChange& C : T.Changes) {
    const std::string Algorithm = CopyGroupName(C.Subject);
    const auto Build =
        static_cast<std::size_t>(std::ranges::find(T.Builds, C.First.Build) - T.Builds.begin());
    std::string& Text = Rings[{Algorithm, Build}];
    Text += (Text.empty() ? "" : "; ") + C.Subject + " SubBench" + std::to_string(C.SubBench) +
            " " + (C.Ratio() >= 1.0 ? "+" : "") + Fixed(100.0 * (C.Ratio() - 1.0), 1) + "%";
  }
  for (const auto& [Key, Text] : Rings) {
    const auto Line = T.Points.find(Key.first);
    if (Line == T.Points.end()) continue;
    const auto Found = Line->second.find(Key.second);
    if (Found == Line->second.end()) continue;
    const double Xc = X(Key.second);
    H += "<line class=\"change-line\" x1=\"" + Fixed(Xc, 1) + "\" x2=\"" + Fixed(Xc, 1) +
         "\" y1=\"" + Fixed(Top, 0) + "\" y2=\"" + Fixed(Height - Bottom, 0) +
         "\" stroke=\"#c00\" stroke-dasharray=\"4 3\"/>\n<circle class=\"change\" cx=\"" +
         Fixed(Xc, 1) + "\" cy=\"" + Fixed(Y(Key.first, Found->second), 1) +
         "\" r=\"7\" fill=\"none\" stroke=\"#c00\" stroke-width=\"2.5\"><title>change from build " +
         Escaped(T.Builds[Key.second]) + ": " + Escaped(Text) + "</title></circle>\n";
  }
  H += "</svg>\n<p class=\"legend\">";
  for (const auto& [Algorithm, Stroke] : Colours) {
    H += "<span><i style=\"background:" + Stroke + "\"></i>" + Escaped(Algorithm) + "</span> ";
  }
  H += "</p>\n";
}

void History(std::string& H, const std::vector<TTrend>& Trends, double ThresholdPercent) {
  H += "<h2 id=\"history\">History over builds</h2>\n<p>Per machine each algorithm's fastest copy "
       "in the precise runs (its median time, both sub-benchmarks), one point per build (its "
       "latest precise run), over the algorithm's median across the builds. A red "
       "ring marks a change: from that build on the figures differ from the builds before by "
       "more than " +
       Fixed(ThresholdPercent, 1) +
       "% and beyond their intervals, and stay so (one noisy build is none; <code>skavix db "
       "history --changes</code> lists them).</p>\n";
  if (Trends.empty()) {
    H += "<p class=\"empty\">No precise run stored.</p>\n";
    return;
  }
  for (const TTrend& T : Trends) {
    H += "<section class=\"machine-history\" id=\"history-" + IdPart(T.Machine) + "\"><h3>" +
         MachineLink(T.Machine) + ": " + std::to_string(T.Builds.size()) + " builds, " +
         std::to_string(T.Changes.size()) + " changes</h3>\n";
    if (T.Builds.size() < 2) {
      H += "<p class=\"empty\">One build stored: no trend yet.</p>\n";
    } else {
      TrendChart(H, T);
    }
    if (!T.Changes.empty()) {
      H += "<table class=\"changes\"><thead><tr><th>subject</th><th>sub-benchmark</th>"
           "<th>from build</th><th>run</th><th>before (ns/call)</th><th>after (ns/call)</th>"
           "<th>change</th></tr></thead><tbody>\n";
      for (const THistoryChange& C : T.Changes) {
        H += "<tr class=\"change " + std::string(C.Ratio() > 1.0 ? "slower" : "faster") +
             "\"><td><a href=\"#precise-" + IdPart(C.Subject) + "\">" + Escaped(C.Subject) +
             "</a></td><td>SubBench" + std::to_string(C.SubBench) + "</td><td>" +
             Escaped(C.First.Build) + "</td><td>" + RunLink(C.First.RunId) + "</td><td>" +
             Fixed(C.BeforeNs, 2) + " ns</td><td>" + Fixed(C.AfterNs, 2) + " ns</td><td>" +
             (C.Ratio() >= 1.0 ? "+" : "") + Fixed(100.0 * (C.Ratio() - 1.0), 1) + "% (" +
             (C.Ratio() > 1.0 ? "slower" : "faster") + ")</td></tr>\n";
      }
      H += "</tbody></table>\n";
    }
    H += "</section>\n";
  }
}

}  // namespace

std::string HtmlReport(IDatabase& Database) {
  constexpr double ThresholdPercent = 2.0;
  const std::vector<TStoredMachine> Machines = StoredMachines(Database);
  const std::vector<TStoredRun> Runs = StoredRuns(Database, std::nullopt);
  const TView Precise = ViewOf(Database, TMeasure::Precise, Machines, Runs);
  const TView Benchmark = ViewOf(Database, TMeasure::Benchmark, Machines, Runs);
  const std::map<std::int64_t, TMachineExtras> Extras = ExtrasOf(Database, Machines, Runs);
  const std::vector<TTrend> TrendsFound = Trends(Database, ThresholdPercent);

  std::string H;
  H.reserve(1 << 20);
  H += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
       "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src "
       "'unsafe-inline'\">\n<title>SkavixBV results</title>\n<style>\n"
       "body{font-family:sans-serif;margin:1.5em;color:#222}\n"
       "nav a{margin-right:1em}\n"
       "table{border-collapse:collapse;margin-bottom:1.5em}\n"
       "th,td{border:1px solid #ccc;padding:2px 6px;font-size:13px}\n"
       "th{background:#f3f3f3;text-align:left}\n"
       "td a{color:inherit;text-decoration:none}\n"
       ".heatmap td.cell{position:relative;text-align:right;min-width:4em}\n"
       ".heatmap td.tie{outline:2px solid #2a7;outline-offset:-3px}\n"
       ".heatmap td.best{font-weight:bold}\n"
       ".heatmap td.reference{background:#e8eef8;color:#345}\n"
       ".heatmap tr.references th{background:#dde6f3}\n"
       ".heatmap td.none{background:#eee;color:#999;text-align:center}\n"
       ".heatmap td .tip{display:none;position:absolute;z-index:2;left:100%;top:0;width:26em;"
       "background:#ffd;border:1px solid #999;padding:4px;text-align:left;font-weight:normal;"
       "white-space:normal}\n"
       ".heatmap td:hover .tip{display:block}\n"
       "tr.change.slower td:last-child{color:#b00;font-weight:bold}\n"
       "tr.change.faster td:last-child{color:#070;font-weight:bold}\n"
       ".legend span{display:inline-block;margin-right:1em;font-size:12px}\n"
       ".legend i{display:inline-block;width:14px;height:4px;margin-right:4px;"
       "vertical-align:middle}\n"
       ":target{outline:2px solid #36c}\n"
       "</style></head><body>\n";
  std::size_t Changes = 0;
  for (const TTrend& T : TrendsFound) Changes += T.Changes.size();
  H += "<h1>SkavixBV results</h1>\n<p>" + std::to_string(Machines.size()) + " machines, " +
       std::to_string(Runs.size()) + " runs, " + std::to_string(Changes) +
       " changes found over builds.</p>\n<nav><a href=\"#precise-view\">precise runs</a><a "
       "href=\"#benchmark-view\">Benchmark All</a><a href=\"#history\">history</a><a "
       "href=\"#winners\">winners and placement</a><a href=\"#machines\">machines</a><a "
       "href=\"#runs\">runs</a></nav>\n";
  HeatMap(H, Precise);
  HeatMap(H, Benchmark);
  History(H, TrendsFound, ThresholdPercent);

  H += "<h2>Winner and placement per machine</h2>\n<table id=\"winners\"><thead><tr>"
       "<th>machine</th><th>measure</th><th>build</th><th>winner</th><th>its fastest copy</th>"
       "<th>largest copies' spread (slowest over fastest copy)</th></tr></thead><tbody>\n";
  for (const TView* View : {&Precise, &Benchmark}) {
    for (const TColumn& Column : View->Columns) {
      H += "<tr><td>" + MachineLink(Column.Machine.Tag) + "</td><td>" + MeasureText(View->Measure) +
           "</td><td>" + Escaped(Column.Build) + "</td>";
      if (Column.Best.empty()) {
        H += "<td>-</td><td>-</td><td>-</td></tr>\n";
        continue;
      }
      const TCell& Best = Column.Cells.at(Column.Best);
      H += "<td>" + Escaped(CopyGroupName(Column.Best)) + "</td><td>" + Escaped(Column.Best) +
           " (" + Fixed(Best.Value, 1) + " points, " + RunLink(Best.RunId) + ")</td>";
      const auto [Spread, Ratio] = CopySpread(Column);
      H += "<td>" +
           (Spread.empty() ? std::string("-")
                           : Escaped(Spread) + ": +" + Fixed(100.0 * (Ratio - 1.0), 1) + "%") +
           "</td></tr>\n";
    }
  }
  H += "</tbody></table>\n";

  H += "<h2>Alignment sweeps</h2>\n<table id=\"sweeps\"><thead><tr><th>machine</th><th>build</th>"
       "<th>run</th><th>algorithm</th><th>SubBench1: slowest over fastest offset</th>"
       "<th>SubBench2: slowest over fastest offset</th></tr></thead><tbody>\n";
  bool AnySweep = false;
  for (const TStoredMachine& M : Machines) {
    const TMachineExtras& E = Extras.at(M.Id);
    for (const auto& [Algorithm, Ratio] : E.Sweeps) {
      AnySweep = true;
      H += "<tr><td>" + MachineLink(M.Tag) + "</td><td>" + Escaped(E.SweepBuild) + "</td><td>" +
           RunLink(E.SweepRun) + "</td><td>" + Escaped(Algorithm) + "</td><td>" +
           Fixed(Ratio[0], 3) + "x</td><td>" + Fixed(Ratio[1], 3) + "x</td></tr>\n";
    }
  }
  if (!AnySweep) H += "<tr><td colspan=\"6\">no sweep stored</td></tr>\n";
  H += "</tbody></table>\n";

  bool AnyCost = false;
  for (const auto& [Id, E] : Extras) AnyCost = AnyCost || !E.Instructions.empty();
  if (AnyCost) {
    H += "<h2>Instructions per call</h2>\n<table id=\"cost\"><thead><tr><th>machine</th>"
         "<th>run</th><th>subject</th><th>SubBench1 (instructions/call)</th>"
         "<th>SubBench2 (instructions/call)</th></tr></thead><tbody>\n";
    for (const TStoredMachine& M : Machines) {
      const TMachineExtras& E = Extras.at(M.Id);
      for (const auto& [Name, Counts] : E.Instructions) {
        H += "<tr><td>" + MachineLink(M.Tag) + "</td><td>" + RunLink(E.CostRun) + "</td><td>" +
             Escaped(Name) + "</td><td>" + (Counts[0] ? Fixed(*Counts[0], 2) : std::string("-")) +
             "</td><td>" + (Counts[1] ? Fixed(*Counts[1], 2) : std::string("-")) + "</td></tr>\n";
      }
    }
    H += "</tbody></table>\n";
  }

  H += "<h2>Machines</h2>\n<table id=\"machines\"><thead><tr><th>tag</th><th>processor</th>"
       "<th>operating system</th><th>instruction sets</th><th>runs</th></tr></thead><tbody>\n";
  for (const TStoredMachine& M : Machines) {
    const bool HasHistory =
        std::ranges::any_of(TrendsFound, [&M](const TTrend& T) { return T.Machine == M.Tag; });
    H += "<tr id=\"machine-" + IdPart(M.Tag) + "\"><td>" + Escaped(M.Tag) + "</td><td>" +
         Escaped(M.Processor) + "</td><td>" + Escaped(M.OperatingSystem) + "</td><td>" +
         Escaped(M.InstructionSets) + "</td><td>" + std::to_string(M.Runs) +
         (HasHistory ? " (<a href=\"#history-" + IdPart(M.Tag) + "\">history</a>)" : "") +
         "</td></tr>\n";
  }
  H += "</tbody></table>\n";

  H += "<h2>Runs</h2>\n<table id=\"runs\"><thead><tr><th>run</th><th>kind</th><th>date</th>"
       "<th>machine</th><th>build</th><th>results</th><th>source</th></tr></thead><tbody>\n";
  for (auto Run = Runs.rbegin(); Run != Runs.rend(); ++Run) {
    H += "<tr id=\"run-" + std::to_string(Run->Id) + "\"><td>" + std::to_string(Run->Id) +
         "</td><td>" + Escaped(Run->Kind) + "</td><td>" + Escaped(Run->DateText) + "</td><td>" +
         MachineLink(Run->MachineTag) + "</td><td>" + Escaped(BuildName(*Run)) + "</td><td>" +
         std::to_string(Run->Results) + "</td><td>" + Escaped(Run->SourceName) + "</td></tr>\n";
  }
  H += "</tbody></table>\n</body></html>\n";
  return H;
}

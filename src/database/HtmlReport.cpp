/*
 * Builds the whole results page as one string from the database. HtmlReport first loads machines,
 * runs, heat views, sweep and cost extras, history trends and scans, then lets one writer after
 * another append its section to the same string. The order of those calls is the order on the
 * page, with Head opening the document and HtmlReport closing it. The sections are tied together
 * by element ids, so an id changed in one writer breaks links written by others.
 */
#include "database/HtmlReport.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "database/Catalogue.h"
#include "database/HtmlHistory.h"
#include "database/HtmlMeasureViews.h"
#include "database/HtmlScanMaps.h"
#include "database/HtmlText.h"
#include "database/ScanStore.h"

namespace {

// Per machine what the latest build with a sweep or a cost run holds.
struct TMachineExtras {
  // SweepRun and CostRun stay 0 and SweepBuild empty when the machine has no such run. The tables
  // read them only beside an entry of Sweeps or Instructions, so these defaults are not printed.
  std::string SweepBuild;
  std::int64_t SweepRun = 0;
  std::vector<std::pair<std::string, std::array<double, 2>>> Sweeps;  // algorithm, ratio per sub
  std::int64_t CostRun = 0;
  // By subject name, one count per sub-benchmark; an empty one means no row was stored for it and
  // is shown as a dash.
  std::map<std::string, std::array<std::optional<double>, 2>> Instructions;
};

// Reads one cost run and one sweep run per machine, chosen independently of each other, so the two
// may belong to different builds.
std::map<std::int64_t, TMachineExtras> ExtrasOf(IDatabase& Db,
                                                const std::vector<TStoredMachine>& Machines,
                                                const std::vector<TStoredRun>& Runs) {
  std::map<std::int64_t, TMachineExtras> Out;
  for (const TStoredMachine& Machine : Machines) {
    std::vector<TStoredRun> Own;
    for (const TStoredRun& Run : Runs) {
      if (Run.MachineId == Machine.Id) Own.push_back(Run);
    }
    // Creates the entry even for a machine with neither kind of run; SweepTable and CostTable look
    // machines up with at(), which would throw if it were missing.
    TMachineExtras& E = Out[Machine.Id];
    if (const auto Cost = LatestOfKind(Own, "cost")) {
      E.CostRun = Cost->Id;
      for (const TSqlRow& R : RunResultRows(Db, Cost->Id)) {
        const auto Sub = AsInt(R[2]);
        // Sub-benchmarks count from 1 in the rows and from 0 in the array, so anything outside 1
        // and 2 must be dropped before the subtraction and at().
        if (AsText(R[3]) != "instructions_per_call" || Sub < 1 || Sub > 2) continue;
        E.Instructions[AsText(R[0])].at(static_cast<std::size_t>(Sub - 1)) = AsDouble(R[4]);
      }
    }
    if (const auto Sweep = LatestOfKind(Own, "sweep")) {
      E.SweepRun = Sweep->Id;
      E.SweepBuild = BuildName(*Sweep);
      // Brings the two rows of an algorithm together under its name; the map's order also makes
      // the copied list sorted by name.
      std::map<std::string, std::array<double, 2>> Ratios;
      for (const TSqlRow& R : RunResultRows(Db, Sweep->Id)) {
        const auto Sub = AsInt(R[2]);
        if (AsText(R[3]) != "sweep_ratio" || Sub < 1 || Sub > 2) continue;
        Ratios[AsText(R[0])].at(static_cast<std::size_t>(Sub - 1)) = AsDouble(R[4]);
      }
      E.Sweeps.assign(Ratios.begin(), Ratios.end());
    }
  }
  return Out;
}

// Leaves the body element open for the sections that follow. The class names in the style sheet
// must match those the section writers put on their elements, here and in the other HTML sources.
void Head(std::string& H) {
  // The policy forbids scripts and loading anything from outside, so the page must carry all it
  // needs. 'unsafe-inline' for styles is required by this style element and by the background
  // colours HeatMap writes into its cells. The hover boxes work by CSS alone: .tip is hidden until
  // its cell is hovered, and the cell's relative position anchors it.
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
       ".winner-map{display:inline-table;margin-right:1.5em;vertical-align:top}\n"
       ".winner-map caption{font-size:13px;text-align:left}\n"
       ".winner-map td.winner{position:relative;font-size:11px;text-align:center;"
       "min-width:5em}\n"
       ".winner-map td.tied{outline:3px dashed #222;outline-offset:-3px}\n"
       ".winner-map td .tip{display:none;position:absolute;z-index:2;left:100%;top:0;"
       "width:24em;background:#ffd;color:#222;border:1px solid #999;padding:4px;"
       "text-align:left;white-space:normal}\n"
       ".winner-map td:hover .tip{display:block}\n"
       ":target{outline:2px solid #36c}\n"
       "</style></head><body>\n";
}

// Scans tells whether winner maps exist; without them their link is left out of the navigation.
void Summary(std::string& H, std::size_t Machines, std::size_t Runs,
             const std::vector<THistoryTrend>& Trends, bool Scans) {
  std::size_t Changes = 0;
  // Adds up the changes over all machines: trends with 2, 0 and 3 changes give 5.
  for (const THistoryTrend& T : Trends) Changes += T.Changes.size();
  // The fragments must equal the ids the section writers set, such as "winners" in WinnerTable and
  // "runs" in RunTable.
  H += "<h1>SkavixBV results</h1>\n<p>" + std::to_string(Machines) + " machines, " +
       std::to_string(Runs) + " runs, " + std::to_string(Changes) +
       " changes found over builds.</p>\n<nav><a href=\"#precise-view\">precise runs</a><a "
       "href=\"#benchmark-view\">Benchmark All</a><a href=\"#history\">history</a><a "
       "href=\"#winners\">winners and placement</a>" +
       std::string(Scans ? "<a href=\"#scans\">winner maps</a>" : "") +
       "<a href=\"#machines\">machines</a><a href=\"#runs\">runs</a></nav>\n";
}

void SweepTable(std::string& H, const std::vector<TStoredMachine>& Machines,
                const std::map<std::int64_t, TMachineExtras>& Extras) {
  H += "<h2>Alignment sweeps</h2>\n<table id=\"sweeps\"><thead><tr><th>machine</th><th>build</th>"
       "<th>run</th><th>algorithm</th><th>SubBench1: slowest over fastest offset</th>"
       "<th>SubBench2: slowest over fastest offset</th></tr></thead><tbody>\n";
  // Whether a row was written can only be known after all machines, since a machine without a
  // sweep simply adds none.
  bool AnySweep = false;
  for (const TStoredMachine& M : Machines) {
    const TMachineExtras& E = Extras.at(M.Id);
    for (const auto& [Algorithm, Ratio] : E.Sweeps) {
      AnySweep = true;
      H += "<tr><td>" + HtmlMachineLink(M.Tag) + "</td><td>" + HtmlEscaped(E.SweepBuild) +
           "</td><td>" + HtmlRunLink(E.SweepRun) + "</td><td>" + HtmlEscaped(Algorithm) +
           "</td><td>" + HtmlFixed(Ratio[0], 3) + "x</td><td>" + HtmlFixed(Ratio[1], 3) +
           "x</td></tr>\n";
    }
  }
  // Keeps the table from being empty; the span equals its six columns.
  if (!AnySweep) H += "<tr><td colspan=\"6\">no sweep stored</td></tr>\n";
  H += "</tbody></table>\n";
}

// Only where some machine has a cost run.
void CostTable(std::string& H, const std::vector<TStoredMachine>& Machines,
               const std::map<std::int64_t, TMachineExtras>& Extras) {
  bool AnyCost = false;
  // Looks at the counts and not at CostRun, so a cost run that stored no instruction counts does
  // not bring up an empty table.
  for (const auto& [Id, E] : Extras) AnyCost = AnyCost || !E.Instructions.empty();
  if (!AnyCost) return;
  H += "<h2>Instructions per call</h2>\n<table id=\"cost\"><thead><tr><th>machine</th>"
       "<th>run</th><th>subject</th><th>SubBench1 (instructions/call)</th>"
       "<th>SubBench2 (instructions/call)</th></tr></thead><tbody>\n";
  for (const TStoredMachine& M : Machines) {
    const TMachineExtras& E = Extras.at(M.Id);
    for (const auto& [Name, Counts] : E.Instructions) {
      // A subject counted in only one sub-benchmark still gets its row, with a dash for the other.
      H += "<tr><td>" + HtmlMachineLink(M.Tag) + "</td><td>" + HtmlRunLink(E.CostRun) +
           "</td><td>" + HtmlEscaped(Name) + "</td><td>" +
           (Counts[0] ? HtmlFixed(*Counts[0], 2) : std::string("-")) + "</td><td>" +
           (Counts[1] ? HtmlFixed(*Counts[1], 2) : std::string("-")) + "</td></tr>\n";
    }
  }
  H += "</tbody></table>\n";
}

void MachineTable(std::string& H, const std::vector<TStoredMachine>& Machines,
                  const std::vector<THistoryTrend>& Trends) {
  H += "<h2>Machines</h2>\n<table id=\"machines\"><thead><tr><th>tag</th><th>processor</th>"
       "<th>operating system</th><th>instruction sets</th><th>runs</th></tr></thead><tbody>\n";
  for (const TStoredMachine& M : Machines) {
    // The history link is added only if a trend carries this machine's tag, as there would be
    // nothing to link to otherwise. Trends are matched by tag, not by id.
    const bool HasHistory =
        std::ranges::any_of(Trends, [&M](const THistoryTrend& T) { return T.Machine == M.Tag; });
    // The tag goes through HtmlIdPart for ids and fragments but through HtmlEscaped for visible
    // text; the two are not interchangeable.
    H += "<tr id=\"machine-" + HtmlIdPart(M.Tag) + "\"><td>" + HtmlEscaped(M.Tag) + "</td><td>" +
         HtmlEscaped(M.Processor) + "</td><td>" + HtmlEscaped(M.OperatingSystem) + "</td><td>" +
         HtmlEscaped(M.InstructionSets) + "</td><td>" + std::to_string(M.Runs) +
         (HasHistory ? " (<a href=\"#history-" + HtmlIdPart(M.Tag) + "\">history</a>)" : "") +
         "</td></tr>\n";
  }
  H += "</tbody></table>\n";
}

// The latest run first.
void RunTable(std::string& H, const std::vector<TStoredRun>& Runs) {
  H += "<h2>Runs</h2>\n<table id=\"runs\"><thead><tr><th>run</th><th>kind</th><th>date</th>"
       "<th>machine</th><th>build</th><th>results</th><th>source</th></tr></thead><tbody>\n";
  // Runs come in the order they were made, so reading them backwards puts the latest on top.
  for (auto Run = Runs.rbegin(); Run != Runs.rend(); ++Run) {
    // This id is the target of the "#run-" links in the heat map cells. Every run is listed, so
    // each run a cell refers to has its row.
    H += "<tr id=\"run-" + std::to_string(Run->Id) + "\"><td>" + std::to_string(Run->Id) +
         "</td><td>" + HtmlEscaped(Run->Kind) + "</td><td>" + HtmlEscaped(Run->DateText) +
         "</td><td>" + HtmlMachineLink(Run->MachineTag) + "</td><td>" +
         HtmlEscaped(BuildName(*Run)) + "</td><td>" + std::to_string(Run->Results) + "</td><td>" +
         HtmlEscaped(Run->SourceName) + "</td></tr>\n";
  }
  H += "</tbody></table>\n";
}

}  // namespace

// All data is gathered before any text is written, because the summary at the top already needs
// the number of changes and whether there are scans.
std::string HtmlReport(IDatabase& Database) {
  // Used both to find the changes and to explain them in the history section, so that text and
  // result agree.
  constexpr double ThresholdPercent = 2.0;
  const std::vector<TStoredMachine> Machines = StoredMachines(Database);
  // HeatViewOf, ExtrasOf and RunTable all share this list and depend on its order, oldest run
  // first.
  const std::vector<TStoredRun> Runs = StoredRuns(Database, std::nullopt);
  const THeatView Precise = HeatViewOf(Database, TReportMeasure::Precise, Machines, Runs);
  const THeatView Benchmark = HeatViewOf(Database, TReportMeasure::Benchmark, Machines, Runs);
  const std::map<std::int64_t, TMachineExtras> Extras = ExtrasOf(Database, Machines, Runs);
  const std::vector<THistoryTrend> Trends = HistoryTrends(Database, ThresholdPercent);
  const std::vector<TStoredRun> Scans = LatestScanOfEachMachine(Database);

  std::string H;
  // Room for 1 MiB (1048576 characters) up front saves repeated regrowth while the sections
  // append; it is no limit, and a longer report still grows the string.
  H.reserve(1 << 20);
  Head(H);
  Summary(H, Machines.size(), Runs.size(), Trends, !Scans.empty());
  HeatMap(H, Precise);
  HeatMap(H, Benchmark);
  HistorySection(H, Trends, ThresholdPercent);
  WinnerTable(H, Precise, Benchmark);
  // Gets the database as well as the scans, unlike the other sections, which are written from data
  // already loaded.
  ScanMapsSection(H, Database, Scans);
  SweepTable(H, Machines, Extras);
  CostTable(H, Machines, Extras);
  MachineTable(H, Machines, Trends);
  RunTable(H, Runs);
  H += "</body></html>\n";
  return H;
}

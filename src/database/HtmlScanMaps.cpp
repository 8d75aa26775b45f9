/*
 * Draws winner maps as HTML tables from stored scans. ScanMapsSection loads the scan of each run
 * it is given and lets MachineMaps lay out one table per SubStr length and case, whose cells come
 * from Cell. One TColours is passed through the whole walk and hands out a colour when a subject
 * first wins, so a subject looks the same on every machine. The legend is read from it, so the
 * maps are built first and appended after it.
 */
#include "database/HtmlScanMaps.h"

#include <algorithm>
#include <array>
#include <map>
#include <tuple>
#include <vector>

#include "database/Catalogue.h"
#include "database/HtmlText.h"
#include "database/ScanStore.h"

namespace {

// Distinct colours, one per winning subject in the order they first win,
// and the text on each (dark on the light ones).
constexpr std::array<const char*, 10> Palette = {"#4e79a7", "#f28e2b", "#59a14f", "#e15759",
                                                 "#b07aa1", "#76b7b2", "#edc948", "#9c755f",
                                                 "#ff9da7", "#bab0ac"};
// Entry K goes with entry K of Palette, so the two grow together: TColours takes K below Palette's
// size, and at() would throw on a shorter TextOn.
constexpr std::array<const char*, 10> TextOn = {"#fff", "#fff", "#fff", "#fff", "#fff",
                                                "#222", "#222", "#fff", "#222", "#222"};

// "Baseline_AVX2" as "AVX2", "Skavix_MVR_Pas_21_a" as "MVR_Pas_21_a".
std::string ShortName(const std::string& Name) {
  // One prefix at most is taken off. A name that is nothing but the prefix stays whole, so a cell
  // is not left without text.
  for (const char* Prefix : {"Skavix_", "Baseline_"}) {
    const std::string P(Prefix);
    if (Name.rfind(P, 0) == 0 && Name.size() > P.size()) return Name.substr(P.size());
  }
  return Name;
}

// Hands out styles on first use and remembers them. Order keeps the names as they came, for the
// legend, which the sorted map could not give. The returned reference stays good while more names
// are added, because std::map does not move its entries.
struct TColours {
  std::map<std::string, std::string> Of;  // "background:#...;color:#..."
  std::vector<std::string> Order;
  const std::string& operator()(const std::string& Name) {
    const auto Found = Of.find(Name);
    if (Found != Of.end()) return Found->second;
    Order.push_back(Name);
    // The name is already in Order, hence the minus one. Past the palette's end the colours
    // repeat: the eleventh name gets (11 - 1) % 10 = 0, the first colour again.
    const std::size_t K = (Order.size() - 1) % Palette.size();
    return Of[Name] = std::string("background:") + Palette.at(K) + ";color:" + TextOn.at(K);
  }
};

// Fewer decimals for larger times: 123.456 gives "123.5", 12.3456 gives "12.346" and 0.05 gives
// "0.0500".
std::string Figure(double Ns) {
  return HtmlFixed(Ns, Ns >= 100.0 ? 1 : Ns >= 1.0 ? 3 : 4);
}

std::string Cell(const TScanRun& Scan, const TScanPointResult& Point, TColours& Colours) {
  if (Point.Winner < 0) return "<td class=\"none\">-</td>";
  const std::string& Name = Scan.Subjects[static_cast<std::size_t>(Point.Winner)].Name;
  const TScanFigure& Best = Point.Figures[static_cast<std::size_t>(Point.Winner)];
  std::string Tied;
  for (const int K : Point.Tied) {
    Tied +=
        (Tied.empty() ? "" : ", ") + HtmlEscaped(Scan.Subjects[static_cast<std::size_t>(K)].Name);
  }
  return "<td class=\"winner" + std::string(Point.Tied.empty() ? "" : " tied") +
         "\" data-winner=\"" + HtmlEscaped(Name) + "\" style=\"" + Colours(Name) + "\">" +
         HtmlEscaped(ShortName(Name)) + "<span class=\"tip\">" + HtmlEscaped(Name) + ": " +
         Figure(Best.NsPerCall) + " ns per call (" + Figure(Best.Interval.Low) + " to " +
         Figure(Best.Interval.High) + "), " + Figure(Best.NsPerCall / Point.Point.SLength) +
         " ns per byte; " + (Tied.empty() ? "no subject tied" : "tied: " + Tied) + "</span></td>";
}

// One machine's latest scan: a table per SubStr length and case.
void MachineMaps(std::string& H, const TStoredRun& Stored, const TScanRun& Scan,
                 TColours& Colours) {
  H += "<section class=\"scan-map\" id=\"scan-" + HtmlIdPart(Stored.MachineTag) + "\"><h3>" +
       HtmlMachineLink(Stored.MachineTag) + ": scan " + std::to_string(Stored.Id) + ", " +
       HtmlEscaped(BuildName(Stored)) + ", " + HtmlEscaped(Stored.DateText) + ", " +
       std::to_string(Scan.Subjects.size()) + " subjects at " + std::to_string(Scan.Points.size()) +
       " points</h3>\n";
  // The points by their coordinates, so the tables can follow the grid's order whatever the order
  // of Scan.Points. The pointers lead into Scan, which outlives this map.
  std::map<std::tuple<int, TMatchCase, TMatchPlace, int>, const TScanPointResult*> At;
  for (const TScanPointResult& Point : Scan.Points) {
    At[{Point.Point.SubStrLength, Point.Point.Case, Point.Point.Place, Point.Point.SLength}] =
        &Point;
  }
  for (const int SubStr : Scan.Grid.SubStrLengths) {
    for (const TMatchCase Case : Scan.Grid.Cases) {
      H += "<table class=\"winner-map\" data-substr=\"" + std::to_string(SubStr) +
           "\"><caption>SubStr " + std::to_string(SubStr) + " bytes, match in " +
           MatchCaseName(Case) + " case</caption><thead><tr><th>match \\ S bytes</th>";
      for (const int S : Scan.Grid.SLengths) H += "<th>" + std::to_string(S) + "</th>";
      H += "</tr></thead><tbody>\n";
      for (const TMatchPlace Place : Scan.Grid.Places) {
        H += "<tr><th>" + std::string(MatchPlaceName(Place)) + "</th>";
        for (const int S : Scan.Grid.SLengths) {
          const auto Found = At.find({SubStr, Case, Place, S});
          // A grid position without a point gives a blank cell, unlike the dash Cell writes for a
          // point without a winner.
          H += Found == At.end() ? "<td class=\"none\"></td>" : Cell(Scan, *Found->second, Colours);
        }
        H += "</tr>\n";
      }
      H += "</tbody></table>\n";
    }
  }
  H += "</section>\n";
}

}  // namespace

void ScanMapsSection(std::string& H, IDatabase& Database, const std::vector<TStoredRun>& Latest) {
  if (Latest.empty()) return;
  H += "<h2 id=\"scans\">Winner maps of the latest scans</h2>\n<p>Per machine its latest scan: "
       "at each point (the length of S across, where the match lies down) the fastest subject "
       "by its median ns per call, outlined where others tie with it (their intervals for "
       "another run overlap); the mouse over a cell shows its figures. An empty cell is a "
       "point the grid leaves out (SubStr longer than S).</p>\n";
  TColours Colours;
  // Kept apart from H because Colours.Order is complete only after the last map is drawn, while
  // the legend stands above the maps.
  std::string Maps;
  for (const TStoredRun& Stored : Latest) {
    MachineMaps(Maps, Stored, StoredScan(Database, Stored.Id), Colours);
  }
  H += "<p class=\"legend\">";
  for (const std::string& Name : Colours.Order) {
    H += "<span><i style=\"" + Colours.Of.at(Name) + ";height:12px\"></i>" + HtmlEscaped(Name) +
         "</span>";
  }
  H += "</p>\n" + Maps;
}

/*
 * Turns the stored history into a page section with a trend chart and a table of changes for each
 * machine. HistoryTrends reads the database and reduces the series to one line per algorithm;
 * HistorySection then only formats those trends. For a chart, TrendScale settles one scale from
 * the points, and the frame, the lines and the rings are placed by it. Markup is appended to one
 * growing string, so the calls must follow the order of the page.
 */
#include "database/HtmlHistory.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

#include "database/HtmlText.h"
#include "measurement/PreciseSubject.h"
#include "measurement/SubBenchmarks.h"

namespace {

// Spreads the hues evenly around the colour circle and alternates saturation and lightness, so
// that neighbours with close hues still differ. Index 3 of 8 gives hue 135 with "55%,55%". A Count
// of 0 is raised to 1 to avoid a division by zero.
std::string TrendColour(std::size_t Index, std::size_t Count) {
  const auto Hue = static_cast<long>(std::lround(
      360.0 * static_cast<double>(Index) / static_cast<double>(std::max<std::size_t>(Count, 1))));
  return "hsl(" + std::to_string(Hue) + "," + (Index % 2 == 0 ? "70%,40%" : "55%,55%") + ")";
}

// The chart's frame and scale: each algorithm over its own median across the
// builds, so that steps of a few percent show whatever the algorithm's speed.
struct TTrendScale {
  // Inside the margins the plot is 870 wide (960 - 70 - 20) and 284 high (360 - 16 - 60).
  static constexpr double Width = 960.0;
  static constexpr double Height = 360.0;
  static constexpr double Left = 70.0;
  static constexpr double Right = 20.0;
  static constexpr double Top = 16.0;
  static constexpr double Bottom = 60.0;
  std::map<std::string, double> Centre;  // by algorithm
  // The smallest range shown; TrendScale only widens it. Nearly flat lines therefore look flat
  // instead of having their noise stretched over the full height.
  double Low = 0.97;
  double High = 1.08;
  std::size_t Builds = 0;

  double X(std::size_t Index) const {
    // A single build sits in the middle at 505, as the general formula would divide by zero. With
    // five builds, index 1 lies at 70 + 870 / 4 = 287.5.
    return Builds == 1 ? Left + (Width - Left - Right) / 2.0
                       : Left + (Width - Left - Right) * static_cast<double>(Index) /
                                    static_cast<double>(Builds - 1);
  }
  double YOf(double Relative) const {
    // SVG's y grows downwards, so High maps to the top edge at 16 and Low to the bottom edge at
    // 300.
    return Top + (Height - Top - Bottom) * (High - Relative) / (High - Low);
  }
  double Y(const std::string& Algorithm, double Value) const {
    // Centre.at throws for an algorithm without points, so callers ask only for algorithms that
    // have a point.
    return YOf(Value / Centre.at(Algorithm));
  }
};

// The scale of T's chart; none without points or builds.
std::optional<TTrendScale> TrendScale(const THistoryTrend& T) {
  TTrendScale S;
  for (const auto& [Algorithm, Points] : T.Points) {
    std::vector<double> Values;
    Values.reserve(Points.size());
    for (const auto& [Index, Value] : Points) Values.push_back(Value);
    if (Values.empty()) continue;
    std::ranges::sort(Values);
    // An even count takes the mean of the two middle values: 1, 2, 4, 8 gives 3.
    const double M = Values.size() % 2 == 1
                         ? Values[Values.size() / 2]
                         : 0.5 * (Values[Values.size() / 2 - 1] + Values[Values.size() / 2]);
    S.Centre[Algorithm] = M;
    // The values are sorted, so the ends are the extremes. With 95, 100 and 110 the median is 100
    // and the range becomes 0.95 to 1.10, or 0.94 to 1.11 with the margin added below.
    S.Low = std::min(S.Low, Values.front() / M);
    S.High = std::max(S.High, Values.back() / M);
  }
  if (S.Centre.empty() || T.Builds.empty()) return std::nullopt;
  S.Low -= 0.01;
  S.High += 0.01;
  S.Builds = T.Builds.size();
  return S;
}

// The opening of the chart's SVG, its plot area and both axes.
void TrendFrame(std::string& H, const THistoryTrend& T, const TTrendScale& S) {
  using C = TTrendScale;
  // Leaves the svg element open for the lines and rings; TrendChart closes it.
  H += "<svg class=\"trend\" id=\"trend-" + HtmlIdPart(T.Machine) + "\" width=\"" +
       HtmlFixed(C::Width, 0) + "\" height=\"" + HtmlFixed(C::Height, 0) + "\" viewBox=\"0 0 " +
       HtmlFixed(C::Width, 0) + " " + HtmlFixed(C::Height, 0) + "\" role=\"img\"><title>" +
       HtmlEscaped(T.Machine) +
       ": each algorithm's fastest copy over builds, over its median across them (precise "
       "median time, both sub-benchmarks)</title>\n";
  H += "<rect x=\"" + HtmlFixed(C::Left, 0) + "\" y=\"" + HtmlFixed(C::Top, 0) + "\" width=\"" +
       HtmlFixed(C::Width - C::Left - C::Right, 0) + "\" height=\"" +
       HtmlFixed(C::Height - C::Top - C::Bottom, 0) + "\" fill=\"#fafafa\" stroke=\"#bbb\"/>\n";
  // The value axis: a line every 5% (every 10% or 20% over a wide range).
  const double TickStep = S.High - S.Low > 1.0 ? 0.2 : (S.High - S.Low > 0.4 ? 0.1 : 0.05);
  // Starts at the first multiple of the step inside the range. From 0.96 to 1.09 with step 0.05
  // the lines fall on 1.00 and 1.05.
  for (double Tick = std::ceil(S.Low / TickStep) * TickStep; Tick <= S.High; Tick += TickStep) {
    const double Yv = S.YOf(Tick);
    // Repeated adding leaves rounding errors in Tick, so the median's line is recognised with a
    // tolerance.
    const bool One = std::fabs(Tick - 1.0) < 1e-9;
    H += "<line x1=\"" + HtmlFixed(C::Left, 0) + "\" x2=\"" + HtmlFixed(C::Width - C::Right, 0) +
         "\" y1=\"" + HtmlFixed(Yv, 1) + "\" y2=\"" + HtmlFixed(Yv, 1) + "\" stroke=\"" +
         (One ? "#999" : "#e4e4e4") + "\"/><text x=\"" + HtmlFixed(C::Left - 4, 0) + "\" y=\"" +
         HtmlFixed(Yv + 4, 1) + "\" font-size=\"11\" text-anchor=\"end\">" +
         (Tick >= 1.0 - 1e-9 ? "+" : "") + HtmlFixed(100.0 * (Tick - 1.0), 0) + "%</text>\n";
  }
  H += "<text x=\"12\" y=\"" + HtmlFixed(C::Top + (C::Height - C::Top - C::Bottom) / 2, 0) +
       "\" font-size=\"11\" transform=\"rotate(-90 12 " +
       HtmlFixed(C::Top + (C::Height - C::Top - C::Bottom) / 2, 0) +
       ")\" text-anchor=\"middle\">time over its median (lower is faster)</text>\n";
  // The build axis: about ten names.
  const std::size_t N = S.Builds;
  // Rounds N / 10 up, so at most ten names are written: 23 builds give step 3 and the names of
  // builds 0, 3, up to 21.
  const std::size_t Step = std::max<std::size_t>(1, (N + 9) / 10);
  for (std::size_t I = 0; I < N; I += Step) {
    H += "<text x=\"" + HtmlFixed(S.X(I), 1) + "\" y=\"" +
         HtmlFixed(C::Height - C::Bottom + 16, 0) + "\" font-size=\"11\" text-anchor=\"middle\">" +
         HtmlEscaped(T.Builds[I]) + "</text>\n";
  }
  H += "<text x=\"" + HtmlFixed(C::Left + (C::Width - C::Left - C::Right) / 2, 0) + "\" y=\"" +
       HtmlFixed(C::Height - 12, 0) + "\" font-size=\"11\" text-anchor=\"middle\">build (" +
       std::to_string(N) + ", in the order first measured)</text>\n";
}

// Each algorithm's line, broken where a build lacks it; its colour by algorithm.
std::map<std::string, std::string> TrendLines(std::string& H, const THistoryTrend& T,
                                              const TTrendScale& S) {
  // Counts algorithms in the map's order, by name, which decides their colours. The colours are
  // returned so that the legend matches the lines.
  std::size_t Index = 0;
  std::map<std::string, std::string> Colours;
  for (const auto& Entry : T.Points) {
    const std::string& Algorithm = Entry.first;
    const std::string Stroke = TrendColour(Index++, T.Points.size());
    Colours[Algorithm] = Stroke;
    std::string Line;
    std::optional<std::size_t> Previous;
    // Writes the points collected so far as one polyline and starts afresh; with nothing collected
    // it writes nothing.
    const auto Flush = [&] {
      if (!Line.empty()) {
        H += "<polyline class=\"algorithm\" fill=\"none\" stroke=\"" + Stroke +
             "\" stroke-width=\"1.5\" points=\"";
        H += Line;
        H += "\"><title>" + HtmlEscaped(Algorithm) + "</title></polyline>\n";
      }
      Line.clear();
    };
    for (const auto& [Build, Value] : Entry.second) {
      // A gap in the build indexes ends the line: builds 0, 1, 3, 4 give two polylines, 0 to 1 and
      // 3 to 4.
      if (Previous && Build != *Previous + 1) Flush();
      if (!Line.empty()) Line += ' ';
      Line += HtmlFixed(S.X(Build), 1);
      Line += ',';
      Line += HtmlFixed(S.Y(Algorithm, Value), 1);
      Previous = Build;
    }
    // The last stretch has no gap after it to write it out.
    Flush();
  }
  return Colours;
}

// The changes: a ring on the algorithm's line at the first build after each.
void TrendRings(std::string& H, const THistoryTrend& T, const TTrendScale& S) {
  using C = TTrendScale;
  // Keyed by algorithm and build, so changes of several copies or of both sub-benchmarks at one
  // build share a ring and their texts are joined in its title.
  std::map<std::pair<std::string, std::size_t>, std::string> Rings;
  for (const THistoryChange& Change : T.Changes) {
    // The same grouping as in HistoryTrends, or the ring would not find its line.
    const std::string Algorithm = CopyGroupName(Change.Subject);
    // A build name not on the axis gives T.Builds.size(), an index no point has, so the lookup
    // below skips it.
    const auto Build = static_cast<std::size_t>(std::ranges::find(T.Builds, Change.First.Build) -
                                                T.Builds.begin());
    std::string& Text = Rings[{Algorithm, Build}];
    // The plus sign is added by hand, the minus comes with the number: a ratio of 1.034 reads
    // "+3.4%", one of 0.95 reads "-5.0%".
    Text += (Text.empty() ? "" : "; ") + Change.Subject + " SubBench" +
            std::to_string(Change.SubBench) + " " + (Change.Ratio() >= 1.0 ? "+" : "") +
            HtmlFixed(100.0 * (Change.Ratio() - 1.0), 1) + "%";
  }
  for (const auto& [Key, Text] : Rings) {
    const auto Line = T.Points.find(Key.first);
    if (Line == T.Points.end()) continue;
    const auto Found = Line->second.find(Key.second);
    // The ring needs the height of a drawn point. A build lacking one sub-benchmark has none, so
    // its change appears only in the table.
    if (Found == Line->second.end()) continue;
    const double Xc = S.X(Key.second);
    H += "<line class=\"change-line\" x1=\"" + HtmlFixed(Xc, 1) + "\" x2=\"" + HtmlFixed(Xc, 1) +
         "\" y1=\"" + HtmlFixed(C::Top, 0) + "\" y2=\"" + HtmlFixed(C::Height - C::Bottom, 0) +
         "\" stroke=\"#c00\" stroke-dasharray=\"4 3\"/>\n<circle class=\"change\" cx=\"" +
         HtmlFixed(Xc, 1) + "\" cy=\"" + HtmlFixed(S.Y(Key.first, Found->second), 1) +
         "\" r=\"7\" fill=\"none\" stroke=\"#c00\" stroke-width=\"2.5\"><title>change from build " +
         HtmlEscaped(T.Builds[Key.second]) + ": " + HtmlEscaped(Text) + "</title></circle>\n";
  }
}

void TrendChart(std::string& H, const THistoryTrend& T) {
  const std::optional<TTrendScale> Scale = TrendScale(T);
  // Leaves before any output, so no unclosed svg element remains.
  if (!Scale) return;
  TrendFrame(H, T, *Scale);
  const std::map<std::string, std::string> Colours = TrendLines(H, T, *Scale);
  // Comes after the lines, because SVG paints later elements over earlier ones.
  TrendRings(H, T, *Scale);
  H += "</svg>\n<p class=\"legend\">";
  for (const auto& [Algorithm, Stroke] : Colours) {
    H += "<span><i style=\"background:" + Stroke + "\"></i>" + HtmlEscaped(Algorithm) + "</span> ";
  }
  H += "</p>\n";
}

}  // namespace

std::vector<THistoryTrend> HistoryTrends(IDatabase& Db, double ThresholdPercent) {
  const std::array<TSubBenchDefinition, 2> Definitions = SubBenchDefinitions();
  std::array<double, 2> PerNs{};
  for (std::size_t B = 0; B < 2; ++B) {
    const TSubBenchDefinition& D = Definitions.at(B);
    // The factor from ns per call to a weighted time in seconds, which makes the two
    // sub-benchmarks addable. With 1,000 calls per pass, 1,000 passes and a scale of 1, 10 ns per
    // call become 0.01 s.
    PerNs.at(B) = 1e-9 * D.CallsPerPass() * D.Passes * D.Scale;
  }
  std::map<std::string, THistoryTrend> ByMachine;
  for (const THistorySeries& S : StoredHistory(Db, {})) {
    THistoryTrend& T = ByMachine[S.MachineTag];
    T.Machine = S.MachineTag;
    // Series of one machine share its builds' order; the longest names them all.
    std::vector<std::string> Builds;
    Builds.reserve(S.Points.size());
    for (const THistoryPoint& P : S.Points) Builds.push_back(P.Build);
    for (const std::string& Build : Builds) {
      // Builds are matched by name, so a name already on the machine's axis is not added again.
      if (std::ranges::find(T.Builds, Build) == T.Builds.end()) T.Builds.push_back(Build);
    }
    const std::string Algorithm = CopyGroupName(S.Subject);
    for (const THistoryPoint& P : S.Points) {
      // A sum with one half missing would look like a sudden speedup, so such a build gets no
      // point.
      if (!P.SubBench[0] || !P.SubBench[1]) continue;
      const double Value = P.SubBench[0]->MedianNs * PerNs[0] + P.SubBench[1]->MedianNs * PerNs[1];
      const auto Index =
          static_cast<std::size_t>(std::ranges::find(T.Builds, P.Build) - T.Builds.begin());
      // Keeps the fastest copy: if one copy gives 1.2 and the next 1.1, the first inserts 1.2, the
      // second finds it in place and the minimum lowers it to 1.1.
      auto [It, New] = T.Points[Algorithm].try_emplace(Index, Value);
      It->second = std::min(It->second, Value);
    }
    // Changes are sought in the subject's own figures, not in the drawn minimum, so a ring can
    // stand where the line shows no step.
    for (THistoryChange& C : HistoryChanges(S, ThresholdPercent)) T.Changes.push_back(std::move(C));
  }
  std::vector<THistoryTrend> Out;
  Out.reserve(ByMachine.size());
  // The map hands the trends over by machine tag.
  for (auto& [Tag, T] : ByMachine) Out.push_back(std::move(T));
  return Out;
}

void HistorySection(std::string& H, const std::vector<THistoryTrend>& Trends,
                    double ThresholdPercent) {
  H += "<h2 id=\"history\">History over builds</h2>\n<p>Per machine each algorithm's fastest copy "
       "in the precise runs (its median time, both sub-benchmarks), one point per build (its "
       "latest precise run), over the algorithm's median across the builds. A red "
       "ring marks a change: from that build on the figures differ from the builds before by "
       "more than " +
       HtmlFixed(ThresholdPercent, 1) +
       "% and beyond their intervals, and stay so (one noisy build is none; <code>skavix db "
       "history --changes</code> lists them).</p>\n";
  // The heading and its explanation stay even when there is nothing to chart.
  if (Trends.empty()) {
    H += "<p class=\"empty\">No precise run stored.</p>\n";
    return;
  }
  for (const THistoryTrend& T : Trends) {
    H += "<section class=\"machine-history\" id=\"history-" + HtmlIdPart(T.Machine) + "\"><h3>" +
         HtmlMachineLink(T.Machine) + ": " + std::to_string(T.Builds.size()) + " builds, " +
         std::to_string(T.Changes.size()) + " changes</h3>\n";
    // A line needs two builds, so a single one gets a sentence in place of the chart.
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
        // The percentage comes from the two medians in the row: 10.00 ns before and 10.35 ns after
        // give a ratio of 1.035, shown as "+3.5% (slower)". A median of 0 before counts as ratio
        // 1.0.
        H += "<tr class=\"change " + std::string(C.Ratio() > 1.0 ? "slower" : "faster") +
             "\"><td><a href=\"#precise-" + HtmlIdPart(C.Subject) + "\">" + HtmlEscaped(C.Subject) +
             "</a></td><td>SubBench" + std::to_string(C.SubBench) + "</td><td>" +
             HtmlEscaped(C.First.Build) + "</td><td>" + HtmlRunLink(C.First.RunId) + "</td><td>" +
             HtmlFixed(C.BeforeNs, 2) + " ns</td><td>" + HtmlFixed(C.AfterNs, 2) + " ns</td><td>" +
             (C.Ratio() >= 1.0 ? "+" : "") + HtmlFixed(100.0 * (C.Ratio() - 1.0), 1) + "% (" +
             (C.Ratio() > 1.0 ? "slower" : "faster") + ")</td></tr>\n";
      }
      H += "</tbody></table>\n";
    }
    H += "</section>\n";
  }
}

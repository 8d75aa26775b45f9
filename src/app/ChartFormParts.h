// What the chart window's files share: the bar sets' slots and colours, the
// groups' labels and titles, and the marks the overlays draw on the bars.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "results/PreciseChart.h"
#include "results/ResultsChart.h"

inline constexpr int CopyCount = 4;
// The baselines' set, after the copies', in a colour apart from theirs.
inline constexpr int BaselineSlot = CopyCount;
// The loaded routines' set (--load), after the baselines', only in a chart
// that has them.
inline constexpr int LoadedSlot = CopyCount + 1;
// The share of a category's width that its bars take.
inline constexpr double GroupWidth = 0.8;
// A cost point's diamond: gold with a black edge.
inline const QColor CostColor(255, 215, 0);
inline constexpr double CostHalfSize = 7.0;

// The report's title and its value axis's title for Measure.
QString ReportTitle(TChartMeasure Measure);
QString ReportAxisTitle(TChartMeasure Measure);
// Every name starts with the program's tag; the axis shows the rest.
QString AxisLabel(const std::string& Algorithm);
// "baseline " and the baseline's name without "Baseline_".
QString BaselineLabel(const std::string& Name);
QString LoadedLabel(const std::string& Name);
// A title of one or more lines, centred, the machine and date small under the first.
QString TitleHtml(const QStringList& Lines, const QString& Source);
// The machine and the date, joined as the line under a title shows them.
QString SourceLine(const std::string& Machine, const std::string& Date);

// The centre of copy Copy's bar (or the baselines' or loaded routines' slot)
// in category Group: the bars sit side by side, centred on the index.
inline double BarCentre(int Group, int Copy, double BarWidth) {
  return Group - GroupWidth / 2 + (Copy + 0.5) * BarWidth;
}

// The bar of copy Copy of group Group, or nullptr (no such group or copy).
template <typename TGroup>
auto BarAt(const std::vector<TGroup>& Groups, int Group, int Copy)
    -> decltype(&*Groups.front().Copies.front()) {
  if (Group < 0 || Group >= static_cast<int>(Groups.size()) || Copy < 0 || Copy >= CopyCount) {
    return nullptr;
  }
  const auto& Bar = Groups[static_cast<std::size_t>(Group)].Copies[static_cast<std::size_t>(Copy)];
  return Bar ? &*Bar : nullptr;
}

// What the overlays mark on one bar: its label (the align digit) and, where
// the bar stands for a span (several report lines, a confidence interval),
// an I-beam from one end to the other.
struct TBarOverlay {
  int Group = 0;
  int Copy = 0;
  double Value = 0.0;
  std::optional<std::pair<double, double>> Span;
  QString Label;
};

// The marks of a precise run's bars: the digit with a '*' where the
// alignment effect is significant, the interval as the span.
std::vector<TBarOverlay> PreciseBarMarks(const TPreciseChartData& Data);
// The marks of the report's bars: the digit, and the span from the fastest
// to the slowest line where a bar stands for several.
std::vector<TBarOverlay> ReportBarMarks(const TChartData& Data, TChartMeasure Measure);

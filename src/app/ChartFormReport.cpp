/*
 * Draws the report's chart and answers for the bars' tooltips in both modes. Rebuild is the common
 * entry: with a precise run held it hands over to RebuildPrecise, otherwise it condenses Records
 * into Shown and fills the bar sets from that. SpanMarks, FailedText and the report's tooltips
 * read Shown, so it has to be built before they are called. The tooltip methods test PreciseRun
 * just as Rebuild does.
 */
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QLabel>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "app/ChartForm.h"
#include "app/ChartFormParts.h"

// The report's chart: each copy's score from benchmark records, the fastest
// of its lines, with the span to the slowest where it has several.

void TChartForm::ShowTitle() {
  Chart->setTitle(TitleHtml({ReportTitle(CurrentMeasure)}, Source));
}

void TChartForm::Rebuild() {
  if (PreciseRun) {
    RebuildPrecise();
    return;
  }
  Shown = BuildChartData(Records, CurrentMeasure, LoadedNames);
  // Must come before barSets() is read, since the loop over the loaded routines indexes
  // Sets[LoadedSlot].
  ShowLoadedSet(!Shown.Loaded.empty());
  QStringList Names;
  long long Highest = 0;
  const QList<QBarSet*> Sets = Bars->barSets();
  // Values are appended afresh below, one per set and category, so that a value's index is its
  // category's.
  for (QBarSet* Set : Sets) Set->remove(0, Set->count());
  for (const TChartGroup& Group : Shown.Groups) {
    Names << AxisLabel(Group.Algorithm);
    for (int C = 0; C < CopyCount; ++C) {
      const auto& Bar = Group.Copies[static_cast<std::size_t>(C)];
      // A copy without lines gets no bar (a zero-height one).
      Sets[C]->append(Bar ? static_cast<double>(Bar->Value(CurrentMeasure)) : 0.0);
      // The slowest line sets the height, though the bar shows the chosen value, so that the span
      // above the bar stays within the axis.
      if (Bar) Highest = std::max(Highest, Bar->Slowest);
    }
    // Zeros in the remaining sets keep them as long as the copies' sets; otherwise a baseline's
    // value would land under a candidate.
    for (int S = BaselineSlot; S < static_cast<int>(Sets.size()); ++S) Sets[S]->append(0.0);
  }
  // The baselines after every candidate, one category each, their value in
  // the baselines' set only; then the loaded routines in theirs.
  for (const TChartBar& Bar : Shown.Baselines) {
    Names << BaselineLabel(Bar.Name);
    for (int S = 0; S < static_cast<int>(Sets.size()); ++S) {
      Sets[S]->append(S == BaselineSlot ? static_cast<double>(Bar.Value(CurrentMeasure)) : 0.0);
    }
    Highest = std::max(Highest, Bar.Slowest);
  }
  for (const TChartBar& Bar : Shown.Loaded) {
    Names << LoadedLabel(Bar.Name);
    for (int S = 0; S < LoadedSlot; ++S) Sets[S]->append(0.0);
    Sets[LoadedSlot]->append(static_cast<double>(Bar.Value(CurrentMeasure)));
    Highest = std::max(Highest, Bar.Slowest);
  }
  GroupAxis->clear();
  GroupAxis->append(Names);
  KeepFirstLabelInside(Names);
  FitEdgeLabels();
  const auto [Top, Step] = AxisTop(Highest);
  ValueAxis->setRange(0, Top);
  // A tick stands at both ends, hence one more than the steps: a top of 2000 with a step of 500
  // gives 4 steps and 5 ticks. Rounding keeps a quotient such as 3.9999 from being cut to 3.
  ValueAxis->setTickCount(static_cast<int>(std::lround(Top / Step)) + 1);
  ShowTitle();
  ValueAxis->setTitleText(ReportAxisTitle(CurrentMeasure));
  FailedLabel->setText(FailedText());
  // An empty text is passed when no candidate's copy has a span to explain.
  ShowOnlyDrawnInLegend(SpanMarks().empty() ? QString() : QString("slowest to fastest run"));
  PlaceOverlays();
}

std::vector<TChartForm::TSpanMark> TChartForm::SpanMarks() const {
  std::vector<TSpanMark> Marks;
  for (std::size_t G = 0; G < Shown.Groups.size(); ++G) {
    for (int C = 0; C < CopyCount; ++C) {
      const auto& Bar = Shown.Groups[G].Copies[static_cast<std::size_t>(C)];
      // With a single line the fastest and the slowest are the same, so there is nothing to span.
      if (Bar && Bar->LineCount > 1) {
        Marks.push_back({static_cast<int>(G), C, Bar->Value(CurrentMeasure), Bar->Slowest});
      }
    }
  }
  return Marks;
}

QString TChartForm::FailedText() const {
  // Returning early keeps the "Failed: " prefix from standing alone.
  if (Shown.FailedNames.empty()) return {};
  QStringList Names;
  for (const std::string& Name : Shown.FailedNames) Names << QString::fromStdString(Name);
  return "Failed: " + Names.join(", ");
}

QString TChartForm::BarToolTip(int Group, int Copy) const {
  if (PreciseRun) return PreciseBarToolTip(Group, Copy);
  const auto* Bar = BarAt(Shown.Groups, Group, Copy);
  // BarAt gives nullptr for an index out of range and for a copy without lines; both end in an
  // empty tooltip.
  if (Bar == nullptr) return {};
  // Looked up by the copy's full name; one without an entry simply loses the offset line.
  const auto Offset = EntryOffsets.find(Bar->Name);
  const QString OffsetLine =
      Offset == EntryOffsets.end() ? QString() : QString("\nOffset mod 64: %1").arg(Offset->second);
  return QString("%1\nAlign: %2%3\nSubBench1: %4\nSubBench2: %5\nTotal: %6\nLines: %7")
      .arg(QString::fromStdString(Bar->Name))
      .arg(QChar(Bar->Align))
      .arg(OffsetLine)
      .arg(Bar->Fastest.SubBench1)
      .arg(Bar->Fastest.SubBench2)
      .arg(Bar->Fastest.Total)
      .arg(Bar->LineCount);
}

QString TChartForm::BaselineToolTip(int Baseline) const {
  // Passes the lists of both modes and leaves the choice to SideBarToolTip, so Baseline counts
  // from the first baseline in either.
  return SideBarToolTip(PreciseShown.Baselines, Shown.Baselines, Baseline, "baseline");
}

QString TChartForm::LoadedToolTip(int Loaded) const {
  return SideBarToolTip(PreciseShown.Loaded, Shown.Loaded, Loaded, "loaded routine");
}

// A bar of the groups beside the candidates (baselines, loaded routines).
QString TChartForm::SideBarToolTip(const std::vector<TPreciseChartBar>& PreciseBars,
                                   const std::vector<TChartBar>& Bars, int Index,
                                   const char* Kind) const {
  if (PreciseRun) return PreciseSideBarToolTip(PreciseBars, Index, Kind);
  if (Index < 0 || Index >= static_cast<int>(Bars.size())) return {};
  // The three scores come from Fastest, whatever measure the chart shows at the moment.
  const TChartBar& Bar = Bars[static_cast<std::size_t>(Index)];
  return QString(
             "%1 (%2, not a candidate)\nAlign: %3\nSubBench1: %4\nSubBench2: %5\nTotal: "
             "%6\nLines: %7")
      .arg(QString::fromStdString(Bar.Name), QString::fromLatin1(Kind))
      .arg(QChar(Bar.Align))
      .arg(Bar.Fastest.SubBench1)
      .arg(Bar.Fastest.SubBench2)
      .arg(Bar.Fastest.Total)
      .arg(Bar.LineCount);
}

std::vector<TBarOverlay> ReportBarMarks(const TChartData& Data, TChartMeasure Measure) {
  const auto MarkOf = [Measure](const TChartBar& Bar, int Group, int Slot) {
    const auto Value = static_cast<double>(Bar.Value(Measure));
    TBarOverlay Mark{Group, Slot, Value, std::nullopt, QString(QChar(Bar.Align))};
    // The span runs from the bar's top up to the slowest line: a value of 900 with a slowest of
    // 950 gives 900 to 950. A bar of one line keeps nullopt and is marked with its digit only.
    if (Bar.LineCount > 1) Mark.Span = std::make_pair(Value, static_cast<double>(Bar.Slowest));
    return Mark;
  };
  std::vector<TBarOverlay> Marks;
  for (std::size_t G = 0; G < Data.Groups.size(); ++G) {
    for (int C = 0; C < CopyCount; ++C) {
      const auto& Bar = Data.Groups[G].Copies[static_cast<std::size_t>(C)];
      if (Bar) Marks.push_back(MarkOf(*Bar, static_cast<int>(G), C));
    }
  }
  // Categories follow Rebuild's order, groups first, then baselines, then loaded routines: with 5
  // groups, baseline 1 is in category 6.
  for (std::size_t B = 0; B < Data.Baselines.size(); ++B) {
    Marks.push_back(
        MarkOf(Data.Baselines[B], static_cast<int>(Data.Groups.size() + B), BaselineSlot));
  }
  for (std::size_t L = 0; L < Data.Loaded.size(); ++L) {
    const std::size_t Category = Data.Groups.size() + Data.Baselines.size() + L;
    Marks.push_back(MarkOf(Data.Loaded[L], static_cast<int>(Category), LoadedSlot));
  }
  return Marks;
}

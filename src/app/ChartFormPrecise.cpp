/*
 * Fills the chart from a precise run. RebuildPrecise reduces the run to PreciseShown and writes
 * its groups, baselines and loaded routines to the bar sets and the category axis, in that order.
 * ShowCostBesideTime and PreciseBarMarks count categories in the same order, so a change to it has
 * to be made in all three. The tooltips read PreciseShown too, and therefore describe the chart as
 * last rebuilt.
 */
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QLabel>
#include <QLineSeries>
#include <QValueAxis>
#include <algorithm>
#include <map>

#include "app/ChartForm.h"
#include "app/ChartFormParts.h"

// A precise run's chart: each copy's median time per call of one
// sub-benchmark with its interval, and a cost run's instructions beside it.

namespace {

// "12 candidates, 3 baselines and 1 loaded routine": the kinds present.
QString KindsCounted(int Candidates, int Baselines, int Loaded) {
  QStringList Parts;
  // A kind with a count of zero is left out altogether.
  const auto Add = [&Parts](int Count, const char* One, const char* Many) {
    if (Count > 0) Parts << QString("%1 %2").arg(Count).arg(Count == 1 ? One : Many);
  };
  Add(Candidates, "candidate", "candidates");
  Add(Baselines, "baseline", "baselines");
  Add(Loaded, "loaded routine", "loaded routines");
  if (Parts.isEmpty()) return "0 candidates";
  // Taking the last part out first leaves a lone kind without "and": counts 12, 0, 0 give "12
  // candidates", and 12, 3, 0 give "12 candidates and 3 baselines".
  const QString Last = Parts.takeLast();
  return Parts.isEmpty() ? Last : Parts.join(", ") + " and " + Last;
}

int CountOfKind(const std::vector<TCostTimePoint>& Points, TSubjectKind Kind) {
  return static_cast<int>(std::count_if(
      Points.begin(), Points.end(), [Kind](const TCostTimePoint& P) { return P.Kind == Kind; }));
}

// What the rank correlation is taken over, by kind.
QString PointsCounted(const std::vector<TCostTimePoint>& Points) {
  return KindsCounted(CountOfKind(Points, TSubjectKind::Candidate),
                      CountOfKind(Points, TSubjectKind::Baseline),
                      CountOfKind(Points, TSubjectKind::Loaded));
}

// What the diamonds stand for: one per algorithm, one per other subject.
QString DrawnCounted(int Algorithms, int Others, const std::vector<TCostTimePoint>& Points) {
  QString Text = QString("%1 %2").arg(Algorithms).arg(Algorithms == 1 ? "algorithm" : "algorithms");
  // Decided by the points and not by Others, so the second half appears as soon as one point is no
  // candidate, even if Others is 0.
  const bool AnyOther =
      CountOfKind(Points, TSubjectKind::Candidate) < static_cast<int>(Points.size());
  if (AnyOther) Text += QString(" and %1 %2").arg(Others).arg(Others == 1 ? "other" : "others");
  return Text;
}

}  // namespace

// Dereferences PreciseRun without a check; Rebuild calls it only when a run is held.
void TChartForm::RebuildPrecise() {
  // Total has no chart of its own here and falls to the first sub-benchmark. The index is
  // zero-based, hence the + 1 in the texts.
  const int SubBench = CurrentMeasure == TChartMeasure::SubBench2 ? 1 : 0;
  PreciseShown = BuildPreciseChartData(*PreciseRun, SubBench);
  // Has to precede the reading of barSets() below, because the loop over the loaded routines
  // writes to Sets[LoadedSlot].
  ShowLoadedSet(!PreciseShown.Loaded.empty());
  // Drops the report's data, so that nothing read from Shown can describe a chart no longer
  // displayed.
  Shown = {};
  // Level is a fraction: 0.95 is shown as "95". The title is kept in a member because
  // ShowCostBesideTime extends it.
  PreciseTitle = {QString("Precise run, SubBench%1: median time per call with its %2% interval "
                          "(* significant alignment effect)")
                      .arg(SubBench + 1)
                      .arg(PreciseRun->Context.Level * 100, 0, 'f', 0)};
  const TPreciseContext& Context = PreciseRun->Context;
  PreciseSource = SourceLine(MachineOf(Context.Processor), Context.DateTime);
  Chart->setTitle(TitleHtml(PreciseTitle, PreciseSource));
  ValueAxis->setTitleText(QString("SubBench%1, ns per call (lower is faster)").arg(SubBench + 1));
  ValueAxis->setLabelFormat("%g");
  QStringList Names;
  double Highest = 0.0;
  const QList<QBarSet*> Sets = Bars->barSets();
  // Empties the sets but keeps them in the series. From here each category appends exactly one
  // value to every set, zeros included, which keeps a value's index equal to its category's.
  for (QBarSet* Set : Sets) Set->remove(0, Set->count());
  for (const TPreciseChartGroup& Group : PreciseShown.Groups) {
    Names << AxisLabel(Group.Algorithm);
    for (int C = 0; C < CopyCount; ++C) {
      const auto& Bar = Group.Copies[static_cast<std::size_t>(C)];
      Sets[C]->append(Bar ? Bar->MedianNs : 0.0);
      // The interval's upper end, not the median, sets the height, so that the I-beams fit under
      // the top of the axis.
      if (Bar) Highest = std::max(Highest, Bar->HighNs);
    }
    for (int S = BaselineSlot; S < static_cast<int>(Sets.size()); ++S) Sets[S]->append(0.0);
  }
  for (const TPreciseChartBar& Bar : PreciseShown.Baselines) {
    Names << BaselineLabel(Bar.Name);
    for (int S = 0; S < static_cast<int>(Sets.size()); ++S) {
      // The value goes into the baselines' set alone, which gives the bar that set's colour and
      // slot.
      Sets[S]->append(S == BaselineSlot ? Bar.MedianNs : 0.0);
    }
    Highest = std::max(Highest, Bar.HighNs);
  }
  for (const TPreciseChartBar& Bar : PreciseShown.Loaded) {
    Names << LoadedLabel(Bar.Name);
    for (int S = 0; S < LoadedSlot; ++S) Sets[S]->append(0.0);
    Sets[LoadedSlot]->append(Bar.MedianNs);
    Highest = std::max(Highest, Bar.HighNs);
  }
  GroupAxis->clear();
  GroupAxis->append(Names);
  KeepFirstLabelInside(Names);
  FitEdgeLabels();
  ValueAxis->setTickCount(7);
  // Leaves 5% of headroom: a highest end of 200 ns asks for 0 to 210. Without any bar the range is
  // 0 to 1, as 0 to 0 would be no range.
  ValueAxis->setRange(0, Highest > 0 ? Highest * 1.05 : 1.0);
  // Adjusts both the range and the tick count to round numbers, so it must follow the two calls
  // that set them.
  ValueAxis->applyNiceNumbers();
  QStringList Failed;
  for (const std::string& Name : PreciseShown.FailedNames) Failed << QString::fromStdString(Name);
  FailedLabel->setText(Failed.isEmpty() ? QString() : "Failed: " + Failed.join(", "));
  // Needs PreciseShown and PreciseTitle filled, and replaces the chart's title when there is a
  // cost run, so it comes after setTitle.
  ShowCostBesideTime(SubBench);
  ShowOnlyDrawnInLegend(
      QString("%1% interval of the median").arg(PreciseRun->Context.Level * 100, 0, 'f', 0));
  PlaceOverlays();
}

// Draws one diamond per category that has a cost point, on an axis of its own since instructions
// and nanoseconds share no scale, and adds two lines to the title.
void TChartForm::ShowCostBesideTime(int SubBench) {
  CostLine->clear();
  CostLine->setVisible(Cost.has_value());
  CostAxis->setVisible(Cost.has_value());
  // The line is already cleared and hidden; resetting CostShown too leaves no result of an earlier
  // cost run behind.
  if (!Cost) {
    CostShown.reset();
    return;
  }
  CostShown = BuildCostTimeChart(*PreciseRun, *Cost, SubBench);
  // The copies of an algorithm execute the same instructions: one point per group.
  // The point stands at its group's centre (the category's index).
  std::map<std::string, double> Net;
  // Keyed by the subject's full name, the same name the bars carry; for a repeated name the last
  // point counts.
  for (const TCostTimePoint& Point : CostShown->Points) Net[Point.Name] = Point.NetInstructions;
  double Highest = 0.0;
  int DrawnAlgorithms = 0;
  for (std::size_t G = 0; G < PreciseShown.Groups.size(); ++G) {
    for (const auto& Bar : PreciseShown.Groups[G].Copies) {
      // A copy without a bar, or with a bar but no cost point, is passed over: if copy 0 is absent
      // and copy 1 has a point, copy 1 supplies the diamond.
      const auto Found = Bar ? Net.find(Bar->Name) : Net.end();
      if (Found == Net.end()) continue;
      CostLine->append(static_cast<double>(G), Found->second);
      Highest = std::max(Highest, Found->second);
      ++DrawnAlgorithms;
      // Stops at the first copy found, so a group never gets a second diamond.
      break;
    }
  }
  // The baselines and loaded routines after them, each over its own bar.
  std::size_t Category = PreciseShown.Groups.size();
  int DrawnOthers = 0;
  for (const auto* Others : {&PreciseShown.Baselines, &PreciseShown.Loaded}) {
    for (const TPreciseChartBar& Bar : *Others) {
      const auto Found = Net.find(Bar.Name);
      if (Found != Net.end()) {
        CostLine->append(static_cast<double>(Category), Found->second);
        Highest = std::max(Highest, Found->second);
        ++DrawnOthers;
      }
      // Advances even when the bar has no point, or the later diamonds would slide left. With 5
      // groups and 3 baselines the first loaded routine is at 8.
      ++Category;
    }
  }
  CostAxis->setRange(0, Highest > 0 ? Highest * 1.05 : 1.0);
  CostAxis->applyNiceNumbers();
  // Extends a copy, so PreciseTitle stays free of the cost lines.
  QStringList Title = PreciseTitle;
  Title << QString("Diamonds: net instructions per call (%1), one per algorithm.")
               .arg(QString::fromStdString(Cost->Creator))
        << QString("Spearman rank correlation of time and instructions: %1 over %2 (%3 drawn).")
               .arg(CostShown->Spearman, 0, 'f', 2)
               .arg(PointsCounted(CostShown->Points))
               .arg(DrawnCounted(DrawnAlgorithms, DrawnOthers, CostShown->Points));
  Chart->setTitle(TitleHtml(Title, PreciseSource));
}

QString TChartForm::PreciseBarToolTip(int Group, int Copy) const {
  const auto* Bar = BarAt(PreciseShown.Groups, Group, Copy);
  if (Bar == nullptr) return {};
  // The offset is optional; without it an empty string still takes up marker %3 below.
  const QString OffsetLine = Bar->EntryOffsetMod64
                                 ? QString("\nOffset mod 64: %1").arg(*Bar->EntryOffsetMod64)
                                 : QString();
  // Each arg() fills the lowest-numbered marker left, so the calls must stay in the order %1 to
  // %10.
  return QString(
             "%1\nAlign: %2%3\nSubBench%4: %5 ns per call\n%6% interval: %7 .. %8\nSamples: "
             "%9%10")
      .arg(QString::fromStdString(Bar->Name))
      .arg(QChar(Bar->Align))
      .arg(OffsetLine)
      .arg(PreciseShown.SubBench + 1)
      .arg(Bar->MedianNs, 0, 'g', 5)
      .arg(PreciseRun->Context.Level * 100, 0, 'f', 0)
      .arg(Bar->LowNs, 0, 'g', 5)
      .arg(Bar->HighNs, 0, 'g', 5)
      .arg(Bar->Samples)
      .arg(Bar->Effect ? "\nSignificant alignment effect" : "");
}

QString TChartForm::PreciseSideBarToolTip(const std::vector<TPreciseChartBar>& PreciseBars,
                                          int Index, const char* Kind) const {
  // Index counts within PreciseBars, not along the category axis; outside the list the text is
  // empty.
  if (Index < 0 || Index >= static_cast<int>(PreciseBars.size())) return {};
  const TPreciseChartBar& Bar = PreciseBars[static_cast<std::size_t>(Index)];
  return QString(
             "%1 (%2, not a candidate)\nAlign: %3\nSubBench%4: %5 ns per call\n%6% "
             "interval: %7 .. %8\nSamples: %9")
      .arg(QString::fromStdString(Bar.Name), QString::fromLatin1(Kind))
      .arg(QChar(Bar.Align))
      .arg(PreciseShown.SubBench + 1)
      .arg(Bar.MedianNs, 0, 'g', 5)
      .arg(PreciseRun->Context.Level * 100, 0, 'f', 0)
      .arg(Bar.LowNs, 0, 'g', 5)
      .arg(Bar.HighNs, 0, 'g', 5)
      .arg(Bar.Samples);
}

std::vector<TBarOverlay> PreciseBarMarks(const TPreciseChartData& Data) {
  std::vector<TBarOverlay> Marks;
  for (std::size_t G = 0; G < Data.Groups.size(); ++G) {
    for (int C = 0; C < CopyCount; ++C) {
      const auto& Bar = Data.Groups[G].Copies[static_cast<std::size_t>(C)];
      // An absent copy has a zero in its bar set but gets no mark.
      if (!Bar) continue;
      // The '*' is added for candidates' copies only; baselines and loaded routines show the bare
      // digit.
      Marks.push_back({static_cast<int>(G), C, Bar->MedianNs,
                       std::make_pair(Bar->LowNs, Bar->HighNs),
                       QString(QChar(Bar->Align)) + (Bar->Effect ? "*" : "")});
    }
  }
  for (std::size_t B = 0; B < Data.Baselines.size(); ++B) {
    const TPreciseChartBar& Bar = Data.Baselines[B];
    Marks.push_back({static_cast<int>(Data.Groups.size() + B), BaselineSlot, Bar.MedianNs,
                     std::make_pair(Bar.LowNs, Bar.HighNs), QString(QChar(Bar.Align))});
  }
  for (std::size_t L = 0; L < Data.Loaded.size(); ++L) {
    const TPreciseChartBar& Bar = Data.Loaded[L];
    // Continues the count after groups and baselines: with 5 groups and 2 baselines, the first
    // loaded routine is in category 7.
    const std::size_t Category = Data.Groups.size() + Data.Baselines.size() + L;
    Marks.push_back({static_cast<int>(Category), LoadedSlot, Bar.MedianNs,
                     std::make_pair(Bar.LowNs, Bar.HighNs), QString(QChar(Bar.Align))});
  }
  return Marks;
}

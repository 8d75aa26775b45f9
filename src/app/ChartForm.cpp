#include "app/ChartForm.h"

#include <QBarCategoryAxis>
#include <QBarLegendMarker>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFileDialog>
#include <QGraphicsLayout>
#include <QGraphicsLineItem>
#include <QGraphicsPolygonItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QSvgGenerator>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <numbers>

#include "app/ChartImage.h"
#include "results/PreciseFile.h"

namespace {

constexpr int CopyCount = 4;
const char* const CopyLabels[CopyCount] = {"copy a", "copy b", "copy c", "copy d"};
// Fixed colours of the copies a to d.
const QColor CopyColors[CopyCount] = {QColor(31, 119, 180), QColor(255, 127, 14),
                                      QColor(44, 160, 44), QColor(148, 103, 189)};
// The baselines' set, after the copies', in a colour apart from theirs.
constexpr int BaselineSlot = CopyCount;
const QColor BaselineColor(120, 120, 120);
// The loaded routines' set (--load), after the baselines', only in a chart
// that has them.
constexpr int LoadedSlot = CopyCount + 1;
const QColor LoadedColor(23, 190, 207);
// The share of a category's width that its bars take.
constexpr double GroupWidth = 0.8;

const char* const MeasureNames[] = {"Total", "SubBench1", "SubBench2"};

QString MeasureName(TChartMeasure Measure) {
  return MeasureNames[static_cast<int>(Measure)];
}

QString ReportTitle(TChartMeasure Measure) {
  return "Benchmark scores by algorithm and copy: " + MeasureName(Measure) +
         (Measure == TChartMeasure::Total ? " (SubBench1 + SubBench2)" : "");
}

QString ReportAxisTitle(TChartMeasure Measure) {
  return MeasureName(Measure) + " score (lower is faster)";
}

// A title of one or more lines, centred, the machine and date small under the first.
QString TitleHtml(const QStringList& Lines, const QString& Source) {
  QString Html = "<center>" + Lines.value(0).toHtmlEscaped();
  if (!Source.isEmpty()) Html += "<br><small>" + Source.toHtmlEscaped() + "</small>";
  for (int I = 1; I < Lines.size(); ++I) Html += "<br>" + Lines[I].toHtmlEscaped();
  return Html + "</center>";
}

// The machine and the date, joined as the line under a title shows them.
QString SourceLine(const std::string& Machine, const std::string& Date) {
  QStringList Parts;
  if (!Machine.empty()) Parts << QString::fromStdString(Machine);
  if (!Date.empty()) Parts << QString::fromStdString(Date);
  return Parts.join(QStringLiteral(" \u2014 "));
}

// A cost point's diamond: gold with a black edge.
const QColor CostColor(255, 215, 0);
constexpr double CostHalfSize = 7.0;

// What the overlays mark on one bar: its label (the align digit) and, where
// the bar stands for a span (several report lines, a confidence interval),
// an I-beam from one end to the other.
// Every name starts with the program's tag; the axis shows the rest.
QString AxisLabel(const std::string& Algorithm) {
  QString Label = QString::fromStdString(Algorithm);
  if (Label.startsWith("Skavix_")) Label.remove(0, 7);
  return Label;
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

struct TBarOverlay {
  int Group = 0;
  int Copy = 0;
  double Value = 0.0;
  std::optional<std::pair<double, double>> Span;
  QString Label;
};

// "baseline " and the baseline's name without "Baseline_".
QString BaselineLabel(const std::string& Name) {
  QString Label = QString::fromStdString(Name);
  if (Label.startsWith("Baseline_")) Label.remove(0, 9);
  return "baseline " + Label;
}

QString LoadedLabel(const std::string& Name) {
  return "loaded " + QString::fromStdString(Name);
}

// "12 candidates, 3 baselines and 1 loaded routine": the kinds present.
QString KindsCounted(int Candidates, int Baselines, int Loaded) {
  QStringList Parts;
  const auto Add = [&Parts](int Count, const char* One, const char* Many) {
    if (Count > 0) Parts << QString("%1 %2").arg(Count).arg(Count == 1 ? One : Many);
  };
  Add(Candidates, "candidate", "candidates");
  Add(Baselines, "baseline", "baselines");
  Add(Loaded, "loaded routine", "loaded routines");
  if (Parts.isEmpty()) return "0 candidates";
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
  const bool AnyOther =
      CountOfKind(Points, TSubjectKind::Candidate) < static_cast<int>(Points.size());
  if (AnyOther) Text += QString(" and %1 %2").arg(Others).arg(Others == 1 ? "other" : "others");
  return Text;
}

}  // namespace

TChartForm::TChartForm(QWidget* Parent) : QWidget(Parent, Qt::Window) {
  setObjectName("ChartForm");
  setWindowTitle("Skavix Benchmark Chart");
  resize(1000, 600);

  Chart = new QChart();
  ShowTitle();
  Chart->legend()->setVisible(true);
  Chart->legend()->setAlignment(Qt::AlignTop);
  Bars = new QBarSeries();
  Bars->setBarWidth(GroupWidth);
  for (int C = 0; C < CopyCount; ++C) {
    auto* Set = new QBarSet(CopyLabels[C]);
    Set->setColor(CopyColors[C]);
    Set->setBorderColor(CopyColors[C].darker(130));
    Bars->append(Set);
  }
  auto* BaselineSet = new QBarSet("baseline (not a candidate)");
  BaselineSet->setColor(BaselineColor);
  BaselineSet->setBorderColor(BaselineColor.darker(130));
  Bars->append(BaselineSet);
  LoadedSet = new QBarSet("loaded routine (not a candidate)", this);
  LoadedSet->setColor(LoadedColor);
  LoadedSet->setBorderColor(LoadedColor.darker(130));
  Chart->addSeries(Bars);
  GroupAxis = new QBarCategoryAxis();
  GroupAxis->setLabelsAngle(-60);
  GroupAxis->setTruncateLabels(false);  // the whole name, however long
  ValueAxis = new QValueAxis();
  ValueAxis->setTitleText(ReportAxisTitle(CurrentMeasure));
  ValueAxis->setLabelFormat("%d");
  Chart->addAxis(GroupAxis, Qt::AlignBottom);
  Chart->addAxis(ValueAxis, Qt::AlignLeft);
  Bars->attachAxis(GroupAxis);
  Bars->attachAxis(ValueAxis);
  // The points of a cost run, one per algorithm at the category's index; the
  // series draws nothing itself (no line: the groups are unrelated), the
  // overlays draw a diamond at the centre of the group's bars.
  CostLine = new QLineSeries();
  CostLine->setName("net instructions per call of the algorithm (right axis)");
  CostLine->setPen(Qt::NoPen);
  CostLine->setColor(CostColor);
  CostLine->setPointsVisible(false);
  Chart->addSeries(CostLine);
  // The legend's entry of the thin marks (overlays, no series of their own).
  SpanLegend = new QLineSeries();
  SpanLegend->setPen(QPen(Qt::black, 1.2));
  Chart->addSeries(SpanLegend);
  // The legend's word on the digit over every bar (an overlay too).
  DigitLegend = new QLineSeries();
  DigitLegend->setName(DigitLegendText);
  DigitLegend->setPen(QPen(QColor(0, 0, 0, 0)));
  Chart->addSeries(DigitLegend);
  CostAxis = new QValueAxis();
  CostAxis->setTitleText("net instructions per call");
  CostAxis->setLabelFormat("%g");
  Chart->addAxis(CostAxis, Qt::AlignRight);
  CostLine->attachAxis(GroupAxis);
  CostLine->attachAxis(CostAxis);
  SpanLegend->attachAxis(GroupAxis);
  SpanLegend->attachAxis(ValueAxis);
  DigitLegend->attachAxis(GroupAxis);
  DigitLegend->attachAxis(ValueAxis);
  CostLine->setVisible(false);
  CostAxis->setVisible(false);
  connect(Bars, &QBarSeries::hovered, this, &TChartForm::OnBarHovered);
  connect(Chart, &QChart::plotAreaChanged, this, [this] {
    FitEdgeLabels();
    PlaceOverlays();
  });

  View = new QChartView(Chart);
  View->setObjectName("ChartView");
  View->setRenderHint(QPainter::Antialiasing);

  MeasureComboBox = new QComboBox();
  MeasureComboBox->setObjectName("MeasureComboBox");
  MeasureComboBox->addItems({"Total", "SubBench1", "SubBench2"});
  connect(MeasureComboBox, &QComboBox::currentIndexChanged, this,
          [this](int Index) { SetMeasure(static_cast<TChartMeasure>(Index)); });
  WidthSpinBox = new QSpinBox();
  WidthSpinBox->setObjectName("ChartWidthSpinBox");
  WidthSpinBox->setRange(200, MaxChartSide);
  WidthSpinBox->setValue(1600);
  HeightSpinBox = new QSpinBox();
  HeightSpinBox->setObjectName("ChartHeightSpinBox");
  HeightSpinBox->setRange(150, MaxChartSide);
  HeightSpinBox->setValue(900);
  auto* SaveButton = new QPushButton("Save Chart");
  SaveButton->setObjectName("SaveChartButton");
  connect(SaveButton, &QPushButton::clicked, this, &TChartForm::SaveChartButtonClick);

  auto* OpenButton = new QPushButton("Open Precise Run...");
  OpenButton->setObjectName("OpenPreciseRunButton");
  connect(OpenButton, &QPushButton::clicked, this, &TChartForm::OpenPreciseRunButtonClick);
  ReportButton = new QPushButton("Show Report");
  ReportButton->setObjectName("ShowReportButton");
  ReportButton->setVisible(false);
  connect(ReportButton, &QPushButton::clicked, this, &TChartForm::ShowReport);

  auto* Tools = new QHBoxLayout();
  Tools->addWidget(new QLabel("Measure:"));
  Tools->addWidget(MeasureComboBox);
  Tools->addWidget(OpenButton);
  Tools->addWidget(ReportButton);
  Tools->addStretch();
  Tools->addWidget(new QLabel("Size:"));
  Tools->addWidget(WidthSpinBox);
  Tools->addWidget(new QLabel("x"));
  Tools->addWidget(HeightSpinBox);
  Tools->addWidget(SaveButton);

  FailedLabel = new QLabel();
  FailedLabel->setObjectName("FailedLabel");
  FailedLabel->setWordWrap(true);

  auto* Layout = new QVBoxLayout(this);
  Layout->addLayout(Tools);
  Layout->addWidget(View, 1);
  Layout->addWidget(FailedLabel);
  Rebuild();
}

void TChartForm::ShowRecords(std::vector<TBenchmarkRecord> BenchmarkRecords) {
  Records = std::move(BenchmarkRecords);
  if (!PreciseRun) Rebuild();
}

void TChartForm::ShowLines(const std::vector<std::string>& Lines) {
  ShowRecords(BenchmarkRecordsOfLines(Lines));
}

void TChartForm::ShowPreciseRun(const TPreciseRun& Run) {
  PreciseRun = Run;
  ReportButton->setVisible(true);
  // A precise run has no total: the box says which sub-benchmark is drawn.
  SetTotalSelectable(false);
  if (CurrentMeasure == TChartMeasure::Total) {
    SetMeasure(TChartMeasure::SubBench1);
  } else {
    Rebuild();
  }
}

void TChartForm::SetTotalSelectable(bool Selectable) {
  auto* Items = qobject_cast<QStandardItemModel*>(MeasureComboBox->model());
  if (Items != nullptr) Items->item(0)->setEnabled(Selectable);
}

void TChartForm::ShowInput(const TChartInput& Input) {
  Source = SourceLine(Input.Machine, Input.Date);
  if (!PreciseRun) ShowTitle();
  LoadedNames = Input.LoadedNames;
  ShowRecords(Input.Records);
}

void TChartForm::ShowTitle() {
  Chart->setTitle(TitleHtml({ReportTitle(CurrentMeasure)}, Source));
}

std::pair<double, double> TChartForm::AxisTop(long long Highest) {
  if (Highest <= 0) return {1.0, 1.0};
  constexpr int MostSteps = 10;
  const double Bar = static_cast<double>(Highest);
  for (double Power = 1.0;; Power *= 10.0) {
    for (const double Factor : {1.0, 2.0, 2.5, 5.0}) {
      const double Step = Factor * Power;
      // Strictly above the bar, so that its top and its digit show.
      const double Steps = std::floor(Bar / Step) + 1.0;
      if (Steps <= MostSteps) return {Steps * Step, Step};
    }
  }
}

void TChartForm::AttachCost(const TCostRun& Run) {
  Cost = Run;
  Rebuild();
}

void TChartForm::ShowReport() {
  PreciseRun.reset();
  PreciseShown = {};
  Cost.reset();
  CostShown.reset();
  CostLine->setVisible(false);
  CostAxis->setVisible(false);
  ReportButton->setVisible(false);
  SetTotalSelectable(true);
  ShowTitle();
  ValueAxis->setLabelFormat("%d");
  Rebuild();
}

void TChartForm::OpenPreciseRunButtonClick() {
  const QString FileName = QFileDialog::getOpenFileName(
      this, "Open Precise Run", QString(), "Precise run (skavix precise --format json) (*.json)");
  if (FileName.isEmpty()) return;
  try {
    ShowPreciseRun(PreciseRunFromJson(ReadJsonDocument(FileName.toStdString())));
  } catch (const EPreciseFileError& Error) {
    QMessageBox::critical(this, "Error", QString::fromStdString(Error.what()));
  }
}

void TChartForm::SetMeasure(TChartMeasure Measure) {
  if (Measure == CurrentMeasure) return;
  CurrentMeasure = Measure;
  const int Index = static_cast<int>(Measure);
  if (MeasureComboBox->currentIndex() != Index) MeasureComboBox->setCurrentIndex(Index);
  Rebuild();
}

QStringList TChartForm::Categories() const {
  return GroupAxis->categories();
}

void TChartForm::RebuildPrecise() {
  const int SubBench = CurrentMeasure == TChartMeasure::SubBench2 ? 1 : 0;
  PreciseShown = BuildPreciseChartData(*PreciseRun, SubBench);
  ShowLoadedSet(!PreciseShown.Loaded.empty());
  Shown = {};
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
  for (QBarSet* Set : Sets) Set->remove(0, Set->count());
  for (const TPreciseChartGroup& Group : PreciseShown.Groups) {
    Names << AxisLabel(Group.Algorithm);
    for (int C = 0; C < CopyCount; ++C) {
      const auto& Bar = Group.Copies[static_cast<std::size_t>(C)];
      Sets[C]->append(Bar ? Bar->MedianNs : 0.0);
      if (Bar) Highest = std::max(Highest, Bar->HighNs);
    }
    for (int S = BaselineSlot; S < static_cast<int>(Sets.size()); ++S) Sets[S]->append(0.0);
  }
  for (const TPreciseChartBar& Bar : PreciseShown.Baselines) {
    Names << BaselineLabel(Bar.Name);
    for (int S = 0; S < static_cast<int>(Sets.size()); ++S) {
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
  ValueAxis->setRange(0, Highest > 0 ? Highest * 1.05 : 1.0);
  ValueAxis->applyNiceNumbers();
  QStringList Failed;
  for (const std::string& Name : PreciseShown.FailedNames) Failed << QString::fromStdString(Name);
  FailedLabel->setText(Failed.isEmpty() ? QString() : "Failed: " + Failed.join(", "));
  ShowCostBesideTime(SubBench);
  ShowOnlyDrawnInLegend(
      QString("%1% interval of the median").arg(PreciseRun->Context.Level * 100, 0, 'f', 0));
  PlaceOverlays();
}

void TChartForm::ShowOnlyDrawnInLegend(const QString& SpanText) {
  // A copy, the baselines or the loaded routines have an entry only where
  // they have a bar.
  QLegend* Legend = Chart->legend();
  const QList<QBarSet*> Sets = Bars->barSets();
  for (QBarSet* Set : Sets) {
    bool Drawn = false;
    for (int I = 0; I < Set->count() && !Drawn; ++I) Drawn = Set->at(I) != 0.0;
    for (QLegendMarker* Marker : Legend->markers(Bars)) {
      auto* BarMarker = qobject_cast<QBarLegendMarker*>(Marker);
      if (BarMarker != nullptr && BarMarker->barset() == Set) Marker->setVisible(Drawn);
    }
  }
  bool AnyBar = false;
  for (const QBarSet* Set : Sets) {
    for (int I = 0; I < Set->count() && !AnyBar; ++I) AnyBar = Set->at(I) != 0.0;
  }
  for (QLegendMarker* Marker : Legend->markers(DigitLegend)) {
    // Only the words: the digits themselves stand over the bars.
    Marker->setVisible(AnyBar);
    Marker->setShape(QLegend::MarkerShapeRectangle);
    Marker->setBrush(QColor(0, 0, 0, 0));
    Marker->setPen(QPen(QColor(0, 0, 0, 0)));
  }
  SpanLegend->setName(SpanText);
  for (QLegendMarker* Marker : Legend->markers(SpanLegend)) {
    Marker->setVisible(!SpanText.isEmpty());
    Marker->setShape(QLegend::MarkerShapeFromSeries);  // a line, as the marks are
  }
  for (QLegendMarker* Marker : Legend->markers(CostLine)) {
    Marker->setVisible(CostLine->isVisible());
    Marker->setShape(QLegend::MarkerShapeRotatedRectangle);
    Marker->setBrush(CostColor);
    Marker->setPen(QPen(Qt::black, 1.2));
  }
}

void TChartForm::KeepFirstLabelInside(const QStringList& Names) {
  // The labels are turned 60 degrees, ending at their group's centre: the
  // first one reaches left of it by half its width, which the chart's left
  // margin must hold beside the value axis.
  constexpr int Margin = 20;
  constexpr int ValueAxisWidth = 70;
  const QFontMetrics Metrics(GroupAxis->labelsFont());
  const int Reach = Names.isEmpty() ? 0 : Metrics.horizontalAdvance(Names.first()) / 2;
  const QMargins Old = Chart->margins();
  Chart->setMargins(QMargins(std::max(Margin, Reach - ValueAxisWidth + Margin), Old.top(),
                             Old.right(), Old.bottom()));
}

void TChartForm::FitEdgeLabels() {
  // The axis hides the first and the last group's label when its turned box
  // is wider than the group: turn the labels steeper until both fit.
  const QStringList Names = GroupAxis->categories();
  if (Names.isEmpty()) return;
  const double GroupSpan = Chart->plotArea().width() / static_cast<double>(Names.size());
  const QFontMetrics Metrics(GroupAxis->labelsFont());
  // The label's box holds a few pixels around the text.
  constexpr int BoxMargin = 8;
  const int Wide =
      std::max(Metrics.horizontalAdvance(Names.first()), Metrics.horizontalAdvance(Names.last())) +
      BoxMargin;
  const int High = Metrics.height() + BoxMargin / 2;
  constexpr int Usual = 60;
  constexpr int Steepest = 90;
  int Angle = Usual;
  for (; Angle < Steepest; Angle += 5) {
    const double Turned = Angle * std::numbers::pi / 180.0;
    if (Wide * std::cos(Turned) + High * std::sin(Turned) <= GroupSpan) break;
  }
  if (GroupAxis->labelsAngle() != -Angle) GroupAxis->setLabelsAngle(-Angle);
}

void TChartForm::ShowCostBesideTime(int SubBench) {
  CostLine->clear();
  CostLine->setVisible(Cost.has_value());
  CostAxis->setVisible(Cost.has_value());
  if (!Cost) {
    CostShown.reset();
    return;
  }
  CostShown = BuildCostTimeChart(*PreciseRun, *Cost, SubBench);
  // The copies of an algorithm execute the same instructions: one point per group.
  // The point stands at its group's centre (the category's index).
  std::map<std::string, double> Net;
  for (const TCostTimePoint& Point : CostShown->Points) Net[Point.Name] = Point.NetInstructions;
  double Highest = 0.0;
  int DrawnAlgorithms = 0;
  for (std::size_t G = 0; G < PreciseShown.Groups.size(); ++G) {
    for (const auto& Bar : PreciseShown.Groups[G].Copies) {
      const auto Found = Bar ? Net.find(Bar->Name) : Net.end();
      if (Found == Net.end()) continue;
      CostLine->append(static_cast<double>(G), Found->second);
      Highest = std::max(Highest, Found->second);
      ++DrawnAlgorithms;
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
      ++Category;
    }
  }
  CostAxis->setRange(0, Highest > 0 ? Highest * 1.05 : 1.0);
  CostAxis->applyNiceNumbers();
  QStringList Title = PreciseTitle;
  Title << QString("Diamonds: net instructions per call (%1), one per algorithm.")
               .arg(QString::fromStdString(Cost->Creator))
        << QString("Spearman rank correlation of time and instructions: %1 over %2 (%3 drawn).")
               .arg(CostShown->Spearman, 0, 'f', 2)
               .arg(PointsCounted(CostShown->Points))
               .arg(DrawnCounted(DrawnAlgorithms, DrawnOthers, CostShown->Points));
  Chart->setTitle(TitleHtml(Title, PreciseSource));
}

void TChartForm::Rebuild() {
  if (PreciseRun) {
    RebuildPrecise();
    return;
  }
  Shown = BuildChartData(Records, CurrentMeasure, LoadedNames);
  ShowLoadedSet(!Shown.Loaded.empty());
  QStringList Names;
  long long Highest = 0;
  const QList<QBarSet*> Sets = Bars->barSets();
  for (QBarSet* Set : Sets) Set->remove(0, Set->count());
  for (const TChartGroup& Group : Shown.Groups) {
    Names << AxisLabel(Group.Algorithm);
    for (int C = 0; C < CopyCount; ++C) {
      const auto& Bar = Group.Copies[static_cast<std::size_t>(C)];
      // A copy without lines gets no bar (a zero-height one).
      Sets[C]->append(Bar ? static_cast<double>(Bar->Value(CurrentMeasure)) : 0.0);
      if (Bar) Highest = std::max(Highest, Bar->Slowest);
    }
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
  ValueAxis->setTickCount(static_cast<int>(std::lround(Top / Step)) + 1);
  ShowTitle();
  ValueAxis->setTitleText(ReportAxisTitle(CurrentMeasure));
  FailedLabel->setText(FailedText());
  ShowOnlyDrawnInLegend(SpanMarks().empty() ? QString() : QString("slowest to fastest run"));
  PlaceOverlays();
}

std::vector<TChartForm::TSpanMark> TChartForm::SpanMarks() const {
  std::vector<TSpanMark> Marks;
  for (std::size_t G = 0; G < Shown.Groups.size(); ++G) {
    for (int C = 0; C < CopyCount; ++C) {
      const auto& Bar = Shown.Groups[G].Copies[static_cast<std::size_t>(C)];
      if (Bar && Bar->LineCount > 1) {
        Marks.push_back({static_cast<int>(G), C, Bar->Value(CurrentMeasure), Bar->Slowest});
      }
    }
  }
  return Marks;
}

QString TChartForm::FailedText() const {
  if (Shown.FailedNames.empty()) return {};
  QStringList Names;
  for (const std::string& Name : Shown.FailedNames) Names << QString::fromStdString(Name);
  return "Failed: " + Names.join(", ");
}

QString TChartForm::BarToolTip(int Group, int Copy) const {
  if (PreciseRun) {
    const auto* Bar = BarAt(PreciseShown.Groups, Group, Copy);
    if (Bar == nullptr) return {};
    const QString OffsetLine = Bar->EntryOffsetMod64
                                   ? QString("\nOffset mod 64: %1").arg(*Bar->EntryOffsetMod64)
                                   : QString();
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
  const auto* Bar = BarAt(Shown.Groups, Group, Copy);
  if (Bar == nullptr) return {};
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

void TChartForm::OnBarHovered(bool Status, int Index, QBarSet* Set) {
  if (!Status) {
    QToolTip::hideText();
    return;
  }
  const int Copy = static_cast<int>(Bars->barSets().indexOf(Set));
  const int Groups =
      static_cast<int>(PreciseRun ? PreciseShown.Groups.size() : Shown.Groups.size());
  const int Baselines =
      static_cast<int>(PreciseRun ? PreciseShown.Baselines.size() : Shown.Baselines.size());
  const QString Tip = Copy == LoadedSlot     ? LoadedToolTip(Index - Groups - Baselines)
                      : Copy == BaselineSlot ? BaselineToolTip(Index - Groups)
                                             : BarToolTip(Index, Copy);
  QToolTip::showText(QCursor::pos(), Tip, View);
}

QString TChartForm::BaselineToolTip(int Baseline) const {
  return SideBarToolTip(PreciseShown.Baselines, Shown.Baselines, Baseline, "baseline");
}

QString TChartForm::LoadedToolTip(int Loaded) const {
  return SideBarToolTip(PreciseShown.Loaded, Shown.Loaded, Loaded, "loaded routine");
}

// A bar of the groups beside the candidates (baselines, loaded routines).
QString TChartForm::SideBarToolTip(const std::vector<TPreciseChartBar>& PreciseBars,
                                   const std::vector<TChartBar>& Bars, int Index,
                                   const char* Kind) const {
  if (PreciseRun) {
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
  if (Index < 0 || Index >= static_cast<int>(Bars.size())) return {};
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

void TChartForm::ShowLoadedSet(bool Shown) {
  const bool InSeries = Bars->barSets().contains(LoadedSet);
  if (Shown && !InSeries) Bars->append(LoadedSet);
  // Taken out again, the set is this form's once more.
  if (!Shown && InSeries && Bars->take(LoadedSet)) LoadedSet->setParent(this);
}

void TChartForm::PlaceOverlays() {
  for (QGraphicsItem* Item : Overlays) {
    Chart->scene()->removeItem(Item);
    delete Item;
  }
  Overlays.clear();
  if (Chart->scene() == nullptr) return;
  std::vector<TBarOverlay> Marks;
  if (PreciseRun) {
    for (std::size_t G = 0; G < PreciseShown.Groups.size(); ++G) {
      for (int C = 0; C < CopyCount; ++C) {
        const auto& Bar = PreciseShown.Groups[G].Copies[static_cast<std::size_t>(C)];
        if (!Bar) continue;
        Marks.push_back({static_cast<int>(G), C, Bar->MedianNs,
                         std::make_pair(Bar->LowNs, Bar->HighNs),
                         QString(QChar(Bar->Align)) + (Bar->Effect ? "*" : "")});
      }
    }
    for (std::size_t B = 0; B < PreciseShown.Baselines.size(); ++B) {
      const TPreciseChartBar& Bar = PreciseShown.Baselines[B];
      Marks.push_back({static_cast<int>(PreciseShown.Groups.size() + B), BaselineSlot, Bar.MedianNs,
                       std::make_pair(Bar.LowNs, Bar.HighNs), QString(QChar(Bar.Align))});
    }
    for (std::size_t L = 0; L < PreciseShown.Loaded.size(); ++L) {
      const TPreciseChartBar& Bar = PreciseShown.Loaded[L];
      const std::size_t Category = PreciseShown.Groups.size() + PreciseShown.Baselines.size() + L;
      Marks.push_back({static_cast<int>(Category), LoadedSlot, Bar.MedianNs,
                       std::make_pair(Bar.LowNs, Bar.HighNs), QString(QChar(Bar.Align))});
    }
  } else {
    const auto MarkOf = [this](const TChartBar& Bar, int Group, int Slot) {
      const auto Value = static_cast<double>(Bar.Value(CurrentMeasure));
      TBarOverlay Mark{Group, Slot, Value, std::nullopt, QString(QChar(Bar.Align))};
      if (Bar.LineCount > 1) Mark.Span = std::make_pair(Value, static_cast<double>(Bar.Slowest));
      return Mark;
    };
    for (std::size_t G = 0; G < Shown.Groups.size(); ++G) {
      for (int C = 0; C < CopyCount; ++C) {
        const auto& Bar = Shown.Groups[G].Copies[static_cast<std::size_t>(C)];
        if (Bar) Marks.push_back(MarkOf(*Bar, static_cast<int>(G), C));
      }
    }
    for (std::size_t B = 0; B < Shown.Baselines.size(); ++B) {
      Marks.push_back(
          MarkOf(Shown.Baselines[B], static_cast<int>(Shown.Groups.size() + B), BaselineSlot));
    }
    for (std::size_t L = 0; L < Shown.Loaded.size(); ++L) {
      const std::size_t Category = Shown.Groups.size() + Shown.Baselines.size() + L;
      Marks.push_back(MarkOf(Shown.Loaded[L], static_cast<int>(Category), LoadedSlot));
    }
  }
  // Bars of a category sit side by side, centred on the category's index:
  // the copies a to d, then the baselines'.
  const double BarWidth = GroupWidth / static_cast<double>(Bars->count());
  auto Centre = [BarWidth](int Group, int Copy) {
    return Group - GroupWidth / 2 + (Copy + 0.5) * BarWidth;
  };
  // A cost point at the centre of its group's copies a to d (a baseline's or
  // a loaded routine's over its bar), on the right-hand axis.
  const auto Groups = static_cast<int>(PreciseShown.Groups.size());
  const auto Baselines = static_cast<int>(PreciseShown.Baselines.size());
  for (int I = 0; CostLine->isVisible() && I < CostLine->count(); ++I) {
    const QPointF Point = CostLine->at(I);
    const int Category = static_cast<int>(Point.x());
    const double X = Category < Groups ? (Centre(Category, 0) + Centre(Category, CopyCount - 1)) / 2
                     : Category < Groups + Baselines ? Centre(Category, BaselineSlot)
                                                     : Centre(Category, LoadedSlot);
    const QPointF At = Chart->mapToPosition(QPointF(X, Point.y()), CostLine);
    const double H = CostHalfSize;
    auto* Diamond = new QGraphicsPolygonItem(
        QPolygonF({QPointF(At.x(), At.y() - H), QPointF(At.x() + H, At.y()),
                   QPointF(At.x(), At.y() + H), QPointF(At.x() - H, At.y())}),
        Chart);
    Diamond->setBrush(CostColor);
    Diamond->setPen(QPen(Qt::black, 1.2));
    Diamond->setZValue(12);
    Overlays.push_back(Diamond);
  }
  for (const TBarOverlay& Mark : Marks) {
    const double X = Centre(Mark.Group, Mark.Copy);
    QPointF Label = Chart->mapToPosition(QPointF(X, Mark.Value), Bars);
    // A span: a thin I-beam from one end to the other; the label stands
    // above whichever is higher.
    if (Mark.Span) {
      const QPointF One = Chart->mapToPosition(QPointF(X, Mark.Span->first), Bars);
      const QPointF Other = Chart->mapToPosition(QPointF(X, Mark.Span->second), Bars);
      const double Cap =
          std::max(2.0, (Chart->mapToPosition(QPointF(X + BarWidth / 2, 0), Bars).x() -
                         Chart->mapToPosition(QPointF(X, 0), Bars).x()) /
                            2);
      for (const QLineF& Stroke :
           {QLineF(One, Other), QLineF(One.x() - Cap, One.y(), One.x() + Cap, One.y()),
            QLineF(Other.x() - Cap, Other.y(), Other.x() + Cap, Other.y())}) {
        auto* Span = new QGraphicsLineItem(Stroke, Chart);
        Span->setPen(QPen(Qt::black, 1.2));
        Span->setZValue(11);
        Overlays.push_back(Span);
      }
      for (const QPointF& End : {One, Other}) {
        if (End.y() < Label.y()) Label = End;
      }
    }
    auto* Digit = new QGraphicsSimpleTextItem(Mark.Label, Chart);
    QFont Font = Digit->font();
    Font.setPointSize(7);
    if (Mark.Label.endsWith('*')) Font.setBold(true);
    Digit->setFont(Font);
    const QRectF Box = Digit->boundingRect();
    Digit->setPos(Label.x() - Box.width() / 2, Label.y() - Box.height() - 1);
    Digit->setZValue(10);
    Overlays.push_back(Digit);
  }
}

bool TChartForm::SaveChart(const QString& FileName, QSize Size, QString* Error) {
  const QRectF OldGeometry = Chart->geometry();
  Chart->setGeometry(QRectF(QPointF(0, 0), QSizeF(Size)));
  if (Chart->layout() != nullptr) Chart->layout()->activate();
  PlaceOverlays();
  const QRectF Area(QPointF(0, 0), QSizeF(Size));
  QString Cause;
  const bool Saved = RenderSceneToFile(*Chart->scene(), Area.translated(Chart->pos()), Size,
                                       FileName, "Skavix Benchmark Chart", &Cause);
  Chart->setGeometry(OldGeometry);
  if (Chart->layout() != nullptr) Chart->layout()->activate();
  PlaceOverlays();
  if (!Saved && Error != nullptr) {
    *Error = "Cannot write the chart to \"" + FileName + "\": " + Cause;
  }
  return Saved;
}

void TChartForm::SaveChartButtonClick() {
  const QString FileName = QFileDialog::getSaveFileName(this, "Save Chart", "SkaviX_chart.png",
                                                        "PNG image (*.png);;SVG drawing (*.svg)");
  if (FileName.isEmpty()) return;
  QString Error;
  if (!SaveChart(FileName, QSize(WidthSpinBox->value(), HeightSpinBox->value()), &Error)) {
    QMessageBox::critical(this, "Error", Error);
  }
}

/*
 * Builds the results chart window and switches it between two sources, the benchmark records of a
 * report and a precise run. New data or another measure is first stored in the form, and Rebuild
 * then redraws from those fields. While PreciseRun holds a run, new records only wait in Records,
 * and ShowReport clears the run to bring them back. The position of a bar set in Bars doubles as
 * its slot number, which the hover texts and the marks over the bars rely on. Those marks are
 * scene items placed in pixels, so a new plot area or a save at another size has to place them
 * again.
 */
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

#include "app/ChartFormParts.h"
#include "app/ChartImage.h"
#include "results/PreciseFile.h"

namespace {

// CreateChart reads this array and CopyColors with the same index, so both need CopyCount entries
// in the order a to d; an entry left out here would be a null label.
const char* const CopyLabels[CopyCount] = {"copy a", "copy b", "copy c", "copy d"};
// Fixed colours of the copies a to d.
const QColor CopyColors[CopyCount] = {QColor(31, 119, 180), QColor(255, 127, 14),
                                      QColor(44, 160, 44), QColor(148, 103, 189)};
const QColor BaselineColor(120, 120, 120);
const QColor LoadedColor(23, 190, 207);

}  // namespace

// The order matters: the view takes over the chart that CreateChart made, and Rebuild comes last,
// when the chart, the tools and the label for failures all exist.
TChartForm::TChartForm(QWidget* Parent) : QWidget(Parent, Qt::Window) {
  setObjectName("ChartForm");
  setWindowTitle("Skavix Benchmark Chart");
  resize(1000, 600);

  CreateChart();
  View = new QChartView(Chart);
  View->setObjectName("ChartView");
  View->setRenderHint(QPainter::Antialiasing);

  QHBoxLayout* Tools = CreateTools();

  FailedLabel = new QLabel();
  FailedLabel->setObjectName("FailedLabel");
  FailedLabel->setWordWrap(true);

  auto* Layout = new QVBoxLayout(this);
  Layout->addLayout(Tools);
  Layout->addWidget(View, 1);
  Layout->addWidget(FailedLabel);
  Rebuild();
}

// Runs before the chart has a view and so a scene; PlaceOverlays returns early in that state. A
// series and an axis must both be in the chart before attachAxis can join them, hence addSeries
// and addAxis first.
void TChartForm::CreateChart() {
  Chart = new QChart();
  ShowTitle();
  Chart->legend()->setVisible(true);
  Chart->legend()->setAlignment(Qt::AlignTop);
  Bars = new QBarSeries();
  Bars->setBarWidth(GroupWidth);
  // The copies take the places 0 to CopyCount - 1 and the baselines' set the one after them.
  // OnBarHovered turns a set's place back into a copy or a slot, so sets must not be reordered.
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
  // Not appended here: the form is its parent until ShowLoadedSet puts it into the series.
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
  // The overlays are placed after the labels are turned, because another label angle can change
  // the height left for the plot and with it the pixel position of each value.
  connect(Chart, &QChart::plotAreaChanged, this, [this] {
    FitEdgeLabels();
    PlaceOverlays();
  });
}

// The box is filled before its signal is connected, so adding the entries does not call
// SetMeasure. Its index is cast straight to TChartMeasure, so the entries must stay in the order
// of the enumerators.
QHBoxLayout* TChartForm::CreateTools() {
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
  return Tools;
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
  // Exactly one branch redraws: SetMeasure rebuilds by itself when the measure changes, and it
  // would return without drawing if the measure were already the wanted one.
  if (CurrentMeasure == TChartMeasure::Total) {
    SetMeasure(TChartMeasure::SubBench1);
  } else {
    Rebuild();
  }
}

// Greys out the entry in the box's item model, so that the user cannot pick it; the current index
// stays as it is, which is why ShowPreciseRun moves off Total itself.
void TChartForm::SetTotalSelectable(bool Selectable) {
  auto* Items = qobject_cast<QStandardItemModel*>(MeasureComboBox->model());
  if (Items != nullptr) Items->item(0)->setEnabled(Selectable);
}

void TChartForm::ShowInput(const TChartInput& Input) {
  Source = SourceLine(Input.Machine, Input.Date);
  if (!PreciseRun) ShowTitle();
  // Stored before ShowRecords, which may redraw at once.
  LoadedNames = Input.LoadedNames;
  ShowRecords(Input.Records);
}

// Tries the steps in rising order, so the first that fits is the finest. For 1234, step 100 would
// need 13 steps, but 200 needs floor(6.17) + 1 = 7, giving a top of 1400. A bar of exactly 1000
// gets 1200, not 1000, since the top must lie above it. Zero or less gives an axis from 0 to 1
// with one step.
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

// The precise run is dropped before the redraw, as the hover texts and the overlays choose their
// data by whether PreciseRun is set. The measure is kept: a report that showed Total before the
// run comes back with SubBench1 unless another was chosen.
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
    // The file is read and parsed before ShowPreciseRun is entered, so an EPreciseFileError leaves
    // the chart on screen as it was.
    ShowPreciseRun(PreciseRunFromJson(ReadJsonDocument(FileName.toStdString())));
  } catch (const EPreciseFileError& Error) {
    QMessageBox::critical(this, "Error", QString::fromStdString(Error.what()));
  }
}

void TChartForm::SetMeasure(TChartMeasure Measure) {
  if (Measure == CurrentMeasure) return;
  // Set before the box is touched: setCurrentIndex signals back into this method, and that inner
  // call then finds the measure equal and returns, leaving a single Rebuild.
  CurrentMeasure = Measure;
  const int Index = static_cast<int>(Measure);
  if (MeasureComboBox->currentIndex() != Index) MeasureComboBox->setCurrentIndex(Index);
  Rebuild();
}

QStringList TChartForm::Categories() const {
  return GroupAxis->categories();
}

// Judges by the values held in the sets, where 0.0 stands for no bar, so it has to run after they
// are filled and after ShowLoadedSet has settled which sets are in the series.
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
    // An empty SpanText means no thin marks are drawn, so their entry goes too.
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
  // Half the width because cos 60° is 0.5. A name 240 pixels wide reaches 120, so the margin
  // becomes 120 - 70 + 20 = 70; one of 80 pixels reaches 40 and the usual 20 is enough. Steeper
  // labels reach less far, so the margin still holds after FitEdgeLabels.
  const int Reach = Names.isEmpty() ? 0 : Metrics.horizontalAdvance(Names.first()) / 2;
  const QMargins Old = Chart->margins();
  Chart->setMargins(QMargins(std::max(Margin, Reach - ValueAxisWidth + Margin), Old.top(),
                             Old.right(), Old.bottom()));
}

void TChartForm::FitEdgeLabels() {
  // The axis hides the first and the last group's label when its turned box
  // is wider than the group: turn the labels steeper until both fit.
  const QStringList Names = GroupAxis->categories();
  // Without categories there is no first or last name to measure, and the division below would be
  // by zero.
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
  // Starts from the usual angle each time, so labels lean back when the window widens. With Wide
  // 150, High 20 and groups of 60 pixels, 60° needs about 92, 70° about 70 and 75° about 58, so 75
  // is taken. If nothing fits, the loop ends at 90, upright.
  for (; Angle < Steepest; Angle += 5) {
    const double Turned = Angle * std::numbers::pi / 180.0;
    if (Wide * std::cos(Turned) + High * std::sin(Turned) <= GroupSpan) break;
  }
  // Setting only a changed angle keeps this from causing a new layout, and so another
  // plotAreaChanged, when nothing differs.
  if (GroupAxis->labelsAngle() != -Angle) GroupAxis->setLabelsAngle(-Angle);
}

void TChartForm::OnBarHovered(bool Status, int Index, QBarSet* Set) {
  if (!Status) {
    QToolTip::hideText();
    return;
  }
  // Index counts categories along the axis: the groups, then the baselines, then the loaded
  // routines. With 30 groups and 2 baselines, category 31 of the baselines' set is baseline 1, and
  // category 32 of the loaded set is loaded routine 0.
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

// Appending makes the series the owner of the set. It is taken out with take, since remove would
// delete it, and take leaves the series as parent until setParent. The number of sets also fixes
// the bar width that PlaceOverlays computes, so the marks must be placed after this.
void TChartForm::ShowLoadedSet(bool Shown) {
  const bool InSeries = Bars->barSets().contains(LoadedSet);
  if (Shown && !InSeries) Bars->append(LoadedSet);
  // Taken out again, the set is this form's once more.
  if (!Shown && InSeries && Bars->take(LoadedSet)) LoadedSet->setParent(this);
}

// Lends the live chart the size of the image, draws it, then gives it its old geometry back,
// whether or not the file was written. Activating the layout applies the new size at once instead
// of at the next event, so the overlays are placed against the final plot area.
bool TChartForm::SaveChart(const QString& FileName, QSize Size, QString* Error) {
  const QRectF OldGeometry = Chart->geometry();
  Chart->setGeometry(QRectF(QPointF(0, 0), QSizeF(Size)));
  if (Chart->layout() != nullptr) Chart->layout()->activate();
  PlaceOverlays();
  const QRectF Area(QPointF(0, 0), QSizeF(Size));
  QString Cause;
  // The scene is drawn in its own coordinates, so the area is shifted to where the chart sits in
  // it.
  const bool Saved = RenderSceneToFile(*Chart->scene(), Area.translated(Chart->pos()), Size,
                                       FileName, "Skavix Benchmark Chart", &Cause);
  Chart->setGeometry(OldGeometry);
  if (Chart->layout() != nullptr) Chart->layout()->activate();
  PlaceOverlays();
  // Error may be null and is written only on failure.
  if (!Saved && Error != nullptr) {
    *Error = "Cannot write the chart to \"" + FileName + "\": " + Cause;
  }
  return Saved;
}

void TChartForm::SaveChartButtonClick() {
  const QString FileName = QFileDialog::getSaveFileName(this, "Save Chart", "SkaviX_chart.png",
                                                        "PNG image (*.png);;SVG drawing (*.svg)");
  // An empty name means the dialog was cancelled.
  if (FileName.isEmpty()) return;
  QString Error;
  if (!SaveChart(FileName, QSize(WidthSpinBox->value(), HeightSpinBox->value()), &Error)) {
    QMessageBox::critical(this, "Error", Error);
  }
}

#include "app/ChartForm.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFileDialog>
#include <QGraphicsLayout>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLegendMarker>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QSvgGenerator>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

namespace {

constexpr int CopyCount = 4;
const char* const CopyLabels[CopyCount] = {"copy a", "copy b", "copy c", "copy d"};
// Fixed colours of the copies a to d.
const QColor CopyColors[CopyCount] = {QColor(31, 119, 180), QColor(255, 127, 14),
                                      QColor(44, 160, 44), QColor(148, 103, 189)};
// The share of a category's width that its bars take.
constexpr double GroupWidth = 0.8;

}  // namespace

TChartForm::TChartForm(QWidget* Parent) : QWidget(Parent, Qt::Window) {
  setObjectName("ChartForm");
  setWindowTitle("Skavix Benchmark Chart");
  resize(1000, 600);

  Chart = new QChart();
  Chart->setTitle("Benchmark scores by algorithm and copy");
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
  Chart->addSeries(Bars);
  GroupAxis = new QBarCategoryAxis();
  GroupAxis->setLabelsAngle(-60);
  ValueAxis = new QValueAxis();
  ValueAxis->setTitleText("Score (lower is faster)");
  ValueAxis->setLabelFormat("%d");
  Chart->addAxis(GroupAxis, Qt::AlignBottom);
  Chart->addAxis(ValueAxis, Qt::AlignLeft);
  Bars->attachAxis(GroupAxis);
  Bars->attachAxis(ValueAxis);
  connect(Bars, &QBarSeries::hovered, this, &TChartForm::OnBarHovered);
  connect(Chart, &QChart::plotAreaChanged, this, [this] { PlaceOverlays(); });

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
  WidthSpinBox->setRange(200, 8000);
  WidthSpinBox->setValue(1600);
  HeightSpinBox = new QSpinBox();
  HeightSpinBox->setObjectName("ChartHeightSpinBox");
  HeightSpinBox->setRange(150, 8000);
  HeightSpinBox->setValue(900);
  auto* SaveButton = new QPushButton("Save Chart");
  SaveButton->setObjectName("SaveChartButton");
  connect(SaveButton, &QPushButton::clicked, this, &TChartForm::SaveChartButtonClick);

  auto* Tools = new QHBoxLayout();
  Tools->addWidget(new QLabel("Measure:"));
  Tools->addWidget(MeasureComboBox);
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
  Rebuild();
}

void TChartForm::ShowLines(const std::vector<std::string>& Lines) {
  ShowRecords(BenchmarkRecordsOfLines(Lines));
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

void TChartForm::Rebuild() {
  Shown = BuildChartData(Records, CurrentMeasure);
  QStringList Names;
  long long Highest = 0;
  const QList<QBarSet*> Sets = Bars->barSets();
  for (QBarSet* Set : Sets) Set->remove(0, Set->count());
  for (const TChartGroup& Group : Shown.Groups) {
    // Every name starts with the program's tag; the axis shows the rest.
    QString Label = QString::fromStdString(Group.Algorithm);
    if (Label.startsWith("Skavix_")) Label.remove(0, 7);
    Names << Label;
    for (int C = 0; C < CopyCount; ++C) {
      const auto& Bar = Group.Copies[static_cast<std::size_t>(C)];
      // A copy without lines gets no bar (a zero-height one).
      Sets[C]->append(Bar ? static_cast<double>(Bar->Value(CurrentMeasure)) : 0.0);
      if (Bar) Highest = std::max(Highest, Bar->Slowest);
    }
  }
  GroupAxis->clear();
  GroupAxis->append(Names);
  ValueAxis->setTickCount(7);
  ValueAxis->setRange(0, Highest > 0 ? static_cast<double>(Highest) * 1.05 : 1.0);
  ValueAxis->applyNiceNumbers();
  FailedLabel->setText(FailedText());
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
  if (Group < 0 || Group >= static_cast<int>(Shown.Groups.size()) || Copy < 0 ||
      Copy >= CopyCount) {
    return {};
  }
  const auto& Bar =
      Shown.Groups[static_cast<std::size_t>(Group)].Copies[static_cast<std::size_t>(Copy)];
  if (!Bar) return {};
  return QString("%1\nAlign: %2\nSubBench1: %3\nSubBench2: %4\nTotal: %5\nLines: %6")
      .arg(QString::fromStdString(Bar->Name))
      .arg(QChar(Bar->Align))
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
  QToolTip::showText(QCursor::pos(), BarToolTip(Index, Copy), View);
}

void TChartForm::PlaceOverlays() {
  for (QGraphicsItem* Item : Overlays) {
    Chart->scene()->removeItem(Item);
    delete Item;
  }
  Overlays.clear();
  if (Chart->scene() == nullptr || Shown.Groups.empty()) return;
  // Bars of a category sit side by side, centred on the category's index.
  const double BarWidth = GroupWidth / CopyCount;
  auto Centre = [BarWidth](int Group, int Copy) {
    return Group - GroupWidth / 2 + (Copy + 0.5) * BarWidth;
  };
  for (std::size_t G = 0; G < Shown.Groups.size(); ++G) {
    for (int C = 0; C < CopyCount; ++C) {
      const auto& Bar = Shown.Groups[G].Copies[static_cast<std::size_t>(C)];
      if (!Bar) continue;
      const double X = Centre(static_cast<int>(G), C);
      const QPointF Top =
          Chart->mapToPosition(QPointF(X, static_cast<double>(Bar->Value(CurrentMeasure))), Bars);
      // The span of a copy with several lines: a thin I-beam from its fastest
      // to its slowest line; the digit stands above whichever is higher.
      QPointF Label = Top;
      if (Bar->LineCount > 1) {
        const QPointF Low =
            Chart->mapToPosition(QPointF(X, static_cast<double>(Bar->Slowest)), Bars);
        const double Cap =
            std::max(2.0, (Chart->mapToPosition(QPointF(X + BarWidth / 2, 0), Bars).x() -
                           Chart->mapToPosition(QPointF(X, 0), Bars).x()) /
                              2);
        for (const QLineF& Stroke :
             {QLineF(Top, Low), QLineF(Top.x() - Cap, Top.y(), Top.x() + Cap, Top.y()),
              QLineF(Low.x() - Cap, Low.y(), Low.x() + Cap, Low.y())}) {
          auto* Span = new QGraphicsLineItem(Stroke, Chart);
          Span->setPen(QPen(Qt::black, 1.2));
          Span->setZValue(11);
          Overlays.push_back(Span);
        }
        if (Low.y() < Label.y()) Label = Low;
      }
      auto* Digit = new QGraphicsSimpleTextItem(QString(QChar(Bar->Align)), Chart);
      QFont Font = Digit->font();
      Font.setPointSize(7);
      Digit->setFont(Font);
      const QRectF Box = Digit->boundingRect();
      Digit->setPos(Label.x() - Box.width() / 2, Label.y() - Box.height() - 1);
      Digit->setZValue(10);
      Overlays.push_back(Digit);
    }
  }
}

bool TChartForm::SaveChart(const QString& FileName, QSize Size, QString* Error) {
  const QRectF OldGeometry = Chart->geometry();
  Chart->setGeometry(QRectF(QPointF(0, 0), QSizeF(Size)));
  if (Chart->layout() != nullptr) Chart->layout()->activate();
  PlaceOverlays();
  const QRectF Area(QPointF(0, 0), QSizeF(Size));
  bool Saved = false;
  if (FileName.endsWith(".svg", Qt::CaseInsensitive)) {
    QSvgGenerator Svg;
    Svg.setFileName(FileName);
    Svg.setSize(Size);
    Svg.setViewBox(QRect(QPoint(0, 0), Size));
    Svg.setTitle("Skavix Benchmark Chart");
    QPainter Painter;
    Saved = Painter.begin(&Svg);
    if (Saved) {
      Chart->scene()->render(&Painter, Area, Area.translated(Chart->pos()));
      Saved = Painter.end();
    }
  } else {
    QImage Image(Size, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::white);
    {
      QPainter Painter(&Image);
      Painter.setRenderHint(QPainter::Antialiasing);
      Chart->scene()->render(&Painter, Area, Area.translated(Chart->pos()));
    }
    Saved = Image.save(FileName);
  }
  Chart->setGeometry(OldGeometry);
  if (Chart->layout() != nullptr) Chart->layout()->activate();
  PlaceOverlays();
  if (!Saved && Error != nullptr) *Error = "Cannot write the chart to \"" + FileName + "\"";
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

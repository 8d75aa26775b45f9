/*
 * Turns the JSON text of a sweep document into plain chart data, draws one sweep as two stacked Qt
 * chart panels and writes them to an image. SweepChartsFromJson parses and converts, and the
 * TSweepChart constructor builds panels, axes and series in a scene that the object owns. Save
 * must lay the panels out before it adds error bars and letters, because those sit at positions
 * read from the finished layout. Index B, 0 or 1, means the same sub-benchmark in the colours,
 * curves, verdicts, panels and series.
 */
#include "app/SweepChart.h"

#include <QChart>
#include <QGraphicsLayout>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPen>
#include <QScatterSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "app/ChartImage.h"
#include "measurement/SubBenchmarks.h"
#include "results/ChartInput.h"
#include "results/SweepFile.h"

namespace {

using nlohmann::json;

const std::array<QColor, 2> SubBenchColors = {QColor(31, 119, 180), QColor(255, 127, 14)};

TSweepChartPoint ChartPoint(int Offset, const TSampleSummary& Summary) {
  return {Offset, Summary.Median, Summary.MedianInterval.Low, Summary.MedianInterval.High};
}

std::string VerdictText(const TSweepCurve& Curve) {
  // snprintf cuts the text at 159 characters and still ends it with a zero, so the conversion on
  // return stays inside the array.
  std::array<char, 160> Text{};
  std::snprintf(Text.data(), Text.size(), "slowest/fastest %.3f [%.3f, %.3f], %s", Curve.Ratio,
                Curve.RatioInterval.Low, Curve.RatioInterval.High,
                Curve.Significant ? "significant" : "not significant");
  return Text.data();
}

TSweepChartData ChartData(const TSweepResult& Sweep, const std::optional<TRunContext>& Context) {
  TSweepChartData Data;
  Data.Algorithm = Sweep.Algorithm;
  for (std::size_t B = 0; B < 2; ++B) {
    for (const TSweepPoint& Point : Sweep.Curves.at(B).Points) {
      Data.Curves.at(B).push_back(ChartPoint(Point.Offset, Point.Summary));
    }
    Data.Verdicts.at(B) = VerdictText(Sweep.Curves.at(B));
  }
  for (const TSweepCopyPlace& Copy : Sweep.Copies) {
    TSweepChartCopy Mark;
    Mark.Name = Copy.Name;
    Mark.Offset = Copy.Offset;
    for (std::size_t B = 0; B < 2; ++B) {
      // A copy that was not timed keeps an empty optional here, and the drawing loops skip it by
      // that.
      if (Copy.Measured.at(B)) Mark.Measured.at(B) = ChartPoint(Copy.Offset, *Copy.Measured.at(B));
    }
    Data.Copies.push_back(Mark);
  }
  if (Context) {
    if (!Context->Processor.empty()) Data.Machine = MachineOf(Context->Processor);
    Data.Date = Context->DateTime;
  }
  return Data;
}

}  // namespace

bool IsSweepDocument(const std::string& Text) {
  // With exceptions off, text that is not JSON becomes a discarded value instead of throwing, and
  // the overload for parsed documents judges that.
  return IsSweepDocument(json::parse(Text, nullptr, false));
}

std::vector<TSweepChartData> SweepChartsFromJson(const std::string& Text) {
  // Checked outside the try block, so that this message does not get the "malformed sweep" prefix;
  // the text is parsed a second time below.
  if (!IsSweepDocument(Text)) throw std::runtime_error("not a sweep (skavix sweep --format json)");
  std::vector<TSweepChartData> Charts;
  // One sweep that fails to convert rejects the whole document: the charts collected so far are
  // dropped with the exception.
  try {
    const TSweepDocument Read = SweepDocumentFromJson(json::parse(Text), false);
    for (const TSweepOfDocument& Sweep : Read.Sweeps) {
      Charts.push_back(ChartData(Sweep.Sweep, Read.Context));
    }
  } catch (const std::exception& Error) {
    throw std::runtime_error(std::string("malformed sweep: ") + Error.what());
  }
  return Charts;
}

// The scene owns the panels, and each panel owns the axes and series added to it, so the raw
// pointers kept in Panels, Lines and Marks stay valid as long as Scene does.
TSweepChart::TSweepChart(const TSweepChartData& SweepData)
    : Data(SweepData), Scene(std::make_unique<QGraphicsScene>()) {
  QString Title = "<center>" + QString::fromStdString(Data.Algorithm).toHtmlEscaped() +
                  ": time per call against the entry offset modulo 64";
  QStringList Source;
  if (!Data.Machine.empty()) Source << QString::fromStdString(Data.Machine).toHtmlEscaped();
  if (!Data.Date.empty()) Source << QString::fromStdString(Data.Date).toHtmlEscaped();
  if (!Source.isEmpty()) Title += "<br><small>" + Source.join(" \u2014 ") + "</small>";
  Title += "<br>SubBench1 " + QString::fromStdString(Data.Verdicts[0]) + "; SubBench2 " +
           QString::fromStdString(Data.Verdicts[1]) + "</center>";
  for (std::size_t B = 0; B < 2; ++B) {
    QChart* Panel = new QChart();
    Scene->addItem(Panel);
    Panels[B] = Panel;
    if (B == 0) Panel->setTitle(Title);
    Panel->legend()->setAlignment(Qt::AlignRight);
    auto* OffsetAxis = new QValueAxis();
    OffsetAxis->setTitleText("Entry offset modulo 64 (bytes)");
    OffsetAxis->setRange(-2, 62);
    // Dynamic ticks count from the anchor, not from the start of the range, so the labels fall on
    // 0, 4, ... 60 although the axis begins at -2.
    OffsetAxis->setTickType(QValueAxis::TicksDynamic);
    OffsetAxis->setTickAnchor(0);
    OffsetAxis->setTickInterval(4);
    OffsetAxis->setLabelFormat("%d");
    Panel->addAxis(OffsetAxis, Qt::AlignBottom);
    auto* TimeAxis = new QValueAxis();
    TimeAxis->setTitleText(QString("%1, ns per call").arg(SubBenchNames[B]));
    TimeAxis->setLabelFormat("%g");
    double High = 0.0;
    auto* Line = new QLineSeries();
    Line->setName(QString("%1: median, 95% interval").arg(SubBenchNames[B]));
    Line->setPen(QPen(SubBenchColors[B], 2));
    Line->setPointsVisible(true);
    // The line joins its points in the order they are appended, so Curves[B] has to be sorted by
    // offset.
    for (const TSweepChartPoint& Point : Data.Curves[B]) {
      Line->append(Point.Offset, Point.Median);
      High = std::max(High, Point.High);
    }
    auto* Copies = new QScatterSeries();
    Copies->setName("the copies a to d among the candidates");
    Copies->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    Copies->setMarkerSize(11);
    Copies->setColor(SubBenchColors[B].lighter(150));
    Copies->setBorderColor(Qt::black);
    for (const TSweepChartCopy& Copy : Data.Copies) {
      if (!Copy.Measured[B]) continue;
      Copies->append(Copy.Offset, Copy.Measured[B]->Median);
      High = std::max(High, Copy.Measured[B]->High);
    }
    // From zero, so that the height of a point is its time.
    TimeAxis->setRange(0.0, High > 0.0 ? High * 1.08 : 1.0);
    TimeAxis->applyNiceNumbers();
    Panel->addAxis(TimeAxis, Qt::AlignLeft);
    for (QXYSeries* Series : {static_cast<QXYSeries*>(Line), static_cast<QXYSeries*>(Copies)}) {
      // A series can be attached only to axes of the chart it is already in, so this comes before
      // attachAxis.
      Panel->addSeries(Series);
      Series->attachAxis(OffsetAxis);
      Series->attachAxis(TimeAxis);
    }
    // The legend names only what is drawn.
    if (Copies->count() == 0) {
      for (QLegendMarker* Marker : Panel->legend()->markers(Copies)) Marker->setVisible(false);
    }
    Lines[B] = Line;
    Marks[B] = Copies;
  }
  ChartItem = Panels[0];
}

// Defined here, where QGraphicsScene is a complete type, as the unique_ptr needs to delete it; the
// header only declares the class.
TSweepChart::~TSweepChart() = default;

// Starts from nothing on each call, so a second Save at another size leaves no strokes or letters
// of the first one behind.
void TSweepChart::PlaceErrorBars() {
  for (QGraphicsItem* Item : Overlays) {
    // removeItem hands the item back to the caller, hence the delete.
    Scene->removeItem(Item);
    delete Item;
  }
  Overlays.clear();
  Letters.clear();
  Bars = 0;
  const auto Bar = [this](const TSweepChartPoint& P, QXYSeries* Series, const QColor& Color) {
    QChart* Panel = Series->chart();
    const QPointF Top = Panel->mapToPosition(QPointF(P.Offset, P.High), Series);
    const QPointF Low = Panel->mapToPosition(QPointF(P.Offset, P.Low), Series);
    const double Cap = 4.0;
    for (const QLineF& Stroke :
         {QLineF(Top, Low), QLineF(Top.x() - Cap, Top.y(), Top.x() + Cap, Top.y()),
          QLineF(Low.x() - Cap, Low.y(), Low.x() + Cap, Low.y())}) {
      // The stroke is a child of the panel and mapToPosition answers in the panel's coordinates,
      // so the lower panel needs no extra shift.
      auto* Item = new QGraphicsLineItem(Stroke, Panel);
      Item->setPen(QPen(Color, 1.2));
      Item->setZValue(11);
      Overlays.push_back(Item);
    }
    // Counts the bar once, not its three strokes.
    ++Bars;
  };
  for (std::size_t B = 0; B < 2; ++B) {
    for (const TSweepChartPoint& Point : Data.Curves[B]) Bar(Point, Lines[B], SubBenchColors[B]);
    for (const TSweepChartCopy& Copy : Data.Copies) {
      if (!Copy.Measured[B]) continue;
      Bar(*Copy.Measured[B], Marks[B], SubBenchColors[B].darker(160));
      // The copy's letter beside its square.
      const QString Letter = QString::fromStdString(Copy.Name.substr(Copy.Name.size() - 1));
      const QPointF At =
          Panels[B]->mapToPosition(QPointF(Copy.Offset, Copy.Measured[B]->Median), Marks[B]);
      auto* Text = new QGraphicsSimpleTextItem(Letter, Panels[B]);
      QFont Font = Text->font();
      Font.setBold(true);
      Text->setFont(Font);
      const QRectF Box = Text->boundingRect();
      // The square is 11 wide, so 7 to the right of its centre leaves 1.5 between its edge and the
      // letter; half the box height centres the letter vertically.
      Text->setPos(At.x() + 7, At.y() - Box.height() / 2);
      Text->setZValue(12);
      Overlays.push_back(Text);
      Letters.push_back(Letter);
    }
  }
}

void TSweepChart::LayOut(QSize Size) {
  // The upper panel carries the title: it gets the larger share.
  const double Upper = Size.height() * 0.54;
  Panels[0]->setGeometry(QRectF(0, 0, Size.width(), Upper));
  Panels[1]->setGeometry(QRectF(0, Upper, Size.width(), Size.height() - Upper));
  for (QChart* Panel : Panels) {
    // Activating applies the new geometry at once; otherwise plotArea below could still give the
    // old one.
    if (Panel->layout() != nullptr) Panel->layout()->activate();
  }
  // The two plot areas line up, so that one offset stands above the other:
  // the panel whose axis labels are narrower gets the difference as margin.
  const double Left = std::max(Panels[0]->plotArea().left(), Panels[1]->plotArea().left());
  const double Right = std::min(Panels[0]->plotArea().right(), Panels[1]->plotArea().right());
  for (QChart* Panel : Panels) {
    QMargins Margins = Panel->margins();
    // Left is the larger left edge and Right the smaller right edge, so neither difference is
    // negative. With left edges at 60 and 72, the first panel gains 12 and the second 0.
    Margins.setLeft(Margins.left() +
                    static_cast<int>(std::lround(Left - Panel->plotArea().left())));
    Margins.setRight(Margins.right() +
                     static_cast<int>(std::lround(Panel->plotArea().right() - Right)));
    Panel->setMargins(Margins);
    // Applied again so that PlaceErrorBars maps its points with the final margins.
    if (Panel->layout() != nullptr) Panel->layout()->activate();
  }
}

bool TSweepChart::Save(const QString& FileName, QSize Size, QString* Error) {
  LayOut(Size);
  PlaceErrorBars();
  QString Cause;
  // The scene rectangle and the image have the same size, so one scene unit is one pixel of Size.
  const bool Saved = RenderSceneToFile(*Scene, QRectF(QPointF(0, 0), QSizeF(Size)), Size, FileName,
                                       "Skavix alignment sweep", &Cause);
  if (!Saved && Error != nullptr) {
    *Error = "Cannot write the chart to \"" + FileName + "\": " + Cause;
  }
  return Saved;
}

#include "app/SweepChart.h"

#include <QChart>
#include <QGraphicsLayout>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QLegend>
#include <QLineSeries>
#include <QPen>
#include <QScatterSeries>
#include <QValueAxis>
#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "app/ChartImage.h"
#include "core/SubBenchmarks.h"

namespace {

using nlohmann::json;

const std::array<QColor, 2> SubBenchColors = {QColor(31, 119, 180), QColor(255, 127, 14)};

TSweepChartPoint PointFromJson(int Offset, const json& Summary) {
  return {Offset, Summary.at("median_ns").get<double>(), Summary.at("ci_low_ns").get<double>(),
          Summary.at("ci_high_ns").get<double>()};
}

std::string VerdictText(const json& SubBench) {
  std::array<char, 160> Text{};
  std::snprintf(Text.data(), Text.size(), "slowest/fastest %.3f [%.3f, %.3f], %s",
                SubBench.at("ratio_slowest_to_fastest").get<double>(),
                SubBench.at("ratio_ci_low").get<double>(),
                SubBench.at("ratio_ci_high").get<double>(),
                SubBench.at("significant").get<bool>() ? "significant" : "not significant");
  return Text.data();
}

}  // namespace

bool IsSweepDocument(const std::string& Text) {
  const json Document = json::parse(Text, nullptr, false);
  return Document.is_object() && Document.value("job", "") == "sweep";
}

std::vector<TSweepChartData> SweepChartsFromJson(const std::string& Text) {
  if (!IsSweepDocument(Text)) throw std::runtime_error("not a sweep (skavix sweep --format json)");
  std::vector<TSweepChartData> Charts;
  try {
    const json Document = json::parse(Text);
    for (const json& Sweep : Document.at("sweeps")) {
      TSweepChartData Data;
      Data.Algorithm = Sweep.at("algorithm").get<std::string>();
      const json& SubBenches = Sweep.at("sub_benchmarks");
      for (std::size_t B = 0; B < 2 && B < SubBenches.size(); ++B) {
        for (const json& Point : SubBenches[B].at("points")) {
          Data.Curves[B].push_back(PointFromJson(Point.at("entry_offset_mod64").get<int>(), Point));
        }
        std::sort(Data.Curves[B].begin(), Data.Curves[B].end(),
                  [](const auto& A, const auto& Z) { return A.Offset < Z.Offset; });
        Data.Verdicts[B] = VerdictText(SubBenches[B]);
      }
      for (const json& Copy : Sweep.value("copies", json::array())) {
        TSweepChartCopy Mark;
        Mark.Name = Copy.at("name").get<std::string>();
        Mark.Offset = Copy.at("entry_offset_mod64").get<int>();
        const json& PerBench = Copy.at("sub_benchmarks");
        for (std::size_t B = 0; B < 2 && B < PerBench.size(); ++B) {
          if (PerBench[B].contains("median_ns")) {
            Mark.Measured[B] = PointFromJson(Mark.Offset, PerBench[B]);
          }
        }
        Data.Copies.push_back(Mark);
      }
      Charts.push_back(Data);
    }
  } catch (const json::exception& Error) {
    throw std::runtime_error(std::string("malformed sweep: ") + Error.what());
  }
  return Charts;
}

TSweepChart::TSweepChart(const TSweepChartData& SweepData)
    : Data(SweepData), Scene(std::make_unique<QGraphicsScene>()) {
  ChartItem = new QChart();
  Scene->addItem(ChartItem);
  ChartItem->setTitle(QString::fromStdString(Data.Algorithm) +
                      ": time per call against the entry offset modulo 64<br>SubBench1 " +
                      QString::fromStdString(Data.Verdicts[0]) + "; SubBench2 " +
                      QString::fromStdString(Data.Verdicts[1]));
  ChartItem->legend()->setAlignment(Qt::AlignBottom);
  auto* OffsetAxis = new QValueAxis();
  OffsetAxis->setTitleText("Entry offset modulo 64 (bytes)");
  OffsetAxis->setRange(-2, 62);
  OffsetAxis->setTickType(QValueAxis::TicksDynamic);
  OffsetAxis->setTickAnchor(0);
  OffsetAxis->setTickInterval(4);
  OffsetAxis->setLabelFormat("%d");
  ChartItem->addAxis(OffsetAxis, Qt::AlignBottom);
  for (std::size_t B = 0; B < 2; ++B) {
    auto* TimeAxis = new QValueAxis();
    TimeAxis->setTitleText(QString("%1, ns per call (median, 95% interval)").arg(SubBenchNames[B]));
    TimeAxis->setLinePenColor(SubBenchColors[B]);
    TimeAxis->setLabelsColor(SubBenchColors[B]);
    double Low = 0.0;
    double High = 1.0;
    bool First = true;
    const auto Widen = [&](const TSweepChartPoint& P) {
      Low = First ? P.Low : std::min(Low, P.Low);
      High = First ? P.High : std::max(High, P.High);
      First = false;
    };
    auto* Line = new QLineSeries();
    Line->setName(QString("%1 (%2 axis)").arg(SubBenchNames[B], B == 0 ? "left" : "right"));
    Line->setPen(QPen(SubBenchColors[B], 2));
    Line->setPointsVisible(true);
    for (const TSweepChartPoint& Point : Data.Curves[B]) {
      Line->append(Point.Offset, Point.Median);
      Widen(Point);
    }
    auto* Copies = new QScatterSeries();
    Copies->setName(QString("%1: the candidates' copies").arg(SubBenchNames[B]));
    Copies->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    Copies->setMarkerSize(9);
    Copies->setColor(SubBenchColors[B].darker(160));
    Copies->setBorderColor(Qt::black);
    for (const TSweepChartCopy& Copy : Data.Copies) {
      if (!Copy.Measured[B]) continue;
      Copies->append(Copy.Offset, Copy.Measured[B]->Median);
      Widen(*Copy.Measured[B]);
    }
    const double Margin = (High - Low) * 0.08 + 1e-9;
    TimeAxis->setRange(std::max(0.0, Low - Margin), High + Margin);
    ChartItem->addAxis(TimeAxis, B == 0 ? Qt::AlignLeft : Qt::AlignRight);
    for (QXYSeries* Series : {static_cast<QXYSeries*>(Line), static_cast<QXYSeries*>(Copies)}) {
      ChartItem->addSeries(Series);
      Series->attachAxis(OffsetAxis);
      Series->attachAxis(TimeAxis);
    }
    Lines[B] = Line;
    Marks[B] = Copies;
  }
}

TSweepChart::~TSweepChart() = default;

void TSweepChart::PlaceErrorBars() {
  for (QGraphicsItem* Item : Overlays) {
    Scene->removeItem(Item);
    delete Item;
  }
  Overlays.clear();
  Bars = 0;
  const auto Bar = [this](const TSweepChartPoint& P, QLineSeries* Series, const QColor& Color) {
    const QPointF Top = ChartItem->mapToPosition(QPointF(P.Offset, P.High), Series);
    const QPointF Low = ChartItem->mapToPosition(QPointF(P.Offset, P.Low), Series);
    const double Cap = 4.0;
    for (const QLineF& Stroke :
         {QLineF(Top, Low), QLineF(Top.x() - Cap, Top.y(), Top.x() + Cap, Top.y()),
          QLineF(Low.x() - Cap, Low.y(), Low.x() + Cap, Low.y())}) {
      auto* Item = new QGraphicsLineItem(Stroke, ChartItem);
      Item->setPen(QPen(Color, 1.2));
      Item->setZValue(11);
      Overlays.push_back(Item);
    }
    ++Bars;
  };
  for (std::size_t B = 0; B < 2; ++B) {
    for (const TSweepChartPoint& Point : Data.Curves[B]) Bar(Point, Lines[B], SubBenchColors[B]);
    for (const TSweepChartCopy& Copy : Data.Copies) {
      if (Copy.Measured[B]) Bar(*Copy.Measured[B], Lines[B], SubBenchColors[B].darker(160));
    }
  }
}

bool TSweepChart::Save(const QString& FileName, QSize Size, QString* Error) {
  ChartItem->setGeometry(QRectF(QPointF(0, 0), QSizeF(Size)));
  if (ChartItem->layout() != nullptr) ChartItem->layout()->activate();
  PlaceErrorBars();
  const bool Saved = RenderSceneToFile(*Scene, QRectF(QPointF(0, 0), QSizeF(Size)), Size, FileName,
                                       "Skavix alignment sweep");
  if (!Saved && Error != nullptr) *Error = "Cannot write the chart to \"" + FileName + "\"";
  return Saved;
}

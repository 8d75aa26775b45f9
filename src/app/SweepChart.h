// The chart of an alignment sweep (`skavix sweep --format json`): time per
// call against the entry offset modulo 64, one panel per sub-benchmark, each
// with its value axis from zero, the medians' intervals as error bars, and
// the algorithm's copies among the candidates marked at their own offsets
// by squares that carry the copy's letter.
#pragma once

#include <QSize>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QChart;
class QGraphicsScene;
class QGraphicsItem;
class QLineSeries;
class QScatterSeries;

struct TSweepChartPoint {
  int Offset = 0;
  double Median = 0.0;
  double Low = 0.0;
  double High = 0.0;
};

struct TSweepChartCopy {
  std::string Name;
  int Offset = 0;
  std::array<std::optional<TSweepChartPoint>, 2> Measured;  // per sub-benchmark, where timed
};

struct TSweepChartData {
  std::string Algorithm;
  std::array<std::vector<TSweepChartPoint>, 2> Curves;  // by offset
  std::array<std::string, 2> Verdicts;  // e.g. "slowest/fastest 1.25 [1.24, 1.26], significant"
  std::vector<TSweepChartCopy> Copies;
  std::string Machine;  // the processor up to its clock, where the document names it
  std::string Date;     // when the sweep was made, where the document says
};

// Whether Text is a sweep document.
bool IsSweepDocument(const std::string& Text);
// The sweeps of a sweep document; raises std::runtime_error for anything else.
std::vector<TSweepChartData> SweepChartsFromJson(const std::string& Text);

class TSweepChart {
 public:
  explicit TSweepChart(const TSweepChartData& Data);
  ~TSweepChart();
  TSweepChart(const TSweepChart&) = delete;
  TSweepChart& operator=(const TSweepChart&) = delete;

  // The upper panel (SubBench1, with the title); Panel(1) is SubBench2's.
  [[nodiscard]] QChart* Chart() const { return ChartItem; }
  [[nodiscard]] QChart* Panel(int SubBench) const {
    return Panels[static_cast<std::size_t>(SubBench)];
  }
  [[nodiscard]] QLineSeries* Line(int SubBench) const {
    return Lines[static_cast<std::size_t>(SubBench)];
  }
  [[nodiscard]] QScatterSeries* CopyMarks(int SubBench) const {
    return Marks[static_cast<std::size_t>(SubBench)];
  }
  // The error bars drawn at the current size: one per point with an interval.
  [[nodiscard]] int ErrorBarCount() const { return Bars; }
  // The copy letters drawn beside the copies' squares at the current size.
  [[nodiscard]] const std::vector<QString>& CopyLetters() const { return Letters; }

  // Lays the chart out at Size and writes it as PNG or SVG (by the suffix).
  bool Save(const QString& FileName, QSize Size, QString* Error);

 private:
  void PlaceErrorBars();
  void LayOut(QSize Size);

  TSweepChartData Data;
  std::unique_ptr<QGraphicsScene> Scene;
  QChart* ChartItem = nullptr;
  std::array<QChart*, 2> Panels{};
  std::array<QLineSeries*, 2> Lines{};
  std::array<QScatterSeries*, 2> Marks{};
  std::vector<QGraphicsItem*> Overlays;
  int Bars = 0;
  std::vector<QString> Letters;
};

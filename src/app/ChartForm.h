// The results chart window: every algorithm's copies side by side, drawn
// from the report's benchmark lines with Qt Charts.
#pragma once

#include <QString>
#include <QWidget>
#include <string>
#include <vector>

#include "core/ResultsChart.h"

class QBarSeries;
class QBarSet;
class QChart;
class QChartView;
class QComboBox;
class QGraphicsItem;
class QLabel;
class QSpinBox;
class QValueAxis;
class QBarCategoryAxis;

class TChartForm : public QWidget {
  Q_OBJECT

 public:
  // The thin mark of a copy that stands for several lines.
  struct TSpanMark {
    int Group = 0;
    int Copy = 0;
    long long Fastest = 0;
    long long Slowest = 0;
  };

  explicit TChartForm(QWidget* Parent = nullptr);

  // Redraws the chart from these benchmark records.
  void ShowRecords(std::vector<TBenchmarkRecord> Records);
  // Redraws the chart from the lines of a saved report.
  void ShowLines(const std::vector<std::string>& Lines);
  void SetMeasure(TChartMeasure Measure);
  [[nodiscard]] TChartMeasure Measure() const { return CurrentMeasure; }

  [[nodiscard]] const TChartData& Data() const { return Shown; }
  [[nodiscard]] QBarSeries* Series() const { return Bars; }
  // The groups' labels on the axis: the algorithms' names without "Skavix_".
  [[nodiscard]] QStringList Categories() const;
  [[nodiscard]] std::vector<TSpanMark> SpanMarks() const;
  [[nodiscard]] QString FailedText() const;
  [[nodiscard]] QString BarToolTip(int Group, int Copy) const;

  // Writes the chart as PNG or SVG (by the file's suffix) at Size pixels.
  bool SaveChart(const QString& FileName, QSize Size, QString* Error);

 private slots:
  void SaveChartButtonClick();
  void OnBarHovered(bool Status, int Index, QBarSet* Set);

 private:  // NOLINT(readability-redundant-access-specifiers)
  void Rebuild();
  void PlaceOverlays();

  TChartMeasure CurrentMeasure = TChartMeasure::Total;
  std::vector<TBenchmarkRecord> Records;
  TChartData Shown;
  QChart* Chart = nullptr;
  QChartView* View = nullptr;
  QBarSeries* Bars = nullptr;
  QBarCategoryAxis* GroupAxis = nullptr;
  QValueAxis* ValueAxis = nullptr;
  QComboBox* MeasureComboBox = nullptr;
  QSpinBox* WidthSpinBox = nullptr;
  QSpinBox* HeightSpinBox = nullptr;
  QLabel* FailedLabel = nullptr;
  std::vector<QGraphicsItem*> Overlays;
};

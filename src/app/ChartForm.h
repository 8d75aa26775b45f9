// The results chart window: every algorithm's copies side by side, drawn
// with Qt Charts from benchmark records (the report's lines, a saved report,
// the console's JSON) or from a precise run, with its cost run beside it.
// The window and its controls are in ChartForm.cpp, the report's drawing in
// ChartFormReport.cpp, the precise run's and the cost's in
// ChartFormPrecise.cpp, the marks over the bars in ChartFormOverlays.cpp.
#pragma once

#include <QString>
#include <QWidget>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "results/ChartInput.h"
#include "results/CostTimeChart.h"
#include "results/PreciseChart.h"
#include "results/ResultsChart.h"

class QBarSeries;
class QLineSeries;
class QBarSet;
class QChart;
class QChartView;
class QComboBox;
class QGraphicsItem;
class QLabel;
class QSpinBox;
class QValueAxis;
class QBarCategoryAxis;
class QPushButton;
class QHBoxLayout;
struct TBarOverlay;

class TChartForm : public QWidget {
  Q_OBJECT

 public:
  // The legend's entry for the digit over every bar.
  static constexpr const char* DigitLegendText =
      "digit over a bar: its align digit (entry address modulo 16)";
  // The thin mark of a copy that stands for several lines.
  struct TSpanMark {
    int Group = 0;
    int Copy = 0;
    long long Fastest = 0;
    long long Slowest = 0;
  };

  explicit TChartForm(QWidget* Parent = nullptr);

  // Redraws the chart from these benchmark records (while a precise run is
  // shown, the records are kept for when the report is shown again).
  void ShowRecords(std::vector<TBenchmarkRecord> Records);
  // The same from the lines of a saved report.
  void ShowLines(const std::vector<std::string>& Lines);
  // Redraws it from a file's lines, with the machine and date it names.
  void ShowInput(const TChartInput& Input);
  // The line under the title: machine and date, where known.
  [[nodiscard]] QString SourceText() const { return Source; }
  [[nodiscard]] QValueAxis* Axis() const { return ValueAxis; }

  // The top of the value axis for a tallest bar of Highest, and its tick
  // step: the first step of 1, 2, 2.5 or 5 times a power of ten that needs no
  // more than ten steps to pass the bar.
  static std::pair<double, double> AxisTop(long long Highest);
  // Draws a precise run instead of the report: the median time per call of
  // the measure's sub-benchmark (Total shows SubBench1) with its interval.
  void ShowPreciseRun(const TPreciseRun& Run);
  // Draws the net instructions per call of a cost run of the same build beside
  // the precise run's times: one point per algorithm on an axis of its own.
  void AttachCost(const TCostRun& Run);
  [[nodiscard]] const std::optional<TCostTimeChart>& CostBesideTime() const { return CostShown; }
  [[nodiscard]] QLineSeries* CostSeries() const { return CostLine; }
  // Back to the report's lines.
  void ShowReport();
  [[nodiscard]] bool ShowsPreciseRun() const { return PreciseRun.has_value(); }
  [[nodiscard]] const TPreciseChartData& PreciseData() const { return PreciseShown; }
  void SetMeasure(TChartMeasure Measure);
  // The entry offsets modulo 64 of the program that made the lines, by
  // candidate name; the hover text of a named copy shows its offset.
  void SetEntryOffsets(const std::map<std::string, int>& Offsets) { EntryOffsets = Offsets; }
  [[nodiscard]] TChartMeasure Measure() const { return CurrentMeasure; }

  [[nodiscard]] const TChartData& Data() const { return Shown; }
  [[nodiscard]] QBarSeries* Series() const { return Bars; }
  // The groups' labels on the axis: the algorithms' names without "Skavix_",
  // then "baseline " and each baseline's name without "Baseline_". The
  // series holds a set per copy a to d and, last, the baselines' set (in a
  // colour of its own, values only in the baselines' categories).
  [[nodiscard]] QStringList Categories() const;
  [[nodiscard]] std::vector<TSpanMark> SpanMarks() const;
  [[nodiscard]] QString FailedText() const;
  [[nodiscard]] QString BarToolTip(int Group, int Copy) const;
  [[nodiscard]] QString BaselineToolTip(int Baseline) const;
  [[nodiscard]] QString LoadedToolTip(int Loaded) const;
  [[nodiscard]] QString SideBarToolTip(const std::vector<TPreciseChartBar>& PreciseBars,
                                       const std::vector<TChartBar>& Bars, int Index,
                                       const char* Kind) const;

  // Writes the chart as PNG or SVG (by the file's suffix) at Size pixels.
  bool SaveChart(const QString& FileName, QSize Size, QString* Error);

 private slots:
  void SaveChartButtonClick();
  void OpenPreciseRunButtonClick();
  void OnBarHovered(bool Status, int Index, QBarSet* Set);

 private:  // NOLINT(readability-redundant-access-specifiers)
  // The chart with its series, axes and legend entries; the tools' row.
  void CreateChart();
  QHBoxLayout* CreateTools();
  void Rebuild();
  void RebuildPrecise();
  void ShowCostBesideTime(int SubBench);
  void PlaceOverlays();
  void PlaceCostDiamonds(double BarWidth);
  void PlaceBarMark(const TBarOverlay& Mark, double BarWidth);
  [[nodiscard]] QString PreciseBarToolTip(int Group, int Copy) const;
  [[nodiscard]] QString PreciseSideBarToolTip(const std::vector<TPreciseChartBar>& PreciseBars,
                                              int Index, const char* Kind) const;
  void ShowTitle();
  void SetTotalSelectable(bool Selectable);
  // Hides the legend's entries of sets and series that draw nothing; the
  // thin marks' entry reads SpanText (none when empty).
  void ShowOnlyDrawnInLegend(const QString& SpanText);
  void KeepFirstLabelInside(const QStringList& Names);
  // Turns the groups' labels steeper where the first or the last would not
  // fit its group (the axis would hide it).
  void FitEdgeLabels();
  // The loaded routines' set in the series only while there are some, so
  // that a chart without them keeps its bars as they were.
  void ShowLoadedSet(bool Shown);

  TChartMeasure CurrentMeasure = TChartMeasure::Total;
  std::vector<TBenchmarkRecord> Records;
  std::vector<std::string> LoadedNames;  // of the input's records, loaded routines'
  QString Source;
  std::map<std::string, int> EntryOffsets;
  TChartData Shown;
  std::optional<TPreciseRun> PreciseRun;
  std::optional<TCostRun> Cost;
  std::optional<TCostTimeChart> CostShown;
  QLineSeries* CostLine = nullptr;
  QLineSeries* SpanLegend = nullptr;
  QLineSeries* DigitLegend = nullptr;
  QStringList PreciseTitle;
  QString PreciseSource;
  QValueAxis* CostAxis = nullptr;
  TPreciseChartData PreciseShown;
  QPushButton* ReportButton = nullptr;
  QChart* Chart = nullptr;
  QChartView* View = nullptr;
  QBarSeries* Bars = nullptr;
  QBarSet* LoadedSet = nullptr;  // in Bars only while loaded routines are drawn
  QBarCategoryAxis* GroupAxis = nullptr;
  QValueAxis* ValueAxis = nullptr;
  QComboBox* MeasureComboBox = nullptr;
  QSpinBox* WidthSpinBox = nullptr;
  QSpinBox* HeightSpinBox = nullptr;
  QLabel* FailedLabel = nullptr;
  std::vector<QGraphicsItem*> Overlays;
};

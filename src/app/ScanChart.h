// The chart of a scan (`skavix scan --format json`): ns per byte against the
// length of S, both axes logarithmic, one line per algorithm (at each point
// its fastest copy), one panel per match place, and under each panel the
// winner map as a strip of cells coloured by the winner's algorithm (hatched
// where others tie with it).
#pragma once

#include <QColor>
#include <QSize>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "measurement/Scan.h"

class QChart;
class QLineSeries;
class QGraphicsScene;
class QGraphicsItem;

class TScanChart {
 public:
  // The panels draw the points of SubStrLength and Case (the scan's first
  // ones when not given or not in the scan).
  explicit TScanChart(const TScanRun& Given, int SubStr = 0,
                      std::optional<TMatchCase> MatchCase = std::nullopt);
  ~TScanChart();
  TScanChart(const TScanChart&) = delete;
  TScanChart& operator=(const TScanChart&) = delete;

  [[nodiscard]] const std::vector<QChart*>& Panels() const { return PanelCharts; }
  // The algorithms drawn, one line each, in the legend's order.
  [[nodiscard]] const std::vector<std::string>& Algorithms() const { return Names; }
  // The winner map's cells at the current size, and how many are hatched.
  [[nodiscard]] int CellCount() const { return Cells; }
  [[nodiscard]] int TiedCellCount() const { return TiedCells; }

  bool Save(const QString& FileName, QSize Size, QString* Error);

 private:
  // The algorithms in the subjects' order (baselines marked) and their colours.
  void NameAndColourAlgorithms();
  // The panel of one match place: a line per algorithm over the lengths of S.
  void AddPanel(TMatchPlace Place);
  // Algorithm A's line in Place's panel: its fastest copy's ns per byte at
  // each length; Low and High take in its least and greatest value.
  QLineSeries* AlgorithmLine(std::size_t A, TMatchPlace Place, double& Low, double& High) const;
  void LayOut(QSize Size);
  void PlaceStrips();

  TScanRun Scan;
  int SubStrLength = 0;
  TMatchCase Case = TMatchCase::Mixed;
  std::unique_ptr<QGraphicsScene> Scene;
  std::vector<QChart*> PanelCharts;
  std::vector<TMatchPlace> PanelPlaces;
  std::vector<std::string> Names;
  std::vector<bool> Baseline;  // by algorithm
  std::vector<QColor> Colors;
  std::vector<QGraphicsItem*> Overlays;
  int Cells = 0;
  int TiedCells = 0;
};

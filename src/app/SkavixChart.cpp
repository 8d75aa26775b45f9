// SkavixChart: draws the results chart of a saved report (one report line per
// text line, as Save, the results files or `skavix benchmark` write them), or
// of a precise run (`skavix precise --format json`), or of an alignment sweep
// (`skavix sweep --format json`), into a PNG or SVG file, without opening a
// window.
//   SkavixChart REPORT IMAGE [WIDTH HEIGHT] [--measure total|subbench1|subbench2]
//               [--cost COST.json]   (a precise run only: instructions beside the times)
//   SkavixChart SWEEP.json IMAGE [WIDTH HEIGHT] [--algorithm NAME]
#include <QApplication>
#include <QFile>
#include <QTextStream>
#include <cstdio>
#include <string>
#include <vector>

#include "app/ChartForm.h"
#include "app/SweepChart.h"
#include "core/CostFile.h"
#include "core/PreciseFile.h"

namespace {

// The sweep of Algorithm (the first one when empty) from a sweep document.
int SaveSweepChart(const std::string& Text, const QString& Algorithm, const QString& Image,
                   QSize Size) {
  try {
    for (const TSweepChartData& Data : SweepChartsFromJson(Text)) {
      if (!Algorithm.isEmpty() && Algorithm.toStdString() != Data.Algorithm) continue;
      TSweepChart Chart(Data);
      QString Error;
      if (Chart.Save(Image, Size, &Error)) return 0;
      std::fprintf(stderr, "SkavixChart: %s\n", qPrintable(Error));
      return 1;
    }
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "SkavixChart: %s\n", Error.what());
    return 2;
  }
  std::fprintf(stderr, "SkavixChart: the document holds no sweep of %s\n",
               Algorithm.isEmpty() ? "any algorithm" : qPrintable(Algorithm));
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  QStringList Arguments = QApplication::arguments().mid(1);
  TChartMeasure Measure = TChartMeasure::Total;
  const auto MeasureAt = Arguments.indexOf("--measure");
  if (MeasureAt >= 0 && MeasureAt + 1 < Arguments.size()) {
    const QString Name = Arguments[MeasureAt + 1].toLower();
    if (Name == "subbench1") {
      Measure = TChartMeasure::SubBench1;
    } else if (Name == "subbench2") {
      Measure = TChartMeasure::SubBench2;
    } else if (Name != "total") {
      std::fprintf(stderr, "SkavixChart: unknown measure %s\n", qPrintable(Name));
      return 2;
    }
    Arguments.remove(MeasureAt, 2);
  }
  // A sweep document holds one sweep per algorithm: --algorithm picks one.
  QString Algorithm;
  const auto AlgorithmAt = Arguments.indexOf("--algorithm");
  if (AlgorithmAt >= 0 && AlgorithmAt + 1 < Arguments.size()) {
    Algorithm = Arguments[AlgorithmAt + 1];
    Arguments.remove(AlgorithmAt, 2);
  }
  QString CostFile;
  const auto CostAt = Arguments.indexOf("--cost");
  if (CostAt >= 0 && CostAt + 1 < Arguments.size()) {
    CostFile = Arguments[CostAt + 1];
    Arguments.remove(CostAt, 2);
  }
  if (Arguments.size() != 2 && Arguments.size() != 4) {
    std::fprintf(stderr,
                 "usage: SkavixChart REPORT IMAGE [WIDTH HEIGHT] [--measure "
                 "total|subbench1|subbench2] [--cost COST.json]\n"
                 "       SkavixChart SWEEP.json IMAGE [WIDTH HEIGHT] [--algorithm NAME]\n");
    return 2;
  }
  QFile Report(Arguments[0]);
  if (!Report.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "SkavixChart: cannot read %s\n", qPrintable(Arguments[0]));
    return 2;
  }
  const std::string Text = Report.readAll().toStdString();
  QSize Size(1600, 900);
  if (Arguments.size() == 4) {
    bool WidthOk = false;
    bool HeightOk = false;
    Size = QSize(Arguments[2].toInt(&WidthOk), Arguments[3].toInt(&HeightOk));
    if (!WidthOk || !HeightOk || Size.width() < 200 || Size.height() < 150) {
      std::fprintf(stderr, "SkavixChart: the size must be at least 200 x 150\n");
      return 2;
    }
  }
  if (IsSweepDocument(Text)) return SaveSweepChart(Text, Algorithm, Arguments[1], Size);
  std::vector<std::string> Lines;
  QTextStream In(QByteArray::fromStdString(Text));
  while (!In.atEnd()) Lines.push_back(In.readLine().toStdString());
  TChartForm Form;
  Form.resize(Size);
  Form.show();
  Form.SetMeasure(Measure);
  Form.ShowLines(Lines);
  if (!Lines.empty() && Lines.front().starts_with('{')) {
    try {
      Form.ShowPreciseRun(PreciseRunFromJson(ReadJsonDocument(Arguments[0].toStdString())));
      if (!CostFile.isEmpty()) {
        Form.AttachCost(CostRunFromJson(ReadJsonDocument(CostFile.toStdString())));
        const TCostTimeChart& Beside = *Form.CostBesideTime();
        std::printf(
            "Spearman rank correlation of time and net instructions per call: %.3f over "
            "%zu candidates\n",
            Beside.Spearman, Beside.Points.size());
        for (const TCostTimePoint& Point : Beside.Disagreements) {
          std::printf("  %s: time rank %.1f, instruction rank %.1f (%.2f ns, %.1f instructions)\n",
                      Point.Name.c_str(), Point.TimeRank, Point.CostRank, Point.MedianNs,
                      Point.NetInstructions);
        }
      }
    } catch (const std::runtime_error& Error) {
      std::fprintf(stderr, "SkavixChart: %s\n", Error.what());
      return 2;
    }
  } else if (!CostFile.isEmpty()) {
    std::fprintf(stderr,
                 "SkavixChart: --cost needs a precise run (skavix precise --format json)\n");
    return 2;
  }
  QString Error;
  if (!Form.SaveChart(Arguments[1], Size, &Error)) {
    std::fprintf(stderr, "SkavixChart: %s\n", qPrintable(Error));
    return 1;
  }
  return 0;
}

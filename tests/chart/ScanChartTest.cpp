// The chart of a constructed scan under the offscreen platform.
#include <QChart>
#include <QImage>
#include <QLineSeries>
#include <QTemporaryDir>
#include <QtTest>

#include "app/ScanChart.h"

class ScanChartTest : public QObject {
  Q_OBJECT

 private slots:
  void DrawsAlgorithmsPanelsAndTheWinnerMap();
};

namespace {

TScanFigure Timed(double Ns, double HalfWidth) {
  TScanFigure Figure;
  Figure.NsPerCall = Ns;
  Figure.Interval = {Ns - HalfWidth, Ns + HalfWidth};
  Figure.Samples = 12;
  return Figure;
}

// Two copies of one algorithm and a baseline at three lengths of S and two
// match places; at 4096 bytes the baseline ties with the winner.
TScanRun Scan() {
  TScanRun Run;
  Run.Grid = {{64, 1024, 4096}, {4}, {TMatchPlace::None, TMatchPlace::End}, {TMatchCase::Mixed}};
  Run.Subjects = {{"Skavix_X_a", TSubjectKind::Candidate},
                  {"Skavix_X_b", TSubjectKind::Candidate},
                  {"Baseline_Y", TSubjectKind::Baseline}};
  for (const TScanPoint& Point : ScanPoints(Run.Grid, 1)) {
    TScanPointResult Result;
    Result.Point = Point;
    const double Bytes = Point.SLength;
    Result.Figures = {Timed(Bytes * 0.5, 0.1), Timed(Bytes * 0.4, 0.1),
                      Timed(Bytes * (Point.SLength == 4096 ? 0.4 : 0.6), 0.1)};
    FindWinner(Result);
    Run.Points.push_back(Result);
  }
  return Run;
}

}  // namespace

void ScanChartTest::DrawsAlgorithmsPanelsAndTheWinnerMap() {
  TScanChart Chart(Scan());
  // One line per algorithm (the copies are one), one panel per match place.
  QCOMPARE(Chart.Algorithms(), std::vector<std::string>({"Skavix_X", "Baseline_Y"}));
  QCOMPARE(Chart.Panels().size(), std::size_t{2});
  auto* Line = qobject_cast<QLineSeries*>(Chart.Panels()[0]->series().front());
  QVERIFY(Line != nullptr);
  QCOMPARE(Line->count(), 3);
  // The algorithm's line is its fastest copy's ns per byte.
  QCOMPARE(Line->at(0).y(), 0.4);
  QTemporaryDir Dir;
  QString Error;
  QVERIFY2(Chart.Save(Dir.filePath("scan.png"), QSize(900, 900), &Error), qPrintable(Error));
  QCOMPARE(Chart.CellCount(), 6);
  QCOMPARE(Chart.TiedCellCount(), 2);
  QCOMPARE(QImage(Dir.filePath("scan.png")).size(), QSize(900, 900));
}

QTEST_MAIN(ScanChartTest)
#include "ScanChartTest.moc"

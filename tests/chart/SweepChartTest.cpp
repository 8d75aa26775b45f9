// The chart of a constructed sweep document under the offscreen platform.
#include <QChart>
#include <QImage>
#include <QLineSeries>
#include <QScatterSeries>
#include <QTemporaryDir>
#include <QValueAxis>
#include <QtTest>
#include <nlohmann/json.hpp>

#include "app/SweepChart.h"
#include "results/SweepFile.h"

// Builds a small sweep with known figures, writes it out as the JSON document, and checks both the
// data read back from it and the chart drawn from that data. Document() is the common source:
// SweepChartsFromJson turns its text into one TSweepChartData per algorithm, and TSweepChart draws
// that with a panel for each sub-benchmark. Curve and panel indices are 0 for SubBench1 and 1 for
// SubBench2. The tests share no state, since each builds its document afresh.
class SweepChartTest : public QObject {
  Q_OBJECT

 private slots:
  void ReadsCurvesAndCopiesFromTheDocument();
  void DrawsLinesMarksAndErrorBarsIntoPngAndSvg();
  void RefusesWhatIsNoSweep();
  void PanelsStartAtZeroAndNameTheMachineAndTheCopies();
};

namespace {

TSampleSummary Summary(double Median, double Low, double High) {
  TSampleSummary S;
  S.Count = 30;
  S.Median = Median;
  S.MedianInterval = {Low, High};
  return S;
}

// A sweep as skavix writes it: points in reverse order, SubBench1 slow at
// 32; one copy timed, one not.
std::string Document() {
  TSweepResult Sweep;
  Sweep.Algorithm = "Skavix_MVR_Pas_21";
  Sweep.Verdict = TSweepVerdict::Sensitive;
  for (std::size_t B = 0; B < 2; ++B) {
    TSweepCurve& Curve = Sweep.Curves.at(B);
    // Offsets 60 down to 0 in steps of 4 give 16 points. The point of an offset has the index (60
    // - Offset) / 4, which is where the 15 and the 7 set below come from.
    for (int Offset = 60; Offset >= 0; Offset -= 4) {
      const double Median = (B == 0 ? 10.0 : 300.0) + (Offset == 32 ? 2.0 : 0.0);
      TSweepPoint Point;
      Point.Offset = Offset;
      Point.Name = "Skavix_MVR_Pas_21_s" + std::to_string(Offset);
      Point.Summary = Summary(Median, Median - 0.1, Median + 0.1);
      Curve.Points.push_back(Point);
    }
    Curve.Fastest = 15;  // offset 0
    Curve.Slowest = 7;   // offset 32
    // The ratios follow from the medians: 12 / 10 = 1.2, and 302 / 300 is about 1.0067.
    Curve.Ratio = B == 0 ? 1.2 : 1.0067;
    Curve.RatioInterval = B == 0 ? TInterval{1.18, 1.22} : TInterval{0.99, 1.02};
    // Only the first interval, 1.18 to 1.22, lies clear of 1; the second includes it.
    Curve.Significant = B == 0;
  }
  TSweepCopyPlace Timed;
  Timed.Name = "Skavix_MVR_Pas_21_a";
  Timed.Offset = 32;
  // Only SubBench1 is filled in, so this copy has a figure in one panel and none in the other.
  Timed.Measured[0] = Summary(12.05, 12.0, 12.1);
  TSweepCopyPlace Untimed;
  Untimed.Name = "Skavix_MVR_Pas_21_b";
  Untimed.Offset = 8;
  Sweep.Copies = {Timed, Untimed};
  return SweepDocumentText({Sweep}, TRunContext{});
}

}  // namespace

void SweepChartTest::ReadsCurvesAndCopiesFromTheDocument() {
  QVERIFY(IsSweepDocument(Document()));
  const std::vector<TSweepChartData> Charts = SweepChartsFromJson(Document());
  QCOMPARE(Charts.size(), std::size_t{1});
  const TSweepChartData& Data = Charts[0];
  QCOMPARE(Data.Algorithm, std::string("Skavix_MVR_Pas_21"));
  QCOMPARE(Data.Curves[0].size(), std::size_t{16});
  QCOMPARE(Data.Curves[0][0].Offset, 0);  // sorted by offset
  // After sorting, the index is the offset divided by 4: 32 / 4 = 8.
  QCOMPARE(Data.Curves[0][8].Offset, 32);
  QCOMPARE(Data.Curves[0][8].Median, 12.0);
  // The last point, at offset 60, has the median 300 and a lower bound 0.1 below it.
  QCOMPARE(Data.Curves[1][15].Low, 299.9);
  QCOMPARE(Data.Verdicts[0], std::string("slowest/fastest 1.200 [1.180, 1.220], significant"));
  QCOMPARE(Data.Copies.size(), std::size_t{2});
  QVERIFY(Data.Copies[0].Measured[0].has_value());
  QCOMPARE(Data.Copies[0].Measured[0]->High, 12.1);
  // A measurement missing from the document must be read as absent, not as zero, or the chart
  // would draw a mark at the bottom.
  QVERIFY(!Data.Copies[0].Measured[1].has_value());
  QVERIFY(!Data.Copies[1].Measured[0].has_value());
}

void SweepChartTest::DrawsLinesMarksAndErrorBarsIntoPngAndSvg() {
  TSweepChart Chart(SweepChartsFromJson(Document())[0]);
  QCOMPARE(Chart.Line(0)->count(), 16);
  QCOMPARE(Chart.Line(1)->count(), 16);
  // The x value is the offset itself, not the index of the point.
  QCOMPARE(Chart.Line(0)->at(8), QPointF(32, 12.0));
  QCOMPARE(Chart.CopyMarks(0)->count(), 1);  // only the timed copy
  QCOMPARE(Chart.CopyMarks(0)->at(0), QPointF(32, 12.05));
  QCOMPARE(Chart.CopyMarks(1)->count(), 0);
  QVERIFY(Chart.Chart()->title().contains("SubBench1 slowest/fastest 1.200"));
  QTemporaryDir Dir;
  QString Error;
  QVERIFY(Chart.Save(Dir.filePath("sweep.png"), QSize(900, 500), &Error));
  // One bar for each of the 16 points in both curves, and one for the single copy measurement.
  QCOMPARE(Chart.ErrorBarCount(), 16 + 16 + 1);
  const QImage Image(Dir.filePath("sweep.png"));
  QCOMPARE(Image.size(), QSize(900, 500));
  QVERIFY(Chart.Save(Dir.filePath("sweep.svg"), QSize(900, 500), &Error));
  QFile Svg(Dir.filePath("sweep.svg"));
  QVERIFY(Svg.open(QIODevice::ReadOnly));
  QVERIFY(Svg.readAll().contains("<svg"));
  QVERIFY(!Chart.Save(Dir.filePath("missing/sweep.png"), QSize(900, 500), &Error));
  // The message has to name the path that could not be written.
  QVERIFY(Error.contains("missing/sweep.png"));
}

void SweepChartTest::RefusesWhatIsNoSweep() {
  for (const std::string& Text : {std::string("Skavix_Ref_a\t0\t300\t500\t800"),
                                  std::string(R"({"job": "benchmark"})"), std::string("{")}) {
    // The check must answer false without throwing, even for text that is not JSON at all or
    // breaks off.
    QVERIFY(!IsSweepDocument(Text));
    // The JSON library's own exceptions do not derive from std::runtime_error, so the reader has
    // to translate a parse error for this to hold.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, SweepChartsFromJson(Text));
  }
  // A sweep whose points lack their figures is malformed.
  QVERIFY_THROWS_EXCEPTION(
      std::runtime_error,
      SweepChartsFromJson(
          R"({"job": "sweep", "sweeps": [{"algorithm": "X", "sub_benchmarks": [{"points": [{"entry_offset_mod64": 0}]}]}]})"));
}

void SweepChartTest::PanelsStartAtZeroAndNameTheMachineAndTheCopies() {
  nlohmann::json Sweep = nlohmann::json::parse(Document());
  // The run context is replaced in the parsed JSON, because Document() writes a default one.
  Sweep["context"] = {{"processor", "AMD EPYC (AuthenticAMD, family 0AF), 2445.4 MHz, 15 cores"},
                      {"date_time", "2026-12-26T02:00:00+0000"}};
  const TSweepChartData Data = SweepChartsFromJson(Sweep.dump()).front();
  // Only the core count is cut off. The comma inside the parentheses must not end the name early.
  QCOMPARE(Data.Machine, std::string("AMD EPYC (AuthenticAMD, family 0AF), 2445.4 MHz"));
  TSweepChart Chart(Data);
  QVERIFY(Chart.Chart()->title().contains("2445.4 MHz \u2014 2026-12-26T02:00:00+0000"));
  // One panel per sub-benchmark, each value axis from zero (300 ns would
  // otherwise sit on a cut axis next to 10 ns).
  for (int B = 0; B < 2; ++B) {
    QChart* Panel = Chart.Panel(B);
    // The curve has to belong to its own panel, or the axis checked next would not be the one it
    // is drawn against.
    QCOMPARE(Chart.Line(B)->chart(), Panel);
    const auto Axes = Panel->axes(Qt::Vertical);
    QCOMPARE(Axes.size(), 1);
    QCOMPARE(qobject_cast<QValueAxis*>(Axes.front())->min(), 0.0);
  }
  QVERIFY(Chart.Panel(0) != Chart.Panel(1));
  QTemporaryDir Dir;
  QString Error;
  QVERIFY(Chart.Save(Dir.filePath("sweep.png"), QSize(900, 600), &Error));
  // The timed copy's square carries its letter; the untimed one has none.
  QCOMPARE(Chart.CopyLetters(), std::vector<QString>({"a"}));
}

QTEST_MAIN(SweepChartTest)
#include "SweepChartTest.moc"

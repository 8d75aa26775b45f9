// The chart window under the offscreen platform.
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QComboBox>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QValueAxis>
#include <QtTest>
#include <tuple>
#include <vector>

#include "app/ChartForm.h"
#include "app/MainUnit.h"
#include "measurement/PreciseAnalysis.h"
#include "measurement/Registry.h"

// Feeds the chart window fixed report lines or built precise runs, then checks what it draws:
// categories, bar values, marks, tooltips, titles, legend and saved images. Each test makes its
// own window, so the tests share only the constant Report and the helper functions. Data goes in
// through ShowLines, ShowInput or ShowPreciseRun and is read back from the bar sets of
// Form.Series(). Sets 0 to 3 are the copies a to d, set 4 the baselines and set 5, when present,
// the loaded routines; the positions inside a set are the categories. Cost points are attached
// after the precise run they belong to.
class ChartFormTest : public QObject {
  Q_OBJECT

 private slots:
  void ShowsGroupsBarsAndMarksInOrder();
  void SwitchingTheMeasureChangesTheValues();
  void SavesPngAndSvgAtTheChosenSize();
  void TheWindowsChartFollowsTheReport();
  void TheAxisEndsOneStepAboveTheTallestBar();
  void TheMachineAndDateStandUnderTheTitle();
  void APreciseRunShowsMediansWithIntervalsAndEffects();
  void BaselinesStandAfterTheCandidatesInTheirOwnSet();
  void LoadedRoutinesStandLastInASetOfTheirOwn();
  void TitlesAxesAndLegendSayWhatIsDrawn();
  void EveryGroupKeepsItsAxisLabelAtTheDefaultSize();
};

namespace {

// The lines are chosen so that each rule leaves a trace. Skavix_Ref_a stands twice, with totals
// 800 and 820, so it has a fastest and a slowest run. The failed line carries 9999, which would
// tower over the chart if it were drawn. The Skavix_Ref_b line has no scores at all and must leave
// a zero bar.
const std::vector<std::string> Report = {
    "Skavix_Ref_a\t0\t300\t500\t800",
    "Skavix_MVR_Pas_19_b\t8\t100\t150\t250",
    "Skavix_Ref_a\t0\t280\t540\t820",
    "Skavix_Ref_c\t8\t310\t480\t790",
    "Skavix_MVR_Pas_19_a\t0\t120\t140\t260",
    "Skavix_WPN_IA32_1_a\tFailed\t9999\t9999\t9999",
    "Skavix_Ref_b\t4\tPassed",
};

// Reads a set in category order, so index 0 is the first group on the axis. A zero stands where
// the group has no figure for this copy.
QList<double> ValuesOf(QBarSet* Set) {
  QList<double> Values;
  for (int I = 0; I < Set->count(); ++I) Values << Set->at(I);
  return Values;
}

// An analysed precise run of 20 rounds in which each subject's samples lie
// within half a percent of its centre (ns per call).
TPreciseRun SteadyRun(const std::vector<std::tuple<const char*, TSubjectKind, double>>& Subjects) {
  TPreciseRun Run;
  for (const auto& [Name, Kind, Centre] : Subjects) {
    TSubjectResult Subject;
    Subject.Subject.Name = Name;
    Subject.Subject.Kind = Kind;
    // Rounds count from 1, and both sub-benchmarks get the same sample in a round, so a subject's
    // two medians are equal.
    for (int Round = 1; Round <= 20; ++Round) {
      Subject.Rounds.push_back(Round);
      for (auto& Measurement : Subject.SubBench) {
        // The factor runs through 1.001, 1.002, 1.003, 1.004 and 1.000 again and again: a centre
        // of 30 gives samples from 30.00 to 30.12.
        Measurement.Raw.SamplesNs.push_back(Centre * (1.0 + 0.001 * (Round % 5)));
      }
    }
    Run.Subjects.push_back(Subject);
  }
  // One calibration figure for each of the 20 rounds, all equal, so the machine appears steady
  // throughout. A change to the number of rounds above has to be made here too.
  Run.Context.CalibrationNs.assign(20, 1e6);
  // The analysis comes last, once the samples and calibrations are in place; the callers hand the
  // returned run straight to the form.
  AnalysePrecise(Run);
  return Run;
}

}  // namespace

void ChartFormTest::ShowsGroupsBarsAndMarksInOrder() {
  TChartForm Form;
  Form.show();
  Form.ShowLines(Report);
  // Ref opens the report but stands second here, so the order is not that of the lines. The
  // algorithm whose only line failed gets no category.
  QCOMPARE(Form.Categories(), QStringList({"MVR_Pas_19", "Ref"}));
  const QList<QBarSet*> Sets = Form.Series()->barSets();
  QCOMPARE(Sets.size(), 5);  // copies a to d, then the baselines' set
  QCOMPARE(Sets[0]->label(), QString("copy a"));
  // A bar is the copy's smallest total: 800 for Skavix_Ref_a, out of 800 and 820. In the next set
  // the 0 under Ref is Skavix_Ref_b, whose line has no scores.
  QCOMPARE(ValuesOf(Sets[0]), QList<double>({260, 800}));
  QCOMPARE(ValuesOf(Sets[1]), QList<double>({250, 0}));
  QCOMPARE(ValuesOf(Sets[2]), QList<double>({0, 790}));
  QCOMPARE(ValuesOf(Sets[3]), QList<double>({0, 0}));
  const auto Marks = Form.SpanMarks();
  // Skavix_Ref_a is the one copy with two scored lines, hence a single mark, at group 1 and copy
  // 0, spanning 800 to 820.
  QCOMPARE(Marks.size(), std::size_t{1});
  QCOMPARE(Marks[0].Group, 1);
  QCOMPARE(Marks[0].Copy, 0);
  QCOMPARE(Marks[0].Fastest, 800LL);
  QCOMPARE(Marks[0].Slowest, 820LL);
  QCOMPARE(Form.FailedText(), QString("Failed: Skavix_WPN_IA32_1_a"));
  // The arguments are group and copy. The part scores are those of the line with the total of 800:
  // SubBench1 shows 300, although the copy's other line has 280.
  QCOMPARE(Form.BarToolTip(1, 0), QString("Skavix_Ref_a\nAlign: 0\nSubBench1: 300\nSubBench2: "
                                          "500\nTotal: 800\nLines: 2"));
  // With the offsets of the program that made the lines, the named copy's
  // offset stands after its digit; copies it does not know show none.
  Form.SetEntryOffsets({{"Skavix_Ref_a", 48}});
  QCOMPARE(Form.BarToolTip(1, 0), QString("Skavix_Ref_a\nAlign: 0\nOffset mod 64: 48\nSubBench1: "
                                          "300\nSubBench2: 500\nTotal: 800\nLines: 2"));
  // Group 1, copy 2 is Skavix_Ref_c, which the offsets just set do not name.
  QVERIFY(!Form.BarToolTip(1, 2).contains("Offset"));
  // Clearing the report empties the chart.
  Form.ShowLines({});
  QVERIFY(Form.Categories().isEmpty());
  // The set itself survives the clearing and is merely emptied, so asking for index 0 is still
  // valid.
  QCOMPARE(Form.Series()->barSets()[0]->count(), 0);
  QVERIFY(Form.FailedText().isEmpty());
}

void ChartFormTest::SwitchingTheMeasureChangesTheValues() {
  TChartForm Form;
  Form.ShowLines(Report);
  auto* Selector = Form.findChild<QComboBox*>("MeasureComboBox");
  QVERIFY(Selector != nullptr);
  // Moving the box itself, instead of calling SetMeasure, also tests the connection from the
  // selector to the chart.
  Selector->setCurrentIndex(1);  // SubBench1
  QCOMPARE(Form.Measure(), TChartMeasure::SubBench1);
  const QList<QBarSet*> Sets = Form.Series()->barSets();
  // The fastest run is chosen anew for each measure. Skavix_Ref_a now shows 280, taken from the
  // line with the slower total of 820, and its slowest run is the 300 of the other line.
  QCOMPARE(ValuesOf(Sets[0]), QList<double>({120, 280}));
  QCOMPARE(Form.SpanMarks()[0].Slowest, 300LL);
  Selector->setCurrentIndex(2);  // SubBench2
  // Sets was fetched before this switch and is read again after it, so the form has to refill its
  // bar sets and not replace them.
  QCOMPARE(ValuesOf(Sets[0]), QList<double>({140, 500}));
  QCOMPARE(ValuesOf(Sets[2]), QList<double>({0, 480}));
}

void ChartFormTest::SavesPngAndSvgAtTheChosenSize() {
  QTemporaryDir Dir;
  TChartForm Form;
  Form.show();
  Form.ShowLines(Report);
  QString Error;
  const QString Png = Dir.filePath("chart.png");
  QVERIFY2(Form.SaveChart(Png, QSize(900, 500), &Error), qPrintable(Error));
  // The image is read back from the disk, which proves both that the file is a readable PNG and
  // that it has the size asked for, whatever the size of the window.
  const QImage Image(Png);
  QCOMPARE(Image.size(), QSize(900, 500));
  const QString Svg = Dir.filePath("chart.svg");
  QVERIFY2(Form.SaveChart(Svg, QSize(640, 480), &Error), qPrintable(Error));
  QFile File(Svg);
  QVERIFY(File.open(QIODevice::ReadOnly));
  const QByteArray Text = File.readAll();
  QVERIFY(Text.contains("<svg"));
  // The group's name must be in the file as text, not only as drawn outlines.
  QVERIFY(Text.contains("MVR_Pas_19"));
  // Saving does not create missing folders: it returns false and leaves the reason in Error.
  QVERIFY(!Form.SaveChart(Dir.filePath("no/such/folder/chart.png"), QSize(300, 200), &Error));
  QVERIFY(Error.contains("Cannot write the chart"));
}

namespace {

// The record a benchmark run adds to the report.
TBenchmarkRecord Scores(const char* Name, long long SubBench1, long long SubBench2) {
  TBenchmarkRecord Record;
  Record.Name = Name;
  Record.SubBench1 = static_cast<double>(SubBench1);
  Record.SubBench2 = static_cast<double>(SubBench2);
  // The total is the sum of the two parts, as in the report lines: 300 and 500 make 800.
  Record.Total = static_cast<double>(SubBench1 + SubBench2);
  return Record;
}

}  // namespace

void ChartFormTest::TheWindowsChartFollowsTheReport() {
  TMainForm Window({});
  Window.show();
  QVERIFY(Window.ChartSpeedButton != nullptr);
  QCOMPARE(Window.ChartSpeedButton->toolTip(), QString("Show Chart"));
  // The record goes straight into the report the window's core holds, so no benchmark has to run.
  Window.Core().Jobs().Report().Add(Scores("Skavix_Ref_a", 300, 500));
  Window.Repaint();
  QTest::mouseClick(Window.ChartSpeedButton, Qt::LeftButton);
  TChartForm* Chart = Window.findChild<TChartForm*>("ChartForm");
  QVERIFY(Chart != nullptr);
  QVERIFY(Chart->isVisible());
  // The chart must not be modal, or the main window could not be used while it is open.
  QVERIFY(!Chart->isModal());
  QCOMPARE(Chart->Categories(), QStringList({"Ref"}));
  // A line added while a run goes on shows at the run's next repaint.
  Window.Core().Jobs().Report().Add(Scores("Skavix_MVR_Pas_19_a", 100, 100));
  Window.Repaint();
  // The new algorithm takes the first place although its record was added second. The test does
  // not touch the chart between the two checks, so the repaint of the main window has to pass the
  // report on.
  QCOMPARE(Chart->Categories(), QStringList({"MVR_Pas_19", "Ref"}));
  QTest::mouseClick(Window.ClearButton, Qt::LeftButton);
  // Clearing reaches the open chart without a further call to Repaint from the test.
  QVERIFY(Chart->Categories().isEmpty());
}

// The top is the first multiple of the step that lies strictly above the tallest bar. With a step
// of 100, 820 gives 900, and 800 gives 900 as well, since a bar may not touch the top. 1000 with a
// step of 200 gives 1200, and an empty chart still gets an axis from 0 to 1.
void ChartFormTest::TheAxisEndsOneStepAboveTheTallestBar() {
  // Tallest bar, axis top, tick step.
  const std::tuple<long long, double, double> Cases[] = {
      {820, 900, 100}, {800, 900, 100}, {1000, 1200, 200}, {951, 1000, 100},
      {9, 10, 1},      {10, 12, 2},     {0, 1, 1},         {123456, 140000, 20000},
  };
  for (const auto& [Tallest, Top, Step] : Cases) {
    const auto [GotTop, GotStep] = TChartForm::AxisTop(Tallest);
    QCOMPARE(GotTop, Top);
    QCOMPARE(GotStep, Step);
  }
  TChartForm Form;
  Form.ShowLines(Report);  // tallest: Ref_a's slower line, 820
  QCOMPARE(Form.Axis()->max(), 900.0);
  QCOMPARE(Form.Axis()->min(), 0.0);
  // From 0 to 900 in steps of 100 makes ten ticks, as both ends count.
  QCOMPARE(Form.Axis()->tickCount(), 10);
}

void ChartFormTest::TheMachineAndDateStandUnderTheTitle() {
  TChartForm Form;
  Form.ShowInput(TChartInput{BenchmarkRecordsOfLines(Report), "AMD EPYC (AuthenticAMD), 2445.0 MHz",
                             "22.12.26 10:22:05"});
  QCOMPARE(Form.SourceText(),
           QString("AMD EPYC (AuthenticAMD), 2445.0 MHz \u2014 22.12.26 10:22:05"));
  QCOMPARE(Form.Categories(), QStringList({"MVR_Pas_19", "Ref"}));
  // With neither machine nor date the line is empty; no lone dash remains.
  Form.ShowInput(TChartInput{BenchmarkRecordsOfLines(Report), "", ""});
  QVERIFY(Form.SourceText().isEmpty());
}

void ChartFormTest::APreciseRunShowsMediansWithIntervalsAndEffects() {
  // Copies a and b of one algorithm, b 10% slower in every sample; a single
  // baseline; a failed copy.
  TPreciseRun Run;
  // Builds a subject from its name: a last letter b sets the align digit 8, other names get 0.
  // Only strcasestr receives an entry offset, so the tooltips can be tested with and without one.
  const auto Add = [&Run](const std::string& Name, double Centre, bool Failed = false) {
    TSubjectResult Subject;
    Subject.Subject.Name = Name;
    Subject.Subject.AlignDigit = Name.back() == 'b' ? '8' : '0';
    Subject.Failed = Failed;
    if (Name == "strcasestr") Subject.Subject.EntryOffsetMod64 = 36;
    // A failed subject skips the loop and has no samples. For the others the factor depends on the
    // round alone, so copy b is exactly as much slower than copy a in each round: 11 to 10.
    for (int Round = 1; Failed ? false : Round <= 40; ++Round) {
      Subject.Rounds.push_back(Round);
      for (auto& Measurement : Subject.SubBench) {
        Measurement.Raw.SamplesNs.push_back(Centre * (1.0 + 0.001 * (Round % 7)));
      }
    }
    Run.Subjects.push_back(Subject);
  };
  Add("Skavix_MVR_Pas_23_a", 10.0);
  Add("Skavix_MVR_Pas_23_b", 11.0);
  Add("Skavix_MVR_Pas_23_c", 10.0, true);
  Add("strcasestr", 40.0);
  Run.Context.CalibrationNs.assign(40, 1e6);
  AnalysePrecise(Run);

  TChartForm Form;
  Form.show();
  Form.ShowLines(Report);
  // The precise run takes the place of the report lines shown just before, which the form still
  // has to keep for later.
  Form.ShowPreciseRun(Run);
  QVERIFY(Form.ShowsPreciseRun());
  QCOMPARE(Form.Categories(), QStringList({"MVR_Pas_23", "strcasestr"}));
  const QList<QBarSet*> Sets = Form.Series()->barSets();
  QCOMPARE(Sets[0]->at(0), Form.PreciseData().Groups[0].Copies[0]->MedianNs);
  QVERIFY(Sets[1]->at(0) > Sets[0]->at(0));
  // strcasestr has no copy letter, yet forms a group of its own and stands in the place of copy a.
  QCOMPARE(Sets[0]->at(1), Form.PreciseData().Groups[1].Copies[0]->MedianNs);
  const auto& Slower = Form.PreciseData().Groups[0].Copies[1];
  QVERIFY(Slower && Slower->Effect);
  QVERIFY(Slower->LowNs <= Slower->MedianNs && Slower->MedianNs <= Slower->HighNs);
  QVERIFY(Form.BarToolTip(0, 1).contains("Significant alignment effect"));
  QVERIFY(Form.BarToolTip(0, 1).contains("95% interval"));
  QVERIFY(!Form.BarToolTip(0, 1).contains("Offset mod 64"));  // not known for this subject
  QVERIFY(!Form.BarToolTip(1, 0).contains("Significant"));
  QVERIFY(Form.BarToolTip(1, 0).contains("Offset mod 64: 36"));
  // No copy d was added to the run, so its tooltip is empty.
  QVERIFY(Form.BarToolTip(0, 3).isEmpty());
  // The failed copy has no median to draw and is named in the label instead.
  QVERIFY(Form.findChild<QLabel*>("FailedLabel")->text().contains("Skavix_MVR_Pas_23_c"));
  // A cost run of the same subjects: one point per algorithm, on an axis of its own.
  TCostRun Cost;
  // Calls in one pass of each sub-benchmark. Instructions of a pass divided by this give the cost
  // per call: 3000 / 10 = 300 for strcasestr.
  Cost.CallsPerPass = {10, 10};
  for (const auto& [Name, PerPass] : {std::pair{"Skavix_MVR_Pas_23_a", 1000U},
                                      {"Skavix_MVR_Pas_23_b", 1000U},
                                      {"strcasestr", 3000U}}) {
    TCostRecord Record;
    Record.Subject.Name = Name;
    for (TCostCounts& Pass : Record.PerPass) Pass.Instructions = PerPass;
    Cost.Records.push_back(Record);
  }
  Form.AttachCost(Cost);
  QVERIFY(Form.CostSeries()->isVisible());
  // Three subjects were counted, but the copies a and b belong to one algorithm and share a point.
  QCOMPARE(Form.CostSeries()->count(), 2);
  QCOMPARE(Form.CostSeries()->at(1), QPointF(1, 300));
  // Ranked over the three subjects, the times are 1, 2, 3 and the costs 1.5, 1.5, 3, because two
  // costs tie. That gives about 0.87, which is why the test does not ask for 1.
  QVERIFY(Form.CostBesideTime()->Spearman > 0.8);
  // The report's lines come back, new ones included.
  Form.ShowLines({"Skavix_Ref_a\t0\t300\t500\t800"});
  // New lines arriving while a precise run is shown are stored but not drawn; ShowReport brings
  // them up.
  QCOMPARE(Form.Categories(), QStringList({"MVR_Pas_23", "strcasestr"}));
  Form.ShowReport();
  QCOMPARE(Form.Categories(), QStringList({"Ref"}));
  QVERIFY(!Form.CostSeries()->isVisible());
}

void ChartFormTest::BaselinesStandAfterTheCandidatesInTheirOwnSet() {
  TChartForm Form;
  Form.show();
  std::vector<std::string> Lines = Report;
  // The baselines go in at the front, the AVX2 one first and fastest, so neither the order of the
  // lines nor speed can explain the order expected below.
  Lines.insert(Lines.begin(), {"Baseline_AVX2\t0\t50\t20\t70", "Baseline_SSE2\t0\t60\t30\t90",
                               "Baseline_SSE2\t0\t58\t34\t92"});
  Form.ShowLines(Lines);
  // The baselines' categories come last (in the baselines' order), however
  // fast they are; their values stand only in the last set.
  QCOMPARE(Form.Categories(), QStringList({"MVR_Pas_19", "Ref", "baseline SSE2", "baseline AVX2"}));
  const QList<QBarSet*> Sets = Form.Series()->barSets();
  QCOMPARE(Sets[4]->label(), QString("baseline (not a candidate)"));
  QVERIFY(Sets[4]->color() != Sets[0]->color());
  // The baseline set has a place for every category too, with zeros under the algorithms. SSE2
  // shows 90, the smaller of its totals 90 and 92.
  QCOMPARE(ValuesOf(Sets[4]), QList<double>({0, 0, 90, 70}));
  QCOMPARE(ValuesOf(Sets[0]), QList<double>({260, 800, 0, 0}));
  // This index counts the baselines alone: 0 is SSE2, although its category stands at position 2.
  QCOMPARE(Form.BaselineToolTip(0),
           QString("Baseline_SSE2 (baseline, not a candidate)\nAlign: 0\nSubBench1: 60\n"
                   "SubBench2: 30\nTotal: 90\nLines: 2"));

  // A precise run: subjects of kind baseline likewise.
  Form.ShowPreciseRun(SteadyRun({{"Skavix_Ref_a", TSubjectKind::Candidate, 30.0},
                                 {"Baseline_SSE2", TSubjectKind::Baseline, 5.0}}));
  QCOMPARE(Form.Categories(), QStringList({"Ref", "baseline SSE2"}));
  QCOMPARE(Form.PreciseData().Baselines.size(), std::size_t{1});
  QCOMPARE(Sets[4]->at(1), Form.PreciseData().Baselines[0].MedianNs);
  QCOMPARE(Sets[0]->at(1), 0.0);
  QVERIFY(Form.BaselineToolTip(0).contains("ns per call"));
}

void ChartFormTest::LoadedRoutinesStandLastInASetOfTheirOwn() {
  TChartForm Form;
  Form.show();
  std::vector<std::string> Lines = Report;
  Lines.insert(Lines.end(), {"fx_plain\t0\t40\t60\t100", "Baseline_SSE2\t0\t60\t30\t90"});
  // The last field names the loaded routines. Nothing in the line for fx_plain itself sets it
  // apart from a candidate's.
  TChartInput Input{BenchmarkRecordsOfLines(Lines), "", "", {"fx_plain"}};
  Form.ShowInput(Input);
  QCOMPARE(Form.Categories(),
           QStringList({"MVR_Pas_19", "Ref", "baseline SSE2", "loaded fx_plain"}));
  // Sets is fetched again after each change of input in this test, because the sixth set exists
  // only while there are loaded routines.
  QList<QBarSet*> Sets = Form.Series()->barSets();
  QCOMPARE(Sets.size(), 6);
  QCOMPARE(Sets[5]->label(), QString("loaded routine (not a candidate)"));
  QCOMPARE(ValuesOf(Sets[5]), QList<double>({0, 0, 0, 100}));
  QCOMPARE(ValuesOf(Sets[4]), QList<double>({0, 0, 90, 0}));
  QVERIFY(Form.LoadedToolTip(0).startsWith("fx_plain (loaded routine, not a candidate)"));
  // Without loaded routines the series is as it always was.
  Form.ShowInput(TChartInput{BenchmarkRecordsOfLines(Report), "", "", {}});
  QCOMPARE(Form.Series()->barSets().size(), 5);

  Form.ShowPreciseRun(SteadyRun(
      {{"Skavix_Ref_a", TSubjectKind::Candidate, 30.0}, {"fx_plain", TSubjectKind::Loaded, 12.0}}));
  QCOMPARE(Form.Categories(), QStringList({"Ref", "loaded fx_plain"}));
  Sets = Form.Series()->barSets();
  QCOMPARE(Sets.size(), 6);
  QCOMPARE(Sets[5]->at(1), Form.PreciseData().Loaded[0].MedianNs);
  QVERIFY(Form.LoadedToolTip(0).contains("ns per call"));
}

namespace {

// The names of the legend's visible entries.
QStringList VisibleLegend(TChartForm& Form) {
  QStringList Names;
  for (QLegendMarker* Marker : Form.Series()->chart()->legend()->markers()) {
    // A marker can be visible while its series is hidden, so both are asked.
    if (Marker->isVisible() && Marker->series()->isVisible()) Names << Marker->label();
  }
  return Names;
}

}  // namespace

void ChartFormTest::TitlesAxesAndLegendSayWhatIsDrawn() {
  TChartForm Form;
  Form.show();
  Form.ShowLines({"Skavix_Ref_a\t0\t300\t500\t800", "Skavix_Ref_b\t4\t290\t510\t800"});
  QChart* Chart = Form.Series()->chart();
  QVERIFY(Chart->title().contains("Total"));
  // The measure drawn, in the title and on the axis; the legend holds only
  // what is drawn.
  Form.SetMeasure(TChartMeasure::SubBench1);
  QVERIFY(Chart->title().contains("SubBench1"));
  QCOMPARE(Form.Axis()->titleText(), QString("SubBench1 score (lower is faster)"));
  // The whole list is compared, so an entry for copy c, copy d or the baselines would fail the
  // test.
  QCOMPARE(VisibleLegend(Form),
           QStringList({"copy a", "copy b", QString(TChartForm::DigitLegendText)}));
  // Repeated lines: the thin marks get their entry.
  Form.ShowLines({"Skavix_Ref_a\t0\t300\t500\t800", "Skavix_Ref_a\t0\t320\t500\t820"});
  QVERIFY(VisibleLegend(Form).contains("slowest to fastest run"));

  // A precise run names its machine and date, and the box the sub-benchmark drawn.
  TPreciseRun Run = SteadyRun({{"Skavix_Ref_a", TSubjectKind::Candidate, 30.0}});
  Run.Context.Processor = "AMD EPYC (AuthenticAMD), 2445.4 MHz, 15 CPU cores";
  Run.Context.DateTime = "2026-12-26T02:00:00+0000";
  // Total is chosen on purpose: a precise run is drawn for one sub-benchmark, and the box must
  // move to SubBench1 by itself.
  Form.SetMeasure(TChartMeasure::Total);
  Form.ShowPreciseRun(Run);
  QCOMPARE(Form.findChild<QComboBox*>("MeasureComboBox")->currentText(), QString("SubBench1"));
  // The core count at the end of the processor text is left out of the title, and the time is not
  // required here.
  QVERIFY(Chart->title().contains("AMD EPYC (AuthenticAMD), 2445.4 MHz \u2014 2026-12-26"));
  QVERIFY(Form.Axis()->titleText().startsWith("SubBench1, ns per call"));
  QVERIFY(VisibleLegend(Form).contains("95% interval of the median"));
  QVERIFY(!VisibleLegend(Form).contains("baseline (not a candidate)"));
  // The cost points: markers without a line, the title in whole sentences.
  TCostRun Cost;
  Cost.CallsPerPass = {10, 10};
  TCostRecord Record;
  Record.Subject.Name = "Skavix_Ref_a";
  for (TCostCounts& Pass : Record.PerPass) Pass.Instructions = 1000;
  Cost.Records.push_back(Record);
  Form.AttachCost(Cost);
  QCOMPARE(Form.CostSeries()->pen().style(), Qt::NoPen);
  QVERIFY(Chart->title().contains("over 1 candidate (1 algorithm drawn)."));
  // Baselines counted apart from the candidates, each with its own diamond
  // over its bar; an uncounted subject draws none.
  Form.ShowPreciseRun(SteadyRun({{"Skavix_Ref_a", TSubjectKind::Candidate, 30.0},
                                 {"Skavix_Ref_b", TSubjectKind::Candidate, 31.0},
                                 {"Baseline_SSE2", TSubjectKind::Baseline, 12.0},
                                 {"Baseline_AVX2", TSubjectKind::Baseline, 8.0}}));
  for (const auto& [Name, PerPass] :
       {std::pair{"Skavix_Ref_b", 1000U}, {"Baseline_SSE2", 400U}, {"Baseline_AVX2", 300U}}) {
    Record.Subject.Name = Name;
    for (TCostCounts& Pass : Record.PerPass) Pass.Instructions = PerPass;
    // Cost still holds the record of Skavix_Ref_a from above, so the run now counts two candidates
    // and two baselines.
    Cost.Records.push_back(Record);
  }
  Form.AttachCost(Cost);
  QCOMPARE(Form.Categories(), QStringList({"Ref", "baseline SSE2", "baseline AVX2"}));
  QVERIFY2(Chart->title().contains(
               "over 2 candidates and 2 baselines (1 algorithm and 2 others drawn)."),
           qPrintable(Chart->title()));
  // One point for the algorithm and one for each baseline. The x value is the category's position:
  // SSE2 stands at 1 with 400 / 10 = 40 instructions per call.
  QCOMPARE(Form.CostSeries()->count(), 3);
  QCOMPARE(Form.CostSeries()->at(1), QPointF(1, 40));
  QCOMPARE(Form.CostSeries()->at(2), QPointF(2, 30));
  QVERIFY(VisibleLegend(Form).contains(QString(TChartForm::DigitLegendText)));
}

void ChartFormTest::EveryGroupKeepsItsAxisLabelAtTheDefaultSize() {
  // A whole Benchmark All: every algorithm's group under its label.
  std::vector<std::string> Lines;
  Lines.reserve(CandidateTable.size());
  // One line for each entry of the table, all with the same scores, so the number of groups alone
  // decides how crowded the axis is.
  for (const TCandidateEntry& Entry : CandidateTable) {
    Lines.push_back(std::string(Entry.Name) + "\t0\t100\t200\t300");
  }
  TChartForm Form;
  Form.show();
  // Labels are laid out for the real size of the window, so it has to be exposed before the lines
  // go in, and pending events are handled before the scene is read.
  QVERIFY(QTest::qWaitForWindowExposed(&Form));
  Form.ShowLines(Lines);
  QCoreApplication::processEvents();
  const QStringList Groups = Form.Categories();
  QCOMPARE(Groups.size(), 19);
  QStringList Shown;
  for (QGraphicsItem* Item : Form.Series()->chart()->scene()->items()) {
    const auto* Text = dynamic_cast<QGraphicsTextItem*>(Item);
    // Titles and tick numbers are text items as well; only texts equal to a category count. A
    // label shortened for lack of room would not match and so would be missing.
    if (Text != nullptr && Text->isVisible() && Groups.contains(Text->toPlainText())) {
      Shown << Text->toPlainText();
    }
  }
  // The scene does not return its items from left to right, so both lists are sorted before they
  // are compared.
  Shown.sort();
  QStringList Expected = Groups;
  Expected.sort();
  QCOMPARE(Shown, Expected);
}

QTEST_MAIN(ChartFormTest)
#include "ChartFormTest.moc"

// SkavixChart: draws the results chart of a saved report (one report line per
// text line, as Save, the results files or `skavix benchmark` write them), or
// of the console's JSON (a benchmark, a precise run of `skavix precise
// --format json`, an alignment sweep of `skavix sweep --format json`, or a
// scan of `skavix scan --format json`), into
// a PNG or SVG file, without opening a window.
//   SkavixChart REPORT IMAGE [WIDTH HEIGHT] [--measure total|subbench1|subbench2]
//               [--cost COST.json]   (a precise run only: instructions beside the times)
//   SkavixChart SWEEP.json IMAGE [WIDTH HEIGHT] [--algorithm NAME]
//   SkavixChart SCAN.json IMAGE [WIDTH HEIGHT]   (ns per byte, the winner map)
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/ChartForm.h"
#include "app/ChartImage.h"
#include "app/ScanChart.h"
#include "app/StandardOptions.h"
#include "app/SweepChart.h"
#include "results/ChartInput.h"
#include "results/CostFile.h"
#include "results/PreciseFile.h"
#include "results/ScanFile.h"
#include "results/TextFile.h"

namespace {

enum TExitCode : int { ExitOk = 0, ExitFailed = 1, ExitUsage = 2 };

struct TChartRequest {
  QString Report;
  QString Image;
  QSize Size{1600, 900};
  TChartMeasure Measure = TChartMeasure::Total;
  QString CostFile;   // a cost run to draw beside a precise run's times
  QString Algorithm;  // the sweep to draw from a sweep document (empty: the first)
  bool MeasureGiven = false;
  bool AlgorithmGiven = false;
};

int Refuse(const QString& Text) {
  std::fprintf(stderr, "SkavixChart: %s\n", qPrintable(Text));
  return ExitUsage;
}

constexpr int MinWidth = 200;
constexpr int MinHeight = 150;

QString SizeRule(const QString& Given) {
  return QStringLiteral("the size must be %1 to %3 pixels wide and %2 to %3 high, not %4")
      .arg(MinWidth)
      .arg(MinHeight)
      .arg(MaxChartSide)
      .arg(Given);
}

// Before any drawing: an image kind it can write, in a place it may write.
std::optional<int> CheckImage(const QString& Image) {
  QString Reason;
  if (!IsWritableImageName(Image, &Reason)) {
    return Refuse(QStringLiteral("cannot write %1: %2").arg(Image, Reason));
  }
  try {
    CheckFileWritable(Image.toStdString(), TLinkRule::Follow);
  } catch (const EFileError& Error) {
    return Refuse(QString::fromStdString(Error.what()));
  }
  return std::nullopt;
}

// Parses the command line; --help and --version print and end here, before
// any platform starts. Returns the exit code when the program is to end.
std::optional<int> ParseRequest(int Argc, char** Argv, TChartRequest& Request) {
  const QCoreApplication Probe(Argc, Argv);  // no platform: nothing to draw on yet
  QCoreApplication::setApplicationName(QStringLiteral("SkavixChart"));
  QCommandLineParser Parser;
  Parser.setApplicationDescription(
      QStringLiteral("Draws the benchmark chart of a saved report, a results file or the JSON of\n"
                     "`skavix benchmark --format json` into IMAGE (PNG or SVG by its suffix): one\n"
                     "group per algorithm, one bar per copy a to d, lower is faster. The JSON of\n"
                     "`skavix precise --format json` gives the precise run's chart."));
  const TStandardOptions Standard(Parser);
  const QCommandLineOption Measure(QStringLiteral("measure"),
                                   QStringLiteral("The score to draw: total (the default), "
                                                  "subbench1 or subbench2."),
                                   QStringLiteral("MEASURE"), QStringLiteral("total"));
  const QCommandLineOption Cost(QStringLiteral("cost"),
                                QStringLiteral("A precise run only: the instructions per call of "
                                               "this cost run (skavix cost --format json) beside "
                                               "the times, and their rank correlation printed."),
                                QStringLiteral("COST.json"));
  const QCommandLineOption Algorithm(
      QStringLiteral("algorithm"),
      QStringLiteral("A sweep only: the algorithm whose sweep to draw (the first one)."),
      QStringLiteral("NAME"));
  Parser.addOptions({Measure, Cost, Algorithm});
  Parser.addPositionalArgument(QStringLiteral("REPORT"),
                               QStringLiteral("The report text or JSON file to draw."));
  Parser.addPositionalArgument(QStringLiteral("IMAGE"), QStringLiteral("The PNG or SVG to write."));
  Parser.addPositionalArgument(QStringLiteral("WIDTH HEIGHT"),
                               QStringLiteral("The image's size in pixels (1600 900)."),
                               QStringLiteral("[WIDTH HEIGHT]"));
  // A negative size would read as an option ("-1"): it is a size out of range.
  const QStringList Words = QCoreApplication::arguments();
  const QRegularExpression Negative(QStringLiteral("^-[0-9]+$"));
  for (qsizetype I = 1; I < Words.size(); ++I) {
    if (Negative.match(Words[I]).hasMatch()) return Refuse(SizeRule(Words[I]));
  }
  if (!Parser.parse(Words)) return Refuse(Parser.errorText());
  if (const std::optional<int> Code = Standard.Answer(Parser, "SkavixChart")) return Code;
  Request.CostFile = Parser.value(Cost);
  Request.Algorithm = Parser.value(Algorithm);
  Request.MeasureGiven = Parser.isSet(Measure);
  Request.AlgorithmGiven = Parser.isSet(Algorithm);
  const QString MeasureName = Parser.value(Measure).toLower();
  if (MeasureName == QStringLiteral("subbench1")) {
    Request.Measure = TChartMeasure::SubBench1;
  } else if (MeasureName == QStringLiteral("subbench2")) {
    Request.Measure = TChartMeasure::SubBench2;
  } else if (MeasureName != QStringLiteral("total")) {
    return Refuse(QStringLiteral("unknown measure %1").arg(MeasureName));
  }
  const QStringList Positional = Parser.positionalArguments();
  if (Positional.size() != 2 && Positional.size() != 4) {
    std::fputs(
        "usage: SkavixChart REPORT IMAGE [WIDTH HEIGHT] [--measure total|subbench1|subbench2]\n"
        "                   [--cost COST.json]\n"
        "       SkavixChart SWEEP.json IMAGE [WIDTH HEIGHT] [--algorithm NAME]\n"
        "       SkavixChart --help\n",
        stderr);
    return ExitUsage;
  }
  Request.Report = Positional[0];
  Request.Image = Positional[1];
  if (Positional.size() == 4) {
    bool WidthOk = false;
    bool HeightOk = false;
    Request.Size = QSize(Positional[2].toInt(&WidthOk), Positional[3].toInt(&HeightOk));
    if (!WidthOk || !HeightOk || Request.Size.width() < MinWidth ||
        Request.Size.height() < MinHeight || Request.Size.width() > MaxChartSide ||
        Request.Size.height() > MaxChartSide) {
      return Refuse(SizeRule(Positional[2] + QStringLiteral(" x ") + Positional[3]));
    }
  }
  return std::nullopt;
}

// The offscreen platform's notes about a session it does not have are no
// news to someone drawing a file; every other message goes through.
QtMessageHandler PreviousHandler = nullptr;
void QuietMessages(QtMsgType Type, const QMessageLogContext& Context, const QString& Message) {
  if (Type == QtWarningMsg && (Message.contains(QLatin1String("XDG_RUNTIME_DIR not set")) ||
                               Message.contains(QLatin1String("propagateSizeHints")))) {
    return;
  }
  PreviousHandler(Type, Context, Message);
}

// The sweep of Algorithm (the first one when empty) from a sweep document.
int SaveSweepChart(const std::string& Text, const QString& Algorithm, const QString& Image,
                   QSize Size) {
  try {
    for (const TSweepChartData& Data : SweepChartsFromJson(Text)) {
      if (!Algorithm.isEmpty() && Algorithm.toStdString() != Data.Algorithm) continue;
      TSweepChart Chart(Data);
      QString Error;
      if (Chart.Save(Image, Size, &Error)) return ExitOk;
      return Refuse(Error);
    }
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "SkavixChart: %s\n", Error.what());
    return ExitUsage;
  }
  std::fprintf(stderr, "SkavixChart: the document holds no sweep of %s\n",
               Algorithm.isEmpty() ? "any algorithm" : qPrintable(Algorithm));
  return ExitUsage;
}

// Offscreen unless a platform is asked for, and Qt's chatter kept quiet;
// before the application starts.
void PrepareQuietApplication() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  PreviousHandler = qInstallMessageHandler(QuietMessages);
}

int DrawScan(int& Argc, char** Argv, const TChartRequest& Request, const nlohmann::json& Document) {
  if (Request.MeasureGiven || !Request.CostFile.isEmpty() || Request.AlgorithmGiven) {
    return Refuse(QStringLiteral(
        "--measure, --cost and --algorithm do not fit a scan (it draws ns per byte)"));
  }
  PrepareQuietApplication();
  const QApplication Application(Argc, Argv);
  try {
    TScanChart Chart(ScanRunFromJson(Document));
    QString Error;
    return Chart.Save(Request.Image, Request.Size, &Error) ? ExitOk : Refuse(Error);
  } catch (const EScanFileError& Error) {
    return Refuse(Request.Report + QStringLiteral(": ") + QString::fromStdString(Error.what()));
  }
}

int DrawSweep(int& Argc, char** Argv, const TChartRequest& Request, const std::string& Text) {
  // A sweep draws both sub-benchmarks and has no instruction counts.
  if (Request.MeasureGiven) {
    return Refuse(QStringLiteral("--measure does not fit a sweep (it draws both sub-benchmarks)"));
  }
  if (!Request.CostFile.isEmpty()) {
    return Refuse(QStringLiteral("--cost needs a precise run (skavix precise --format json)"));
  }
  PrepareQuietApplication();
  const QApplication Application(Argc, Argv);
  return SaveSweepChart(Text, Request.Algorithm, Request.Image, Request.Size);
}

// How far the cost run's ranks agree with the times', and where they differ most.
void PrintCostAgreement(const TCostTimeChart& Beside) {
  std::printf(
      "Spearman rank correlation of time and net instructions per call: %.3f over "
      "%zu candidates\n",
      Beside.Spearman, Beside.Points.size());
  // One candidate per algorithm: its copies count alike.
  const std::size_t Named = Beside.Disagreements.size();
  if (Named == 3) {
    std::puts("The three largest disagreements (one candidate per algorithm):");
  } else {
    std::printf(
        "The %zu largest disagreements (one candidate per algorithm; no more "
        "algorithms rank differently):\n",
        Named);
  }
  for (const TCostTimePoint& Point : Beside.Disagreements) {
    std::printf("  %s: time rank %.1f, instruction rank %.1f (%.2f ns, %.1f instructions)\n",
                Point.Name.c_str(), Point.TimeRank, Point.CostRank, Point.MedianNs,
                Point.NetInstructions);
  }
}

// A precise run (with a cost run beside it) or a report in the chart form.
int DrawForm(int& Argc, char** Argv, const TChartRequest& Request,
             const std::optional<TPreciseRun>& Precise, const TChartInput& Input) {
  PrepareQuietApplication();
  const QApplication Application(Argc, Argv);
  TChartForm Form;
  Form.resize(Request.Size);
  Form.SetMeasure(Request.Measure);
  if (Precise) {
    Form.ShowPreciseRun(*Precise);
    if (!Request.CostFile.isEmpty()) {
      try {
        Form.AttachCost(CostRunFromJson(ReadJsonDocument(Request.CostFile.toStdString())));
      } catch (const std::runtime_error& Error) {
        return Refuse(QString::fromStdString(Error.what()));
      }
      PrintCostAgreement(*Form.CostBesideTime());
    }
  } else {
    Form.ShowInput(Input);
  }
  QString Error;
  if (!Form.SaveChart(Request.Image, Request.Size, &Error)) return Refuse(Error);
  return ExitOk;
}

int Draw(int Argc, char** Argv) {
  TChartRequest Request;
  if (const std::optional<int> Code = ParseRequest(Argc, Argv, Request)) return *Code;

  if (const std::optional<int> Code = CheckImage(Request.Image)) return *Code;
  // Only a plain file, and not without end: /dev/zero or a FIFO would never be done.
  std::string Text;
  try {
    Text = ReadPlainFile(Request.Report.toStdString(), MaxDocumentBytes);
  } catch (const EFileError& Error) {
    return Refuse(QString::fromStdString(Error.what()));
  }
  if (const nlohmann::json Document = nlohmann::json::parse(Text, nullptr, false);
      !Document.is_discarded() && IsScanDocument(Document)) {
    return DrawScan(Argc, Argv, Request, Document);
  }
  if (IsSweepDocument(Text)) return DrawSweep(Argc, Argv, Request, Text);
  // A precise run is drawn as one; everything else is checked as a report.
  std::optional<TPreciseRun> Precise;
  TChartInput Input;
  try {
    const nlohmann::json Document = nlohmann::json::parse(Text, nullptr, false);
    if (!Document.is_discarded() && IsPreciseDocument(Document)) {
      Precise = PreciseRunFromJson(Document);
    } else {
      Input = ReadChartInput(Text, Request.Report.toStdString());
    }
  } catch (const EChartInputError& Error) {
    return Refuse(QString::fromStdString(Error.what()));
  } catch (const EPreciseFileError& Error) {
    return Refuse(Request.Report + QStringLiteral(": ") + QString::fromStdString(Error.what()));
  }
  if (!Precise && !Request.CostFile.isEmpty()) {
    return Refuse(QStringLiteral("--cost needs a precise run (skavix precise --format json)"));
  }
  if (Request.AlgorithmGiven) {
    return Refuse(QStringLiteral("--algorithm needs a sweep (skavix sweep --format json)"));
  }
  return DrawForm(Argc, Argv, Request, Precise, Input);
}

}  // namespace

int main(int Argc, char** Argv) {
  try {
    return Draw(Argc, Argv);
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "SkavixChart: %s\n", Error.what());
  } catch (...) {
    std::fputs("SkavixChart: unknown error\n", stderr);
  }
  return ExitFailed;
}

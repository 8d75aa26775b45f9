// Printing the report: through a real print queue when the test runs under
// scripts/with-cups.sh (a CUPS server with a PDF printer as its default),
// and the refusal when there is no default printer.
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/MainUnit.h"

namespace {

QString Run(const QString& Program, const QStringList& Arguments) {
  QProcess Process;
  Process.start(Program, Arguments);
  if (!Process.waitForFinished(30000)) return QStringLiteral("<%1 did not finish>").arg(Program);
  return QString::fromUtf8(Process.readAllStandardOutput());
}

// The PDF files of Folder with their modification times.
QMap<QString, QDateTime> PdfFiles(const QString& Folder) {
  QMap<QString, QDateTime> Files;
  for (const QFileInfo& File : QDir(Folder).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files)) {
    Files.insert(File.absoluteFilePath(), File.lastModified());
  }
  return Files;
}

// The files that are new or changed since Before.
QStringList Written(const QMap<QString, QDateTime>& Before, const QMap<QString, QDateTime>& Now) {
  QStringList Names;
  for (auto File = Now.begin(); File != Now.end(); ++File) {
    if (!Before.contains(File.key()) || Before.value(File.key()) != File.value()) {
      Names << File.key();
    }
  }
  return Names;
}

}  // namespace

class TReportPrintTest final : public QObject {
  Q_OBJECT

 private slots:
  void noDefaultPrinterIsReported() {
    if (!qEnvironmentVariableIsSet("SKAVIX_NO_PRINTER")) {
      QSKIP("runs with SKAVIX_NO_PRINTER and CUPS_SERVER naming no server");
    }
    std::vector<std::string> Errors;
    TMainForm Form({}, [&](const std::string& Text) { Errors.push_back(Text); });
    Form.Core().Jobs().Report().Add("Skavix_Ref_a\t0\tPassed");
    Form.Repaint();
    QTest::mouseClick(Form.PrintSpeedButton, Qt::LeftButton);
    QCOMPARE(Errors, std::vector<std::string>{"There is no default printer currently selected"});
    QCOMPARE(Form.Core().State().Report().Count(), 1);
  }

  // The whole report as one job on the default queue: every line's fields
  // come back from the PDF in their columns, over more than one page, and
  // the job carries the document title.
  void printsTheReportThroughTheDefaultQueue() {
    const QString Queue = qEnvironmentVariable("SKAVIX_CUPS_PRINTER");
    const QString PdfFolder = qEnvironmentVariable("SKAVIX_CUPS_PDF_DIR");
    if (Queue.isEmpty() || PdfFolder.isEmpty()) {
      QSKIP("needs a CUPS PDF queue: run under scripts/with-cups.sh");
    }
    const QMap<QString, QDateTime> Before = PdfFiles(PdfFolder);

    std::vector<std::string> Errors;
    TMainForm Form({}, [&](const std::string& Text) { Errors.push_back(Text); });
    QStringList Expected;
    for (int I = 0; I < 200; ++I) {
      // Names of different lengths: only tab stops line the columns up.
      const QString Line = QStringLiteral("Skavix_%1_%2\t%3\t%4\t%5\t%6")
                               .arg(I % 2 == 0 ? QStringLiteral("Ref") : QStringLiteral("MVR_Pas"))
                               .arg(I)
                               .arg(QChar(QLatin1Char("048C"[I % 4])))
                               .arg(1000 + I)
                               .arg(2000 + I)
                               .arg(3000 + 2 * I);
      Expected << Line;
    }
    for (const QString& Line : Expected) Form.Core().Jobs().Report().Add(Line.toStdString());
    Form.Repaint();
    QTest::mouseClick(Form.PrintSpeedButton, Qt::LeftButton);
    QCOMPARE(Errors, std::vector<std::string>{});

    // The job has left the queue once cups-pdf has written its file.
    QElapsedTimer Clock;
    Clock.start();
    QStringList New;
    while (Clock.elapsed() < 30000) {
      New = Written(Before, PdfFiles(PdfFolder));
      if (!New.isEmpty() && Run(QStringLiteral("lpstat"), {QStringLiteral("-o")}).isEmpty()) break;
      QTest::qWait(50);
    }
    QCOMPARE(New.size(), 1);
    const QString Pdf = New.first();
    QTest::qWait(200);  // the backend closes the file after the queue empties

    const QString Info = Run(QStringLiteral("pdfinfo"), {Pdf});
    QVERIFY2(Info.contains(QStringLiteral("Skavix Benchmark Results")), qPrintable(Info));
    const QRegularExpression Pages(QStringLiteral("Pages:\\s+(\\d+)"));
    const QRegularExpressionMatch PagesMatch = Pages.match(Info);
    QVERIFY2(PagesMatch.hasMatch() && PagesMatch.captured(1).toInt() >= 2, qPrintable(Info));

    const QString Text =
        Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), Pdf, QStringLiteral("-")});
    QStringList Printed;
    for (QString Line : Text.split(QLatin1Char('\n'))) {
      Line.remove(QLatin1Char('\f'));  // a new page
      if (Line.trimmed().startsWith(QStringLiteral("Skavix_"))) Printed << Line;
    }
    QCOMPARE(Printed.size(), Expected.size());
    for (qsizetype I = 0; I < Expected.size(); ++I) {
      QCOMPARE(Printed[I].split(QLatin1Char(' '), Qt::SkipEmptyParts),
               Expected[I].split(QLatin1Char('\t')));
    }

    // The tab stops hold: the third and the fifth field start at one left
    // edge on every line, whatever the length of the name before them.
    const QString Boxes =
        Run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), Pdf, QStringLiteral("-")});
    const QRegularExpression Word(
        QString::fromLatin1(R"re(<word xMin="([\d.]+)"[^>]*>(\d{4})</word>)re"));
    QMap<int, QList<double>> LeftEdges;  // by the field's first digit
    for (const QRegularExpressionMatch& Match : Word.globalMatch(Boxes)) {
      LeftEdges[Match.captured(2).at(0).digitValue()] << Match.captured(1).toDouble();
    }
    QCOMPARE(LeftEdges[1].size(), Expected.size());
    QCOMPARE(LeftEdges[3].size(), Expected.size());
    for (const int Field : {1, 3}) {
      const auto [Least, Most] =
          std::minmax_element(LeftEdges[Field].begin(), LeftEdges[Field].end());
      QVERIFY2(*Most - *Least < 0.5, qPrintable(QStringLiteral("%1 .. %2").arg(*Least).arg(*Most)));
    }
    QVERIFY(LeftEdges[3].first() - LeftEdges[1].first() > 50);  // 170 - 95 points apart
    QFile::remove(Pdf);
  }
};

QTEST_MAIN(TReportPrintTest)
#include "ReportPrintTest.moc"

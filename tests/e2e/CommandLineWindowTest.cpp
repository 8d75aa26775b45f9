// The window's side of the command-line job: posted at start-up, handled
// once the message loop runs; the window disabled while it paints before a
// job.
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "app/MainUnit.h"
#include "results/TextFile.h"
#include "support/TestFiles.h"

class TCommandLineWindowTest final : public QObject {
  Q_OBJECT

 private slots:
  void jobWaitsForTheMessageLoop() {
    TScopedWorkingDirectory Folder;
    std::vector<std::string> Errors;
    TMainForm Form({"-c"}, [&](const std::string& Text) { Errors.push_back(Text); });
    const std::string Validation = Form.Core().State().ValidationFileName();
    const std::string Benchmark = Form.Core().State().BenchmarkFileName();
    WriteFileBytes(Validation, "old\r\n");
    WriteFileBytes(Benchmark, "old\r\n");
    Form.show();
    QVERIFY(FileExists(Validation));  // posted, not run during start-up
    QTRY_VERIFY(!FileExists(Validation));
    QVERIFY(!FileExists(Benchmark));
    QVERIFY(Form.isVisible());
    QCOMPARE(Errors, std::vector<std::string>{});
  }

  void windowTakesNoInputWhilePaintingBeforeTheJob() {
    TMainForm Form({});
    bool EnabledDuring = true;
    QTimer::singleShot(0, &Form, [&] { EnabledDuring = Form.isEnabled(); });
    Form.PrepareUnattendedRun();
    QVERIFY(!EnabledDuring);
    QVERIFY(Form.isEnabled());
    QVERIFY(Form.isVisible());
  }
};

QTEST_MAIN(TCommandLineWindowTest)
#include "CommandLineWindowTest.moc"

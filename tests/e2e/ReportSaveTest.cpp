// Saving the report through the save dialog, the dialog driven by a test
// runner in place of the user.
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QTest>
#include <QToolButton>
#include <optional>
#include <string>
#include <vector>

#include "app/MainUnit.h"
#include "support/TestFiles.h"

// Clicks the form's save button and checks what the dialog was offered and what reached the disk.
// Each test builds a TSaveRun, whose runner stands in for the user: it copies the dialog's
// settings into the struct, then returns a path or nothing, which means cancelled. The tests then
// compare those copies, the files in the working folder and the messages the form's error hook
// collected. The reply is fixed at construction, so repeated clicks in one test name the same
// file.
class TReportSaveTest final : public QObject {
  Q_OBJECT

  // The form, an error list its hook fills, and a runner that records the
  // dialog's settings and answers with Answer.
  struct TSaveRun {
    explicit TSaveRun(std::optional<QString> Reply)
        : Form({}, [this](const std::string& Text) { Errors.push_back(Text); }),
          Answer(std::move(Reply)) {
      // Both lambdas hold this, so a TSaveRun has to stay at the address where it was built. The
      // runner is installed in the body, when Answer, which is initialised after Form, already
      // exists.
      Form.SetSaveDialogRunner([this](QFileDialog& Dialog) {
        ++Shown;
        Filters = Dialog.nameFilters();
        Folder = Dialog.directory().absolutePath();
        Proposed = Dialog.selectedFiles();
        DefaultSuffix = Dialog.defaultSuffix();
        ConfirmsOverwrite = !Dialog.testOption(QFileDialog::DontConfirmOverwrite);
        CaseSensitive = (Dialog.filter() & QDir::CaseSensitive) != 0;
        return Answer;
      });
    }
    void Click() const { QTest::mouseClick(Form.SaveAsSpeedButton, Qt::LeftButton); }

    // Declared before Form so that it is built first and destroyed last: the form's hook appends
    // to it.
    std::vector<std::string> Errors;
    TMainForm Form;
    std::optional<QString> Answer;
    int Shown = 0;
    QStringList Filters;
    QString Folder;
    QStringList Proposed;
    // The starting values here and below are the opposite of what the first test expects, so its
    // checks fail if the runner never ran.
    QString DefaultSuffix = QStringLiteral("<unset>");
    bool ConfirmsOverwrite = false;
    bool CaseSensitive = true;
  };

 private slots:
  void dialogProposesTheResultsNameInTheProgramsFolder() {
    TScopedWorkingDirectory Folder;
    TSaveRun Run(std::nullopt);
    Run.Click();
    QCOMPARE(Run.Shown, 1);
    QCOMPARE(Run.Filters, QStringList{QStringLiteral("Text files (*.txt)")});
    QVERIFY(!Run.CaseSensitive);  // *.txt matches X.TXT too
    QCOMPARE(Run.Folder, QDir(QCoreApplication::applicationDirPath()).absolutePath());
    QCOMPARE(Run.Proposed.size(), 1);
    QCOMPARE(QFileInfo(Run.Proposed.first()).fileName(),
             QString::fromStdString(Run.Form.Core().State().ResultsFileName()));
    QCOMPARE(Run.DefaultSuffix, QString());
    QVERIFY(Run.ConfirmsOverwrite);
  }

  void cancelledDialogWritesNothing() {
    TScopedWorkingDirectory Folder;
    TSaveRun Run(std::nullopt);
    const std::string Proposed = Run.Form.Core().State().ResultsFileName();
    WriteFileBytes(Proposed, "kept\r\n");
    Run.Form.Core().Jobs().Report().Add("Skavix_Ref_a\t0\tPassed");
    Run.Click();
    QCOMPARE(Run.Shown, 1);
    QCOMPARE(ReadFileBytes(Proposed), std::string("kept\r\n"));
    // Only the file written above may be there; counting hidden files also catches a leftover with
    // a dotted name.
    QCOMPARE(QDir::current().entryList(QDir::Files | QDir::Hidden).size(), 1);
    QCOMPARE(Run.Errors, std::vector<std::string>{});
  }

  void savesTheReportAndAnEmptyReportAsAnEmptyFile() {
    TScopedWorkingDirectory Folder;
    TSaveRun Run(QDir::current().absoluteFilePath(QStringLiteral("typed name")));
    Run.Click();
    QCOMPARE(ReadFileBytes("typed name"), std::string());  // created, used as typed

    Run.Form.Core().Jobs().Report().Add("Skavix_Ref_a\t0\t100\t200\t300");
    Run.Form.Core().Jobs().Report().Add("Skavix_Ref_b\tFailed");
    Run.Click();
    // Every line ends in CR LF, the last one included, and fields keep their tabs.
    QCOMPARE(ReadFileBytes("typed name"),
             std::string("Skavix_Ref_a\t0\t100\t200\t300\r\nSkavix_Ref_b\tFailed\r\n"));
    QCOMPARE(Run.Errors, std::vector<std::string>{});
  }

  void fileThatCannotBeCreatedIsReportedAndTheReportKept() {
    TScopedWorkingDirectory Folder;
    // The folder "missing" is not created, so opening the file fails.
    const QString Missing = QDir::current().absoluteFilePath(QStringLiteral("missing/r.txt"));
    TSaveRun Run(Missing);
    Run.Form.Core().Jobs().Report().Add("Skavix_Ref_a\t0\tPassed");
    Run.Click();
    QCOMPARE(Run.Errors, std::vector<std::string>{"Cannot create file \"" + Missing.toStdString() +
                                                  "\". No such file or directory"});
    QCOMPARE(Run.Form.Core().State().Report().Lines(),
             std::vector<std::string>{"Skavix_Ref_a\t0\tPassed"});
  }
};

QTEST_MAIN(TReportSaveTest)
#include "ReportSaveTest.moc"

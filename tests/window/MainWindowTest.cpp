// The main window on the core: start-up state, selection, Clear, the
// controls and their texts, error and message boxes, the About box.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ModalCatcher.h"
#include "app/AboutUnit.h"
#include "app/MainUnit.h"
#include "app/RadioGroup.h"
#include "candidates/Candidates.h"
#include "measurement/Registry.h"

namespace {

// The items of the radio group's first column: the larger half.
int FirstRowsCount() {
  // The division rounds up, so an odd count puts its extra item in the first column: 73 gives 37,
  // and 72 would give 36. The result is also the index of the item that heads the second column.
  return (CandidateCount + 1) / 2;
}

QStringList ReportWidgetLines(const TMainForm& Form) {
  QStringList Lines;
  const QTextDocument* Document = Form.ReportRichEdit->document();
  // An empty document still holds one block, so without this exit an empty report would come back
  // as one empty line instead of none.
  if (Document->isEmpty()) return Lines;
  for (QTextBlock Block = Document->begin(); Block.isValid(); Block = Block.next()) {
    Lines << Block.text();
  }
  return Lines;
}

QStringList ReportCoreLines(const TMainForm& Form) {
  QStringList Lines;
  // The const_cast only makes Core() callable on a const form; the lines are copied and nothing is
  // changed. They come from the core's report rather than from the widget, so a test can check the
  // two sides separately.
  for (const std::string& Line : const_cast<TMainForm&>(Form).Core().State().Report().Lines()) {
    Lines << QString::fromStdString(Line);
  }
  return Lines;
}

// The texts of the edit boxes, by name, in the window and in the core.
std::map<std::string, QString> EditTexts(TMainForm& Form) {
  std::map<std::string, QString> Texts;
  for (const TEditBoxId Id : AllEditBoxes()) {
    // Boxes are looked up by object name, so this works only as long as a widget's name equals the
    // ControlName of its id.
    const auto* Edit = Form.findChild<QLineEdit*>(QString::fromLatin1(ControlName(Id)));
    // A missing box gets a marker text instead of a null access. The marker is not empty, so
    // startUpState fails and prints the name of the box.
    Texts[ControlName(Id)] = Edit == nullptr ? QStringLiteral("<missing>") : Edit->text();
  }
  return Texts;
}

// Writes what Widget shows (the Area of it) to docs/-style screenshots when
// SKAVIX_SCREENSHOT_DIR names a folder; checks only that it renders.
void SaveScreenshot(QWidget* Widget, const char* File, const QRect& Area = QRect()) {
  // A null Area, the default, takes the whole widget. A given Area is in the widget's own
  // coordinates.
  const QPixmap Shot = Area.isNull() ? Widget->grab() : Widget->grab(Area);
  // QVERIFY returns from this helper only. The failure is recorded against the running test, but
  // the caller carries on with its next statement.
  QVERIFY(!Shot.isNull());
  const QString Folder = qEnvironmentVariable("SKAVIX_SCREENSHOT_DIR");
  if (!Folder.isEmpty()) QVERIFY(Shot.save(Folder + QLatin1Char('/') + QLatin1String(File)));
}

}  // namespace

// Qt Test runs each private slot as a test, except init, cleanup and the slots ending in _data,
// which supply the rows for the slot of the same name. The tests drive the window with clicks,
// keys or direct calls, then compare the widgets with the core's state. Lines added straight to
// the core's report are followed by Repaint before the widget is read.
class TMainWindowTest final : public QObject {
  Q_OBJECT

 private:
  // Made anew for each test and each data row, so no selection, typed text or report line in the
  // window carries over to the next one.
  std::unique_ptr<TMainForm> Form;

 private slots:  // NOLINT(readability-redundant-access-specifiers)
  void init() {
    Form = std::make_unique<TMainForm>(std::vector<std::string>{});
    Form->show();
    // Painting, focus and positions count only once the window is on the screen. If this check
    // fails, Qt Test skips the test that was to follow.
    QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
  }
  // Runs after a failed test too, so a window left in an odd state is destroyed before the next
  // init.
  void cleanup() { Form.reset(); }

  void realFontsAreInstalled() {
    // Without fonts every glyph is a box and nothing else notices.
    QVERIFY2(QFontMetrics(Form->font()).inFont(QLatin1Char('a')), "no font with a glyph for 'a'");
    QVERIFY(QFontMetrics(Form->ValidateAllButton->font()).inFont(QLatin1Char('a')));
    // QFontInfo tells which font was really picked, where QFont would only repeat the request. A
    // silent substitution by another family is therefore noticed here.
    QVERIFY(QFontInfo(Form->ValidateAllButton->font()).family().contains(QLatin1String("Serif")));
  }

  void startUpState() {
    // The report held its design-time line and every edit box its name.
    QVERIFY(ReportCoreLines(*Form).isEmpty());
    QVERIFY(Form->ReportRichEdit->toPlainText().isEmpty());
    // First the widgets, then the core's own copy of the same texts: either side could hold a
    // leftover without the other.
    for (const auto& [Name, Text] : EditTexts(*Form)) QVERIFY2(Text.isEmpty(), Name.c_str());
    for (const TEditBoxId Id : AllEditBoxes()) {
      QVERIFY2(Form->Core().State().Edit(Id).Text.empty(), ControlName(Id));
    }
    QVERIFY(!Form->ResultEdit->isVisibleTo(Form.get()));
    // The window's single-line edit boxes are exactly the core's.
    QSet<QString> Direct;
    // Only direct children count; a line edit nested inside another widget is left out of the
    // comparison.
    for (const QLineEdit* Edit : Form->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly)) {
      Direct << Edit->objectName();
    }
    // The names are held in a set, so two boxes with the same name would count once and bring the
    // size below 11.
    QCOMPARE(Direct.size(), 11);
    for (const TEditBoxId Id : AllEditBoxes()) {
      QVERIFY(Direct.contains(QString::fromLatin1(ControlName(Id))));
    }

    // The selection shows in three places that have to agree: the group's index, the checked
    // button and the global CurrentCandidate that the jobs work with.
    QCOMPARE(Form->FunctionSelectionRadioGroup->ItemIndex(), 0);
    QVERIFY(Form->FunctionSelectionRadioGroup->Button(0)->isChecked());
    QVERIFY(CurrentCandidate == &Skavix_Ref_a);
    QVERIFY(!Form->ShowErrorDialogCheckBox->isChecked());
    QVERIFY(!Form->ShowErrorDialogChecked());
    QVERIFY(Form->windowTitle().startsWith(QLatin1String(TSkavixCore::DesignCaption)));
    QCOMPARE(Form->windowTitle(), QString::fromStdString(Form->Core().State().Caption()));
    QCOMPARE(Form->size(), QSize(941, 620));
    // The About box exists from the start and is only hidden, which lets other tests reach it
    // without a click.
    QVERIFY(Form->AboutForm != nullptr && !Form->AboutForm->isVisible());
  }

  void
  selectingAnItemMakesItsCandidateCurrent_data() {  // NOLINT(readability-convert-member-functions-to-static)
    QTest::addColumn<int>("Index");
    // The rows sit at the edges of the layout: with 73 candidates they are 72, 37, 36 and 1. Item
    // 0 is absent because a new window has it selected already, so clicking it would show no
    // change.
    QTest::newRow("last") << CandidateCount - 1;
    QTest::newRow("first of the second column") << FirstRowsCount();
    QTest::newRow("end of the first column") << FirstRowsCount() - 1;
    QTest::newRow("second") << 1;
  }
  void selectingAnItemMakesItsCandidateCurrent() {
    QFETCH(int, Index);
    const QString Caption = Form->windowTitle();
    QTest::mouseClick(Form->FunctionSelectionRadioGroup->Button(Index), Qt::LeftButton);
    // The button's index must lead to the same index in the table. A slip between the column
    // layout and the table order would make another function current than the one whose name was
    // clicked.
    QVERIFY(CurrentCandidate == CandidateTable[static_cast<std::size_t>(Index)].Function);
    QCOMPARE(Form->Core().State().RadioIndex(), Index);
    QCOMPARE(Form->FunctionSelectionRadioGroup->ItemIndex(), Index);
    QCOMPARE(Form->windowTitle(), Caption);
  }

  void radioGroupFillsColumnByColumn() {
    const TRadioGroup* Group = Form->FunctionSelectionRadioGroup;
    QCOMPARE(Group->title(), QStringLiteral("Function Selection"));
    QCOMPARE(Group->Count(), CandidateCount);
    for (int I = 0; I < CandidateCount; ++I) {
      QCOMPARE(Group->Button(I)->text(), QString::fromLatin1(CandidateTable[I].Name));
    }
    // The first column holds the larger half (37 of the 73 items), the
    // second the rest.
    const int Rows = FirstRowsCount();
    // With 73 items, button 37 stands level with button 0, to the right of button 36, and button
    // 36 is below button 35. Together these show that the numbering runs down a column before it
    // moves across.
    QCOMPARE(Group->Button(Rows)->y(), Group->Button(0)->y());
    QVERIFY(Group->Button(Rows)->x() > Group->Button(Rows - 1)->x());
    QVERIFY(Group->Button(Rows - 1)->y() > Group->Button(Rows - 2)->y());
    // Every name fits its column and every row lies inside the group.
    const QRect Inside = Group->rect();
    for (int I = 0; I < CandidateCount; ++I) {
      const QRadioButton* Button = Group->Button(I);
      QVERIFY(Inside.contains(Button->geometry()));
      // A button may be up to 8 pixels narrower than its size hint before the test takes its name
      // as cut.
      QVERIFY(Button->width() >= Button->sizeHint().width() - 8);
    }
  }

  void keyboardSelectionRunsTheSelectionHandler() {
    QRadioButton* First = Form->FunctionSelectionRadioGroup->Button(0);
    Form->activateWindow();
    // Key focus needs an active window; without this wait the key press could come before the
    // button is able to hold the focus.
    QVERIFY(QTest::qWaitForWindowActive(Form.get()));
    First->setFocus();
    // In an exclusive group the Down key moves the check mark to the next button. The handler must
    // run for that as it does for a click, so index 0 becomes 1.
    QTest::keyClick(First, Qt::Key_Down);
    QCOMPARE(Form->Core().State().RadioIndex(), 1);
    QVERIFY(CurrentCandidate == &Skavix_Ref_b);
  }

  void clearEmptiesTheReportAndNothingElse() {
    // Item 5, the ticked box and the typed text all differ from the start-up state, so a Clear
    // that reset more than the report would be seen.
    QTest::mouseClick(Form->FunctionSelectionRadioGroup->Button(5), Qt::LeftButton);
    Form->ShowErrorDialogCheckBox->setChecked(true);
    QTest::keyClicks(Form->SpreadBench1Edit, QStringLiteral("typed"));
    Form->Core().Jobs().Report().Add("Skavix_Ref_a\t0\tPassed");
    Form->Core().Jobs().Report().Add("Skavix_Ref_b\t4\tPassed");
    Form->Repaint();
    QCOMPARE(ReportWidgetLines(*Form).size(), 2);
    // Taken after Repaint, so the later comparison shows only what the click on Clear changed.
    const auto EditsBefore = EditTexts(*Form);
    const QString Caption = Form->windowTitle();
    const QString Status = Form->StatusBar1->currentMessage();

    for (int Click = 0; Click < 2; ++Click) {  // the second on an empty report
      QTest::mouseClick(Form->ClearButton, Qt::LeftButton);
      QVERIFY(ReportCoreLines(*Form).isEmpty());
      QVERIFY(Form->ReportRichEdit->toPlainText().isEmpty());
      QVERIFY(EditTexts(*Form) == EditsBefore);
      QCOMPARE(Form->SpreadBench1Edit->text(), QStringLiteral("typed"));
      QCOMPARE(Form->Core().State().RadioIndex(), 5);
      QVERIFY(CurrentCandidate == CandidateTable[5].Function);
      QVERIFY(Form->ShowErrorDialogChecked());
      QCOMPARE(Form->windowTitle(), Caption);
      QCOMPARE(Form->StatusBar1->currentMessage(), Status);
    }
  }

  void
  controlsCarryTheirNamesAndTexts_data() {  // NOLINT(readability-convert-member-functions-to-static)
    QTest::addColumn<QString>("Name");
    QTest::addColumn<QByteArray>("Property");
    QTest::addColumn<QString>("Expected");
    // Names each row after its control and property, such as "ClearButton.text", so a failure
    // tells at once which text is wrong.
    const auto Row = [](const char* Name, const char* Property, const char* Expected) {
      QTest::addRow("%s.%s", Name, Property)
          << QString::fromLatin1(Name) << QByteArray(Property) << QString::fromLatin1(Expected);
    };
    Row("SaveAsSpeedButton", "toolTip", "Save Results");
    Row("PrintSpeedButton", "toolTip", "Print Results");
    Row("AboutSpeedButton", "toolTip", "");
    Row("ValidateButton", "text", "Validate");
    Row("BenchmarkButton", "text", "Benchmark");
    Row("ShowErrorDialogCheckBox", "text", "ShowErrorDialogCheckBox");
    Row("AlignCheckButton", "text", "Align Check");
    Row("TestCaseButton", "text", "Test Case");
    Row("TestCaseButton", "toolTip",
        "Functions based on UpperCase and LowerCase must perform identically");
    Row("FunctionSelectionRadioGroup", "title", "Function Selection");
    Row("ClearButton", "text", "Clear");
    Row("ValidateAllButton", "text", "Validate All");
    Row("RunAllBenchmarksButton", "text", "Benchmark All");
    Row("BenchTestButton", "text", "Bench Test");
    // The ampersand makes Alt+C the button's shortcut, which the test of a running job presses.
    Row("CloseBitBtn", "text", "&Close");
    Row("ReportRichEdit", "readOnly", "true");
    Row("MaxSpreadBenchPercentageEdit", "readOnly", "true");
    Row("AlignSpreadBench1Edit", "readOnly", "true");
    Row("AlignSpreadBench2Edit", "readOnly", "true");
    Row("SpreadBench1Edit", "readOnly", "false");
    Row("AlignMaxSpreadBenchPercentageEdit", "readOnly", "false");
    // The control is found by this same name, so these rows in effect check that it exists.
    Row("StatusBar1", "objectName", "StatusBar1");
    Row("ProgressBar1", "objectName", "ProgressBar1");
    Row("SaveDialog1", "objectName", "SaveDialog1");
  }
  void controlsCarryTheirNamesAndTexts() {
    QFETCH(QString, Name);
    QFETCH(QByteArray, Property);
    QFETCH(QString, Expected);
    const QObject* Control = Form->findChild<QObject*>(Name);
    QVERIFY2(Control != nullptr, qPrintable(Name));
    // Reading by property name lets one table cover texts and flags alike: a bool turns into
    // "true" or "false".
    const QVariant Value = Control->property(Property.constData());
    // An unknown property yields an invalid value that converts to an empty string. Without this
    // check a misspelt property would match a row that expects an empty text.
    QVERIFY(Value.isValid());
    QCOMPARE(Value.toString(), Expected);
  }

  void rightColumnLabelsStandOverTheirBoxes() {
    // Listed from top to bottom, the order in which AnalysisLabels must hold them; the caption
    // texts repeat, so only the box name tells the two Benchmark pairs apart.
    const std::vector<std::pair<const char*, const char*>> Expected = {
        {"Benchmark 1", "SpreadBench1Edit"},
        {"Benchmark 2", "SpreadBench2Edit"},
        {"Function Name", "FunctionNameEdit"},
        {"Max Spread [%]", "MaxSpreadBenchPercentageEdit"},
        {"Benchmark 1", "AlignSpreadBench1Edit"},
        {"Benchmark 2", "AlignSpreadBench2Edit"},
        {"Alignment Max Spread", "AlignMaxSpreadBenchPercentageEdit"},
        {"Function Name 1", "AlignFunctionName1Edit"},
        {"Function Name 2", "AlignFunctionName2Edit"},
    };
    QCOMPARE(Form->AnalysisLabels.size(), Expected.size());
    // Starts above the window's top edge, so the first label passes at any y from 0 on.
    int PreviousY = -1;
    for (std::size_t I = 0; I < Expected.size(); ++I) {
      const QLabel* Label = Form->AnalysisLabels[I];
      QCOMPARE(Label->text(), QString::fromLatin1(Expected[I].first));
      QCOMPARE(Label->buddy()->objectName(), QString::fromLatin1(Expected[I].second));
      QVERIFY(Label->buddy()->y() >= Label->geometry().bottom());
      QVERIFY(Label->y() > PreviousY);
      // Remembers the top of this label's box. The next label has to stand lower, which forces the
      // order label, box, label, box down the column.
      PreviousY = Label->buddy()->y();
      // Tooltip-coloured.
      QCOMPARE(Label->buddy()->palette().color(QPalette::Base),
               QApplication::palette().color(QPalette::ToolTipBase));
    }
  }

  void reportHasTabStopsAndColumnLabels() {
    const QPlainTextEdit* Report = Form->ReportRichEdit;
    // The Tab key must pass the report by; a click may still give it the focus.
    QCOMPARE(Report->focusPolicy() & Qt::TabFocus, 0);
    QCOMPARE(Report->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(Report->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(Report->palette().color(QPalette::Base),
             QApplication::palette().color(QPalette::ToolTipBase));
    QCOMPARE(Report->palette().color(QPalette::Text),
             QApplication::palette().color(QPalette::ToolTipText));

    const QList<QTextOption::Tab> Tabs = Report->document()->defaultTextOption().tabs();
    const std::vector<int> Points = {95, 125, 170, 225};
    QCOMPARE(Tabs.size(), 4);
    // A point is 1/72 inch. At 96 dots per inch the factor is 4/3, so the stop at 170 points lies
    // at about 226.7 pixels.
    const double PixelsPerPoint = Report->logicalDpiX() / 72.0;
    for (int I = 0; I < 4; ++I) QCOMPARE(Tabs[I].position, Points[I] * PixelsPerPoint);

    const QStringList Captions = {"Function Name", "Align", "SubBench1", "SubBench2", "Bench"};
    QCOMPARE(static_cast<int>(Form->ReportColumnLabels.size()), 5);
    // A line's fields start where the labels stand.
    Form->Core().Jobs().Report().Add("A\tB\tC\tD\tE");
    // The first block has a laid-out text line to measure only after the core's new line has
    // reached the widget.
    Form->Repaint();
    const QTextLayout* Layout = Report->document()->firstBlock().layout();
    // The left edge of the text area in the form's coordinates, because the labels are placed in
    // those and the text layout is not.
    const int TextLeft = Report->viewport()->mapTo(Form.get(), QPoint(0, 0)).x();
    // Cursor positions in "A\tB\tC\tD\tE": each field is one character followed by one tab, so the
    // fields start at every second position.
    const int FieldStarts[] = {0, 2, 4, 6, 8};
    for (int I = 0; I < 5; ++I) {
      const QLabel* Label = Form->ReportColumnLabels[static_cast<std::size_t>(I)];
      QCOMPARE(Label->text(), Captions[I]);
      QVERIFY(Label->isVisible());
      const qreal FieldX = Layout->lineAt(0).cursorToX(FieldStarts[I]);
      // Labels sit on whole pixels while tab stops may fall between two, hence the allowance of
      // one pixel.
      QVERIFY2(qAbs(Label->x() - (TextLeft + FieldX)) <= 1, qPrintable(Captions[I]));
      QVERIFY(Label->geometry().bottom() < Report->y());
      if (I > 0) QVERIFY(Label->x() > Form->ReportColumnLabels[I - 1]->x());
    }
    // The last column still lies inside the report.
    QVERIFY(Form->ReportColumnLabels[4]->x() + 30 < Report->geometry().right());
  }

  void repaintMirrorsTheReport() {
    TReport& Report = Form->Core().Jobs().Report();
    Report.Add("first");
    Form->Repaint();
    // Two lines between repaints: one Repaint has to catch up with more than a single new line.
    Report.Add("second");
    Report.Add("third");
    Form->Repaint();
    QCOMPARE(ReportWidgetLines(*Form), (QStringList{"first", "second", "third"}));
    // The number of lines stays at three, so an update that looked only at the count would leave
    // the old order on the screen.
    Report.Exchange(0, 2);
    Form->Repaint();
    QCOMPARE(ReportWidgetLines(*Form), (QStringList{"third", "second", "first"}));
    // The report shrinks and gets new text with no repaint between, so the widget must drop its
    // two surplus lines and also replace the first.
    Report.Clear();
    Report.Add("only");
    Form->Repaint();
    QCOMPARE(ReportWidgetLines(*Form), (QStringList{"only"}));

    QTextCursor End = Form->ReportRichEdit->textCursor();
    End.movePosition(QTextCursor::End);
    Form->ReportRichEdit->setTextCursor(End);
    // Makes sure the cursor really left the start; otherwise the final check would hold even if
    // CaretToStart did nothing.
    QVERIFY(Form->ReportRichEdit->textCursor().position() > 0);
    Report.CaretToStart();
    Form->Repaint();
    QCOMPARE(Form->ReportRichEdit->textCursor().position(), 0);
  }

  void repaintPaintsNowAndHandlesNoInput() {
    // Counts the paint events the report's text area receives.
    class TPaintCounter final : public QObject {
     public:
      int Paints = 0;
      bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Paint) ++Paints;
        // Passing the event on lets the painting go ahead; the filter counts and does not swallow.
        return QObject::eventFilter(Watched, Event);
      }
    } Counter;
    QCoreApplication::processEvents();  // nothing left over from showing the window
    // A QPlainTextEdit draws its text on the viewport, so a filter on the edit itself would not
    // see those paint events.
    Form->ReportRichEdit->viewport()->installEventFilter(&Counter);

    bool ClickHandled = false;
    // Stands in for queued input: the call waits in the event queue until something processes
    // events.
    QMetaObject::invokeMethod(
        Form.get(), [&] { ClickHandled = true; }, Qt::QueuedConnection);
    Form->Core().Jobs().Report().Add("painted at once");
    Form->Repaint();
    // No event loop has run since Add, so a paint counted here was done inside Repaint itself.
    QVERIFY(Counter.Paints > 0);
    QVERIFY(!ClickHandled);  // queued input waits for the running handler
    // Now the queue is served, and the flag must turn true. That proves the call was waiting all
    // along and had not simply been lost.
    QCoreApplication::processEvents();
    QVERIFY(ClickHandled);
  }

  void benchmarkOnAnEmptyReportAddsOneLineAndNothingElse() {
    // Records the Benchmark button's caption each time it is painted.
    class TCaptionRecorder final : public QObject {
     public:
      QStringList Painted;
      bool eventFilter(QObject* Watched, QEvent* Event) override {
        // The cast relies on the filter being installed on the Benchmark button and nothing else.
        if (Event->type() == QEvent::Paint) Painted << static_cast<QPushButton*>(Watched)->text();
        return QObject::eventFilter(Watched, Event);
      }
    } Recorder;
    QTest::mouseClick(Form->FunctionSelectionRadioGroup->Button(49), Qt::LeftButton);  // Pas_21_a
    // Repaints left from the selection click have to be done before the recorder is installed, or
    // it would record the old caption.
    QCoreApplication::processEvents();
    Form->BenchmarkButton->installEventFilter(&Recorder);
    // A click without the pressed look's own repaints: what is painted comes
    // from the run.
    Form->BenchmarkButton->click();

    const QStringList Lines = Form->ReportRichEdit->toPlainText().split('\n');
    QCOMPARE(Lines.size(), 1);
    QVERIFY2(Lines[0].startsWith("Skavix_MVR_Pas_21_a\t0\t"), qPrintable(Lines[0]));
    // Four tabs separate the five fields: name, alignment, two partial results and the total.
    QCOMPARE(Lines[0].count('\t'), 4);
    QVERIFY(!Recorder.Painted.isEmpty());
    // Events must not be processed between the click and this loop: a repaint after the run would
    // add "Benchmark" to the list. The restored caption is therefore read from the button instead.
    for (const QString& Caption : Recorder.Painted) QCOMPARE(Caption, QString("Running"));
    QCOMPARE(Form->BenchmarkButton->text(), QString("Benchmark"));
    // One line: no pair to analyse, so the boxes keep their (empty) texts.
    for (QLineEdit* Box : {Form->SpreadBench1Edit, Form->SpreadBench2Edit, Form->FunctionNameEdit,
                           Form->MaxSpreadBenchPercentageEdit, Form->AlignSpreadBench1Edit,
                           Form->AlignSpreadBench2Edit, Form->AlignMaxSpreadBenchPercentageEdit,
                           Form->AlignFunctionName1Edit, Form->AlignFunctionName2Edit}) {
      QCOMPARE(Box->text(), QString());
    }
  }

  void handlerErrorIsShownAndTheProgramGoesOn() {
    QString Title;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    // The box blocks its caller until it is closed, so the catcher has to be in place before the
    // call that opens it. It copies what the box shows, since the box may be gone afterwards, and
    // then presses OK.
    const TModalCatcher Catcher([&](QWidget* Modal) {
      auto* Box = qobject_cast<QMessageBox*>(Modal);
      QVERIFY(Box != nullptr);
      Title = Box->windowTitle();
      Text = Box->text();
      Icon = Box->icon();
      Box->button(QMessageBox::Ok)->click();
    });
    // No item of the group has this index: the selection handler refuses it.
    Form->FunctionSelectionRadioGroupClick(CandidateCount);
    QCOMPARE(Catcher.Seen, 1);
    QCOMPARE(Title, QApplication::applicationName());
    QCOMPARE(Text, QStringLiteral("Invalid function number"));
    QCOMPARE(Icon, QMessageBox::Critical);
    // The window is still there and answers the next click.
    QVERIFY(Form->isVisible());
    // After the refusal no item is selected, and the next click must bring the group back to a
    // valid index.
    QCOMPARE(Form->FunctionSelectionRadioGroup->ItemIndex(), -1);
    QTest::mouseClick(Form->FunctionSelectionRadioGroup->Button(3), Qt::LeftButton);
    QVERIFY(CurrentCandidate == &Skavix_Ref_d);
    QCOMPARE(Form->FunctionSelectionRadioGroup->ItemIndex(), 3);
  }

  void handlerErrorHookReplacesTheBox() {
    std::vector<std::string> Errors;
    Form->SetHandlerErrorHook([&](const std::string& Text) { Errors.push_back(Text); });
    // Here only a safeguard: if a box did open it would be closed, and the test would fail on the
    // count instead of hanging.
    const TModalCatcher Catcher([](QWidget* Modal) { Modal->close(); });
    // One below the lowest index, where the test before takes one above the highest.
    Form->FunctionSelectionRadioGroupClick(-1);
    QCOMPARE(Catcher.Seen, 0);
    QCOMPARE(Errors, (std::vector<std::string>{"Invalid function number"}));
  }

  // A results-file name that is a folder or a symbolic link: the error box
  // at once, and the job does not start.
  void unusableResultsFileStopsTheJobBeforeItStarts() {
    const QString Previous = QDir::currentPath();
    QTemporaryDir Folder;
    // The results files have relative names, so the current folder decides where they go. It
    // belongs to the whole process, which is why the old path is kept.
    QVERIFY(QDir::setCurrent(Folder.path()));
    QVERIFY(QDir().mkdir(QString::fromStdString(Form->Core().State().ValidationFileName())));
    // The target "elsewhere" does not exist. The name must be refused for being a link, whatever
    // it points to.
    QVERIFY(QFile::link(QStringLiteral("elsewhere"),
                        QString::fromStdString(Form->Core().State().BenchmarkFileName())));
    std::vector<std::string> Errors;
    Form->SetHandlerErrorHook([&](const std::string& Text) { Errors.push_back(Text); });
    QTest::mouseClick(Form->ValidateAllButton, Qt::LeftButton);
    QTest::mouseClick(Form->RunAllBenchmarksButton, Qt::LeftButton);
    // Put back before the comparisons: a failed one returns at once, and the temporary folder is
    // deleted when the test ends.
    QDir::setCurrent(Previous);
    // Checked first because the lines below index the list. The errors come in the order of the
    // clicks, validation and then benchmark.
    QCOMPARE(Errors.size(), std::size_t{2});
    QCOMPARE(Errors[0], "Cannot create file \"" + Form->Core().State().ValidationFileName() +
                            "\". Is a directory");
    QCOMPARE(Errors[1], "Cannot create file \"" + Form->Core().State().BenchmarkFileName() +
                            "\". It is a symbolic link, not a plain file");
    QCOMPARE(Form->ReportRichEdit->toPlainText(), QString());
    QCOMPARE(Form->ValidateAllButton->text(), QStringLiteral("Validate All"));
  }

  void messageBoxShowsItsTextUpToTheFirstZeroByte() {
    QString Title;
    QString Text;
    int Buttons = 0;
    const TModalCatcher Catcher([&](QWidget* Modal) {
      auto* Box = qobject_cast<QMessageBox*>(Modal);
      QVERIFY(Box != nullptr);
      Title = Box->windowTitle();
      Text = Box->text();
      Buttons = static_cast<int>(Box->buttons().size());
      Box->button(QMessageBox::Ok)->click();
    });
    // The length is given because a plain literal would stop at the zero byte: 15 characters, the
    // zero and 7 more make 23.
    Form->MessageBox("Error", std::string("Function failed\0 hidden", 23));
    QCOMPARE(Catcher.Seen, 1);
    QCOMPARE(Title, QStringLiteral("Error"));
    QCOMPARE(Text, QStringLiteral("Function failed"));
    QCOMPARE(Buttons, 1);
  }

  void aboutBoxIsModal() {
    // A failed check inside the catcher leaves only the catcher's function, so this flag shows
    // that it got as far as the OK click.
    bool Checked = false;
    const TModalCatcher Catcher([&](QWidget* Modal) {
      auto* About = qobject_cast<TAboutForm*>(Modal);
      QVERIFY(About != nullptr);
      QCOMPARE(About->windowTitle(), QStringLiteral("About"));
      QCOMPARE(About->size(), QSize(227, 213));
      QCOMPARE(About->windowModality(), Qt::ApplicationModal);
      QCOMPARE(About->ProductName->text(),
               QStringLiteral("Product Name: Skavix Benchmark and Validation Tool"));
      QVERIFY(About->ProductName->wordWrap());
      QVERIFY(!About->ProgramIcon->pixmap().isNull());
      QVERIFY(About->OKButton->isDefault());
      QCOMPARE(About->OKButton->text(), QStringLiteral("OK"));
      Checked = true;
      QTest::mouseClick(About->OKButton, Qt::LeftButton);
    });
    // Returns only once the box is closed, so the result and the hidden state can be read right
    // after it.
    QTest::mouseClick(Form->AboutSpeedButton, Qt::LeftButton);
    QCOMPARE(Catcher.Seen, 1);
    QVERIFY(Checked);
    QCOMPARE(Form->AboutForm->result(), static_cast<int>(QDialog::Accepted));
    QVERIFY(!Form->AboutForm->isVisible());
  }

  // Every label of the box holds its whole text in the window's font.
  void aboutBoxFitsItsTextInTheWindowsFont() {
    TAboutForm* About = Form->AboutForm;
    QCOMPARE(About->font(), Form->font());
    // Shown with show() and not as a modal dialog, so the test keeps control and can measure the
    // labels.
    About->show();
    for (QLabel* Label : {About->ProductName, About->Version, About->Copyright}) {
      const QFontMetrics Metrics(Label->font());
      // A wrapping label is measured with its text broken at the label's width; a label without
      // wrapping has to fit on one line. The height of 10000 is only there so as not to limit the
      // result.
      const int Flags = Label->wordWrap() ? Qt::TextWordWrap : 0;
      const QRect Needed =
          Metrics.boundingRect(QRect(0, 0, Label->width(), 10000), Flags, Label->text());
      QVERIFY2(Needed.width() <= Label->width() && Needed.height() <= Label->height(),
               qPrintable(Label->objectName() + QStringLiteral(" is cut")));
      // The labels are measured against the panel in the panel's own coordinates, while the panel
      // and the button below are compared in those of the box.
      QVERIFY(Label->geometry().bottom() < About->Panel1->height());
    }
    QVERIFY(About->Panel1->geometry().bottom() < About->OKButton->geometry().top());
    QVERIFY(QFontMetrics(About->OKButton->font()).horizontalAdvance(About->OKButton->text()) + 8 <
            About->OKButton->width());
    SaveScreenshot(About, "about-box.png");
    About->hide();
  }

  void messageBoxesTakeTheWindowsFont() {
    QFont Font;
    const TModalCatcher Catcher([&](QWidget* Modal) {
      Font = Modal->font();
      qobject_cast<QMessageBox*>(Modal)->button(QMessageBox::Ok)->click();
    });
    Form->MessageBox("Error", "Function failed");
    QCOMPARE(Catcher.Seen, 1);
    QCOMPARE(Font, Form->font());
  }

  // Only the text colour follows the grade: the box colours and texts stay.
  void spreadBoxTextIsReadableOnEveryGrade() {
    // Black on this green stays under the 4.5 demanded below, so the text colour has to change for
    // that grade.
    QVERIFY(ContrastRatio(Qt::black, QColor(0, 128, 0)) < 4.2);  // black on green: 4.1
    QCOMPARE(qRound(ContrastRatio(Qt::black, Qt::white)), 21);
    struct TGrade {
      const char* Second;  // the second total; the first is 1000
      QColor Box;
      QString Percent;
      const char* File;
    };
    // The percentages match the difference over the mean of both totals: for 1000 and 1060 that is
    // 60 / 1030, or 5.8, where 60 / 1000 would give 6.0.
    const TGrade Grades[] = {
        {"1015", QColor(0, 128, 0), QStringLiteral("1.5"), "spread-green.png"},
        {"1030", QColor(255, 255, 0), QStringLiteral("3.0"), "spread-yellow.png"},
        {"1060", QColor(255, 0, 0), QStringLiteral("5.8"), "spread-red.png"},
    };
    for (const TGrade& Grade : Grades) {
      // Without this the lines of the previous grade would remain in the report and take part in
      // the analysis.
      Form->ClearButton->click();
      // Both lines share name, alignment and partial results and differ only in the total, so they
      // form a repeated pair whose spread comes from that one field.
      Form->Core().Jobs().Report().Add("Skavix_Ref_a	0	400	600	1000");
      Form->Core().Jobs().Report().Add(std::string("Skavix_Ref_a	0	400	600	") +
                                       Grade.Second);
      Form->Core().Jobs().AnalyseRepeatSpread();
      Form->Core().Jobs().AnalyseAlignSpread();
      Form->Repaint();
      QLineEdit* Box = Form->MaxSpreadBenchPercentageEdit;
      QCOMPARE(Box->text(), Grade.Percent);
      QCOMPARE(Box->palette().color(QPalette::Base), Grade.Box);
      const QColor Text = Box->palette().color(QPalette::Text);
      QVERIFY2(ContrastRatio(Text, Grade.Box) >= 4.5, qPrintable(Text.name()));
      SaveScreenshot(Form.get(), Grade.File,
                     Form->SpreadBench1Edit->geometry()
                         .united(Form->AlignFunctionName2Edit->geometry())
                         .adjusted(-8, -22, 8, 8));
    }
    // The align check box: readable on green and red too.
    for (const QColor& Box : {QColor(0, 128, 0), QColor(255, 0, 0)}) {
      QVERIFY(ContrastRatio(ReadableTextColour(Box, Qt::black), Box) >= 4.5);
    }
  }

  // With no job running a close takes effect at once; the test of a running job covers the delayed
  // case.
  void closeButtonClosesTheWindow() {
    QTest::mouseClick(Form->CloseBitBtn, Qt::LeftButton);
    QVERIFY(!Form->isVisible());
  }

  void nameBoxesShowTheLongestNameWhole() {
    // At the default size nothing of a name scrolls out of its box: from its
    // first character to its end the cursor travels the name's whole width
    // (the box scrolls as it paints).
    QCOMPARE(Form->size(), QSize(941, 620));
    for (QLineEdit* Box :
         {Form->FunctionNameEdit, Form->AlignFunctionName1Edit, Form->AlignFunctionName2Edit}) {
      const QFontMetrics Metrics(Box->font());
      // Goes through the whole table, so a longer name added later is checked without a change
      // here.
      for (const TCandidateEntry& Entry : CandidateTable) {
        const QString Name = QString::fromLatin1(Entry.Name);
        Box->setText(Name);
        Box->setCursorPosition(0);
        Box->repaint();
        const int Start = Box->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        Box->end(false);
        Box->repaint();
        const int End = Box->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        // If a name is wider than its box, the box scrolls and the cursor ends short of the full
        // width: 130 pixels of text in a 100-pixel box cannot give a distance of 130. One pixel is
        // allowed for rounding.
        QVERIFY2(std::abs(End - Start - Metrics.horizontalAdvance(Name)) <= 1, Entry.Name);
      }
    }
    // Beside them the report still shows its last column whole: a failure
    // line's total, 9999, after the last tab stop.
    const QPlainTextEdit* Report = Form->ReportRichEdit;
    // Converts the last tab stop from points to pixels, multiplying before dividing: 225 points at
    // 96 dots per inch give 300.
    const int LastStop = Form->Core().State().ReportTabStops().back() * Report->logicalDpiX() / 72;
    const int Needed = static_cast<int>(Report->document()->documentMargin()) + LastStop +
                       QFontMetrics(Report->font()).horizontalAdvance(QStringLiteral("9999"));
    QVERIFY2(Report->viewport()->width() >= Needed, qPrintable(QString::number(Needed)));
  }

  void aRunningJobServesEventsButNoClickOrKeyStartsAnother() {
    // During Benchmark: a timer fires (the window serves its events), while
    // a click on Validate All, the space key on it, the close shortcut and a
    // click on a candidate reach nothing; a close waits for the job's end.
    bool Served = false;
    // A timer of 0 ms fires as soon as events are served. The click below does not return until
    // the job is over, so the function runs in the middle of the job.
    QTimer::singleShot(0, Form.get(), [this, &Served] {
      Served = true;
      QTest::mouseClick(Form->ValidateAllButton, Qt::LeftButton);
      Form->ValidateAllButton->setFocus();
      QTest::keyClick(Form->ValidateAllButton, Qt::Key_Space);
      QTest::keyClick(Form.get(), Qt::Key_C, Qt::AltModifier);
      QTest::mouseClick(Form->FunctionSelectionRadioGroup->Button(9), Qt::LeftButton);
      QTest::keyClicks(Form->SpreadBench1Edit, QStringLiteral("typed"));
      // Proves that the job is still under way at this moment, so the input above really was sent
      // during the run.
      QCOMPARE(Form->BenchmarkButton->text(), QStringLiteral("Running"));
      // The request must not hide the window yet; it is carried out when the job has ended.
      Form->close();
      QVERIFY(Form->isVisible());
    });
    Form->BenchmarkButton->click();
    // The checks inside the timer's function count only if it ran; a job that served no events
    // would otherwise pass unnoticed.
    QVERIFY(Served);
    const QStringList Lines = ReportCoreLines(*Form);
    // A second job started by the click or the space key would have left more lines than this one.
    QCOMPARE(Lines.size(), 1);
    QVERIFY(Lines[0].startsWith(QLatin1String("Skavix_Ref_a\t")));
    QCOMPARE(Form->ValidateAllButton->text(), QStringLiteral("Validate All"));
    QCOMPARE(Form->BenchmarkButton->text(), QStringLiteral("Benchmark"));
    QCOMPARE(Form->Core().State().RadioIndex(), 0);
    QVERIFY(Form->SpreadBench1Edit->text().isEmpty());
    // The close asked for during the job, once it ended.
    QVERIFY(!Form->isVisible());
  }
};

// Supplies main with a QApplication and runs the slots of the class. The .moc file is included
// after it because a Q_OBJECT class defined in a .cpp file needs its generated code in the same
// file.
QTEST_MAIN(TMainWindowTest)
#include "MainWindowTest.moc"

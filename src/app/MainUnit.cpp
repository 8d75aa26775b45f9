#include "app/MainUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextOption>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <exception>

#include "app/AboutUnit.h"
#include "app/ChartForm.h"
#include "app/Glyphs.h"
#include "app/RadioGroup.h"
#include "measurement/Registry.h"

namespace {

constexpr int DesignWidth = 941;
constexpr int DesignHeight = 620;
constexpr int ToolbarHeight = 49;
constexpr int StatusBarHeight = 18;
constexpr int ProgressBarHeight = 16;
constexpr int Gap = 6;
constexpr int ButtonHeight = 25;
constexpr int EditHeight = 21;
constexpr int LeftColumnWidth = 156;
constexpr int LeftButtonWidth = 110;
constexpr int NarrowestRightColumn = 114;
constexpr int LabelHeight = 14;

// Reads the text as UTF-8 at its full length, zero bytes included, unlike UpToZeroByte.
QString FromCore(const std::string& Text) {
  return QString::fromStdString(Text);
}

// The text up to its first zero byte, as a message box shows it.
QString UpToZeroByte(const std::string& Text) {
  return QString::fromUtf8(Text.c_str());
}

QFont DialogFont() {
  // A narrow sans-serif face, so that the window's controls fit at 8 points.
  QFont Font(QStringLiteral("DejaVu Sans Condensed"), 8);
  // The hint steers font matching when the named family is not installed.
  Font.setStyleHint(QFont::SansSerif);
  return Font;
}

QFont SerifDialogFont() {
  QFont Font(QStringLiteral("DejaVu Serif Condensed"), 8);
  Font.setStyleHint(QFont::Serif);
  return Font;
}

// Tooltip colours (background, text), optionally with another background;
// on that one the text takes whichever colour stays readable.
void SetTooltipColours(QWidget* Widget, const std::optional<TColor>& Background = std::nullopt) {
  // Starts from the widget's own palette, so that roles other than Base and Text, which the text
  // widgets paint with, keep their colours.
  QPalette Palette = Widget->palette();
  const QPalette& Application = QApplication::palette();
  const QColor Text = Application.color(QPalette::ToolTipText);
  if (Background) {
    const QColor Colour(Background->R, Background->G, Background->B);
    Palette.setColor(QPalette::Base, Colour);
    Palette.setColor(QPalette::Text, ReadableTextColour(Colour, Text));
  } else {
    Palette.setColor(QPalette::Base, Application.color(QPalette::ToolTipBase));
    Palette.setColor(QPalette::Text, Text);
  }
  Widget->setPalette(Palette);
}

// The luminance of an sRGB colour, from 0 for black to 1 for white: each channel is made linear
// first, then weighted. The three weights add up to 1.
double RelativeLuminance(const QColor& Colour) {
  const auto Linear = [](double Channel) {
    return Channel <= 0.04045 ? Channel / 12.92 : std::pow((Channel + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * Linear(Colour.redF()) + 0.7152 * Linear(Colour.greenF()) +
         0.0722 * Linear(Colour.blueF());
}

// Hands the widget back in its own type, so that creating, naming and storing it fit into one
// expression.
template <typename T>
T* Named(T* Widget, const char* Name) {
  Widget->setObjectName(QString::fromLatin1(Name));
  return Widget;
}

}  // namespace

// Runs from 1 for equal luminance to 21 for black on white (1.05 / 0.05). The order of the two
// colours does not matter, since the lighter one is always put on top.
double ContrastRatio(const QColor& A, const QColor& B) {
  const double La = RelativeLuminance(A);
  const double Lb = RelativeLuminance(B);
  return (std::max(La, Lb) + 0.05) / (std::min(La, Lb) + 0.05);
}

// Keeps the usual colour while its contrast is at least 4.5, otherwise takes white or black,
// whichever contrasts more. One of those two always suffices: their ratios against the same
// background multiply to 21, so the larger is at least the root of 21, about 4.58.
QColor ReadableTextColour(const QColor& Background, const QColor& Usual) {
  constexpr double Readable = 4.5;
  if (ContrastRatio(Usual, Background) >= Readable) return Usual;
  const QColor White(Qt::white);
  const QColor Black(Qt::black);
  return ContrastRatio(White, Background) >= ContrastRatio(Black, Background) ? White : Black;
}

TMainForm::TMainForm(const std::vector<std::string>& Arguments, THandlerErrorHook Hook,
                     QWidget* Parent)
    : QWidget(Parent), SkavixCore(*this), HandlerErrorHook(std::move(Hook)) {
  setObjectName(QStringLiteral("MainForm"));
  setFont(DialogFont());
  setWindowIcon(ProgramIcon());
  CreateControls();
  ConnectHandlers();
  resize(DesignWidth, DesignHeight);
  setMinimumSize(DesignWidth, DesignHeight);
  if (const QScreen* Screen = QGuiApplication::primaryScreen()) {
    move(Screen->availableGeometry().center() - QPoint(DesignWidth / 2, DesignHeight / 2));
  }
  MirrorCore();  // the design-time state

  RunHandler([this, &Arguments] { SkavixCore.FormCreate(Arguments); });
  AboutForm = new TAboutForm(this);
  if (SkavixCore.State().CommandLinePosted()) {
    // Handled once the message loop runs and the window is shown.
    QMetaObject::invokeMethod(this, &TMainForm::RunCommandLine, Qt::QueuedConnection);
  }
}

TMainForm::~TMainForm() = default;

void TMainForm::CreateControls() {
  CreateToolbar();
  CreateLeftColumn();
  CreateRightColumn();
  CreateBottom();
  // The tooltip colours of every edit box (the core may change a background).
  for (QLineEdit* Edit : EditBoxes) SetTooltipColours(Edit);
}

// The one place where the core's controls meet their widgets.
QPushButton* TMainForm::CaptionButton(TButtonId Id) {
  auto* Result = Named(new QPushButton(this), ControlName(Id));
  CaptionButtons.at(static_cast<std::size_t>(Id)) = Result;
  return Result;
}

QLineEdit* TMainForm::CoreEditBox(TEditBoxId Id) {
  auto* Edit = Named(new QLineEdit(this), ControlName(Id));
  EditBoxes.at(static_cast<std::size_t>(Id)) = Edit;
  return Edit;
}

void TMainForm::CreateToolbar() {
  ToolbarPanel = Named(new QFrame(this), "ToolbarPanel");
  ToolbarPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  const auto SpeedButton = [this](const char* Name, const QIcon& Glyph, const char* Hint) {
    auto* Button = Named(new QToolButton(ToolbarPanel), Name);
    Button->setIcon(Glyph);
    Button->setAutoRaise(true);
    Button->setFocusPolicy(Qt::NoFocus);
    if (Hint != nullptr) Button->setToolTip(QString::fromLatin1(Hint));
    return Button;
  };
  SaveAsSpeedButton = SpeedButton("SaveAsSpeedButton", SaveGlyph(), "Save Results");
  PrintSpeedButton = SpeedButton("PrintSpeedButton", PrintGlyph(), "Print Results");
  AboutSpeedButton = SpeedButton("AboutSpeedButton", AboutGlyph(), nullptr);
  ChartSpeedButton = SpeedButton("ChartSpeedButton", ChartGlyph(), "Show Chart");
}

// The jobs' buttons, the candidate selection and the report.
void TMainForm::CreateLeftColumn() {
  const auto Button = [this](TButtonId Id) { return CaptionButton(Id); };
  const auto EditBox = [this](TEditBoxId Id) { return CoreEditBox(Id); };
  ValidateButton = Button(TButtonId::ValidateButton);
  BenchmarkButton = Button(TButtonId::BenchmarkButton);
  ShowErrorDialogCheckBox = Named(new QCheckBox(QStringLiteral("ShowErrorDialogCheckBox"), this),
                                  "ShowErrorDialogCheckBox");
  AlignCheckEdit = EditBox(TEditBoxId::AlignCheckEdit);
  AlignCheckButton = Button(TButtonId::AlignCheckButton);
  TestCaseButton = Button(TButtonId::TestCaseButton);
  TestCaseButton->setToolTip(
      QStringLiteral("Functions based on UpperCase and LowerCase must perform identically"));
  ResultEdit = EditBox(TEditBoxId::ResultEdit);
  ResultEdit->setVisible(false);

  // Candidate selection.
  QStringList Names;
  for (const TCandidateEntry& Entry : CandidateTable) Names << QString::fromLatin1(Entry.Name);
  FunctionSelectionRadioGroup =
      Named(new TRadioGroup(QStringLiteral("Function Selection"), Names, 2, this),
            "FunctionSelectionRadioGroup");

  // The report and the labels over its columns.
  for (const char* Caption : {"Function Name", "Align", "SubBench1", "SubBench2", "Bench"}) {
    ReportColumnLabels.push_back(new QLabel(QString::fromLatin1(Caption), this));
  }
  ReportRichEdit = Named(new QPlainTextEdit(this), "ReportRichEdit");
  ReportRichEdit->setReadOnly(true);
  ReportRichEdit->setFocusPolicy(Qt::ClickFocus);  // not a tab stop
  ReportRichEdit->setTabChangesFocus(false);
  ReportRichEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
  ReportRichEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  ReportRichEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  SetTooltipColours(ReportRichEdit);
  ClearButton = Button(TButtonId::ClearButton);
  ValidateAllButton = Button(TButtonId::ValidateAllButton);
  ValidateAllButton->setFont(SerifDialogFont());
  RunAllBenchmarksButton = Button(TButtonId::RunAllBenchmarksButton);
}

// The analyses' edit boxes under their labels, Bench Test and Close.
void TMainForm::CreateRightColumn() {
  const auto AnalysisBox = [&](const char* Label, TEditBoxId Id, bool ReadOnly) {
    AnalysisLabels.push_back(new QLabel(QString::fromLatin1(Label), this));
    QLineEdit* Edit = CoreEditBox(Id);
    Edit->setReadOnly(ReadOnly);
    AnalysisLabels.back()->setBuddy(Edit);
    return Edit;
  };
  SpreadBench1Edit = AnalysisBox("Benchmark 1", TEditBoxId::SpreadBench1Edit, false);
  SpreadBench2Edit = AnalysisBox("Benchmark 2", TEditBoxId::SpreadBench2Edit, false);
  FunctionNameEdit = AnalysisBox("Function Name", TEditBoxId::FunctionNameEdit, false);
  MaxSpreadBenchPercentageEdit =
      AnalysisBox("Max Spread [%]", TEditBoxId::MaxSpreadBenchPercentageEdit, true);
  AlignSpreadBench1Edit = AnalysisBox("Benchmark 1", TEditBoxId::AlignSpreadBench1Edit, true);
  AlignSpreadBench2Edit = AnalysisBox("Benchmark 2", TEditBoxId::AlignSpreadBench2Edit, true);
  AlignMaxSpreadBenchPercentageEdit =
      AnalysisBox("Alignment Max Spread", TEditBoxId::AlignMaxSpreadBenchPercentageEdit, false);
  AlignFunctionName1Edit =
      AnalysisBox("Function Name 1", TEditBoxId::AlignFunctionName1Edit, false);
  AlignFunctionName2Edit =
      AnalysisBox("Function Name 2", TEditBoxId::AlignFunctionName2Edit, false);
  BenchTestButton = CaptionButton(TButtonId::BenchTestButton);
  CloseBitBtn = Named(new QPushButton(QStringLiteral("&Close"), this), "CloseBitBtn");
  CloseBitBtn->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
}

// The status bar and the progress bar along the bottom, and the save dialog.
void TMainForm::CreateBottom() {
  StatusBar1 = Named(new QStatusBar(this), "StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
  // One simple panel, sunken like the toolkit's.
  StatusBar1->setStyleSheet(QStringLiteral(
      "QStatusBar { border-top: 1px solid palette(mid); border-left: 1px solid palette(mid); "
      "border-bottom: 1px solid palette(light); border-right: 1px solid palette(light); }"));
  ProgressBar1 = Named(new QProgressBar(this), "ProgressBar1");
  ProgressBar1->setTextVisible(false);

  SaveDialog1 = Named(new QFileDialog(this), "SaveDialog1");
  SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
  SaveDialog1->setFileMode(QFileDialog::AnyFile);
  SaveDialog1->setSizeGripEnabled(true);
}

// The widgets are connected to methods of the window rather than to the core, so that RunHandler
// can stand between them, catch exceptions and mirror the core afterwards. Close needs neither and
// goes straight to QWidget::close.
void TMainForm::ConnectHandlers() {
  connect(SaveAsSpeedButton, &QToolButton::clicked, this, &TMainForm::SaveButtonClick);
  connect(PrintSpeedButton, &QToolButton::clicked, this, &TMainForm::PrintSpeedButtonClick);
  connect(AboutSpeedButton, &QToolButton::clicked, this, &TMainForm::AboutSpeedButtonClick);
  connect(ChartSpeedButton, &QToolButton::clicked, this, &TMainForm::ChartSpeedButtonClick);
  connect(ValidateButton, &QPushButton::clicked, this, &TMainForm::ValidateButtonClick);
  connect(BenchmarkButton, &QPushButton::clicked, this, &TMainForm::BenchmarkButtonClick);
  connect(AlignCheckButton, &QPushButton::clicked, this, &TMainForm::AlignCheckButtonClick);
  connect(TestCaseButton, &QPushButton::clicked, this, &TMainForm::TestCaseButtonClick);
  connect(ClearButton, &QPushButton::clicked, this, &TMainForm::ClearButtonClick);
  connect(ValidateAllButton, &QPushButton::clicked, this, &TMainForm::ValidateAllButtonClick);
  connect(RunAllBenchmarksButton, &QPushButton::clicked, this,
          &TMainForm::RunAllBenchmarksButtonClick);
  connect(BenchTestButton, &QPushButton::clicked, this, &TMainForm::BenchTestButtonClick);
  connect(CloseBitBtn, &QPushButton::clicked, this, &QWidget::close);
  connect(FunctionSelectionRadioGroup, &TRadioGroup::ItemSelected, this,
          &TMainForm::FunctionSelectionRadioGroupClick);
}

// ---- Placement ---------------------------------------------------------------

void TMainForm::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  // No layout manager is in use, so every change of size has to place the controls again.
  LayOutControls();
}

void TMainForm::LayOutControls() {
  const int W = width();
  const int H = height();
  const int ContentTop = ToolbarHeight + 2;
  const int StatusTop = H - ProgressBarHeight - StatusBarHeight;

  ToolbarPanel->setGeometry(0, 0, W, ToolbarHeight);
  SaveAsSpeedButton->setGeometry(8, 12, 25, 25);
  PrintSpeedButton->setGeometry(36, 12, 25, 25);
  ChartSpeedButton->setGeometry(64, 12, 25, 25);
  AboutSpeedButton->setGeometry(W - 44, 12, 25, 25);

  StatusBar1->setGeometry(0, StatusTop, W, StatusBarHeight);
  ProgressBar1->setGeometry(0, H - ProgressBarHeight, W, ProgressBarHeight);

  // Left column.
  int Y = ContentTop + 8;
  for (QWidget* Control : std::initializer_list<QWidget*>{
           ValidateButton, BenchmarkButton, ShowErrorDialogCheckBox, AlignCheckEdit,
           AlignCheckButton, TestCaseButton, ResultEdit}) {
    const bool IsButton = qobject_cast<QPushButton*>(Control) != nullptr;
    const int Height = IsButton ? ButtonHeight : EditHeight;
    const int Width = Control == ShowErrorDialogCheckBox ? LeftColumnWidth : LeftButtonWidth;
    Control->setGeometry(Gap, Y, Width, Height);
    Y += Height + Gap + 1;
  }

  // The radio group: two columns as wide as its longest name, full height.
  const int RadioLeft = Gap + LeftColumnWidth + Gap;
  const int RadioWidth = 2 * FunctionSelectionRadioGroup->ColumnWidthHint() + 14;
  FunctionSelectionRadioGroup->setGeometry(RadioLeft, ContentTop, RadioWidth,
                                           StatusTop - ContentTop);

  // Right column.
  const int RightWidth = RightColumnWidth();
  const int RightLeft = W - Gap - RightWidth;
  Y = ContentTop;
  for (QLabel* Label : AnalysisLabels) {
    Label->setGeometry(RightLeft, Y, RightWidth, LabelHeight);
    Label->buddy()->setGeometry(RightLeft, Y + LabelHeight, RightWidth, EditHeight);
    Y += LabelHeight + EditHeight + 5;
  }
  BenchTestButton->setGeometry(RightLeft, Y + 4, RightWidth, ButtonHeight);
  const int BottomRowTop = StatusTop - Gap - ButtonHeight;
  CloseBitBtn->setGeometry(RightLeft, BottomRowTop, RightWidth, ButtonHeight);

  // The report between them, its column labels above, its buttons below.
  // Narrow gaps beside the report keep its last column (a total of four
  // digits) in view next to the wide name boxes.
  constexpr int ReportGap = 2;
  const int ReportLeft = RadioLeft + RadioWidth + ReportGap;
  const int ReportTop = ContentTop + LabelHeight + 2;
  ReportRichEdit->setGeometry(ReportLeft, ReportTop, RightLeft - ReportGap - ReportLeft,
                              BottomRowTop - Gap - ReportTop);
  int X = ReportLeft;
  for (QPushButton* Control : {ClearButton, ValidateAllButton, RunAllBenchmarksButton}) {
    Control->setGeometry(X, BottomRowTop, 100, ButtonHeight);
    X += 100 + Gap;
  }
  PlaceReportColumnLabels();
}

int TMainForm::RightColumnWidth() const {
  // As a line edit sizes itself: the text, its margins, the frame.
  const QFontMetrics Metrics(FunctionNameEdit->font());
  int Longest = 0;
  for (const TCandidateEntry& Entry : CandidateTable) {
    Longest = std::max(Longest, Metrics.horizontalAdvance(QString::fromLatin1(Entry.Name)));
  }
  constexpr int InnerMargins = 2 * 2 + 1;  // the edit's margins and its cursor
  const QMargins Text = FunctionNameEdit->textMargins();
  const QMargins Contents = FunctionNameEdit->contentsMargins();
  QStyleOptionFrame Option;
  Option.initFrom(FunctionNameEdit);
  Option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &Option, FunctionNameEdit);
  const QSize Inner(
      Longest + InnerMargins + Text.left() + Text.right() + Contents.left() + Contents.right(),
      EditHeight);
  const QSize Outer =
      style()->sizeFromContents(QStyle::CT_LineEdit, &Option, Inner, FunctionNameEdit);
  return std::max(NarrowestRightColumn, Outer.width());
}

void TMainForm::PlaceReportColumnLabels() {
  // Each label stands over the start of its column: the text's left edge,
  // then one column per tab stop.
  const int TextLeft = ReportRichEdit->x() + ReportRichEdit->frameWidth() +
                       static_cast<int>(ReportRichEdit->document()->documentMargin());
  const std::vector<int>& Stops = ShownTabStops;
  for (std::size_t I = 0; I < ReportColumnLabels.size(); ++I) {
    QLabel* Label = ReportColumnLabels[I];
    // With three tab stops, labels 0 to 3 are shown and label 4 is hidden; without stops only the
    // first remains. The test also keeps Stops[I - 1] within the vector.
    const bool HasColumn = I == 0 || I <= Stops.size();
    Label->setVisible(HasColumn);
    if (!HasColumn) continue;
    // Tab stops are in points, 72 to the inch. Multiplying first keeps the precision in integers:
    // 100 points at 96 dpi give 9600 / 72 = 133 pixels.
    const int Offset = I == 0 ? 0 : Stops[I - 1] * ReportRichEdit->logicalDpiX() / 72;
    Label->setGeometry(TextLeft + Offset, ToolbarHeight + 2, 90, LabelHeight);
  }
}

// ---- Mirroring the core --------------------------------------------------------

void TMainForm::Repaint() {
  MirrorCore();
  // Paint now what changed (the controls MirrorCore wrote have asked for an
  // update), so that a run that repaints thousands of times pays only for
  // the controls that changed.
  QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
  // Within a handler the repaints are also where the window serves the
  // window system (exposes, moves, its pings), so that it is never taken
  // for hung; the event filter keeps input from its controls meanwhile.
  // Every few milliseconds is enough for that.
  constexpr qint64 ServeEveryMs = 10;
  if (HandlerRunning && SinceEventsServed.elapsed() >= ServeEveryMs) {
    QCoreApplication::processEvents();
    SinceEventsServed.restart();
  }
}

void TMainForm::MirrorCore() {
  const QString Caption = FromCore(SkavixCore.State().Caption());
  if (windowTitle() != Caption) setWindowTitle(Caption);
  const QString Status = FromCore(SkavixCore.State().StatusText());
  if (StatusBar1->currentMessage() != Status) StatusBar1->showMessage(Status);

  const TProgress& Progress = SkavixCore.State().Progress();
  if (ProgressBar1->minimum() != Progress.Minimum || ProgressBar1->maximum() != Progress.Maximum) {
    ProgressBar1->setRange(Progress.Minimum, Progress.Maximum);
  }
  if (ProgressBar1->value() != Progress.Position) ProgressBar1->setValue(Progress.Position);

  for (const TButtonId Id : AllButtons()) {
    QPushButton* Button = CaptionButtons.at(static_cast<std::size_t>(Id));
    const QString Text = FromCore(SkavixCore.State().ButtonCaption(Id));
    if (Button->text() != Text) Button->setText(Text);
  }
  FunctionSelectionRadioGroup->SetItemIndex(SkavixCore.State().RadioIndex());
  MirrorEditBoxes();
  MirrorReport();
}

void TMainForm::MirrorEditBoxes() {
  // Only what the core changed is written, so that text the user typed into
  // a box stays until the program writes that box.
  for (const TEditBoxId Id : AllEditBoxes()) {
    QLineEdit* Edit = EditBoxes.at(static_cast<std::size_t>(Id));
    const TEditBox& Box = SkavixCore.State().Edit(Id);
    std::optional<TEditBox>& Shown = ShownEdits.at(static_cast<std::size_t>(Id));
    if (!Shown || Shown->Text != Box.Text) Edit->setText(FromCore(Box.Text));
    if (!Shown || Shown->Color != Box.Color) SetTooltipColours(Edit, Box.Color);
    Shown = Box;
  }
}

void TMainForm::MirrorReport() {
  const TReport& Report = SkavixCore.State().Report();
  const std::vector<int> Stops = SkavixCore.State().ReportTabStops();
  if (Stops != ShownTabStops) {
    QTextOption Option = ReportRichEdit->document()->defaultTextOption();
    QList<QTextOption::Tab> Tabs;
    for (const int Points : Stops) {
      Tabs.append(
          QTextOption::Tab(Points * ReportRichEdit->logicalDpiX() / 72.0, QTextOption::LeftTab));
    }
    Option.setTabs(Tabs);
    ReportRichEdit->document()->setDefaultTextOption(Option);
    ShownTabStops = Stops;
    PlaceReportColumnLabels();
  }

  if (Report.RevisionCount() != ShownRevision) {
    const std::vector<std::string>& Lines = Report.Lines();
    const bool Appended = !ShownLines.empty() && Lines.size() > ShownLines.size() &&
                          std::equal(ShownLines.begin(), ShownLines.end(), Lines.begin());
    if (Appended) {
      for (std::size_t I = ShownLines.size(); I < Lines.size(); ++I) {
        ReportRichEdit->appendPlainText(FromCore(Lines[I]));
      }
    } else {
      QStringList Text;
      for (const std::string& Line : Lines) Text << FromCore(Line);
      ReportRichEdit->setPlainText(Text.join(QLatin1Char('\n')));
    }
    ShownLines = Lines;
    ShownRevision = Report.RevisionCount();
    MirrorChart();
  }
  if (Report.CaretRequestCount() != ShownCaretRequests) {
    ReportRichEdit->moveCursor(QTextCursor::Start);
    ReportRichEdit->ensureCursorVisible();
    ShownCaretRequests = Report.CaretRequestCount();
  }
}

// ---- The view's services -----------------------------------------------------

void TMainForm::MessageBox(const std::string& Caption, const std::string& Text) {
  QMessageBox Box(QMessageBox::NoIcon, UpToZeroByte(Caption), UpToZeroByte(Text), QMessageBox::Ok,
                  this);
  Box.setObjectName(QStringLiteral("MessageBox"));
  Box.setFont(font());  // a dialog does not take its parent's font by itself
  // Runs its own event loop and returns only when the box is closed, so the caller waits here.
  Box.exec();
}

bool TMainForm::ShowErrorDialogChecked() const {
  return ShowErrorDialogCheckBox->isChecked();
}

void TMainForm::RunHandler(const std::function<void()>& Handler) {
  // One handler at a time: one asked for while another runs (a click that
  // got past the filter, a queued call) starts nothing.
  if (HandlerRunning) return;
  HandlerRunning = true;
  SinceEventsServed.start();
  QCoreApplication::instance()->installEventFilter(this);
  try {
    Handler();
  } catch (const std::exception& Error) {
    ShowHandlerError(Error.what());
  } catch (...) {
    ShowHandlerError("Unknown error");
  }
  QCoreApplication::instance()->removeEventFilter(this);
  HandlerRunning = false;
  MirrorCore();
  if (CloseWhenDone) {
    CloseWhenDone = false;
    close();
  }
}

namespace {

// The events by which a user works a control.
bool IsUserInput(QEvent::Type Type) {
  switch (Type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool TMainForm::eventFilter(QObject* Watched, QEvent* Event) {
  // Installed on the application while a handler runs. Boxes the handler
  // opens (messages, errors, dialogs) are windows of their own and answer.
  if (HandlerRunning && IsUserInput(Event->type())) {
    const auto* Widget = qobject_cast<QWidget*>(Watched);
    if (Widget != nullptr && Widget->window() == this) return true;
  }
  return QWidget::eventFilter(Watched, Event);
}

void TMainForm::closeEvent(QCloseEvent* Event) {
  if (HandlerRunning) {
    // The job runs to its end and writes its block; then the window closes.
    CloseWhenDone = true;
    Event->ignore();
    return;
  }
  QWidget::closeEvent(Event);
}

void TMainForm::ShowHandlerError(const std::string& Text) {
  // With a hook set, the text goes there and no box opens, so nothing waits for a click.
  if (HandlerErrorHook) {
    HandlerErrorHook(Text);
    return;
  }
  MirrorCore();  // the box stands over the state the error left behind
  QMessageBox Box(QMessageBox::Critical, QApplication::applicationName(), FromCore(Text),
                  QMessageBox::Ok, this);
  Box.setObjectName(QStringLiteral("ErrorBox"));
  Box.setFont(font());
  Box.exec();
}

// ---- Handlers ----------------------------------------------------------------

void TMainForm::ValidateButtonClick() {
  RunHandler([this] { SkavixCore.ValidateButtonClick(); });
}
void TMainForm::ValidateAllButtonClick() {
  RunHandler([this] { SkavixCore.ValidateAllButtonClick(); });
}
void TMainForm::BenchmarkButtonClick() {
  RunHandler([this] { SkavixCore.BenchmarkButtonClick(); });
}
void TMainForm::RunAllBenchmarksButtonClick() {
  RunHandler([this] { SkavixCore.RunAllBenchmarksButtonClick(); });
}
void TMainForm::BenchTestButtonClick() {
  RunHandler([this] { SkavixCore.BenchTestButtonClick(); });
}
void TMainForm::AlignCheckButtonClick() {
  RunHandler([this] { SkavixCore.AlignCheckButtonClick(); });
}
void TMainForm::TestCaseButtonClick() {
  RunHandler([this] { SkavixCore.TestCaseButtonClick(); });
}
void TMainForm::ClearButtonClick() {
  RunHandler([this] { SkavixCore.ClearButtonClick(); });
}
void TMainForm::FunctionSelectionRadioGroupClick(int Index) {
  RunHandler([this, Index] { SkavixCore.Jobs().SelectIndex(Index); });
}

void TMainForm::RunCommandLine() {
  RunHandler([this] {
    // The test asks whether there is an exit code, not what it is, so a code of 0 ends the program
    // too. An empty result leaves the window open.
    if (const std::optional<int> ExitCode = SkavixCore.RunCommandLine()) {
      // The results file is written and closed: end at once, without
      // handling what is still queued and without asking the window.
      QCoreApplication::exit(*ExitCode);
    }
  });
}

void TMainForm::PrepareUnattendedRun() {
  show();
  raise();
  activateWindow();
  // Paint what is pending while no click can reach the window.
  setEnabled(false);
  // Unlike Repaint, this delivers input events as well, and a disabled window ignores them.
  // Enabling it earlier would let a waiting click start a handler.
  QCoreApplication::processEvents();
  setEnabled(true);
}

void TMainForm::ChartSpeedButtonClick() {
  if (ChartForm == nullptr) {
    ChartForm = new TChartForm(this);
    ChartForm->setFont(font());
    std::map<std::string, int> Offsets;
    for (const TCandidateEntry& Entry : CandidateTable) {
      Offsets[Entry.Name] = EntryOffset64(Entry.Function);
    }
    ChartForm->SetEntryOffsets(Offsets);
  }
  ChartForm->ShowRecords(BenchmarkRecordsOf(SkavixCore.State().Report()));
  ChartForm->show();
  ChartForm->raise();
}

void TMainForm::MirrorChart() {
  // An open chart follows every change of the report: each new benchmark
  // line during a run, a sort, a Clear.
  if (ChartForm != nullptr && ChartForm->isVisible()) {
    ChartForm->ShowRecords(BenchmarkRecordsOf(SkavixCore.State().Report()));
    ChartForm->repaint();
  }
}

void TMainForm::AboutSpeedButtonClick() {
  // The core is not called here, but an exception from the dialog takes the same way as any other
  // handler's.
  RunHandler([this] { AboutForm->ShowModal(); });
}

// The main window: shows the core's state and forwards every click to the
// core's handler of the same name.
#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "session/SkavixCore.h"

class QCheckBox;
class QFileDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QToolButton;
class TAboutForm;
class TChartForm;
class TRadioGroup;

// The contrast ratio of two colours, 1 to 21 (relative luminance, sRGB).
double ContrastRatio(const QColor& A, const QColor& B);
// Usual where it stands out from Background by 4.5:1, else black or white,
// whichever stands out more.
QColor ReadableTextColour(const QColor& Background, const QColor& Usual);

class TMainForm final : public QWidget, public IMainView {
  Q_OBJECT

 public:
  // Receives the text of an error that escaped a handler, in place of the
  // standard error box.
  using THandlerErrorHook = std::function<void(const std::string& Text)>;
  // Shows the save dialog, already set up, and returns the chosen file, or
  // nothing when the user cancels.
  using TSaveDialogRunner = std::function<std::optional<QString>(QFileDialog& Dialog)>;

  // Arguments: the program's command-line arguments without the program name.
  // Hook: where errors of the handlers go, start-up included (none: the
  // standard error box).
  explicit TMainForm(const std::vector<std::string>& Arguments, THandlerErrorHook Hook = {},
                     QWidget* Parent = nullptr);
  ~TMainForm() override;
  TMainForm(const TMainForm&) = delete;
  TMainForm& operator=(const TMainForm&) = delete;

  [[nodiscard]] TSkavixCore& Core() { return SkavixCore; }

  // ---- IMainView ----
  void Repaint() override;
  void MessageBox(const std::string& Caption, const std::string& Text) override;
  [[nodiscard]] bool ShowErrorDialogChecked() const override;
  void PrepareUnattendedRun() override;

  // Runs one handler. An error that escapes it goes to the standard error
  // box (or the hook) and the program goes on; either way the window shows
  // the core's state afterwards.
  void RunHandler(const std::function<void()>& Handler);
  // An empty hook restores the standard error box.
  void SetHandlerErrorHook(THandlerErrorHook Hook) { HandlerErrorHook = std::move(Hook); }
  // An empty runner restores the dialog's own modal run.
  void SetSaveDialogRunner(TSaveDialogRunner Runner) { SaveDialogRunner = std::move(Runner); }
  // The title of the report's print job.
  static constexpr const char* PrintDocumentName = "Skavix Benchmark Results";

  // ---- Controls, under their object names ----
  QFrame* ToolbarPanel = nullptr;
  QToolButton* SaveAsSpeedButton = nullptr;
  QToolButton* PrintSpeedButton = nullptr;
  QToolButton* AboutSpeedButton = nullptr;
  QToolButton* ChartSpeedButton = nullptr;
  QPushButton* ValidateButton = nullptr;
  QPushButton* BenchmarkButton = nullptr;
  QCheckBox* ShowErrorDialogCheckBox = nullptr;
  QLineEdit* AlignCheckEdit = nullptr;
  QPushButton* AlignCheckButton = nullptr;
  QPushButton* TestCaseButton = nullptr;
  QLineEdit* ResultEdit = nullptr;
  TRadioGroup* FunctionSelectionRadioGroup = nullptr;
  std::vector<QLabel*> ReportColumnLabels;
  QPlainTextEdit* ReportRichEdit = nullptr;
  QPushButton* ClearButton = nullptr;
  QPushButton* ValidateAllButton = nullptr;
  QPushButton* RunAllBenchmarksButton = nullptr;
  std::vector<QLabel*> AnalysisLabels;
  QLineEdit* SpreadBench1Edit = nullptr;
  QLineEdit* SpreadBench2Edit = nullptr;
  QLineEdit* FunctionNameEdit = nullptr;
  QLineEdit* MaxSpreadBenchPercentageEdit = nullptr;
  QLineEdit* AlignSpreadBench1Edit = nullptr;
  QLineEdit* AlignSpreadBench2Edit = nullptr;
  QLineEdit* AlignMaxSpreadBenchPercentageEdit = nullptr;
  QLineEdit* AlignFunctionName1Edit = nullptr;
  QLineEdit* AlignFunctionName2Edit = nullptr;
  QPushButton* BenchTestButton = nullptr;
  QPushButton* CloseBitBtn = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QFileDialog* SaveDialog1 = nullptr;
  TAboutForm* AboutForm = nullptr;
  // The results chart window, made on first use.
  TChartForm* ChartForm = nullptr;

 public slots:  // NOLINT(readability-redundant-access-specifiers)
  void ValidateButtonClick();
  void ValidateAllButtonClick();
  void BenchmarkButtonClick();
  void RunAllBenchmarksButtonClick();
  void BenchTestButtonClick();
  void AlignCheckButtonClick();
  void TestCaseButtonClick();
  void ClearButtonClick();
  void SaveButtonClick();
  void PrintSpeedButtonClick();
  void AboutSpeedButtonClick();
  void ChartSpeedButtonClick();
  // The user selected item Index of the radio group.
  void FunctionSelectionRadioGroupClick(int Index);

 protected:
  void resizeEvent(QResizeEvent* Event) override;
  // While a handler runs: drops clicks and keys on the window's controls
  // (no job starts inside another) and keeps a close for its end.
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  void CreateControls();
  void CreateToolbar();
  void CreateLeftColumn();
  void CreateRightColumn();
  void CreateBottom();
  QPushButton* CaptionButton(TButtonId Id);
  QLineEdit* CoreEditBox(TEditBoxId Id);
  void ConnectHandlers();
  void LayOutControls();
  void PlaceReportColumnLabels();
  // The right column's width: its name boxes hold the longest candidate name.
  [[nodiscard]] int RightColumnWidth() const;
  // Copies the core's state into the controls (only what changed).
  void MirrorCore();
  void MirrorReport();
  void MirrorChart();
  void MirrorEditBoxes();
  void ShowHandlerError(const std::string& Text);
  void RunCommandLine();
  void PrintReport();

  TSkavixCore SkavixCore;
  THandlerErrorHook HandlerErrorHook;
  TSaveDialogRunner SaveDialogRunner;
  // The widget of each of the core's controls, by enum value.
  std::array<QLineEdit*, EditBoxCount> EditBoxes{};
  std::array<QPushButton*, ButtonCount> CaptionButtons{};

  // What the controls show, to write only what changed.
  std::array<std::optional<TEditBox>, EditBoxCount> ShownEdits;
  std::vector<std::string> ShownLines;
  std::uint64_t ShownRevision = UINT64_MAX;
  std::uint64_t ShownCaretRequests = 0;
  std::vector<int> ShownTabStops;
  // A handler is running; the window was asked to close meanwhile.
  bool HandlerRunning = false;
  bool CloseWhenDone = false;
  // Since the events were last served during a handler.
  QElapsedTimer SinceEventsServed;
};

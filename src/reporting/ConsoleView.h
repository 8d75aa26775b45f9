// The core's view in the console: message boxes go to standard error, and so
// does the progress of a job: on a terminal a one-line bar redrawn at most
// ten times a second, elsewhere (a CI log, a file) one plain line per
// finished candidate. Either way every report line a candidate adds is
// printed as it comes. Ctrl-C, SIGTERM, a hang-up and a closed standard
// output stop the running job at its next repaint.
#pragma once

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "session/SkavixCore.h"

class TConsoleView final : public IMainView {
 public:
  enum class TProgressMode {
    None,      // nothing but message boxes
    Terminal,  // the redrawn bar, the rows above it
    Lines,     // one plain line per finished candidate
  };
  using TClock = std::chrono::steady_clock;

  // Width: the columns to fit the bar into; 0 asks the terminal (then
  // $COLUMNS, then 80). Stream receives everything (standard error).
  TConsoleView(bool ShowErrors, TProgressMode ProgressMode, int Width = 0,
               std::FILE* Stream = stderr);

  void Attach(const TSkavixCore& Core) { Observed = &Core; }
  // A job of Total candidate runs starts. ShowRows: print each report line
  // the job adds (off for jobs that finish at once, such as Align Check).
  void StartJob(const std::string& Name, int Total, bool ShowRows = true);
  // Prints what the last candidate left unshown and takes the bar away.
  void EndJob();
  // A line of its own on the view's stream, under the bar.
  void WriteLine(const std::string& Text);
  // For a job that is no core job (verify), or a subject outside the
  // registry (a baseline, a loaded routine): a finished subject's row,
  // counted and shown as a report line would be, and what runs now (the
  // bar's subject and status, until the job ends).
  void AddRow(const std::string& Line, bool Failed);
  void ShowRunning(const std::string& Name, const std::string& Status);

  // How far the job has come: the candidates finished (report lines added),
  // how many of them failed, and the time since StartJob.
  [[nodiscard]] const std::string& JobName() const { return Job; }
  [[nodiscard]] int Finished() const { return RowsSeen; }
  [[nodiscard]] int FailedCount() const { return RowsFailed; }
  [[nodiscard]] double ElapsedSeconds() const;
  // How many times the bar was drawn (the rate limit keeps this small).
  [[nodiscard]] long long Redraws() const { return RedrawCount; }

  void Repaint() override;
  void MessageBox(const std::string& Caption, const std::string& Text) override;
  [[nodiscard]] bool ShowErrorDialogChecked() const override { return ShowErrorTexts; }
  void ShowNotice(const std::string& Text) override;

  // Installs the handler of SIGINT, SIGTERM and SIGHUP (the terminal or the
  // SSH session closed) without SA_RESTART, so that a blocked read returns.
  // InterruptRequested tells whether one fired or standard output has lost
  // its reader (a closed pipe: nobody is left to take the results),
  // InterruptSignal with which signal (0 when none).
  static void CatchInterrupts();
  // The default effect of those signals again: the process ends at once.
  static void ReleaseInterrupts();
  static bool InterruptRequested();
  static int InterruptSignal();

  // The bar for these figures, at most Width - 1 characters wide.
  static std::string ProgressText(const std::string& JobText, int Done, int Total,
                                  const std::string& Candidate, const std::string& Status,
                                  double Elapsed, int Width);
  // "0:42", "12:05", "1:02:03".
  static std::string Duration(double Seconds);

 private:
  void TakeNewRows();
  void PrintRow(const std::string& Line);
  void DrawBar(bool Force);
  void ClearBar();
  [[nodiscard]] std::string CurrentName() const;

  bool ShowErrorTexts;
  TProgressMode Mode;
  int Columns;
  std::FILE* Out;
  const TSkavixCore* Observed = nullptr;

  std::string Job;
  int JobTotal = 0;
  bool ShowRows = true;
  TClock::time_point Started;
  // Report lines already shown, by text, so that a sort between two repaints
  // does not hide which line is new.
  std::map<std::string, int> SeenLines;
  int ReportCountSeen = 0;
  int RowsSeen = 0;
  int RowsFailed = 0;

  // What ShowRunning said, for a job without a core.
  bool Running = false;
  std::string RunningName;
  std::string RunningStatus;

  bool BarShown = false;
  TClock::time_point LastDraw;
  std::string LastBarKey;
  std::string LastBarName;
  // Whether the core has repainted since the job started: before that its
  // selection is the one before the job, not what the job runs.
  bool SubjectKnown = false;
  long long RedrawCount = 0;
};

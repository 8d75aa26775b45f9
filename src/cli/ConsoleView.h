// The core's view in the console: message boxes go to standard error,
// progress goes to standard error only when it is a terminal, and Ctrl-C
// stops the running job at its next repaint.
#pragma once

#include <string>

#include "core/SkavixCore.h"

class TConsoleView final : public IMainView {
 public:
  TConsoleView(bool ShowErrors, bool ShowProgress);

  void Attach(const TSkavixCore& Core) { Observed = &Core; }
  // A job of Total candidate runs starts; progress counts selections.
  void StartJob(const std::string& Name, int Total);
  // The front end steps the candidates itself: candidate Done of the job starts.
  void StartCandidate(int Done);
  void EndJob();

  void Repaint() override;
  void MessageBox(const std::string& Caption, const std::string& Text) override;
  [[nodiscard]] bool ShowErrorDialogChecked() const override { return ShowErrorTexts; }
  void ShowNotice(const std::string& Text) override;

  // Installs the handler of SIGINT and SIGTERM (without SA_RESTART, so that
  // a blocked read returns); InterruptRequested tells whether it fired,
  // InterruptSignal with which signal (0 when none).
  static void CatchInterrupts();
  static bool InterruptRequested();
  static int InterruptSignal();

 private:
  void DrawProgress();

  bool ShowErrorTexts;
  bool ShowProgressLine;
  const TSkavixCore* Observed = nullptr;
  std::string JobName;
  int JobTotal = 0;
  int CandidatesSeen = 0;
  int LastIndex = -2;
  bool Drawn = false;
};

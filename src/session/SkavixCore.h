// The session of the program: its run state, the jobs that work on it and
// the window's handlers, with no user-interface toolkit in sight. The
// handlers with the window's names run a job (TSkavixJobs) and show its
// records in the report, the edit boxes and the captions; the window
// forwards every click to the handler of the same name here and mirrors
// State() whenever the core asks for a repaint. The console runs Jobs()
// and reads State(), never a handler.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "session/SessionState.h"
#include "session/SkavixJobs.h"
#include "validation/ParallelValidation.h"
#include "view/MainView.h"

class TSkavixCore {
 public:
  static constexpr const char* DesignCaption = "Skavix B & V for Quillmor Version 1.3.1";

  explicit TSkavixCore(IMainView& View);
  TSkavixCore(const TSkavixCore&) = delete;
  TSkavixCore& operator=(const TSkavixCore&) = delete;

  // The jobs and the operations that show their records.
  [[nodiscard]] TSkavixJobs& Jobs() { return JobRunner; }
  // What the window mirrors, read only.
  [[nodiscard]] const TSessionState& State() const { return StateView; }

  // ---- The window's handlers ------------------------------------------------------
  // Runs the start-up sequence; Arguments are the program's command-line
  // arguments (without the program name).
  void FormCreate(const std::vector<std::string>& Arguments = {});
  void FunctionSelectionRadioGroupClick();
  void ClearButtonClick();
  void ValidateButtonClick();
  void ValidateAllButtonClick();
  // Validate All over Subjects in place of the registry, as its button runs
  // it: each in turn is made the current candidate (tests validate candidates
  // of their own so).
  void ValidateAllOf(const std::vector<TValidationSubject>& Subjects,
                     const TSkavixJobs::TValidateOptions& Options);
  void BenchmarkButtonClick();
  void RunAllBenchmarksButtonClick();
  void BenchTestButtonClick();
  void AlignCheckButtonClick();
  void TestCaseButtonClick();
  // The command-line job, once the window is shown. Returns the exit code
  // with which the program must end at once after a job, nothing when the
  // window stays open.
  [[nodiscard]] std::optional<int> RunCommandLine();

 private:
  void SetButtonCaption(TButtonId Id, std::string Caption);
  void Repaint();
  // The end of Validate All: the status text, the caption, the block.
  void FinishValidateAll();
  // Benchmark All's button around one run: the check of its results file,
  // its caption and a repaint before; its caption and its block after.
  void StartBenchmarkAllRun();
  void FinishBenchmarkAllRun();
  // As Benchmark All's button shows a record: then the report's first lines.
  void ShowBenchmarkAllRecord(TBenchmarkRecord Record);

  TSessionData Data;
  TSkavixJobs JobRunner;
  TSessionState StateView;
};

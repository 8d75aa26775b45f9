// The session's run state and the read-only view of it that the front ends
// mirror. The jobs (session/SkavixJobs.h) and the window's handlers
// (session/SkavixCore.h) write it; the window repaints from TSessionState
// whenever the core asks, and the console reads its records and boxes there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "measurement/Benchmark.h"
#include "records/Report.h"
#include "results/ResultFiles.h"
#include "session/Analysis.h"
#include "validation/TestSets.h"
#include "validation/Validation.h"
#include "validation/ValidationTrace.h"
#include "view/MainView.h"
#include "view/ViewState.h"

// Validation's progress and failures in the view: a repaint, the message box.
class TViewProgress final : public IValidationProgress {
 public:
  explicit TViewProgress(IMainView& View) : View(View) {}
  void Progressed(const TValidationProgress& /*Now*/) override { View.Repaint(); }
  [[nodiscard]] bool ShowsFailures() const override { return View.ShowErrorDialogChecked(); }
  void ShowFailure(const std::string& Text) override { View.MessageBox("Error", Text); }

 private:
  IMainView& View;
};

// The run state itself, owned by TSkavixCore and written only by the jobs
// and the handlers of this library.
struct TSessionData {
  TSessionData(IMainView& View, std::string Caption)
      : MainView(View),
        WindowCaption(std::move(Caption)),
        ValidationShown(View),
        Validator(ValidationShown) {}

  IMainView& MainView;
  TReport ReportLines;
  std::string WindowCaption;
  TViewState ViewState;
  TViewProgress ValidationShown;
  TValidation Validator;
  TBenchmark Bench;
  std::optional<TSpreadResult> RepeatResult;
  std::optional<TSpreadResult> AlignResult;
  int SelectedIndex = 0;
  std::vector<int> TabStopsPoints;
  std::vector<std::string> Arguments;
  bool CommandLinePending = false;
  TResultFiles Files;
};

// What the window shows and the console reads, read only.
class TSessionState {
 public:
  explicit TSessionState(const TSessionData& Data) : D(Data) {}

  // ---- The window's controls --------------------------------------------------------
  [[nodiscard]] const std::string& Caption() const { return D.WindowCaption; }
  [[nodiscard]] const std::string& StatusText() const { return D.Validator.StatusText(); }
  [[nodiscard]] const TProgress& Progress() const { return D.Validator.Progress(); }
  [[nodiscard]] const TReport& Report() const { return D.ReportLines; }
  [[nodiscard]] const TViewState& Controls() const { return D.ViewState; }
  [[nodiscard]] const TEditBox& Edit(TEditBoxId Id) const { return D.ViewState.Edit(Id); }
  [[nodiscard]] const std::string& ButtonCaption(TButtonId Id) const {
    return D.ViewState.ButtonCaption(Id);
  }
  [[nodiscard]] int RadioIndex() const { return D.SelectedIndex; }
  [[nodiscard]] const std::vector<int>& ReportTabStops() const { return D.TabStopsPoints; }
  // True once start-up has posted the command-line job; the window then
  // queues RunCommandLine to run once it is shown.
  [[nodiscard]] bool CommandLinePosted() const { return D.CommandLinePending; }

  // ---- What the analyses found ------------------------------------------------------
  // What the spread analyses show in their edit boxes, none while they show no pair.
  [[nodiscard]] const std::optional<TSpreadResult>& RepeatSpread() const { return D.RepeatResult; }
  [[nodiscard]] const std::optional<TSpreadResult>& AlignSpread() const { return D.AlignResult; }
  // The algorithm whose copies the last Align Check found at one digit, or
  // empty (its edit box).
  [[nodiscard]] const std::string& AlignClash() const {
    return D.ViewState.Edit(TEditBoxId::AlignCheckEdit).Text;
  }

  // ---- The parts behind them ----------------------------------------------------------
  // The cases, the trap, the status text and progress they show, the test table.
  [[nodiscard]] const TValidation& Validation() const { return D.Validator; }
  // The last call of the failure trap, if any since the program started.
  [[nodiscard]] const std::optional<TValidationFailure>& LastValidationFailure() const {
    return D.Validator.LastFailure();
  }
  // The progress bar settings made while the current candidate was last validated.
  [[nodiscard]] const std::vector<TProgressSet>& ProgressSets() const {
    return D.Validator.ProgressSets();
  }
  [[nodiscard]] const std::vector<TTestSet>& TestSets() const { return D.Validator.TestSets(); }
  // The counter, the run times and the timed runs.
  [[nodiscard]] const TBenchmark& Benchmark() const { return D.Bench; }
  [[nodiscard]] std::int64_t CounterFrequency() const { return D.Bench.CounterFrequency(); }
  [[nodiscard]] const std::vector<std::int64_t>& RunTimes() const { return D.Bench.RunTimes(); }
  // The names of the results files and the blocks written to them.
  [[nodiscard]] const TResultFiles& ResultFiles() const { return D.Files; }
  [[nodiscard]] const std::string& ValidationFileName() const {
    return D.Files.ValidationFileName();
  }
  [[nodiscard]] const std::string& BenchmarkFileName() const { return D.Files.BenchmarkFileName(); }
  [[nodiscard]] const std::string& ResultsFileName() const { return D.Files.ResultsFileName(); }
  // Whether Validate All and Benchmark All append their blocks to the results files.
  [[nodiscard]] bool ResultFilesEnabled() const { return D.Files.Enabled(); }

 private:
  const TSessionData& D;
};

// The run state of the program and every job it runs, with no user-interface
// toolkit in sight. The jobs (Validate All, Benchmark All, Bench Test, Align
// Check, Test Case) hand out records and show nothing; the handlers with the
// window's names run a job and show its records in the report, the edit
// boxes and the captions. The window (and the console front end) mirror this
// state whenever the core asks for a repaint; the window forwards every
// click to the handler of the same name here, the console calls the jobs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "contract/Candidate.h"
#include "measurement/Benchmark.h"
#include "records/Report.h"
#include "results/ResultFiles.h"
#include "session/Analysis.h"
#include "validation/ParallelValidation.h"
#include "validation/TestSets.h"
#include "validation/Validation.h"
#include "validation/ValidationTrace.h"
#include "view/MainView.h"
#include "view/ViewState.h"

class TSkavixCore {
 public:
  static constexpr const char* DesignCaption = "Skavix B & V for Quillmor Version 1.3.1";

  explicit TSkavixCore(IMainView& View);

  // ---- Start-up and selection ------------------------------------------------
  // Runs the start-up sequence; Arguments are the program's command-line
  // arguments (without the program name).
  void FormCreate(const std::vector<std::string>& Arguments = {});
  // Sets the radio group's index; when it changes, runs the selection handler
  // (as the toolkit does for a radio group).
  void SelectIndex(int Index);
  void FunctionSelectionRadioGroupClick();
  void ClearButtonClick();

  // ---- Jobs ------------------------------------------------------------------------
  // Each job makes its candidates the selection in turn (as a click on the
  // radio group does) and hands every record to Each as soon as it is made,
  // in run order. A job writes no report line, caption or file; it repaints
  // before each candidate is timed, and the benchmark's pass results go to
  // the hidden ResultEdit, as every sub-benchmark's do.
  using TVerdictSink = std::function<void(TValidationRecord)>;
  using TBenchmarkSink = std::function<void(TBenchmarkRecord)>;
  // How a job validates: on Workers threads (1: one candidate after another
  // on this thread, as the buttons do) and whether the reference results of
  // the cases whose arguments never change are worked out once for the job.
  // Every setting gives the same lines, records, texts, boxes, block and
  // generator state as the buttons' serial run.
  struct TValidateOptions {
    int Workers = 1;
    bool KeepReferenceResults = false;
  };
  // Validate All: every candidate, from the last (72) down to the first.
  void ValidateAll(const TValidateOptions& Options, const TVerdictSink& Each);
  // The candidates at Indexes, in that order.
  void ValidateEach(const std::vector<int>& Indexes, const TValidateOptions& Options,
                    const TVerdictSink& Each);
  // Benchmark All: every candidate, from the last down to the first.
  void BenchmarkAll(const TBenchmarkSink& Each);
  // One run of Bench Test: its number (0 for the first) and its records, in
  // run order.
  struct TBenchTestRun {
    int Run = 0;
    std::vector<TBenchmarkRecord> Records;
  };
  // What Bench Test hands out: the start of each run (may be empty), every
  // record as soon as it is made, and each run once its last record is out
  // (may be empty).
  struct TBenchTestSink {
    std::function<void(int Run)> RunStarts;
    TBenchmarkSink Each;
    std::function<void(const TBenchTestRun&)> RunEnds;
  };
  // Bench Test: Benchmark All Runs times in a row.
  static constexpr int BenchTestRuns = 6;
  void BenchTest(const TBenchTestSink& Sink, int Runs = BenchTestRuns);
  // The candidates at Indexes, in that order.
  void BenchmarkEach(const std::vector<int>& Indexes, const TBenchmarkSink& Each);
  // Test Case: the copies of Skavix_MVR_Pas_16 and Skavix_MVR_Pas_18 (4 .. 11).
  void TestCase(const TBenchmarkSink& Each);
  // Align Check: every candidate's align digit, from the first to the last.
  [[nodiscard]] std::vector<TAlignRecord> AlignCheck();

  // ---- Showing records (the report, the edit boxes) ------------------------------
  // A verdict's line, then a repaint (none after an error ended the run).
  void ShowVerdict(TValidationRecord Record);
  // A benchmark's line, then a repaint (none for a failure line).
  void ShowBenchmark(TBenchmarkRecord Record);
  // As Benchmark shows its record: the line, the sort, then both analyses.
  void ShowBenchmarkAsButton(TBenchmarkRecord Record);
  // As the runs over several candidates show each: the line, both analyses,
  // then the sort.
  void ShowBenchmarkOfRun(TBenchmarkRecord Record);
  // Align Check's lines; when the whole report then holds a clash, the
  // first clash's group in its edit box, on red.
  void ShowAlignCheck(std::vector<TAlignRecord> Records);

  // ---- Validation --------------------------------------------------------------
  void ValidateButtonClick();
  void ValidateAllButtonClick();
  // Validate All over Subjects in place of the registry, as its button runs
  // it: each in turn is made the current candidate (tests validate candidates
  // of their own so).
  void ValidateAllOf(const std::vector<TValidationSubject>& Subjects,
                     const TValidateOptions& Options);
  void ValidationFailureTrap(std::int32_t N, CountedString SubStr, CountedString S,
                             std::int32_t Offset) {
    Validator.ValidationFailureTrap(N, SubStr, S, Offset);
  }
  // The cases, the trap, the status text and progress they show, the test table.
  [[nodiscard]] TValidation& Validation() { return Validator; }
  [[nodiscard]] const TValidation& Validation() const { return Validator; }
  // The last call of the failure trap, if any since the program started.
  [[nodiscard]] const std::optional<TValidationFailure>& LastValidationFailure() const {
    return Validator.LastFailure();
  }
  // The progress bar settings made while the current candidate was last validated.
  [[nodiscard]] const std::vector<TProgressSet>& ProgressSets() const {
    return Validator.ProgressSets();
  }

  // ---- Benchmarks and analyses ---------------------------------------------------
  void BenchmarkButtonClick();
  void RunAllBenchmarksButtonClick();
  void BenchTestButtonClick();
  void AlignCheckButtonClick();
  void TestCaseButtonClick();
  // The two timed sub-benchmarks on the current candidate: the score of the
  // fastest of ten runs.
  double RunSubBench1() { return Bench.RunSubBench(SubBenchDefinitions()[0]); }
  double RunSubBench2() { return Bench.RunSubBench(SubBenchDefinitions()[1]); }
  // Appends the current candidate's benchmark line, or its failure line.
  void BenchmarkCandidate();
  void SortReportByTotal() { ::SortReportByTotal(ReportLines); }
  // The analyses in their edit boxes, repainted at every worse pair found.
  void AnalyseRepeatSpread();
  void AnalyseAlignSpread();
  // What the spread analyses show in their edit boxes, none while they show no pair.
  [[nodiscard]] const std::optional<TSpreadResult>& RepeatSpread() const { return RepeatResult; }
  [[nodiscard]] const std::optional<TSpreadResult>& AlignSpread() const { return AlignResult; }
  // The counter, the run times and the timed runs.
  [[nodiscard]] const TBenchmark& Benchmark() const { return Bench; }

  // ---- Result files and the command line -----------------------------------------
  using TResultBlockKind = ::TResultBlockKind;
  // Appends a block (two header lines, every report line, one empty line) to
  // the results file FileName in the current directory; on any error the
  // file keeps its previous content and the error is passed on.
  // While another program holds the file, the status bar says so after a
  // second and the view hears it once.
  void AppendResultBlock(TResultBlockKind Kind, const std::string& FileName);
  // Writes the report's lines to FileName, replacing its content.
  void SaveReportToFile(const std::string& FileName) const;
  // Before a job that ends with a block: raises at once when FileName is no
  // plain file or cannot be written, so that no work is lost to it.
  void CheckResultFileWritable(const std::string& FileName) const { Files.CheckWritable(FileName); }
  // The command-line job, once the window is shown. Returns the exit code
  // with which the program must end at once after a job, nothing when the
  // window stays open.
  [[nodiscard]] std::optional<int> RunCommandLine();

  // ---- Front ends without a window --------------------------------------------------
  // Whether Validate All and Benchmark All append their blocks to the results files.
  void SetResultFilesEnabled(bool Enabled) { Files.SetEnabled(Enabled); }
  [[nodiscard]] bool ResultFilesEnabledState() const { return Files.Enabled(); }
  // Deletes the validation and the benchmark results file where they exist
  // (only plain files: EFileError for a link, FIFO, device or read-only file).
  void DeleteResultFiles() const { Files.DeleteFiles(); }
  // The names of the results files and the blocks written to them.
  [[nodiscard]] const TResultFiles& ResultFiles() const { return Files; }

  // ---- Routines outside the registry (the baselines) ------------------------------
  // Runs the validation chain on Function under Name, as the current
  // candidate for the time of the run, and returns its record. The report,
  // the selection and the results files stay as they were.
  [[nodiscard]] TValidationRecord ValidateFunction(const std::string& Name,
                                                   CandidateFunction Function);
  // Times Function under Name as Benchmark does the selected candidate and
  // returns its record, without adding it to the report. KeepsContract false:
  // its timed answers are not held to the reference's.
  [[nodiscard]] TBenchmarkRecord BenchmarkFunction(const std::string& Name,
                                                   CandidateFunction Function,
                                                   bool KeepsContract = true);

  // ---- State the window mirrors -----------------------------------------------------
  [[nodiscard]] const std::string& Caption() const { return WindowCaption; }
  [[nodiscard]] const std::string& StatusText() const { return Validator.StatusText(); }
  [[nodiscard]] const TProgress& Progress() const { return Validator.Progress(); }
  [[nodiscard]] const TReport& Report() const { return ReportLines; }
  [[nodiscard]] TReport& Report() { return ReportLines; }
  [[nodiscard]] const TViewState& Controls() const { return ViewState; }
  [[nodiscard]] const TEditBox& Edit(TEditBoxId Id) const { return ViewState.Edit(Id); }
  [[nodiscard]] const std::string& ButtonCaption(TButtonId Id) const {
    return ViewState.ButtonCaption(Id);
  }
  // The algorithm whose copies the last Align Check found at one digit, or
  // empty (its edit box).
  [[nodiscard]] const std::string& AlignClash() const {
    return ViewState.Edit(TEditBoxId::AlignCheckEdit).Text;
  }
  [[nodiscard]] int RadioIndex() const { return SelectedIndex; }
  [[nodiscard]] std::vector<int> ReportTabStops() const { return TabStopsPoints; }
  // True once start-up has posted the command-line job; the window then
  // queues RunCommandLine to run once it is shown.
  [[nodiscard]] bool CommandLinePosted() const { return CommandLinePending; }

  // ---- Run state owned by the window ---------------------------------------------------
  [[nodiscard]] std::int64_t CounterFrequency() const { return Bench.CounterFrequency(); }
  [[nodiscard]] const std::vector<std::int64_t>& RunTimes() const { return Bench.RunTimes(); }
  [[nodiscard]] const std::string& ValidationFileName() const { return Files.ValidationFileName(); }
  [[nodiscard]] const std::string& BenchmarkFileName() const { return Files.BenchmarkFileName(); }
  [[nodiscard]] const std::string& ResultsFileName() const { return Files.ResultsFileName(); }
  [[nodiscard]] const std::vector<TTestSet>& TestSets() const { return Validator.TestSets(); }
  [[nodiscard]] IMainView& View() const { return MainView; }

 private:
  void SetEdit(TEditBoxId Id, std::string Text) { ViewState.SetEdit(Id, std::move(Text)); }
  void SetEditColor(TEditBoxId Id, std::optional<TColor> Color) {
    ViewState.SetEditColor(Id, Color);
  }
  void SetButtonCaption(TButtonId Id, std::string Caption) {
    ViewState.SetButtonCaption(Id, std::move(Caption));
  }
  void Repaint() { MainView.Repaint(); }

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

  // Validates Subjects in turn: Select(K), then its record to Each.
  void ValidateSubjects(const std::vector<TValidationSubject>& Subjects,
                        const TValidateOptions& Options, const std::function<void(int)>& Select,
                        const TVerdictSink& Each);
  // The benchmark record of the selected candidate.
  TBenchmarkRecord BenchmarkSelected();
  // The end of Validate All: the status text, the caption, the block.
  void FinishValidateAll();
  // Benchmark All's button around one run: the check of its results file,
  // its caption and a repaint before; its caption and its block after.
  void StartBenchmarkAllRun();
  void FinishBenchmarkAllRun();
  // As Benchmark All's button shows a record: then the report's first lines.
  void ShowBenchmarkAllRecord(TBenchmarkRecord Record);

  IMainView& MainView;
  TReport ReportLines;
  std::string WindowCaption = DesignCaption;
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

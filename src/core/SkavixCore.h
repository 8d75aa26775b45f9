// The run state of the program and every job it runs, with no user-interface
// toolkit in sight. The window (and the console front end) mirror this state
// whenever the core asks for a repaint, and forward every click to the
// handler of the same name here.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "contract/Candidate.h"
#include "core/MainView.h"
#include "core/ParallelValidation.h"
#include "core/Report.h"
#include "core/TestSets.h"
#include "core/Validation.h"
#include "core/ValidationTrace.h"

struct TSubBenchDefinition;

struct TColor {
  std::uint8_t R = 0;
  std::uint8_t G = 0;
  std::uint8_t B = 0;
  friend bool operator==(const TColor&, const TColor&) = default;
};

inline constexpr TColor GreenColor{0, 128, 0};
inline constexpr TColor YellowColor{255, 255, 0};
inline constexpr TColor RedColor{255, 0, 0};

// A single-line edit box: its text and its background (none: the tooltip
// background it has on the form).
struct TEditBox {
  std::string Text;
  std::optional<TColor> Color;
};

class TSkavixCore {
 public:
  // The names of the window's single-line edit boxes, in window order.
  static const std::vector<std::string>& EditBoxNames();
  // The buttons whose captions the jobs change, with their design captions.
  static const std::map<std::string, std::string>& DesignButtonCaptions();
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

  // ---- Validation --------------------------------------------------------------
  void ValidateButtonClick();
  void ValidateAllButtonClick();
  // How a job validates: on Workers threads (1: one candidate after another
  // on this thread, as the buttons do) and whether the reference results of
  // the cases whose arguments never change are worked out once for the job.
  // Every setting gives the same lines, records, texts, boxes, block and
  // generator state as the buttons' serial run.
  struct TValidateOptions {
    int Workers = 1;
    bool KeepReferenceResults = false;
  };
  // Validate All, as its button runs it.
  void ValidateAll(const TValidateOptions& Options);
  // The Validate button for each of Indexes in turn; Before(K) runs before
  // the K-th of them (from 0) is selected.
  void ValidateEach(const std::vector<int>& Indexes, const TValidateOptions& Options,
                    const std::function<void(int)>& Before = {});
  // Validate All over Subjects in place of the registry: each in turn is made
  // the current candidate (tests validate candidates of their own so).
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

  // ---- Result files and the command line -----------------------------------------
  enum class TResultBlockKind { Validation, Benchmark };
  // Appends a block (two header lines, every report line, one empty line) to
  // the results file FileName in the current directory; on any error the
  // file keeps its previous content and the error is passed on.
  void AppendResultBlock(TResultBlockKind Kind, const std::string& FileName);
  // Writes the report's lines to FileName, replacing its content.
  void SaveReportToFile(const std::string& FileName) const;
  // Before a job that ends with a block: raises at once when FileName is no
  // plain file or cannot be written, so that no work is lost to it.
  void CheckResultFileWritable(const std::string& FileName) const;
  // The command-line job, once the window is shown. Returns the exit code
  // with which the program must end at once after a job, nothing when the
  // window stays open.
  [[nodiscard]] std::optional<int> RunCommandLine();

  // ---- Front ends without a window --------------------------------------------------
  // Whether Validate All and Benchmark All append their blocks to the results files.
  void SetResultFilesEnabled(bool Enabled) { ResultFilesEnabled = Enabled; }
  [[nodiscard]] bool ResultFilesEnabledState() const { return ResultFilesEnabled; }
  // Deletes the validation and the benchmark results file where they exist.
  void DeleteResultFiles() const;

  // ---- Routines outside the registry (the baselines) ------------------------------
  // Runs the validation chain on Function under Name, as the current
  // candidate for the time of the run, and returns its record. The report,
  // the selection and the results files stay as they were.
  [[nodiscard]] TValidationRecord ValidateFunction(const std::string& Name,
                                                   CandidateFunction Function);
  // Times Function under Name as Benchmark does the selected candidate and
  // returns its record, without adding it to the report.
  [[nodiscard]] TBenchmarkRecord BenchmarkFunction(const std::string& Name,
                                                   CandidateFunction Function);

  // ---- State the window mirrors -----------------------------------------------------
  [[nodiscard]] const std::string& Caption() const { return WindowCaption; }
  [[nodiscard]] const std::string& StatusText() const { return Validator.StatusText(); }
  [[nodiscard]] const TProgress& Progress() const { return Validator.Progress(); }
  [[nodiscard]] const TReport& Report() const { return ReportLines; }
  [[nodiscard]] TReport& Report() { return ReportLines; }
  [[nodiscard]] const TEditBox& Edit(const std::string& Name) const;
  [[nodiscard]] const std::string& ButtonCaption(const std::string& Name) const;
  [[nodiscard]] int RadioIndex() const { return SelectedIndex; }
  [[nodiscard]] std::vector<int> ReportTabStops() const { return TabStopsPoints; }
  // True once start-up has posted the command-line job; the window then
  // queues RunCommandLine to run once it is shown.
  [[nodiscard]] bool CommandLinePosted() const { return CommandLinePending; }

  // ---- Run state owned by the window ---------------------------------------------------
  [[nodiscard]] std::int64_t CounterFrequency() const { return Frequency; }
  [[nodiscard]] const std::vector<std::int64_t>& RunTimes() const { return Runs; }
  [[nodiscard]] const std::string& ValidationFileName() const { return ValidationFile; }
  [[nodiscard]] const std::string& BenchmarkFileName() const { return BenchmarkFile; }
  [[nodiscard]] const std::string& ResultsFileName() const { return ResultsFile; }
  [[nodiscard]] const std::vector<TTestSet>& TestSets() const { return Validator.TestSets(); }
  [[nodiscard]] IMainView& View() const { return MainView; }

 private:
  void SetEdit(const std::string& Name, const std::string& Text);
  void SetEditColor(const std::string& Name, std::optional<TColor> Color);
  void SetButtonCaption(const std::string& Name, const std::string& Caption);
  void Repaint() { MainView.Repaint(); }

  // Start-up steps that belong to the later subsystems.
  void ReadCounterFrequency();
  void ComputeResultFileNames();

  // Validates the current candidate and appends its verdict line.
  void ValidateCurrentCandidate();
  // Appends a verdict line and repaints (not after an error ended the run).
  void AddVerdict(TValidationRecord Record);
  // Validate All over Subjects; Select(K) makes the K-th the current candidate.
  void ValidateAllSubjects(const std::vector<TValidationSubject>& Subjects,
                           const TValidateOptions& Options, const std::function<void(int)>& Select);
  // Validates Subjects in turn: Select(K), its verdict line, then Done(K).
  void ValidateSubjects(const std::vector<TValidationSubject>& Subjects,
                        const TValidateOptions& Options, const std::function<void(int)>& Select,
                        const std::function<void(int)>& Done);

  // ---- benchmarks and analyses (Benchmark.cpp, Analysis.cpp) ----
  // The two timed sub-benchmarks: the score of the fastest of ten runs.
  double RunSubBench1();
  double RunSubBench2();
  // Times the runs of one sub-benchmark and scores the fastest.
  double RunSubBench(const TSubBenchDefinition& Definition);
  // Appends the current candidate's benchmark line, or its failure line.
  void BenchmarkCandidate();
  // Both sub-benchmarks of the current candidate under Name: its record, a
  // failed one when a sub-benchmark raised (only EJobInterrupted passes).
  TBenchmarkRecord MeasureCurrentCandidate(const std::string& Name);
  void SortReportByTotal();
  void AnalyseRepeatSpread();
  void AnalyseAlignSpread();
  // One step of the runs over several candidates: the benchmark of the
  // selected candidate, both analyses, then the sort.
  void BenchmarkAnalyseAndSort();
  // The run times of the last sub-benchmark, in seconds.
  [[nodiscard]] std::vector<double> RunTimesInSeconds() const;
  friend class TBenchmarkProbe;  // tests reach the sub-benchmarks through it
  // (end of benchmark members)

  // ---- result files and command line (ResultFiles.cpp, CommandLine.cpp) ----
  static std::string ResultHeaderLine1(TResultBlockKind Kind);
  static std::string ResultHeaderLine2();
  // (end of result-file members)

  IMainView& MainView;
  TReport ReportLines;
  std::string WindowCaption = DesignCaption;
  TValidation Validator;
  std::map<std::string, TEditBox> Edits;
  std::map<std::string, std::string> ButtonCaptions;
  int SelectedIndex = 0;
  std::vector<int> TabStopsPoints;
  std::vector<std::string> Arguments;
  bool CommandLinePending = false;

  std::int64_t Frequency = 0;
  std::vector<std::int64_t> Runs;
  std::string ValidationFile;
  std::string BenchmarkFile;
  std::string ResultsFile;
  std::optional<std::vector<std::string>> ResultFileLines;
  bool ResultFilesEnabled = true;
};

#include "session/SkavixCore.h"

#include "measurement/Registry.h"
#include "measurement/Workload.h"
#include "sysinfo/QuillmorCPUID.h"
#include "sysinfo/SystemInfoUnit.h"

TSkavixCore::TSkavixCore(IMainView& View)
    : Data(View, DesignCaption), JobRunner(Data), StateView(Data) {
  // Every edit box starts with its own name as design-time text, the report
  // with one design-time line; start-up removes both.
  Data.ReportLines.Add("BenchmarkResultsRichEdit");
}

void TSkavixCore::FormCreate(const std::vector<std::string>& ProgramArguments) {
  // 1. Empty every edit box, the invisible ResultEdit too.
  Data.ViewState.ClearEditTexts();
  Data.RepeatResult.reset();
  Data.AlignResult.reset();
  // 2. Clear the report.
  Data.ReportLines.Clear();
  // 3. Tab stops of the benchmark line's columns, in points.
  Data.TabStopsPoints = {95, 125, 170, 225};
  // 4. The benchmark workload.
  BuildBenchmarkWorkload();
  // 5. Select the radio group's item as if it had been clicked.
  FunctionSelectionRadioGroupClick();
  // 6. The fixed validation test table.
  Data.Validator.BuildTestTable();
  // 7. The counter frequency; on failure the remaining steps are skipped.
  Data.Bench.ReadCounterFrequency();
  // 8. One slot per timed run.
  Data.Bench.PrepareRunTimes();
  // 9. The caption: build and processor description.
  Data.WindowCaption = Data.WindowCaption + "   (" + CompilerNameText() + " with " +
                       CompilerSettingsText() + ") (" + TargetName(ProcessorTarget) + " : " +
                       InstructionSetText() + ")";
  // 10. The three result-file names.
  Data.Files.ComputeNames();
  // 11. The scratch list result files are composed in.
  Data.Files.CreateScratchList();
  // 12. Any argument at all posts the command-line job.
  Data.Arguments = ProgramArguments;
  Data.CommandLinePending = !Data.Arguments.empty();
}

void TSkavixCore::FunctionSelectionRadioGroupClick() {
  JobRunner.SelectCurrentCandidate();
}

void TSkavixCore::ClearButtonClick() {
  Data.ReportLines.Clear();
}

void TSkavixCore::SetButtonCaption(TButtonId Id, std::string Caption) {
  Data.ViewState.SetButtonCaption(Id, std::move(Caption));
}

void TSkavixCore::Repaint() {
  Data.MainView.Repaint();
}

// ---- The window's handlers: each runs a job and shows its records ----

void TSkavixCore::ValidateButtonClick() {
  SetButtonCaption(TButtonId::ValidateButton, "Running");
  JobRunner.ShowVerdict(Data.Validator.ValidateCandidate(
      CandidateTable.at(static_cast<std::size_t>(Data.SelectedIndex)).Name));
  Data.Validator.SetStatusText("Validate Completed");
  SetButtonCaption(TButtonId::ValidateButton, "Validate");
}

void TSkavixCore::ValidateAllButtonClick() {
  JobRunner.CheckResultFileWritable(Data.Files.ValidationFileName());
  SetButtonCaption(TButtonId::ValidateAllButton, "Running");
  JobRunner.ValidateAll(TSkavixJobs::TValidateOptions{}, [this](TValidationRecord Record) {
    JobRunner.ShowVerdict(std::move(Record));
  });
  FinishValidateAll();
}

void TSkavixCore::ValidateAllOf(const std::vector<TValidationSubject>& Subjects,
                                const TSkavixJobs::TValidateOptions& Options) {
  JobRunner.CheckResultFileWritable(Data.Files.ValidationFileName());
  SetButtonCaption(TButtonId::ValidateAllButton, "Running");
  JobRunner.ValidateSubjects(
      Subjects, Options, [&Subjects](int K) { CurrentCandidate = Subjects.at(K).Function; },
      [this](TValidationRecord Record) { JobRunner.ShowVerdict(std::move(Record)); });
  FinishValidateAll();
}

void TSkavixCore::FinishValidateAll() {
  Data.Validator.SetStatusText("Validate All Completed");
  SetButtonCaption(TButtonId::ValidateAllButton, "Validate All");
  JobRunner.AppendResultBlock(TResultBlockKind::Validation, Data.Files.ValidationFileName());
}

void TSkavixCore::BenchmarkButtonClick() {
  SetButtonCaption(TButtonId::BenchmarkButton, "Running");
  JobRunner.ShowBenchmarkAsButton(JobRunner.BenchmarkSelected());
  SetButtonCaption(TButtonId::BenchmarkButton, "Benchmark");
}

void TSkavixCore::RunAllBenchmarksButtonClick() {
  StartBenchmarkAllRun();
  JobRunner.BenchmarkAll(
      [this](TBenchmarkRecord Record) { ShowBenchmarkAllRecord(std::move(Record)); });
  FinishBenchmarkAllRun();
}

void TSkavixCore::StartBenchmarkAllRun() {
  JobRunner.CheckResultFileWritable(Data.Files.BenchmarkFileName());
  SetButtonCaption(TButtonId::RunAllBenchmarksButton, "Running");
  Repaint();
}

void TSkavixCore::FinishBenchmarkAllRun() {
  SetButtonCaption(TButtonId::RunAllBenchmarksButton, "Run All");
  JobRunner.AppendResultBlock(TResultBlockKind::Benchmark, Data.Files.BenchmarkFileName());
}

void TSkavixCore::ShowBenchmarkAllRecord(TBenchmarkRecord Record) {
  JobRunner.ShowBenchmarkOfRun(std::move(Record));
  Data.ReportLines.CaretToStart();
}

// Every run as Benchmark All's button runs it, its caption and block included.
void TSkavixCore::BenchTestButtonClick() {
  JobRunner.CheckResultFileWritable(Data.Files.BenchmarkFileName());
  SetButtonCaption(TButtonId::BenchTestButton, "Running");
  Repaint();
  JobRunner.BenchTest(
      {[this](int /*Run*/) { StartBenchmarkAllRun(); },
       [this](TBenchmarkRecord Record) { ShowBenchmarkAllRecord(std::move(Record)); },
       [this](const TSkavixJobs::TBenchTestRun& /*Run*/) { FinishBenchmarkAllRun(); }});
  SetButtonCaption(TButtonId::BenchTestButton, "Bench Test");
}

void TSkavixCore::TestCaseButtonClick() {
  SetButtonCaption(TButtonId::TestCaseButton, "Running");
  Repaint();
  JobRunner.TestCase(
      [this](TBenchmarkRecord Record) { JobRunner.ShowBenchmarkOfRun(std::move(Record)); });
  SetButtonCaption(TButtonId::TestCaseButton, "Run All");
}

void TSkavixCore::AlignCheckButtonClick() {
  Data.ViewState.SetEdit(TEditBoxId::AlignCheckEdit, "");
  Data.ViewState.SetEditColor(TEditBoxId::AlignCheckEdit, GreenColor);
  Repaint();
  JobRunner.ShowAlignCheck(JobRunner.AlignCheck());
}

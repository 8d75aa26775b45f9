#include "session/SkavixCore.h"

#include <stdexcept>

#include "measurement/Registry.h"
#include "measurement/SubBenchmarks.h"
#include "measurement/Workload.h"
#include "results/TextFile.h"
#include "sysinfo/QuillmorCPUID.h"
#include "sysinfo/SystemInfoUnit.h"
#include "validation/ReferenceMemo.h"

TSkavixCore::TSkavixCore(IMainView& View)
    : MainView(View), Validator(View), Bench(View, ViewState) {
  // Every edit box starts with its own name as design-time text, the report
  // with one design-time line; start-up removes both.
  ReportLines.Add("BenchmarkResultsRichEdit");
}

void TSkavixCore::FormCreate(const std::vector<std::string>& ProgramArguments) {
  // 1. Empty every edit box, the invisible ResultEdit too.
  ViewState.ClearEditTexts();
  RepeatResult.reset();
  AlignResult.reset();
  // 2. Clear the report.
  ReportLines.Clear();
  // 3. Tab stops of the benchmark line's columns, in points.
  TabStopsPoints = {95, 125, 170, 225};
  // 4. The benchmark workload.
  BuildBenchmarkWorkload();
  // 5. Select the radio group's item as if it had been clicked.
  FunctionSelectionRadioGroupClick();
  // 6. The fixed validation test table.
  Validator.BuildTestTable();
  // 7. The counter frequency; on failure the remaining steps are skipped.
  Bench.ReadCounterFrequency();
  // 8. One slot per timed run.
  Bench.PrepareRunTimes();
  // 9. The caption: build and processor description.
  WindowCaption = WindowCaption + "   (" + CompilerNameText() + " with " + CompilerSettingsText() +
                  ") (" + TargetName(ProcessorTarget) + " : " + InstructionSetText() + ")";
  // 10. The three result-file names.
  Files.ComputeNames();
  // 11. The scratch list result files are composed in.
  Files.CreateScratchList();
  // 12. Any argument at all posts the command-line job.
  Arguments = ProgramArguments;
  CommandLinePending = !Arguments.empty();
}

void TSkavixCore::SelectIndex(int Index) {
  if (Index == SelectedIndex) return;
  SelectedIndex = Index;
  FunctionSelectionRadioGroupClick();
}

// It changes the global selection, so it is no const member whatever it
// writes of its own.
void TSkavixCore::
    FunctionSelectionRadioGroupClick() {  // NOLINT(readability-make-member-function-const)
  if (SelectedIndex < 0 || SelectedIndex >= CandidateCount) {
    throw std::runtime_error("Invalid function number");
  }
  CurrentCandidate = CandidateTable[static_cast<std::size_t>(SelectedIndex)].Function;
}

void TSkavixCore::ClearButtonClick() {
  ReportLines.Clear();
}

void TSkavixCore::ValidateButtonClick() {
  SetButtonCaption(TButtonId::ValidateButton, "Running");
  ValidateCurrentCandidate();
  Validator.SetStatusText("Validate Completed");
  SetButtonCaption(TButtonId::ValidateButton, "Validate");
}

void TSkavixCore::ValidateAllButtonClick() {
  ValidateAll(TValidateOptions{});
}

void TSkavixCore::ValidateAll(const TValidateOptions& Options) {
  std::vector<TValidationSubject> Subjects;
  const int Count = CandidateCount;
  for (int Index = Count - 1; Index >= 0; --Index) {
    const TCandidateEntry& Entry = CandidateTable.at(static_cast<std::size_t>(Index));
    Subjects.push_back({Entry.Name, Entry.Function});
  }
  ValidateAllSubjects(Subjects, Options, [this, Count](int K) { SelectIndex(Count - 1 - K); });
}

void TSkavixCore::ValidateAllOf(const std::vector<TValidationSubject>& Subjects,
                                const TValidateOptions& Options) {
  ValidateAllSubjects(Subjects, Options,
                      [&Subjects](int K) { CurrentCandidate = Subjects.at(K).Function; });
}

void TSkavixCore::ValidateAllSubjects(const std::vector<TValidationSubject>& Subjects,
                                      const TValidateOptions& Options,
                                      const std::function<void(int)>& Select) {
  CheckResultFileWritable(Files.ValidationFileName());
  SetButtonCaption(TButtonId::ValidateAllButton, "Running");
  ValidateSubjects(Subjects, Options, Select, {});
  Validator.SetStatusText("Validate All Completed");
  SetButtonCaption(TButtonId::ValidateAllButton, "Validate All");
  AppendResultBlock(TResultBlockKind::Validation, Files.ValidationFileName());
}

void TSkavixCore::ValidateEach(const std::vector<int>& Indexes, const TValidateOptions& Options,
                               const std::function<void(int)>& Before) {
  std::vector<TValidationSubject> Subjects;
  for (const int Index : Indexes) {
    const TCandidateEntry& Entry = CandidateTable.at(static_cast<std::size_t>(Index));
    Subjects.push_back({Entry.Name, Entry.Function});
  }
  ValidateSubjects(
      Subjects, Options,
      [&](int K) {
        if (Before) Before(K);
        SelectIndex(Indexes.at(static_cast<std::size_t>(K)));
        SetButtonCaption(TButtonId::ValidateButton, "Running");
      },
      [this](int /*K*/) {
        Validator.SetStatusText("Validate Completed");
        SetButtonCaption(TButtonId::ValidateButton, "Validate");
      });
}

void TSkavixCore::ValidateSubjects(const std::vector<TValidationSubject>& Subjects,
                                   const TValidateOptions& Options,
                                   const std::function<void(int)>& Select,
                                   const std::function<void(int)>& Done) {
  std::optional<TReferenceMemo> Memo;
  if (Options.KeepReferenceResults) Memo.emplace();
  TReferenceMemo* const Kept = Memo ? &*Memo : nullptr;
  if (Options.Workers > 1) {
    TValidationRun Run;
    Run.Main = &Validator;
    Run.View = &MainView;
    Run.Subjects = Subjects;
    Run.Workers = Options.Workers;
    Run.Memo = Kept;
    Run.Begin = Select;
    Run.End = [&](int K, TValidationRecord Record) {
      AddVerdict(std::move(Record));
      if (Done) Done(K);
    };
    ValidateInParallel(Run);
    return;
  }
  // The memo lives for this job only.
  struct TMemoScope {
    TValidation& Part;
    ~TMemoScope() { Part.UseReferenceMemo(nullptr); }
  } const Scope{Validator};
  Validator.UseReferenceMemo(Kept);
  for (int K = 0; K < static_cast<int>(Subjects.size()); ++K) {
    Select(K);
    AddVerdict(Validator.ValidateCandidate(Subjects[static_cast<std::size_t>(K)].Name));
    if (Done) Done(K);
  }
}

TValidationRecord TSkavixCore::ValidateFunction(const std::string& Name,
                                                CandidateFunction Function) {
  const TCurrentCandidateOverride Override(Function);
  return Validator.ValidateCandidate(Name);
}

void TSkavixCore::ValidateCurrentCandidate() {
  AddVerdict(
      Validator.ValidateCandidate(CandidateTable.at(static_cast<std::size_t>(SelectedIndex)).Name));
}

void TSkavixCore::AddVerdict(TValidationRecord Record) {
  const bool Raised = Record.Raised;
  ReportLines.Add(std::move(Record));
  // A run that an error ended is not repainted.
  if (!Raised) Repaint();
}

void TSkavixCore::BenchmarkCandidate() {
  TBenchmarkRecord Record =
      Bench.BenchmarkCandidate(CandidateTable.at(static_cast<std::size_t>(SelectedIndex)).Name);
  const bool Failed = Record.Failed;
  ReportLines.Add(std::move(Record));
  if (!Failed) Repaint();
}

TBenchmarkRecord TSkavixCore::BenchmarkFunction(const std::string& Name,
                                                CandidateFunction Function) {
  const TCurrentCandidateOverride Override(Function);
  return Bench.BenchmarkCandidate(Name);
}

void TSkavixCore::BenchmarkAnalyseAndSort() {
  BenchmarkCandidate();
  AnalyseRepeatSpread();
  AnalyseAlignSpread();
  if (ReportLines.Count() > 1) SortReportByTotal();
}

void TSkavixCore::BenchmarkButtonClick() {
  SetButtonCaption(TButtonId::BenchmarkButton, "Running");
  BenchmarkCandidate();
  if (ReportLines.Count() > 1) SortReportByTotal();
  AnalyseRepeatSpread();
  AnalyseAlignSpread();
  SetButtonCaption(TButtonId::BenchmarkButton, "Benchmark");
}

void TSkavixCore::RunAllBenchmarksButtonClick() {
  CheckResultFileWritable(Files.BenchmarkFileName());
  SetButtonCaption(TButtonId::RunAllBenchmarksButton, "Running");
  Repaint();
  const int Count = CandidateCount;
  for (int Index = Count - 1; Index >= 0; --Index) {
    SelectIndex(Index);
    BenchmarkAnalyseAndSort();
    ReportLines.CaretToStart();
  }
  SetButtonCaption(TButtonId::RunAllBenchmarksButton, "Run All");
  AppendResultBlock(TResultBlockKind::Benchmark, Files.BenchmarkFileName());
}

void TSkavixCore::BenchTestButtonClick() {
  CheckResultFileWritable(Files.BenchmarkFileName());
  SetButtonCaption(TButtonId::BenchTestButton, "Running");
  Repaint();
  for (int Run = 0; Run < 6; ++Run) RunAllBenchmarksButtonClick();
  SetButtonCaption(TButtonId::BenchTestButton, "Bench Test");
}

void TSkavixCore::TestCaseButtonClick() {
  SetButtonCaption(TButtonId::TestCaseButton, "Running");
  Repaint();
  for (int Index = 4; Index <= 11; ++Index) {
    SelectIndex(Index);
    BenchmarkAnalyseAndSort();
  }
  SetButtonCaption(TButtonId::TestCaseButton, "Run All");
}

void TSkavixCore::AlignCheckButtonClick() {
  SetEdit(TEditBoxId::AlignCheckEdit, "");
  SetEditColor(TEditBoxId::AlignCheckEdit, GreenColor);
  Repaint();
  for (int Index = 0; Index < CandidateCount; ++Index) {
    SelectIndex(Index);
    ReportLines.Add(TAlignRecord{CandidateTable[static_cast<std::size_t>(SelectedIndex)].Name,
                                 AlignDigit(CurrentCandidate)});
  }
  if (const std::optional<std::string> Clash = FindAlignClash(ReportLines)) {
    SetEdit(TEditBoxId::AlignCheckEdit, *Clash);
    SetEditColor(TEditBoxId::AlignCheckEdit, RedColor);
  }
}

void TSkavixCore::AppendResultBlock(TResultBlockKind Kind, const std::string& FileName) {
  const std::string SavedStatus = Validator.StatusText();
  bool Told = false;
  try {
    Files.AppendBlock(Kind, FileName, ReportLines.Lines(), [&](double Seconds) {
      if (Seconds >= 1.0 && !Told) {
        Told = true;
        Validator.SetStatusText("Waiting for another program writing \"" + FileName + "\"");
        MainView.ShowNotice(Validator.StatusText());
      }
      Repaint();
    });
  } catch (...) {
    if (Told) Validator.SetStatusText(SavedStatus);
    throw;
  }
  if (Told) Validator.SetStatusText(SavedStatus);
}

void TSkavixCore::SaveReportToFile(const std::string& FileName) const {
  SaveLinesToFile(ReportLines.Lines(), FileName);
}

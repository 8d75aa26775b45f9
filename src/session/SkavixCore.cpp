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
    : MainView(View), ValidationShown(View), Validator(ValidationShown) {
  Bench.OnCandidateStart([this] { Repaint(); });
  Bench.OnPassResult(
      [this](std::int32_t Result) { SetEdit(TEditBoxId::ResultEdit, std::to_string(Result)); });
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

// ---- Jobs ----

namespace {

// The registry's candidates at Indexes, as validation subjects.
std::vector<TValidationSubject> SubjectsAt(const std::vector<int>& Indexes) {
  std::vector<TValidationSubject> Subjects;
  for (const int Index : Indexes) {
    const TCandidateEntry& Entry = CandidateTable.at(static_cast<std::size_t>(Index));
    Subjects.push_back({Entry.Name, Entry.Function});
  }
  return Subjects;
}

// Every index, from the last down to the first (the count read once).
std::vector<int> LastToFirst() {
  std::vector<int> Indexes;
  for (int Index = CandidateCount - 1; Index >= 0; --Index) Indexes.push_back(Index);
  return Indexes;
}

}  // namespace

void TSkavixCore::ValidateAll(const TValidateOptions& Options, const TVerdictSink& Each) {
  ValidateEach(LastToFirst(), Options, Each);
}

void TSkavixCore::ValidateEach(const std::vector<int>& Indexes, const TValidateOptions& Options,
                               const TVerdictSink& Each) {
  ValidateSubjects(
      SubjectsAt(Indexes), Options,
      [this, &Indexes](int K) { SelectIndex(Indexes.at(static_cast<std::size_t>(K))); }, Each);
}

void TSkavixCore::ValidateSubjects(const std::vector<TValidationSubject>& Subjects,
                                   const TValidateOptions& Options,
                                   const std::function<void(int)>& Select,
                                   const TVerdictSink& Each) {
  std::optional<TReferenceMemo> Memo;
  if (Options.KeepReferenceResults) Memo.emplace();
  TReferenceMemo* const Kept = Memo ? &*Memo : nullptr;
  if (Options.Workers > 1) {
    TValidationRun Run;
    Run.Main = &Validator;
    Run.Subjects = Subjects;
    Run.Workers = Options.Workers;
    Run.Memo = Kept;
    Run.Begin = Select;
    Run.End = [&Each](int /*K*/, TValidationRecord Record) { Each(std::move(Record)); };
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
    Each(Validator.ValidateCandidate(Subjects[static_cast<std::size_t>(K)].Name));
  }
}

void TSkavixCore::BenchmarkAll(const TBenchmarkSink& Each) {
  BenchmarkEach(LastToFirst(), Each);
}

void TSkavixCore::BenchTest(const TBenchTestSink& Sink, int Runs) {
  for (int Run = 0; Run < Runs; ++Run) {
    if (Sink.RunStarts) Sink.RunStarts(Run);
    TBenchTestRun Done{Run, {}};
    BenchmarkAll([&Sink, &Done](TBenchmarkRecord Record) {
      Done.Records.push_back(Record);
      Sink.Each(std::move(Record));
    });
    if (Sink.RunEnds) Sink.RunEnds(Done);
  }
}

void TSkavixCore::BenchmarkEach(const std::vector<int>& Indexes, const TBenchmarkSink& Each) {
  for (const int Index : Indexes) {
    SelectIndex(Index);
    Each(BenchmarkSelected());
  }
}

void TSkavixCore::TestCase(const TBenchmarkSink& Each) {
  BenchmarkEach({4, 5, 6, 7, 8, 9, 10, 11}, Each);
}

std::vector<TAlignRecord> TSkavixCore::AlignCheck() {
  std::vector<TAlignRecord> Records;
  for (int Index = 0; Index < CandidateCount; ++Index) {
    SelectIndex(Index);
    Records.push_back({CandidateTable[static_cast<std::size_t>(SelectedIndex)].Name,
                       AlignDigit(CurrentCandidate)});
  }
  return Records;
}

TBenchmarkRecord TSkavixCore::BenchmarkSelected() {
  return Bench.BenchmarkCandidate(CandidateTable.at(static_cast<std::size_t>(SelectedIndex)).Name);
}

TValidationRecord TSkavixCore::ValidateFunction(const std::string& Name,
                                                CandidateFunction Function) {
  const TCurrentCandidateOverride Override(Function);
  return Validator.ValidateCandidate(Name);
}

TBenchmarkRecord TSkavixCore::BenchmarkFunction(const std::string& Name, CandidateFunction Function,
                                                bool KeepsContract) {
  const TCurrentCandidateOverride Override(Function);
  Bench.CheckTimedAnswers(KeepsContract);
  TBenchmarkRecord Record = Bench.BenchmarkCandidate(Name);
  Bench.CheckTimedAnswers(true);
  return Record;
}

// ---- Showing records ----

void TSkavixCore::ShowVerdict(TValidationRecord Record) {
  const bool Raised = Record.Raised;
  ReportLines.Add(std::move(Record));
  // A run that an error ended is not repainted.
  if (!Raised) Repaint();
}

void TSkavixCore::ShowBenchmark(TBenchmarkRecord Record) {
  const bool Failed = Record.Failed;
  ReportLines.Add(std::move(Record));
  if (!Failed) Repaint();
}

void TSkavixCore::ShowBenchmarkAsButton(TBenchmarkRecord Record) {
  ShowBenchmark(std::move(Record));
  if (ReportLines.Count() > 1) SortReportByTotal();
  AnalyseRepeatSpread();
  AnalyseAlignSpread();
}

void TSkavixCore::ShowBenchmarkOfRun(TBenchmarkRecord Record) {
  ShowBenchmark(std::move(Record));
  AnalyseRepeatSpread();
  AnalyseAlignSpread();
  if (ReportLines.Count() > 1) SortReportByTotal();
}

void TSkavixCore::ShowAlignCheck(std::vector<TAlignRecord> Records) {
  for (TAlignRecord& Record : Records) ReportLines.Add(std::move(Record));
  if (const std::optional<std::string> Clash = FindAlignClash(ReportLines)) {
    SetEdit(TEditBoxId::AlignCheckEdit, *Clash);
    SetEditColor(TEditBoxId::AlignCheckEdit, RedColor);
  }
}

void TSkavixCore::AnalyseRepeatSpread() {
  if (ReportLines.Count() < 2) return;
  RepeatResult.reset();
  for (const TEditBoxId Id :
       {TEditBoxId::SpreadBench1Edit, TEditBoxId::SpreadBench2Edit, TEditBoxId::FunctionNameEdit,
        TEditBoxId::MaxSpreadBenchPercentageEdit}) {
    SetEdit(Id, "");
  }
  SetEditColor(TEditBoxId::MaxSpreadBenchPercentageEdit, std::nullopt);
  RepeatSpreadOf(ReportLines, [this](const TSpreadResult& Worse) {
    SetEdit(TEditBoxId::SpreadBench1Edit, Worse.FirstValue);
    SetEdit(TEditBoxId::SpreadBench2Edit, Worse.SecondValue);
    SetEdit(TEditBoxId::MaxSpreadBenchPercentageEdit, Worse.PercentText);
    SetEdit(TEditBoxId::FunctionNameEdit, Worse.FirstName);
    SetEditColor(TEditBoxId::MaxSpreadBenchPercentageEdit, Worse.Grade);
    RepeatResult = Worse;
    Repaint();
  });
}

void TSkavixCore::AnalyseAlignSpread() {
  if (ReportLines.Count() < 2) return;
  AlignResult.reset();
  for (const TEditBoxId Id :
       {TEditBoxId::AlignSpreadBench1Edit, TEditBoxId::AlignSpreadBench2Edit,
        TEditBoxId::AlignMaxSpreadBenchPercentageEdit, TEditBoxId::AlignFunctionName1Edit,
        TEditBoxId::AlignFunctionName2Edit}) {
    SetEdit(Id, "");
  }
  AlignSpreadOf(ReportLines, [this](const TSpreadResult& Worse) {
    SetEdit(TEditBoxId::AlignSpreadBench1Edit, Worse.FirstValue);
    SetEdit(TEditBoxId::AlignSpreadBench2Edit, Worse.SecondValue);
    SetEdit(TEditBoxId::AlignMaxSpreadBenchPercentageEdit, Worse.PercentText);
    SetEdit(TEditBoxId::AlignFunctionName1Edit, Worse.FirstName);
    SetEdit(TEditBoxId::AlignFunctionName2Edit, Worse.SecondName);
    AlignResult = Worse;
    Repaint();
  });
}

// ---- The window's handlers: each runs a job and shows its records ----

void TSkavixCore::ValidateButtonClick() {
  SetButtonCaption(TButtonId::ValidateButton, "Running");
  ShowVerdict(
      Validator.ValidateCandidate(CandidateTable.at(static_cast<std::size_t>(SelectedIndex)).Name));
  Validator.SetStatusText("Validate Completed");
  SetButtonCaption(TButtonId::ValidateButton, "Validate");
}

void TSkavixCore::ValidateAllButtonClick() {
  CheckResultFileWritable(Files.ValidationFileName());
  SetButtonCaption(TButtonId::ValidateAllButton, "Running");
  ValidateAll(TValidateOptions{},
              [this](TValidationRecord Record) { ShowVerdict(std::move(Record)); });
  FinishValidateAll();
}

void TSkavixCore::ValidateAllOf(const std::vector<TValidationSubject>& Subjects,
                                const TValidateOptions& Options) {
  CheckResultFileWritable(Files.ValidationFileName());
  SetButtonCaption(TButtonId::ValidateAllButton, "Running");
  ValidateSubjects(
      Subjects, Options, [&Subjects](int K) { CurrentCandidate = Subjects.at(K).Function; },
      [this](TValidationRecord Record) { ShowVerdict(std::move(Record)); });
  FinishValidateAll();
}

void TSkavixCore::FinishValidateAll() {
  Validator.SetStatusText("Validate All Completed");
  SetButtonCaption(TButtonId::ValidateAllButton, "Validate All");
  AppendResultBlock(TResultBlockKind::Validation, Files.ValidationFileName());
}

void TSkavixCore::BenchmarkCandidate() {
  ShowBenchmark(BenchmarkSelected());
}

void TSkavixCore::BenchmarkButtonClick() {
  SetButtonCaption(TButtonId::BenchmarkButton, "Running");
  ShowBenchmarkAsButton(BenchmarkSelected());
  SetButtonCaption(TButtonId::BenchmarkButton, "Benchmark");
}

void TSkavixCore::RunAllBenchmarksButtonClick() {
  StartBenchmarkAllRun();
  BenchmarkAll([this](TBenchmarkRecord Record) { ShowBenchmarkAllRecord(std::move(Record)); });
  FinishBenchmarkAllRun();
}

void TSkavixCore::StartBenchmarkAllRun() {
  CheckResultFileWritable(Files.BenchmarkFileName());
  SetButtonCaption(TButtonId::RunAllBenchmarksButton, "Running");
  Repaint();
}

void TSkavixCore::FinishBenchmarkAllRun() {
  SetButtonCaption(TButtonId::RunAllBenchmarksButton, "Run All");
  AppendResultBlock(TResultBlockKind::Benchmark, Files.BenchmarkFileName());
}

void TSkavixCore::ShowBenchmarkAllRecord(TBenchmarkRecord Record) {
  ShowBenchmarkOfRun(std::move(Record));
  ReportLines.CaretToStart();
}

// Every run as Benchmark All's button runs it, its caption and block included.
void TSkavixCore::BenchTestButtonClick() {
  CheckResultFileWritable(Files.BenchmarkFileName());
  SetButtonCaption(TButtonId::BenchTestButton, "Running");
  Repaint();
  BenchTest({[this](int /*Run*/) { StartBenchmarkAllRun(); },
             [this](TBenchmarkRecord Record) { ShowBenchmarkAllRecord(std::move(Record)); },
             [this](const TBenchTestRun& /*Run*/) { FinishBenchmarkAllRun(); }});
  SetButtonCaption(TButtonId::BenchTestButton, "Bench Test");
}

void TSkavixCore::TestCaseButtonClick() {
  SetButtonCaption(TButtonId::TestCaseButton, "Running");
  Repaint();
  TestCase([this](TBenchmarkRecord Record) { ShowBenchmarkOfRun(std::move(Record)); });
  SetButtonCaption(TButtonId::TestCaseButton, "Run All");
}

void TSkavixCore::AlignCheckButtonClick() {
  SetEdit(TEditBoxId::AlignCheckEdit, "");
  SetEditColor(TEditBoxId::AlignCheckEdit, GreenColor);
  Repaint();
  ShowAlignCheck(AlignCheck());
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

/*
 * Sets up the run state, keeps the selected candidate in step with the radio index and runs the
 * validation jobs. A job over several candidates builds a list of subjects for ValidateSubjects,
 * which has each one selected through a callback, validated and its verdict added to the report.
 * In a serial run the function under test is passed through the global CurrentCandidate, so
 * selection has to come before validation. FormCreate comes before any job, because it builds the
 * workload and the test table and names the results files.
 */
#include "core/SkavixCore.h"

#include <stdexcept>

#include "core/ReferenceMemo.h"
#include "core/Registry.h"
#include "core/SubBenchmarks.h"
#include "core/Workload.h"
#include "sysinfo/QuillmorCPUID.h"
#include "sysinfo/SystemInfoUnit.h"

const std::vector<std::string>& TSkavixCore::EditBoxNames() {
  static const std::vector<std::string> Names = {
      "AlignCheckEdit",
      "ResultEdit",
      "SpreadBench1Edit",
      "SpreadBench2Edit",
      "FunctionNameEdit",
      "MaxSpreadBenchPercentageEdit",
      "AlignSpreadBench1Edit",
      "AlignSpreadBench2Edit",
      "AlignMaxSpreadBenchPercentageEdit",
      "AlignFunctionName1Edit",
      "AlignFunctionName2Edit",
  };
  return Names;
}

const std::map<std::string, std::string>& TSkavixCore::DesignButtonCaptions() {
  static const std::map<std::string, std::string> Captions = {
      {"ValidateButton", "Validate"},
      {"BenchmarkButton", "Benchmark"},
      {"AlignCheckButton", "Align Check"},
      {"TestCaseButton", "Test Case"},
      {"ClearButton", "Clear"},
      {"ValidateAllButton", "Validate All"},
      {"RunAllBenchmarksButton", "Benchmark All"},
      {"BenchTestButton", "Bench Test"},
  };
  return Captions;
}

// The boxes and buttons entered here are the complete set of valid names. The accessors look them
// up with at(), so a misspelt name throws instead of quietly adding an entry.
TSkavixCore::TSkavixCore(IMainView& View)
    : MainView(View), Validator(View), ButtonCaptions(DesignButtonCaptions()) {
  // Every edit box starts with its own name as design-time text, the report
  // with one design-time line; start-up removes both.
  for (const std::string& Name : EditBoxNames()) Edits[Name] = TEditBox{Name, std::nullopt};
  ReportLines.Add("BenchmarkResultsRichEdit");
}

const TEditBox& TSkavixCore::Edit(const std::string& Name) const {
  return Edits.at(Name);
}

const std::string& TSkavixCore::ButtonCaption(const std::string& Name) const {
  return ButtonCaptions.at(Name);
}

void TSkavixCore::SetEdit(const std::string& Name, const std::string& Text) {
  Edits.at(Name).Text = Text;
}

void TSkavixCore::SetEditColor(const std::string& Name, std::optional<TColor> Color) {
  Edits.at(Name).Color = Color;
}

void TSkavixCore::SetButtonCaption(const std::string& Name, const std::string& Caption) {
  ButtonCaptions.at(Name) = Caption;
}

// The order carries meaning when a step throws. If the counter frequency cannot be read, Runs
// stays empty, the file names stay empty and ResultFileLines holds no list; RunSubBench and
// AppendResultBlock test for just these states and refuse to work.
void TSkavixCore::FormCreate(const std::vector<std::string>& ProgramArguments) {
  // 1. Empty every edit box, the invisible ResultEdit too.
  for (auto& [Name, Box] : Edits) Box.Text.clear();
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
  ReadCounterFrequency();
  // 8. One slot per timed run.
  Runs.assign(BenchRunCount, 0);
  // 9. The caption: build and processor description.
  WindowCaption = WindowCaption + "   (" + CompilerNameText() + " with " + CompilerSettingsText() +
                  ") (" + TargetName(ProcessorTarget) + " : " + InstructionSetText() + ")";
  // 10. The three result-file names.
  ComputeResultFileNames();
  // 11. The scratch list result files are composed in.
  ResultFileLines.emplace();
  // 12. Any argument at all posts the command-line job.
  Arguments = ProgramArguments;
  CommandLinePending = !Arguments.empty();
}

void TSkavixCore::SelectIndex(int Index) {
  // Choosing the same index again does not run the handler, so CurrentCandidate is not reloaded
  // from the table.
  if (Index == SelectedIndex) return;
  SelectedIndex = Index;
  FunctionSelectionRadioGroupClick();
}

// It changes the global selection, so it is no const member whatever it
// writes of its own.
void TSkavixCore::
    FunctionSelectionRadioGroupClick() {  // NOLINT(readability-make-member-function-const)
  // Checked here because the table access below uses an unchecked index.
  if (SelectedIndex < 0 || SelectedIndex >= CandidateCount) {
    throw std::runtime_error("Invalid function number");
  }
  CurrentCandidate = CandidateTable[static_cast<std::size_t>(SelectedIndex)].Function;
}

void TSkavixCore::ClearButtonClick() {
  ReportLines.Clear();
}

void TSkavixCore::ValidateButtonClick() {
  SetButtonCaption("ValidateButton", "Running");
  ValidateCurrentCandidate();
  Validator.SetStatusText("Validate Completed");
  SetButtonCaption("ValidateButton", "Validate");
}

void TSkavixCore::ValidateAllButtonClick() {
  ValidateAll(TValidateOptions{});
}

// Lists the registry from its last entry to its first, the same order as Run All for the
// benchmarks.
void TSkavixCore::ValidateAll(const TValidateOptions& Options) {
  std::vector<TValidationSubject> Subjects;
  const int Count = CandidateCount;
  for (int Index = Count - 1; Index >= 0; --Index) {
    const TCandidateEntry& Entry = CandidateTable.at(static_cast<std::size_t>(Index));
    Subjects.push_back({Entry.Name, Entry.Function});
  }
  // Turns a position in the reversed list back into a table index: with 73 candidates, K = 0
  // selects 72 and K = 72 selects 0. Going through SelectIndex keeps the radio index in step.
  ValidateAllSubjects(Subjects, Options, [this, Count](int K) { SelectIndex(Count - 1 - K); });
}

void TSkavixCore::ValidateAllOf(const std::vector<TValidationSubject>& Subjects,
                                const TValidateOptions& Options) {
  // These subjects need not be in the registry, so the pointer is set directly and SelectedIndex
  // stays as it was.
  ValidateAllSubjects(Subjects, Options,
                      [&Subjects](int K) { CurrentCandidate = Subjects.at(K).Function; });
}

void TSkavixCore::ValidateAllSubjects(const std::vector<TValidationSubject>& Subjects,
                                      const TValidateOptions& Options,
                                      const std::function<void(int)>& Select) {
  // Comes first, so that an unusable results file ends the job before any validation is done.
  CheckResultFileWritable(ValidationFile);
  SetButtonCaption("ValidateAllButton", "Running");
  // The empty last argument means that nothing runs after each verdict. An exception from here
  // skips the block below, so an unfinished job is not written to the results file.
  ValidateSubjects(Subjects, Options, Select, {});
  Validator.SetStatusText("Validate All Completed");
  SetButtonCaption("ValidateAllButton", "Validate All");
  AppendResultBlock(TResultBlockKind::Validation, ValidationFile);
}

// Imitates one click of the Validate button per index, with the caption and status changes made
// around each candidate. No results block is written. An index outside the table throws while the
// list is built, before any validation starts.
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
        // An empty function must not be called, as that would throw, and Before is empty by
        // default.
        if (Before) Before(K);
        SelectIndex(Indexes.at(static_cast<std::size_t>(K)));
        SetButtonCaption("ValidateButton", "Running");
      },
      [this](int /*K*/) {
        Validator.SetStatusText("Validate Completed");
        SetButtonCaption("ValidateButton", "Validate");
      });
}

void TSkavixCore::ValidateSubjects(const std::vector<TValidationSubject>& Subjects,
                                   const TValidateOptions& Options,
                                   const std::function<void(int)>& Select,
                                   const std::function<void(int)>& Done) {
  std::optional<TReferenceMemo> Memo;
  if (Options.KeepReferenceResults) Memo.emplace();
  // Null means that no reference results are kept for this job.
  TReferenceMemo* const Kept = Memo ? &*Memo : nullptr;
  // A worker count of 1 or less takes the serial path below. The parallel run gets the memo
  // through Run instead of through Validator.
  if (Options.Workers > 1) {
    TValidationRun Run;
    Run.Main = &Validator;
    Run.View = &MainView;
    Run.Subjects = Subjects;
    Run.Workers = Options.Workers;
    Run.Memo = Kept;
    Run.Begin = Select;
    Run.End = [&](int K, TValidationRecord Record) {
      // Verdicts reach the report through AddVerdict on both paths, so repainting follows the same
      // rule.
      AddVerdict(std::move(Record));
      if (Done) Done(K);
    };
    ValidateInParallel(Run);
    return;
  }
  // The memo lives for this job only.
  struct TMemoScope {
    TValidation& Part;
    // Scope is declared after Memo and so is destroyed before it: Validator lets go of the memo
    // while it still exists, also when a validation throws.
    ~TMemoScope() { Part.UseReferenceMemo(nullptr); }
  } const Scope{Validator};
  Validator.UseReferenceMemo(Kept);
  for (int K = 0; K < static_cast<int>(Subjects.size()); ++K) {
    // Must come before the validation, which is given only a name and works on CurrentCandidate.
    Select(K);
    AddVerdict(Validator.ValidateCandidate(Subjects[static_cast<std::size_t>(K)].Name));
    if (Done) Done(K);
  }
}

TValidationRecord TSkavixCore::ValidateFunction(const std::string& Name,
                                                CandidateFunction Function) {
  // Needed because ValidateCandidate takes no function. The record is returned without passing
  // through AddVerdict, so the report gains no line.
  const TCurrentCandidateOverride Override(Function);
  return Validator.ValidateCandidate(Name);
}

void TSkavixCore::ValidateCurrentCandidate() {
  AddVerdict(
      Validator.ValidateCandidate(CandidateTable.at(static_cast<std::size_t>(SelectedIndex)).Name));
}

void TSkavixCore::AddVerdict(TValidationRecord Record) {
  // Read before the record is moved away.
  const bool Raised = Record.Raised;
  ReportLines.Add(std::move(Record));
  // A run that an error ended is not repainted.
  if (!Raised) Repaint();
}

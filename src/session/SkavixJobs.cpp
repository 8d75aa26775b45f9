/*
 * Runs the validation, benchmark and alignment jobs over the candidate table and puts their
 * records into the report and the edit boxes. A job moves the selection, which sets the global
 * CurrentCandidate; the validator or the benchmark then gets just a name and returns a record for
 * the caller's sink. The Show... methods turn records into report lines and rerun the spread
 * analyses over the report. The selection and the report live in the shared TSessionData, so they
 * carry over from one job to the next. Result blocks are taken from the report, so records must be
 * shown before AppendResultBlock runs.
 */
#include "session/SkavixJobs.h"

#include <stdexcept>

#include "measurement/Registry.h"
#include "measurement/SubBenchmarks.h"
#include "results/TextFile.h"
#include "validation/ReferenceMemo.h"

TSkavixJobs::TSkavixJobs(TSessionData& Data) : D(Data) {
  // Both callbacks capture this, so this object must stay in place for as long as Bench may call
  // them.
  D.Bench.OnCandidateStart([this] { Repaint(); });
  D.Bench.OnPassResult(
      [this](std::int32_t Result) { SetEdit(TEditBoxId::ResultEdit, std::to_string(Result)); });
}

void TSkavixJobs::SetEdit(TEditBoxId Id, std::string Text) {
  D.ViewState.SetEdit(Id, std::move(Text));
}

void TSkavixJobs::Repaint() {
  D.MainView.Repaint();
}

void TSkavixJobs::SelectIndex(int Index) {
  // An unchanged index leaves CurrentCandidate as it is; SelectCurrentCandidate sets it
  // regardless.
  if (Index == D.SelectedIndex) return;
  D.SelectedIndex = Index;
  SelectCurrentCandidate();
}

// It changes the global selection, so it is no const member whatever it
// writes of its own.
void TSkavixJobs::SelectCurrentCandidate() {  // NOLINT(readability-make-member-function-const)
  // The range check has to come first because the [] below does none; valid indexes run from 0 to
  // CandidateCount - 1.
  if (D.SelectedIndex < 0 || D.SelectedIndex >= CandidateCount) {
    throw std::runtime_error("Invalid function number");
  }
  CurrentCandidate = CandidateTable[static_cast<std::size_t>(D.SelectedIndex)].Function;
}

// ---- Jobs ----

namespace {

// The registry's candidates at Indexes, as validation subjects.
std::vector<TValidationSubject> SubjectsAt(const std::vector<int>& Indexes) {
  std::vector<TValidationSubject> Subjects;
  for (const int Index : Indexes) {
    // A bad index throws here, while the list is still being built, so ValidateEach fails before
    // its first candidate is validated.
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

void TSkavixJobs::ValidateAll(const TValidateOptions& Options, const TVerdictSink& Each) {
  ValidateEach(LastToFirst(), Options, Each);
}

void TSkavixJobs::ValidateEach(const std::vector<int>& Indexes, const TValidateOptions& Options,
                               const TVerdictSink& Each) {
  // K is a position in Indexes, not a candidate index: with Indexes {7, 3}, K = 1 selects
  // candidate 3.
  ValidateSubjects(
      SubjectsAt(Indexes), Options,
      [this, &Indexes](int K) { SelectIndex(Indexes.at(static_cast<std::size_t>(K))); }, Each);
}

void TSkavixJobs::ValidateSubjects(const std::vector<TValidationSubject>& Subjects,
                                   const TValidateOptions& Options,
                                   const std::function<void(int)>& Select,
                                   const TVerdictSink& Each) {
  // Declared ahead of everything that points to it, so it is destroyed last. Kept stays null when
  // no reference results are to be kept.
  std::optional<TReferenceMemo> Memo;
  if (Options.KeepReferenceResults) Memo.emplace();
  TReferenceMemo* const Kept = Memo ? &*Memo : nullptr;
  // A worker count of 1 or less takes the serial loop below.
  if (Options.Workers > 1) {
    TValidationRun Run;
    Run.Main = &D.Validator;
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
    // The destructor detaches the memo even when Select or Each throws. Scope is declared after
    // Memo and so ends before it, which keeps the validator from holding a pointer to a destroyed
    // memo.
    TValidation& Part;
    ~TMemoScope() { Part.UseReferenceMemo(nullptr); }
  } const Scope{D.Validator};
  D.Validator.UseReferenceMemo(Kept);
  for (int K = 0; K < static_cast<int>(Subjects.size()); ++K) {
    // Must precede the validation: ValidateCandidate is handed only a name, and the routine it
    // runs is the current candidate.
    Select(K);
    Each(D.Validator.ValidateCandidate(Subjects[static_cast<std::size_t>(K)].Name));
  }
}

void TSkavixJobs::BenchmarkAll(const TBenchmarkSink& Each) {
  BenchmarkEach(LastToFirst(), Each);
}

void TSkavixJobs::BenchTest(const TBenchTestSink& Sink, int Runs) {
  for (int Run = 0; Run < Runs; ++Run) {
    // RunStarts and RunEnds may be empty and are tested before the call; Each is called untested
    // and must be set.
    if (Sink.RunStarts) Sink.RunStarts(Run);
    TBenchTestRun Done{Run, {}};
    BenchmarkAll([&Sink, &Done](TBenchmarkRecord Record) {
      // Copied before the next line moves the record away, so that RunEnds still gets the full
      // list.
      Done.Records.push_back(Record);
      Sink.Each(std::move(Record));
    });
    if (Sink.RunEnds) Sink.RunEnds(Done);
  }
}

void TSkavixJobs::BenchmarkEach(const std::vector<int>& Indexes, const TBenchmarkSink& Each) {
  for (const int Index : Indexes) {
    // Indexes are looked at one by one, so when a bad one throws, the records before it have
    // already reached the sink.
    SelectIndex(Index);
    Each(BenchmarkSelected());
  }
}

void TSkavixJobs::TestCase(const TBenchmarkSink& Each) {
  BenchmarkEach({4, 5, 6, 7, 8, 9, 10, 11}, Each);
}

std::vector<TAlignRecord> TSkavixJobs::AlignCheck() {
  std::vector<TAlignRecord> Records;
  // The job ends with the last candidate selected, whatever was selected before.
  for (int Index = 0; Index < CandidateCount; ++Index) {
    SelectIndex(Index);
    Records.push_back({CandidateTable[static_cast<std::size_t>(D.SelectedIndex)].Name,
                       AlignDigit(CurrentCandidate)});
  }
  return Records;
}

TBenchmarkRecord TSkavixJobs::BenchmarkSelected() {
  // An index of -1 becomes the largest std::size_t in the cast, so at() throws instead of reading
  // outside the table.
  return D.Bench.BenchmarkCandidate(
      CandidateTable.at(static_cast<std::size_t>(D.SelectedIndex)).Name);
}

TValidationRecord TSkavixJobs::ValidateFunction(const std::string& Name,
                                                CandidateFunction Function) {
  // Replaces only the current candidate, for the length of this call; SelectedIndex is not
  // touched.
  const TCurrentCandidateOverride Override(Function);
  return D.Validator.ValidateCandidate(Name);
}

TBenchmarkRecord TSkavixJobs::BenchmarkFunction(const std::string& Name, CandidateFunction Function,
                                                bool KeepsContract) {
  const TCurrentCandidateOverride Override(Function);
  D.Bench.CheckTimedAnswers(KeepsContract);
  TBenchmarkRecord Record = D.Bench.BenchmarkCandidate(Name);
  D.Bench.CheckTimedAnswers(true);
  return Record;
}

// ---- Showing records ----

void TSkavixJobs::ShowVerdict(TValidationRecord Record) {
  // Read before the record is moved into the report, since its content can't be relied on
  // afterwards.
  const bool Raised = Record.Raised;
  D.ReportLines.Add(std::move(Record));
  // A run that an error ended is not repainted.
  if (!Raised) Repaint();
}

void TSkavixJobs::ShowBenchmark(TBenchmarkRecord Record) {
  const bool Failed = Record.Failed;
  D.ReportLines.Add(std::move(Record));
  if (!Failed) Repaint();
}

void TSkavixJobs::ShowBenchmarkAsButton(TBenchmarkRecord Record) {
  ShowBenchmark(std::move(Record));
  // Sorting comes first here, so the analyses read the sorted report; ShowBenchmarkOfRun analyses
  // while the new line is not yet sorted in.
  if (D.ReportLines.Count() > 1) SortReportByTotal();
  AnalyseRepeatSpread();
  AnalyseAlignSpread();
}

void TSkavixJobs::ShowBenchmarkOfRun(TBenchmarkRecord Record) {
  ShowBenchmark(std::move(Record));
  AnalyseRepeatSpread();
  AnalyseAlignSpread();
  if (D.ReportLines.Count() > 1) SortReportByTotal();
}

void TSkavixJobs::ShowAlignCheck(std::vector<TAlignRecord> Records) {
  for (TAlignRecord& Record : Records) D.ReportLines.Add(std::move(Record));
  // The box is written only on a clash. Without one it keeps what the caller put there, which for
  // the button is an empty text on green.
  if (const std::optional<std::string> Clash = FindAlignClash(D.ReportLines)) {
    SetEdit(TEditBoxId::AlignCheckEdit, *Clash);
    D.ViewState.SetEditColor(TEditBoxId::AlignCheckEdit, RedColor);
  }
}

void TSkavixJobs::SortReportByTotal() {
  ::SortReportByTotal(D.ReportLines);
}

void TSkavixJobs::AnalyseRepeatSpread() {
  // One line makes no pair. Returning before the reset leaves the previous result and box texts
  // standing.
  if (D.ReportLines.Count() < 2) return;
  D.RepeatResult.reset();
  for (const TEditBoxId Id :
       {TEditBoxId::SpreadBench1Edit, TEditBoxId::SpreadBench2Edit, TEditBoxId::FunctionNameEdit,
        TEditBoxId::MaxSpreadBenchPercentageEdit}) {
    SetEdit(Id, "");
  }
  D.ViewState.SetEditColor(TEditBoxId::MaxSpreadBenchPercentageEdit, std::nullopt);
  // Called for each pair worse than those before, so the last call leaves the worst pair in the
  // boxes and in RepeatResult. If no pair is found, both stay empty.
  RepeatSpreadOf(D.ReportLines, [this](const TSpreadResult& Worse) {
    SetEdit(TEditBoxId::SpreadBench1Edit, Worse.FirstValue);
    SetEdit(TEditBoxId::SpreadBench2Edit, Worse.SecondValue);
    SetEdit(TEditBoxId::MaxSpreadBenchPercentageEdit, Worse.PercentText);
    SetEdit(TEditBoxId::FunctionNameEdit, Worse.FirstName);
    D.ViewState.SetEditColor(TEditBoxId::MaxSpreadBenchPercentageEdit, Worse.Grade);
    D.RepeatResult = Worse;
    Repaint();
  });
}

void TSkavixJobs::AnalyseAlignSpread() {
  if (D.ReportLines.Count() < 2) return;
  D.AlignResult.reset();
  for (const TEditBoxId Id :
       {TEditBoxId::AlignSpreadBench1Edit, TEditBoxId::AlignSpreadBench2Edit,
        TEditBoxId::AlignMaxSpreadBenchPercentageEdit, TEditBoxId::AlignFunctionName1Edit,
        TEditBoxId::AlignFunctionName2Edit}) {
    SetEdit(Id, "");
  }
  // Works like the repeat analysis, but shows the names of both lines of the pair and sets no
  // grade colour.
  AlignSpreadOf(D.ReportLines, [this](const TSpreadResult& Worse) {
    SetEdit(TEditBoxId::AlignSpreadBench1Edit, Worse.FirstValue);
    SetEdit(TEditBoxId::AlignSpreadBench2Edit, Worse.SecondValue);
    SetEdit(TEditBoxId::AlignMaxSpreadBenchPercentageEdit, Worse.PercentText);
    SetEdit(TEditBoxId::AlignFunctionName1Edit, Worse.FirstName);
    SetEdit(TEditBoxId::AlignFunctionName2Edit, Worse.SecondName);
    D.AlignResult = Worse;
    Repaint();
  });
}

void TSkavixJobs::BenchmarkCandidate() {
  ShowBenchmark(BenchmarkSelected());
}

double TSkavixJobs::RunSubBench1() {
  return D.Bench.RunSubBench(SubBenchDefinitions()[0]);
}

double TSkavixJobs::RunSubBench2() {
  return D.Bench.RunSubBench(SubBenchDefinitions()[1]);
}

void TSkavixJobs::AppendResultBlock(TResultBlockKind Kind, const std::string& FileName) {
  const std::string SavedStatus = D.Validator.StatusText();
  bool Told = false;
  try {
    D.Files.AppendBlock(Kind, FileName, D.ReportLines.Lines(), [&](double Seconds) {
      // Told limits the notice to the first call at or past one second: calls at 0.4, 1.1 and 1.6
      // seconds repaint three times but give notice only at 1.1.
      if (Seconds >= 1.0 && !Told) {
        Told = true;
        D.Validator.SetStatusText("Waiting for another program writing \"" + FileName + "\"");
        D.MainView.ShowNotice(D.Validator.StatusText());
      }
      Repaint();
    });
  } catch (...) {
    // The status text is put back on failure as well as on success, and only if the waiting
    // message replaced it.
    if (Told) D.Validator.SetStatusText(SavedStatus);
    throw;
  }
  if (Told) D.Validator.SetStatusText(SavedStatus);
}

void TSkavixJobs::SaveReportToFile(const std::string& FileName) const {
  SaveLinesToFile(D.ReportLines.Lines(), FileName);
}

void TSkavixJobs::CheckResultFileWritable(const std::string& FileName) const {
  D.Files.CheckWritable(FileName);
}

void TSkavixJobs::SetResultFilesEnabled(bool Enabled) {
  D.Files.SetEnabled(Enabled);
}

void TSkavixJobs::DeleteResultFiles() const {
  D.Files.DeleteFiles();
}

// The validation run of one candidate: the chain of cases, the failure trap
// and the progress the cases show.
#include "core/Validation.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "core/JobInterrupted.h"
#include "core/Registry.h"
#include "platform/AccessFaultGuard.h"

namespace {

// The characters of S as the string type sees them: none when its length
// field says 0, whatever stands behind the pointer.
std::string Text(CountedString S) {
  const std::int32_t Len = Length(S);
  return Len > 0 ? std::string(S, static_cast<std::size_t>(Len)) : std::string();
}

}  // namespace

TValidation::TValidation(IMainView& View) : TValidation(View, CurrentCandidate) {}

TValidation::TValidation(IMainView& View, const CandidateFunction& Candidate)
    : View(View), Candidate(Candidate) {}

void TValidation::BuildTestTable() {
  TestTable = BuildTestSets();
}

TValidationRecord TValidation::ValidateCandidate(const std::string& Name) {
  TValidationRecord Record;
  Record.Name = Name;
  Record.Align = AlignDigit(Candidate);
  ProgressLog.clear();
  FirstTrapCall.reset();
  RunningCase = 0;
  try {
    Record.Passed = RunChain();
  } catch (const EJobInterrupted&) {
    throw;  // the view stops the whole job
  } catch (...) {
    // An error that left a case (the candidate faulted again inside the
    // trap, or in a case that catches nothing) is a failure, never shown.
    Record.Passed = false;
    Record.Raised = true;
  }
  if (!Record.Passed) {
    Record.FailedCase = RunningCase;
    if (FirstTrapCall) Record.FailureText = FirstTrapCall->Text;
  }
  return Record;
}

bool TValidation::RunCase(int N) {
  using TCase = bool (TValidation::*)();
  static constexpr TCase Cases[CaseCount] = {
      &TValidation::Validate1,  &TValidation::Validate2,  &TValidation::Validate3,
      &TValidation::Validate4,  &TValidation::Validate5,  &TValidation::Validate6,
      &TValidation::Validate7,  &TValidation::Validate8,  &TValidation::Validate9,
      &TValidation::Validate10, &TValidation::Validate11, &TValidation::Validate12,
      &TValidation::Validate13, &TValidation::Validate14, &TValidation::Validate15,
      &TValidation::Validate16, &TValidation::Validate17, &TValidation::Validate18,
      &TValidation::Validate19, &TValidation::Validate20, &TValidation::Validate21,
  };
  if (N < 1 || N > CaseCount) throw std::out_of_range("no validation case " + std::to_string(N));
  RunningCase = N;
  return (this->*Cases[N - 1])();
}

bool TValidation::RunChain() {
  for (int N = 1; N <= CaseCount; ++N) {
    if (!RunCase(N)) return false;  // the first case that fails ends the chain
  }
  return true;
}

void TValidation::ValidationFailureTrap(std::int32_t N, CountedString SubStr, CountedString S,
                                        std::int32_t Offset) {
  TValidationFailure Failure;
  Failure.Case = N;
  Failure.Offset = Offset;
  Failure.Text = "Function failed in Validate" + std::to_string(N) + " SubString: " + Text(SubStr) +
                 " String: " + Text(S) + " Offset: " + std::to_string(Offset);
  if (!FirstTrapCall) FirstTrapCall = Failure;
  LastTrapCall = std::move(Failure);
  // Once more with the failing arguments, the result ignored; an error it
  // raises leaves the trap and the case that called it.
  static_cast<void>(GuardedCall(Candidate, SubStr, S, Offset));
  if (View.ShowErrorDialogChecked()) {
    // The box gets a NUL-terminated text: it shows the text up to its first NUL.
    const std::string& Full = LastTrapCall->Text;
    View.MessageBox("Error", Full.substr(0, Full.find('\0')));
  }
}

void TValidation::StartCase(std::int32_t N) {
  SetStatusText("Running Validate" + std::to_string(N));
  View.Repaint();
}

void TValidation::SetProgressRange(int First, int Last) {
  // The maximum goes up first so that the minimum never exceeds it.
  ProgressBar.Maximum = 2147483647;
  ProgressLog.push_back({TProgressSet::Maximum, ProgressBar.Maximum});
  ProgressBar.Minimum = First;
  ProgressLog.push_back({TProgressSet::Minimum, First});
  ProgressBar.Maximum = Last;
  ProgressLog.push_back({TProgressSet::Maximum, Last});
}

void TValidation::SetProgressPosition(int Position) {
  ProgressBar.Position = Position;
  ProgressLog.push_back({TProgressSet::Position, Position});
}

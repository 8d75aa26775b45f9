// The validation harness: the two buttons, the common core that validates the
// current candidate, the chain of cases and the failure trap.
#include <algorithm>
#include <string>
#include <utility>

#include "core/JobInterrupted.h"
#include "core/Registry.h"
#include "core/SkavixCore.h"
#include "platform/AccessFaultGuard.h"

namespace {

std::string VerdictLine(const std::string& Name, char Digit, bool Passed) {
  return Name + '\t' + Digit + '\t' + (Passed ? "Passed" : "Failed");
}

// The characters of S as the string type sees them: none when its length
// field says 0, whatever stands behind the pointer.
std::string Text(CountedString S) {
  const std::int32_t Len = Length(S);
  return Len > 0 ? std::string(S, static_cast<std::size_t>(Len)) : std::string();
}

}  // namespace

void TSkavixCore::ValidateButtonClick() {
  SetButtonCaption("ValidateButton", "Running");
  ValidateCurrentCandidate();
  SetStatusText("Validate Completed");
  SetButtonCaption("ValidateButton", "Validate");
}

void TSkavixCore::ValidateAllButtonClick() {
  CheckResultFileWritable(ValidationFile);
  SetButtonCaption("ValidateAllButton", "Running");
  const int Count = CandidateCount;
  for (int Index = Count - 1; Index >= 0; --Index) {
    SelectIndex(Index);
    ValidateCurrentCandidate();
  }
  SetStatusText("Validate All Completed");
  SetButtonCaption("ValidateAllButton", "Validate All");
  AppendResultBlock(TResultBlockKind::Validation, ValidationFile);
}

void TSkavixCore::ValidateCurrentCandidate() {
  const std::string Name = CandidateTable.at(static_cast<std::size_t>(SelectedIndex)).Name;
  const char Digit = AlignDigit(CurrentCandidate);
  ProgressLog.clear();
  bool Passed = false;
  try {
    Passed = RunValidationChain();
  } catch (const EJobInterrupted&) {
    throw;  // the view stops the whole job
  } catch (...) {
    // An error that left a case (the candidate faulted again inside the
    // trap, or in a case that catches nothing) is a failure, never shown.
    ReportLines.Add(VerdictLine(Name, Digit, false));
    return;
  }
  ReportLines.Add(VerdictLine(Name, Digit, Passed));
  Repaint();
}

bool TSkavixCore::RunValidationChain() {
  using TCase = bool (TSkavixCore::*)();
  static constexpr TCase Cases[] = {
      &TSkavixCore::Validate1,  &TSkavixCore::Validate2,  &TSkavixCore::Validate3,
      &TSkavixCore::Validate4,  &TSkavixCore::Validate5,  &TSkavixCore::Validate6,
      &TSkavixCore::Validate7,  &TSkavixCore::Validate8,  &TSkavixCore::Validate9,
      &TSkavixCore::Validate10, &TSkavixCore::Validate11, &TSkavixCore::Validate12,
      &TSkavixCore::Validate13, &TSkavixCore::Validate14, &TSkavixCore::Validate15,
      &TSkavixCore::Validate16, &TSkavixCore::Validate17, &TSkavixCore::Validate18,
      &TSkavixCore::Validate19, &TSkavixCore::Validate20, &TSkavixCore::Validate21,
  };
  // all_of stops at the first case that fails.
  return std::ranges::all_of(Cases, [this](TCase Case) { return (this->*Case)(); });
}

void TSkavixCore::ValidationFailureTrap(std::int32_t N, CountedString SubStr, CountedString S,
                                        std::int32_t Offset) {
  TValidationFailure Failure;
  Failure.Case = N;
  Failure.Offset = Offset;
  Failure.Text = "Function failed in Validate" + std::to_string(N) + " SubString: " + Text(SubStr) +
                 " String: " + Text(S) + " Offset: " + std::to_string(Offset);
  LastFailure = std::move(Failure);
  // Once more with the failing arguments, the result ignored; an error it
  // raises leaves the trap and the case that called it.
  static_cast<void>(GuardedCall(CurrentCandidate, SubStr, S, Offset));
  if (View().ShowErrorDialogChecked()) {
    // The box gets a NUL-terminated text: it shows the text up to its first NUL.
    const std::string& Full = LastFailure->Text;
    View().MessageBox("Error", Full.substr(0, Full.find('\0')));
  }
}

void TSkavixCore::StartCase(std::int32_t N) {
  SetStatusText("Running Validate" + std::to_string(N));
  Repaint();
}

void TSkavixCore::SetProgressRange(int First, int Last) {
  // The maximum goes up first so that the minimum never exceeds it.
  ProgressBar.Maximum = 2147483647;
  ProgressLog.push_back({TProgressSet::Maximum, ProgressBar.Maximum});
  ProgressBar.Minimum = First;
  ProgressLog.push_back({TProgressSet::Minimum, First});
  ProgressBar.Maximum = Last;
  ProgressLog.push_back({TProgressSet::Maximum, Last});
}

void TSkavixCore::SetProgressPosition(int Position) {
  ProgressBar.Position = Position;
  ProgressLog.push_back({TProgressSet::Position, Position});
}

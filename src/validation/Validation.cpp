// The validation run of one candidate: the chain of cases, the failure trap
// and the progress the cases show.
#include "validation/Validation.h"

#include <cmath>
#include <csignal>
#include <stdexcept>
#include <string>
#include <utility>

#include "candidates/Candidates.h"
#include "measurement/Registry.h"
#include "platform/AccessFaultGuard.h"
#include "records/JobInterrupted.h"
#include "validation/Random.h"
#include "validation/ReferenceMemo.h"

namespace {

// The characters of S as the string type sees them: none when its length
// field says 0, whatever stands behind the pointer.
std::string Text(CountedString S) {
  const std::int32_t Len = Length(S);
  return Len > 0 ? std::string(S, static_cast<std::size_t>(Len)) : std::string();
}

// "SIGSEGV", "SIGBUS", or the signal's number.
std::string SignalName(int Signal) {
  if (Signal == SIGSEGV) return "SIGSEGV";
  if (Signal == SIGBUS) return "SIGBUS";
  return "signal " + std::to_string(Signal);
}

}  // namespace

TValidation::TValidation(IValidationProgress& Watcher) : TValidation(Watcher, CurrentCandidate) {}

TValidation::TValidation(IValidationProgress& Watcher, const CandidateFunction& Candidate)
    : Watcher(Watcher), Candidate(Candidate), Random(&ProcessRandom()) {}

void TValidation::BuildTestTable() {
  TestTable = BuildTestSets();
}

TValidationRecord TValidation::ValidateCandidate(const std::string& Name) {
  BeginCandidate();
  bool Passed = false;
  bool Raised = false;
  try {
    Passed = RunChain();
  } catch (const EJobInterrupted&) {
    throw;  // the watcher stops the whole job
  } catch (...) {
    // An error that left a case (the candidate faulted again inside the
    // trap, or in a case that catches nothing) is a failure, never shown.
    Raised = true;
  }
  return FinishCandidate(Name, Passed, Raised);
}

void TValidation::BeginCandidate() {
  ProgressLog.clear();
  FirstTrapCall.reset();
  RunningCase = 0;
}

TValidationRecord TValidation::FinishCandidate(const std::string& Name, bool Passed, bool Raised) {
  TValidationRecord Record;
  Record.Name = Name;
  Record.Align = AlignDigit(Candidate);
  Record.Passed = Passed && !Raised;
  Record.Raised = Raised;
  if (!Record.Passed) {
    Record.FailedCase = RunningCase;
    if (FirstTrapCall) {
      Record.FailureText = FirstTrapCall->Text;
      Record.FailureDetail = FirstTrapCall->Detail;
    }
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
  PrepareKeptResults(N);
  return (this->*Cases[N - 1])();
}

namespace {

// The ranges the self-search cases are cut into. A pass costs about the
// square of its number (as many checks as bytes, each check as long as the
// string), so the cuts lie where the cube root of the work done grows evenly.
constexpr int SelfSearchRanges18 = 8;
constexpr int SelfSearchRanges21 = 12;

void AddRanges(std::vector<TValidationPiece>& Pieces, int N, int Passes, int Ranges) {
  int First = 1;
  for (int R = 1; R <= Ranges; ++R) {
    const double Share = std::cbrt(static_cast<double>(R) / Ranges);
    const int Last = R == Ranges ? Passes : static_cast<int>(std::lround(Passes * Share));
    if (Last < First) continue;
    Pieces.push_back({N, First, Last});
    First = Last + 1;
  }
}

}  // namespace

void TValidation::PrepareKeptResults(int N) {
  Kept = nullptr;
  NextKept = 0;
  if (Memo == nullptr || Filling != nullptr || !TReferenceMemo::Keeps(N)) return;
  Kept = &Memo->Results(N, [this, N](TReferenceMemo::TResults& Results) {
    // The case once more with the reference alone: every check stores the
    // reference's result and goes on.
    TQuietProgress Quiet;
    TValidation Filler(Quiet, Candidate);
    Filler.Random = Random;
    Filler.Filling = &Results;
    static_cast<void>(Filler.RunCase(N));
  });
}

std::vector<TValidationPiece> TValidation::ChainPieces() {
  std::vector<TValidationPiece> Pieces;
  for (int N = 1; N <= CaseCount; ++N) {
    if (N == 18) {
      AddRanges(Pieces, N, Passes(N), SelfSearchRanges18);
    } else if (N == 21) {
      AddRanges(Pieces, N, Passes(N), SelfSearchRanges21);
    } else {
      Pieces.push_back({N, 0, 0});
    }
  }
  return Pieces;
}

int TValidation::Passes(int N) {
  if (N == 18) return 2500;
  if (N == 21) return 3500;
  return 0;
}

std::uint64_t TValidation::PassingDraws(const TValidationPiece& Piece) {
  // Validate18 and Validate21 draw one byte per pass, Validate19 two; 13 and
  // 14 one per step of their inner loop.
  if (Piece.FirstPass != 0) {
    return static_cast<std::uint64_t>(Piece.LastPass) -
           static_cast<std::uint64_t>(Piece.FirstPass) + 1;
  }
  switch (Piece.Case) {
    case 13:
      return 56ULL * 56ULL;
    case 14:
      return 16ULL * 16ULL;
    case 18:
      return 2500;
    case 19:
      return 2ULL * 800ULL;
    case 21:
      return 3500;
    default:
      return 0;
  }
}

std::uint32_t TValidation::DrawsBefore(const TValidationPiece& Piece) {
  return Piece.FirstPass > 1 ? static_cast<std::uint32_t>(Piece.FirstPass - 1) : 0U;
}

TPieceOutcome TValidation::RunPiece(const TValidationPiece& Piece) {
  TPieceOutcome Outcome;
  try {
    if (Piece.FirstPass == 0) {
      Outcome.GoesOn = RunCase(Piece.Case);
    } else {
      RunningCase = Piece.Case;
      bool Result = true;
      Outcome.GoesOn = SelfSearchPasses(Piece.Case, Passes(Piece.Case), Piece.Case == 21,
                                        Piece.FirstPass, Piece.LastPass, Result);
      Outcome.ResultCleared = !Result;
    }
  } catch (const EJobInterrupted&) {
    throw;
  } catch (...) {
    Outcome.GoesOn = false;
    Outcome.Raised = true;
  }
  return Outcome;
}

TPieceTrace TValidation::Trace() const {
  return {ProgressLog, FirstTrapCall, LastTrapCall, RunningCase};
}

void TValidation::ShowPlayedBack(const std::string& Text,
                                 const std::optional<TProgress>& Progress) {
  if (Shown.StatusText != Text) Shown.StatusText = Text;
  if (Progress) Shown.Bar = *Progress;
  Repaint();
}

void TValidation::AddPlayedBack(const TPieceTrace& Trace) {
  ProgressLog.insert(ProgressLog.end(), Trace.ProgressSets.begin(), Trace.ProgressSets.end());
  if (!FirstTrapCall) FirstTrapCall = Trace.FirstTrapCall;
  if (Trace.LastTrapCall) LastTrapCall = Trace.LastTrapCall;
  RunningCase = Trace.RunningCase;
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
  const std::string Case = "Validate" + std::to_string(N) + " (SubStr \"" + Text(SubStr) +
                           "\", S \"" + Text(S) + "\", Offset " + std::to_string(Offset) + ")";
  const std::string Expected = ", the reference " + std::to_string(Skavix_Ref_a(SubStr, S, Offset));
  const bool First = !FirstTrapCall;
  const auto Keep = [&] {
    if (First) FirstTrapCall = Failure;
    LastTrapCall = Failure;
  };
  // Once more with the failing arguments, the result ignored but for the
  // console's account; an error it raises leaves the trap and the case that
  // called it.
  try {
    const std::int32_t Got = GuardedCall(Candidate, SubStr, S, Offset);
    Failure.Detail = Case + ": returned " + std::to_string(Got) + Expected;
  } catch (const EAccessViolation& Error) {
    Failure.Detail =
        Case + ": crashed: " + SignalName(Error.Signal()) + ", " + Error.what() + Expected;
    Keep();
    throw;
  } catch (const std::exception& Error) {
    Failure.Detail = Case + ": raised " + Error.what() + Expected;
    Keep();
    throw;
  }
  Keep();
  // The whole text: the window's box shows it up to its first NUL, the
  // console shows the NUL.
  if (Watcher.ShowsFailures()) Watcher.ShowFailure(LastTrapCall->Text);
}

std::string TValidation::CaseStatus(std::int32_t N) {
  return "Running Validate" + std::to_string(N);
}

void TValidation::StartCase(std::int32_t N) {
  SetStatusText(CaseStatus(N));
  Repaint();
}

void TValidation::SetProgressRange(int First, int Last) {
  // The maximum goes up first so that the minimum never exceeds it.
  Shown.Bar.Maximum = 2147483647;
  ProgressLog.push_back({TProgressSet::Maximum, Shown.Bar.Maximum});
  Shown.Bar.Minimum = First;
  ProgressLog.push_back({TProgressSet::Minimum, First});
  Shown.Bar.Maximum = Last;
  ProgressLog.push_back({TProgressSet::Maximum, Last});
}

void TValidation::SetProgressPosition(int Position) {
  Shown.Bar.Position = Position;
  ProgressLog.push_back({TProgressSet::Position, Position});
}

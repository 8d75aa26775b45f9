#include "validation/ParallelValidation.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <utility>

#include "records/JobInterrupted.h"
#include "validation/ChainScheduler.h"
#include "validation/Random.h"
#include "validation/Validation.h"

namespace {

// One thing a piece showed.
struct TShown {
  enum TKind : std::uint8_t { Progressed, Failure };
  TKind Kind = Progressed;
  // Progressed: the status text at that point; Failure: the failure's text.
  std::uint32_t Text = 0;
  // Progressed: the progress bar, once the piece has set it; until then the
  // bar shows what the pieces before left.
  std::optional<TProgress> Progress;
};

// What a piece did, to be played back once it is accepted.
struct TPieceRecord {
  std::vector<std::string> Texts;
  std::vector<TShown> Shown;
  TPieceTrace Trace;
  TPieceOutcome Outcome;
};

// The watcher of a worker's validation part: it records every repaint with
// the status text and progress bar shown then, and every failure shown.
class TRecordingProgress final : public IValidationProgress {
 public:
  TRecordingProgress(TPieceRecord& Into, bool ShowErrors, std::stop_token Stop)
      : Record(Into), ShowErrorTexts(ShowErrors), StopToken(std::move(Stop)) {}

  void Watch(const TValidation& Part) { Source = &Part; }

  void Progressed(const TValidationProgress& Now) override {
    if (StopToken.stop_requested()) throw EJobInterrupted();
    if (!LastStatus || Record.Texts[*LastStatus] != Now.StatusText) {
      LastStatus = static_cast<std::uint32_t>(Record.Texts.size());
      Record.Texts.push_back(Now.StatusText);
    }
    std::optional<TProgress> Progress;
    if (!Source->ProgressSets().empty()) Progress = Now.Bar;
    Record.Shown.push_back({TShown::Progressed, *LastStatus, Progress});
  }
  [[nodiscard]] bool ShowsFailures() const override { return ShowErrorTexts; }
  void ShowFailure(const std::string& Text) override {
    Record.Shown.push_back(
        {TShown::Failure, static_cast<std::uint32_t>(Record.Texts.size()), std::nullopt});
    Record.Texts.push_back(Text);
  }

 private:
  TPieceRecord& Record;
  bool ShowErrorTexts;
  std::stop_token StopToken;
  const TValidation* Source = nullptr;
  std::optional<std::uint32_t> LastStatus;
};

TPieceResult<TPieceRecord> RunPiece(const TValidationRun& Run, const TValidationPiece& Piece,
                                    int Subject, std::uint32_t StartState, bool ShowErrors,
                                    std::stop_token Stop) {
  TPieceResult<TPieceRecord> Result;
  TRecordingProgress Watcher(Result.Record, ShowErrors, std::move(Stop));
  const CandidateFunction Function = Run.Subjects[static_cast<std::size_t>(Subject)].Function;
  TValidation Part(Watcher, Function);
  Watcher.Watch(Part);
  // A range of an outer pass rebuilds what the passes before it drew.
  const std::uint32_t Earlier = TValidation::DrawsBefore(Piece);
  TRandomGenerator Generator(RewindRandomState(StartState, Earlier));
  Part.UseRandom(Generator);
  Part.UseReferenceMemo(Run.Memo);
  if (Piece.Case == 1) Part.BuildTestTable();
  Result.Record.Outcome = Part.RunPiece(Piece);
  Result.Record.Trace = Part.Trace();
  Result.Draws = Generator.Draws() - Earlier;
  Result.ReadState = Generator.Draws() > 0;
  return Result;
}

// Plays a piece's record back into the real part and its watcher.
void PlayBack(const TValidationRun& Run, TPieceRecord& Record) {
  for (const TShown& Shown : Record.Shown) {
    if (Shown.Kind == TShown::Progressed) {
      Run.Main->ShowPlayedBack(Record.Texts[Shown.Text], Shown.Progress);
    } else {
      Run.Main->ShowPlayedBackFailure(Record.Texts[Shown.Text]);
    }
  }
  Run.Main->AddPlayedBack(Record.Trace);
}

}  // namespace

void ValidateInParallel(const TValidationRun& Run) {
  const std::vector<TValidationPiece> Pieces = TValidation::ChainPieces();
  std::vector<std::uint64_t> Draws(Pieces.size());
  std::ranges::transform(Pieces, Draws.begin(), &TValidation::PassingDraws);
  // Failures are shown or not for the whole run: no input is taken meanwhile.
  const bool ShowErrors = Run.Main->ShowsFailures();

  // The chain being played back: whether an error cleared the result of the
  // case whose ranges it is in the middle of.
  bool CaseCleared = false;
  TChainScheduler<TPieceRecord> Scheduler(
      std::vector<std::vector<std::uint64_t>>(Run.Subjects.size(), Draws), Run.Workers);
  const TChainRunTotals Totals = Scheduler.Run(
      ProcessRandom().State(),
      [&](int Subject, int P, std::uint32_t State, std::stop_token Stop) {
        return RunPiece(Run, Pieces[static_cast<std::size_t>(P)], Subject, State, ShowErrors,
                        std::move(Stop));
      },
      [&](int Subject, int P, TPieceResult<TPieceRecord>& Result) {
        const TValidationPiece& Piece = Pieces[static_cast<std::size_t>(P)];
        if (P == 0) {
          Run.Begin(Subject);
          Run.Main->BeginCandidate();
          CaseCleared = false;
        }
        PlayBack(Run, Result.Record);
        const TPieceOutcome& Outcome = Result.Record.Outcome;
        bool GoesOn = Outcome.GoesOn && !Outcome.Raised;
        if (GoesOn && Piece.LastPass != 0) {
          // A range: an error in it fails the case only once its last range is done.
          CaseCleared = CaseCleared || Outcome.ResultCleared;
          if (Piece.LastPass == TValidation::Passes(Piece.Case)) {
            GoesOn = !CaseCleared;
            CaseCleared = false;
          }
        }
        const bool Last = static_cast<std::size_t>(P) + 1 == Pieces.size();
        if (!GoesOn || Last) {
          const std::string& Name = Run.Subjects[static_cast<std::size_t>(Subject)].Name;
          Run.End(Subject, Run.Main->FinishCandidate(Name, GoesOn, Outcome.Raised));
        }
        return GoesOn;
      });
  // The process-wide generator moves on as a serial run moves it.
  ProcessRandom().Skip(Totals.Draws);
}

// Validation: the twenty-one cases run on one candidate, the failure trap,
// the status text and progress bar they show while they run, and the fixed
// test table the first case reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "contract/Candidate.h"
#include "records/Records.h"
#include "validation/TestSets.h"
#include "validation/ValidationProgress.h"
#include "validation/ValidationTrace.h"

class TRandomGenerator;
class TReferenceMemo;

// A piece of a validation chain: one whole case, or a range of the outer
// pass of a case that can be cut (Validate18, Validate21).
struct TValidationPiece {
  int Case = 1;
  int FirstPass = 0;  // 0: the whole case
  int LastPass = 0;
};

// How a piece ended.
struct TPieceOutcome {
  // The chain goes on after it (a whole case passed, or a range ran to its end).
  bool GoesOn = false;
  // A range: an error in one of its checks cleared the case's result, so the
  // case fails once its last range has run.
  bool ResultCleared = false;
  // An error left the case.
  bool Raised = false;
};

// What a piece leaves in its part besides what it showed.
struct TPieceTrace {
  std::vector<TProgressSet> ProgressSets;
  std::optional<TValidationFailure> FirstTrapCall;
  std::optional<TValidationFailure> LastTrapCall;
  int RunningCase = 0;
};

class TValidation {
 public:
  // Candidate is the pointer every case calls through (read afresh for every
  // call); by default the program's selection, CurrentCandidate. Watcher
  // hears how far the run has come and shows the trap's failures.
  explicit TValidation(IValidationProgress& Watcher);
  TValidation(IValidationProgress& Watcher, const CandidateFunction& Candidate);

  // Builds the fixed test table (a start-up step).
  void BuildTestTable();

  // Runs Validate1 .. Validate21 on the candidate until one fails and returns
  // the verdict; Name is the candidate's name in the selection list. An error
  // that leaves a case is a failure; only EJobInterrupted is passed on.
  [[nodiscard]] TValidationRecord ValidateCandidate(const std::string& Name);

  // Calls the candidate once more with the failing arguments and shows the
  // failure when the watcher shows failures.
  void ValidationFailureTrap(std::int32_t N, CountedString SubStr, CountedString S,
                             std::int32_t Offset);

  // The cases. Each returns true when the candidate passed it.
  bool Validate1();
  bool Validate2();
  bool Validate3();
  bool Validate4();
  bool Validate5();
  bool Validate6();
  bool Validate7();
  bool Validate8();
  bool Validate9();
  bool Validate10();
  bool Validate11();
  bool Validate12();
  bool Validate13();
  bool Validate14();
  bool Validate15();
  bool Validate16();
  bool Validate17();
  bool Validate18();
  bool Validate19();
  bool Validate20();
  bool Validate21();
  // Case N (1 .. 21).
  bool RunCase(int N);
  static constexpr int CaseCount = 21;

  // ---- Pieces of a chain, for validation on several threads ----
  // The chain cut into pieces, in chain order.
  static std::vector<TValidationPiece> ChainPieces();
  // The values a piece draws from the generator when the candidate passes it.
  static std::uint64_t PassingDraws(const TValidationPiece& Piece);
  // The values the case drew before the piece's first pass.
  static std::uint32_t DrawsBefore(const TValidationPiece& Piece);
  // The number of outer passes of a case that can be cut (0 for the others).
  static int Passes(int N);
  // Runs one piece as the chain would run it there (a range rebuilds what the
  // passes before it drew first). Errors are caught as ValidateCandidate
  // catches them; only EJobInterrupted is passed on.
  TPieceOutcome RunPiece(const TValidationPiece& Piece);
  [[nodiscard]] TPieceTrace Trace() const;
  // The generator the cases draw from (by default the process-wide one).
  void UseRandom(TRandomGenerator& Generator) { Random = &Generator; }
  // Reference results kept for the run (none: every check calls the reference).
  void UseReferenceMemo(TReferenceMemo* Kept) { Memo = Kept; }

  // ---- Playing pieces back ----
  // The start and the end of one candidate's validation, as ValidateCandidate makes them.
  void BeginCandidate();
  [[nodiscard]] TValidationRecord FinishCandidate(const std::string& Name, bool Passed,
                                                  bool Raised);
  // What a piece showed at one repaint (no progress: the bar as it stands),
  // shown to the watcher.
  void ShowPlayedBack(const std::string& Text, const std::optional<TProgress>& Progress);
  // A failure a piece showed, shown to the watcher.
  void ShowPlayedBackFailure(const std::string& Text) { Watcher.ShowFailure(Text); }
  // Whether the watcher shows the trap's failures.
  [[nodiscard]] bool ShowsFailures() const { return Watcher.ShowsFailures(); }
  // What a piece left behind.
  void AddPlayedBack(const TPieceTrace& Trace);

  // ---- What a run leaves behind ----
  [[nodiscard]] const std::string& StatusText() const { return Shown.StatusText; }
  void SetStatusText(const std::string& Text) { Shown.StatusText = Text; }
  [[nodiscard]] const TProgress& Progress() const { return Shown.Bar; }
  // The last call of the failure trap, if any since the part was made.
  [[nodiscard]] const std::optional<TValidationFailure>& LastFailure() const {
    return LastTrapCall;
  }
  // The progress bar settings made while the last candidate was validated.
  [[nodiscard]] const std::vector<TProgressSet>& ProgressSets() const { return ProgressLog; }
  [[nodiscard]] const std::vector<TTestSet>& TestSets() const { return TestTable; }

 private:
  // Validate1 .. Validate21 until one fails; true when all passed.
  bool RunChain();
  // The status text of case N while it runs.
  static std::string CaseStatus(std::int32_t N);
  // The start of a case: its status text and one repaint.
  void StartCase(std::int32_t N);
  // A repaint: the watcher hears the status text and the progress bar.
  void Repaint() { Watcher.Progressed(Shown); }
  // Maximum to 2147483647 first, then the minimum, then the maximum.
  void SetProgressRange(int First, int Last);
  void SetProgressPosition(int Position);
  // One check: the candidate's result against Expected. A wrong result goes
  // to the trap and returns false (the case ends); an error goes to the trap,
  // clears Result and returns true (the case goes on).
  bool Check(std::int32_t N, CountedString SubStr, CountedString S, std::int32_t Offset,
             std::int32_t Expected, bool& Result);
  // The same with the reference's result as Expected.
  bool CheckWithReference(std::int32_t N, CountedString SubStr, CountedString S,
                          std::int32_t Offset, bool& Result);
  bool ValidateAgainstCaseCopy(std::int32_t N, bool UpperCopy);
  bool ValidateSelfSearch(std::int32_t N, int Passes, bool OneReference);
  // Passes First .. Last of a self-search case; false when a wrong result
  // ended the case, Result cleared by an error.
  bool SelfSearchPasses(std::int32_t N, int Passes, bool OneReference, int First, int Last,
                        bool& Result);
  char RandomByte();
  char RandomNonNulByte();
  // Case N's reference results from the memo, filled on first use.
  void PrepareKeptResults(int N);

  IValidationProgress& Watcher;
  const CandidateFunction& Candidate;
  // The status text and the progress bar.
  TValidationProgress Shown;
  std::vector<TTestSet> TestTable;
  std::optional<TValidationFailure> LastTrapCall;
  // The first trap call of the candidate being validated.
  std::optional<TValidationFailure> FirstTrapCall;
  int RunningCase = 0;
  std::vector<TProgressSet> ProgressLog;
  TRandomGenerator* Random;
  TReferenceMemo* Memo = nullptr;
  // The kept results of the running case and the next one to read; or, while
  // the memo is being filled, where the reference's results go.
  const std::vector<std::int32_t>* Kept = nullptr;
  std::size_t NextKept = 0;
  std::vector<std::int32_t>* Filling = nullptr;
};

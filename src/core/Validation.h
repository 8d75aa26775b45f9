// Validation: the twenty-one cases run on one candidate, the failure trap,
// the status text and progress bar they show while they run, and the fixed
// test table the first case reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "contract/Candidate.h"
#include "core/MainView.h"
#include "core/Records.h"
#include "core/TestSets.h"
#include "core/ValidationTrace.h"

class TValidation {
 public:
  // Candidate is the pointer every case calls through (read afresh for every
  // call); by default the program's selection, CurrentCandidate.
  explicit TValidation(IMainView& View);
  TValidation(IMainView& View, const CandidateFunction& Candidate);

  // Builds the fixed test table (a start-up step).
  void BuildTestTable();

  // Runs Validate1 .. Validate21 on the candidate until one fails and returns
  // the verdict; Name is the candidate's name in the selection list. An error
  // that leaves a case is a failure; only EJobInterrupted is passed on.
  [[nodiscard]] TValidationRecord ValidateCandidate(const std::string& Name);

  // Calls the candidate once more with the failing arguments and shows the
  // failure when the view's error box is ticked.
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

  // ---- What a run leaves behind ----
  [[nodiscard]] const std::string& StatusText() const { return Status; }
  void SetStatusText(const std::string& Text) { Status = Text; }
  [[nodiscard]] const TProgress& Progress() const { return ProgressBar; }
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
  // The start of a case: its status text and one repaint.
  void StartCase(std::int32_t N);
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

  IMainView& View;
  const CandidateFunction& Candidate;
  std::string Status;
  TProgress ProgressBar;
  std::vector<TTestSet> TestTable;
  std::optional<TValidationFailure> LastTrapCall;
  // The first trap call of the candidate being validated.
  std::optional<TValidationFailure> FirstTrapCall;
  int RunningCase = 0;
  std::vector<TProgressSet> ProgressLog;
};

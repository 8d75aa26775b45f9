// skavix verify's checks: real candidates pass; two faults that the
// twenty-one validation cases let through fail.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "candidates/Candidates.h"
#include "measurement/Registry.h"
#include "measurement/Workload.h"
#include "validation/Validation.h"
#include "validation/Verify.h"

namespace {

std::uint8_t Fold(std::uint8_t C) {
  return C >= 'a' && C <= 'z' ? static_cast<std::uint8_t>(C - 0x20) : C;
}

std::uint8_t At(CountedString S, std::int64_t Index) {
  return static_cast<std::uint8_t>(S[Index]);
}

bool MatchesAt(CountedString SubStr, CountedString S, std::int64_t I, std::int64_t M) {
  for (std::int64_t K = 0; K < M; ++K) {
    if (Fold(At(S, I + K)) != Fold(At(SubStr, K))) return false;
  }
  return true;
}

// Faulty candidates, as a candidate's author might write them.

// The one-character search takes aligned 8-byte blocks, and their fold
// starts one byte early: a backquote in a block folds to "@".
std::int32_t BlockFoldOffByOne(CountedString SubStr, CountedString S, std::int32_t Offset) {
  const std::int64_t M = Length(SubStr);
  const std::int64_t N = Length(S);
  if (M == 0 || Offset < 1 || Offset > N - M + 1) return 0;
  if (M > 1) {
    for (std::int64_t I = Offset - 1; I + M <= N; ++I) {
      if (MatchesAt(SubStr, S, I, M)) return static_cast<std::int32_t>(I + 1);
    }
    return 0;
  }
  const std::uint8_t Wanted = Fold(At(SubStr, 0));
  std::int64_t I = Offset - 1;
  // Bytes one by one up to an 8-byte boundary of the address, then blocks.
  for (; I < N && reinterpret_cast<std::uintptr_t>(S + I) % 8 != 0; ++I) {
    if (Fold(At(S, I)) == Wanted) return static_cast<std::int32_t>(I + 1);
  }
  for (; I + 8 <= N; I += 8) {
    for (std::int64_t K = 0; K < 8; ++K) {
      const std::uint8_t C = At(S, I + K);
      const std::uint8_t Folded = C >= 0x60 && C <= 0x7A ? static_cast<std::uint8_t>(C - 0x20) : C;
      if (Folded == Wanted) return static_cast<std::int32_t>(I + K + 1);
    }
  }
  for (; I < N; ++I) {
    if (Fold(At(S, I)) == Wanted) return static_cast<std::int32_t>(I + 1);
  }
  return 0;
}

// The first-character scan loads the next byte ahead of its test: at the last
// position of a one-character search that is the byte after the string.
std::int32_t ReadsOneAhead(CountedString SubStr, CountedString S, std::int32_t Offset) {
  const std::int64_t M = Length(SubStr);
  const std::int64_t N = Length(S);
  if (M == 0 || Offset < 1 || Offset > N - M + 1) return 0;
  const std::uint8_t First = Fold(At(SubStr, 0));
  std::uint8_t C = At(S, Offset - 1);
  for (std::int64_t I = Offset - 1; I <= N - M; ++I) {
    const std::uint8_t Next = At(S, I + 1);
    if (Fold(C) == First && MatchesAt(SubStr, S, I, M)) return static_cast<std::int32_t>(I + 1);
    C = Next;
  }
  return 0;
}

// The search through an upper-cased copy of SubStr whose copy loop stops one
// character short: the copy's last character is whatever its block held.
// Made through the string type, whose fresh blocks verify poisons...
std::int32_t StringCopyWithoutItsLast(CountedString SubStr, CountedString S, std::int32_t Offset) {
  const std::int32_t M = Length(SubStr);
  const std::int32_t N = Length(S);
  if (M == 0 || Offset < 1 || Offset > N - M + 1) return 0;
  TString U;
  char* const Up = ReplaceByNewString(U, M);
  for (std::int32_t K = 0; K + 1 < M; ++K) Up[K] = static_cast<char>(Fold(At(SubStr, K)));
  for (std::int64_t I = Offset - 1; I + M <= N; ++I) {
    if (MatchesAt(U.Value(), S, I, M)) return static_cast<std::int32_t>(I + 1);
  }
  return 0;
}

// ... and through the C library's allocator, which nothing poisons: a block
// of the size the reference has just freed holds the right characters, so
// only a call before the reference's shows the fault.
std::int32_t MallocCopyWithoutItsLast(CountedString SubStr, CountedString S, std::int32_t Offset) {
  const std::int32_t M = Length(SubStr);
  const std::int32_t N = Length(S);
  if (M == 0 || Offset < 1 || Offset > N - M + 1) return 0;
  // The string type's block: a 16-byte header, the characters, a zero byte.
  auto* const Block = static_cast<char*>(std::malloc(16 + static_cast<std::size_t>(M) + 1));
  if (Block == nullptr) return 0;
  const char* const Up = Block + 16;
  for (std::int32_t K = 0; K + 1 < M; ++K) Block[16 + K] = static_cast<char>(Fold(At(SubStr, K)));
  std::int32_t Found = 0;
  for (std::int64_t I = Offset - 1; I + M <= N && Found == 0; ++I) {
    if (MatchesAt(Up, S, I, M)) Found = static_cast<std::int32_t>(I + 1);
  }
  std::free(Block);
  return Found;
}

TVerifyOptions FewCases() {
  TVerifyOptions Options;
  Options.Cases = 3000;
  return Options;
}

TEST(Verify, RealCandidatesPass) {
  for (const int Index : {0, 7, 20, 36, 48, CandidateCount - 1}) {
    const TCandidateEntry& Entry = CandidateTable[static_cast<std::size_t>(Index)];
    const TVerifyResult Result = VerifyCandidate(Entry.Function, FewCases());
    EXPECT_TRUE(Result.Passed()) << Entry.Name << ": " << VerifyResultText(Result, FewCases());
    EXPECT_EQ(Result.RandomCases, 3000U);
  }
}

TEST(Verify, FaultsTheValidationCasesLetThroughFail) {
  BuildBenchmarkWorkload();
  const struct {
    CandidateFunction Function;
    const char* Text;
  } Cases[] = {
      {&BlockFoldOffByOne,
       "Failed\tboundary bytes: SubStr 60, S 6071717171717171, Offset 1 gave 0, the reference 1"},
      {&ReadsOneAhead, "Failed\tedge cases: SubStr 61, S 41, Offset 1 gave error: "},
  };
  for (const auto& Case : Cases) {
    TQuietProgress Quiet;
    CandidateFunction Function = Case.Function;
    TValidation Validation(Quiet, Function);
    Validation.BuildTestTable();
    const TValidationRecord Record = Validation.ValidateCandidate("faulty");
    EXPECT_TRUE(Record.Passed) << Record.FailedCase << " " << Record.FailureText;

    const TVerifyResult Result = VerifyCandidate(Function, FewCases());
    const std::string Text = VerifyResultText(Result, FewCases());
    EXPECT_EQ(Text.substr(0, std::string(Case.Text).size()), Case.Text) << Text;
    EXPECT_NE(Text.find("; seed 1"), std::string::npos) << Text;
  }
}

// A copy that leaves its last character unwritten fails at once, with the
// test program's poison off as in skavix: through the string type because
// verify poisons fresh blocks itself (and leaves the setting as it was),
// through the C library's allocator because the candidate is also called
// before the reference.
TEST(Verify, ACopyLeftPartlyUnwrittenFailsWhateverTheBlockHeld) {
  const int Before = FreshBlockPoisonByte();
  SetFreshBlockPoison(-1);
  const TVerifyResult ThroughString = VerifyCandidate(&StringCopyWithoutItsLast, FewCases());
  EXPECT_EQ(FreshBlockPoisonByte(), -1);
  const TVerifyResult ThroughMalloc = VerifyCandidate(&MallocCopyWithoutItsLast, FewCases());
  SetFreshBlockPoison(Before);
  for (const TVerifyResult* Result : {&ThroughString, &ThroughMalloc}) {
    ASSERT_FALSE(Result->Passed());
    EXPECT_EQ(Result->Failure->Stage, "edge cases");
  }
  EXPECT_EQ(ThroughMalloc.Failure->Call, "before the reference");
}

// A count, not a time: one seed checks the same cases on any machine at any
// load; a budget in seconds runs as many as fit.
TEST(Verify, OneSeedChecksTheSameCasesUnlessABudgetIsGiven) {
  TVerifyOptions Options = FewCases();
  Options.Seed = 42;
  const TVerifyResult First = VerifyCandidate(&Skavix_Ref_b, Options);
  const TVerifyResult Second = VerifyCandidate(&Skavix_Ref_b, Options);
  EXPECT_EQ(First.RandomCases, 3000U);
  EXPECT_EQ(First.Calls, Second.Calls);
  EXPECT_EQ(TVerifyOptions{}.Cases, DefaultVerifyCases);
  EXPECT_FALSE(TVerifyOptions{}.BudgetSeconds);

  Options.BudgetSeconds = 0.05;
  const TVerifyResult Timed = VerifyCandidate(&Skavix_Ref_b, Options);
  EXPECT_TRUE(Timed.Passed());
  EXPECT_GT(Timed.RandomCases, 0U);
}

}  // namespace

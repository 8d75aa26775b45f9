// skavix verify's checks: real candidates pass; two faults that the
// twenty-one validation cases let through fail.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/FakeView.h"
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

TVerifyOptions FewCases() {
  TVerifyOptions Options;
  Options.Cases = 3000;
  return Options;
}

TEST(Verify, RealCandidatesPass) {
  for (const int Index : {0, 7, 20, 36, 48, 72}) {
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
    TFakeView View;
    CandidateFunction Function = Case.Function;
    TValidation Validation(View, Function);
    Validation.BuildTestTable();
    const TValidationRecord Record = Validation.ValidateCandidate("faulty");
    EXPECT_TRUE(Record.Passed) << Record.FailedCase << " " << Record.FailureText;

    const TVerifyResult Result = VerifyCandidate(Function, FewCases());
    const std::string Text = VerifyResultText(Result, FewCases());
    EXPECT_EQ(Text.substr(0, std::string(Case.Text).size()), Case.Text) << Text;
    EXPECT_NE(Text.find("; seed 1"), std::string::npos) << Text;
  }
}

}  // namespace

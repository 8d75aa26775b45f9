// The validation harness driven through the view, with candidates that live
// only here: one correct and fast, and faulty ones that each fail in the case
// that catches their fault.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "measurement/Registry.h"
#include "platform/AccessFaultGuard.h"
#include "platform/PageBlock.h"
#include "session/SkavixCore.h"
#include "support/ValidationCandidates.h"
#include "validation/Random.h"
#include "validation/ReferenceMemo.h"
#include "validation/Validation.h"

namespace {

// Records the status text at every repaint and every message box.
class TRecordingView final : public IMainView {
 public:
  void Repaint() override { Statuses.push_back(Core != nullptr ? Core->State().StatusText() : ""); }
  void MessageBox(const std::string& Caption, const std::string& Text) override {
    Boxes.emplace_back(Caption, Text);
  }
  [[nodiscard]] bool ShowErrorDialogChecked() const override { return ShowErrors; }

  // The last case that named itself in the status bar.
  [[nodiscard]] std::string LastCase() const {
    for (auto It = Statuses.rbegin(); It != Statuses.rend(); ++It) {
      if (It->rfind("Running Validate", 0) == 0) return *It;
    }
    return "";
  }

  const TSkavixCore* Core = nullptr;
  bool ShowErrors = false;
  std::vector<std::string> Statuses;
  std::vector<std::pair<std::string, std::string>> Boxes;
};

// ---- Test candidates ----------------------------------------------------------------

using namespace ValidationCandidates;

// Compares only the first character.
int FirstByteCalls = 0;
std::int32_t ComparesFirstByteOnly(CountedString SubStr, CountedString S, std::int32_t Offset) {
  if (Length(SubStr) == 2 && Length(S) == 5) ++FirstByteCalls;
  const std::int32_t M = Length(SubStr);
  if (M <= 0 || Offset < 1) return 0;
  const std::int32_t Found = PlainScan(SubStr, 1, S, Length(S) - M + 1, Offset);
  return Found;
}

// Raises once, on the first call with the arguments of row 3, and counts calls.
int RaiseOnceCalls = 0;
bool RaiseOnceArmed = true;
std::int32_t RaisesOnce(CountedString SubStr, CountedString S, std::int32_t Offset) {
  ++RaiseOnceCalls;
  if (RaiseOnceArmed && Length(S) == 5 && S[1] == 'Z') {
    RaiseOnceArmed = false;
    throw std::runtime_error("once");
  }
  return Direct(SubStr, S, Offset);
}

std::int32_t AlwaysRaises(CountedString /*SubStr*/, CountedString /*S*/, std::int32_t /*O*/) {
  throw std::runtime_error("Candidate not built");
}

// Keeps the contract until it meets a substring of length 0 behind a
// non-null pointer (Validate8 first), where it raises.
std::int32_t OnlyNullIsEmptyThenRaises(CountedString SubStr, CountedString S, std::int32_t Offset) {
  if (SubStr != nullptr && Length(SubStr) == 0) throw std::runtime_error("empty");
  return Direct(SubStr, S, Offset);
}

// Records the strings it gets in the guard-page case and answers wrongly there.
struct TSeen {
  CountedString SubStr = nullptr;
  CountedString S = nullptr;
  std::int32_t SubStrRefCount = 0;
  std::int32_t SRefCount = 0;
  std::string SubStrBytes;
  std::string SBytes;
};
TSeen Seen;
std::int32_t RecordsGuardedStrings(CountedString SubStr, CountedString S, std::int32_t Offset) {
  if (Length(SubStr) == static_cast<std::int32_t>(SystemPageSize()) - 8) {
    Seen = {SubStr,
            S,
            RefCountOf(SubStr),
            RefCountOf(S),
            std::string(SubStr, static_cast<std::size_t>(Length(SubStr))),
            std::string(S, static_cast<std::size_t>(Length(S)))};
    return 77;  // a wrong value without a fault still passes that case
  }
  return Direct(SubStr, S, Offset);
}

// ---- Fixture -------------------------------------------------------------------------

class ValidationTest : public ::testing::Test {
 protected:
  ValidationTest() : Core(View) {
    View.Core = &Core;
    Core.FormCreate();
    View.Statuses.clear();
  }

  // Validates Candidate in the place of the selected item; returns its verdict.
  std::string Validate(CandidateFunction Candidate) {
    CurrentCandidate = Candidate;
    View.Statuses.clear();
    Core.ValidateButtonClick();
    const std::string& Line = Core.State().Report().Line(Core.State().Report().Count() - 1);
    return Line.substr(Line.rfind('\t') + 1);
  }

  TRecordingView View;
  TSkavixCore Core;
};

// One validation of the correct candidate, shared by the tests that look at it.
class PassingRunTest : public ::testing::Test {
 protected:
  struct TRun {
    TRun() : Core(View) {
      View.Core = &Core;
      Core.FormCreate();
      CurrentCandidate = &Direct;
      View.Statuses.clear();
      Core.ValidateButtonClick();
    }
    TRecordingView View;
    TSkavixCore Core;
  };
  static void SetUpTestSuite() { Run = std::make_unique<TRun>(); }
  static void TearDownTestSuite() { Run.reset(); }
  static std::unique_ptr<TRun> Run;
};

std::unique_ptr<PassingRunTest::TRun> PassingRunTest::Run;

TEST_F(PassingRunTest, OneVerdictLineAndTheTextsRestored) {
  ASSERT_EQ(Run->Core.State().Report().Count(), 1);
  // Name of the selected item, digit of the candidate validated.
  EXPECT_EQ(Run->Core.State().Report().Line(0),
            std::string("Skavix_Ref_a\t") + AlignDigit(&Direct) + "\tPassed");
  EXPECT_EQ(Run->Core.State().StatusText(), "Validate Completed");
  EXPECT_EQ(Run->Core.State().ButtonCaption(TButtonId::ValidateButton), "Validate");
  EXPECT_FALSE(Run->Core.State().LastValidationFailure().has_value());
  EXPECT_TRUE(Run->View.Boxes.empty());
}

TEST_F(PassingRunTest, EachCaseRepaintsOncePerPassOfItsLoop) {
  std::map<std::string, int> Repaints;
  for (const std::string& Status : Run->View.Statuses) ++Repaints[Status];
  // The case's own repaint, then one per pass; the verdict line repaints once more.
  const std::map<int, int> Expected = {
      {1, 1 + 47},
      {2, 1 + 255},
      {3, 1 + 76},
      {4, 1 + 26 * 26},
      {5, 1 + 21 * 21},
      {6, 1 + 46 * 21},
      {7, 1 + 6 * 6 * 6},
      {8, 1},
      {9, 1},
      {10, 1},
      {11, 1},
      {12, 1 + 2551},
      {13, 1 + 56},
      {14, 1 + 16},
      {15, 1 + 11},
      {16, 1},
      {17, 1 + 2551},
      {18, 1 + 2500},
      {19, 1 + 800},
      {20, 1},
      {21, 1 + 3500 + 1},
  };
  for (const auto& [N, Count] : Expected) {
    EXPECT_EQ(Repaints["Running Validate" + std::to_string(N)], Count) << N;
  }
  EXPECT_EQ(Repaints.size(), Expected.size());
}

TEST_F(PassingRunTest, ProgressRangesRaiseTheMaximumFirst) {
  // The cases that show progress, in chain order, with their outer ranges.
  const std::pair<int, int> Ranges[] = {{0, 46}, {1, 255},  {0, 75},   {90, 115}, {0, 20},
                                        {0, 45}, {55, 60},  {0, 2550}, {0, 55},   {0, 15},
                                        {1, 11}, {0, 2550}, {1, 2500}, {1, 800},  {1, 3500}};
  std::vector<TProgressSet> Expected;
  for (const auto& [First, Last] : Ranges) {
    Expected.push_back({TProgressSet::Maximum, 2147483647});
    Expected.push_back({TProgressSet::Minimum, First});
    Expected.push_back({TProgressSet::Maximum, Last});
    for (int P = First; P <= Last; ++P) Expected.push_back({TProgressSet::Position, P});
  }
  EXPECT_TRUE(Run->Core.State().ProgressSets() == Expected);
  EXPECT_EQ(Run->Core.State().Progress().Minimum, 1);
  EXPECT_EQ(Run->Core.State().Progress().Maximum, 3500);
  EXPECT_EQ(Run->Core.State().Progress().Position, 3500);
}

struct TFaulty {
  const char* What;
  CandidateFunction Candidate;
  int FailingCase;
  // The offset the trap receives; none for the guard-page case, which has no trap.
  std::optional<std::int32_t> TrapOffset;
};

const TFaulty FaultyCandidates[] = {
    {"takes 0x00 for the end", &NulEndsString, 1, 1},
    {"ignores Offset", &IgnoresOffset, 1, 0},
    {"matches an empty substring", &MatchesEmpty, 1, 2},
    {"folds by clearing bit 0x20", &FoldsByClearingBit20, 2, 1},
    {"takes only null for empty", &OnlyNullIsEmpty, 8, 1},
    {"faults on every long call", &FaultsOnLongStrings, 12, 1},
    {"misses matches past offset 1", &MissesLaterOffsets, 14, 2},
    {"reads one byte past the end", &ReadsPastTheEnd, 20, std::nullopt},
    {"writes into an argument", &WritesIntoItsArgument, 20, std::nullopt},
    {"fits itself at offset 2", &FitsItselfAtTwo, 21, 2},
};

void PrintTo(const TFaulty& Faulty, std::ostream* Out) {
  *Out << Faulty.What;
}

class FaultyCandidateTest : public ValidationTest, public ::testing::WithParamInterface<TFaulty> {};

TEST_P(FaultyCandidateTest, FailsInItsCase) {
  const TFaulty& Faulty = GetParam();
  EXPECT_EQ(Validate(Faulty.Candidate), "Failed");
  ASSERT_EQ(Core.State().Report().Count(), 1);
  EXPECT_EQ(View.LastCase(), "Running Validate" + std::to_string(Faulty.FailingCase));
  const auto& Failure = Core.State().LastValidationFailure();
  ASSERT_EQ(Failure.has_value(), Faulty.TrapOffset.has_value());
  if (Failure) {
    EXPECT_EQ(Failure->Case, Faulty.FailingCase);
    EXPECT_EQ(Failure->Offset, *Faulty.TrapOffset);
  }
  // The record behind the verdict line names the case and the trap's text.
  const auto& Record = std::get<TValidationRecord>(Core.State().Report().Records().back().value());
  EXPECT_FALSE(Record.Passed);
  EXPECT_EQ(Record.FailedCase, Faulty.FailingCase);
  EXPECT_EQ(Record.FailureText, Failure ? Failure->Text : "");
}

INSTANTIATE_TEST_SUITE_P(EachFault, FaultyCandidateTest, ::testing::ValuesIn(FaultyCandidates),
                         [](const ::testing::TestParamInfo<TFaulty>& Info) {
                           std::string Name;
                           for (const char* C = Info.param.What; *C != 0; ++C) {
                             if (std::isalnum(static_cast<unsigned char>(*C)) != 0) Name += *C;
                           }
                           return Name;
                         });

TEST_F(ValidationTest, RunGoesOnAfterCandidatesThatFault) {
  EXPECT_EQ(Validate(&ReadsPastTheEnd), "Failed");
  EXPECT_EQ(Validate(&FaultsOnLongStrings), "Failed");
  EXPECT_EQ(Validate(&WritesIntoItsArgument), "Failed");
  EXPECT_EQ(Validate(&Direct), "Passed");
  EXPECT_EQ(Core.State().Report().Count(), 4);
}

TEST_F(ValidationTest, TrapCallsAgainAndShowsTheTextOnlyWhenAsked) {
  FirstByteCalls = 0;
  EXPECT_EQ(Validate(&ComparesFirstByteOnly), "Failed");
  EXPECT_EQ(FirstByteCalls, 2);  // the check, then the trap's own call
  EXPECT_TRUE(View.Boxes.empty());
  ASSERT_TRUE(Core.State().LastValidationFailure().has_value());
  EXPECT_EQ(Core.State().LastValidationFailure()->Text,
            "Function failed in Validate1 SubString: ZZ String: AZBZZ Offset: 1");

  View.ShowErrors = true;
  EXPECT_EQ(Validate(&ComparesFirstByteOnly), "Failed");
  ASSERT_EQ(View.Boxes.size(), 1U);
  EXPECT_EQ(View.Boxes[0].first, "Error");
  EXPECT_EQ(View.Boxes[0].second,
            "Function failed in Validate1 SubString: ZZ String: AZBZZ Offset: 1");
}

// The view gets the whole text, NULs and all: the window's box shows it up
// to the first NUL (MainWindowTest), the console shows the NUL.
TEST_F(ValidationTest, TheBoxGetsTheWholeTextThatNamesTheOffset) {
  View.ShowErrors = true;
  EXPECT_EQ(Validate(&MissesLaterOffsets), "Failed");
  ASSERT_TRUE(Core.State().LastValidationFailure().has_value());
  const std::string& Full = Core.State().LastValidationFailure()->Text;
  EXPECT_EQ(Full.rfind("Function failed in Validate14 SubString: ", 0), 0U);
  EXPECT_TRUE(Full.ends_with(" Offset: 2")) << Full;
  // The pattern starts with 0x00 (byte i = 0), where the window's box stops.
  ASSERT_EQ(View.Boxes.size(), 1U);
  EXPECT_EQ(View.Boxes[0].second, Full);

  EXPECT_EQ(Validate(&FitsItselfAtTwo), "Failed");
  ASSERT_EQ(View.Boxes.size(), 2U);
  EXPECT_EQ(View.Boxes[1].second.rfind("Function failed in Validate21 SubString: ", 0), 0U);
}

TEST_F(ValidationTest, AnErrorFailsTheCaseButItsChecksGoOn) {
  RaiseOnceCalls = 0;
  RaiseOnceArmed = true;
  EXPECT_EQ(Validate(&RaisesOnce), "Failed");
  // All 47 rows were checked (row 3 raised, its trap call did not), then the
  // chain stopped after Validate1.
  EXPECT_EQ(RaiseOnceCalls, 47 + 1);
  EXPECT_EQ(View.LastCase(), "Running Validate1");
  EXPECT_EQ(Core.State().LastValidationFailure()->Offset, 1);
}

TEST_F(ValidationTest, CandidateThatAlwaysRaisesFailsAtOnce) {
  EXPECT_EQ(Validate(&AlwaysRaises), "Failed");
  EXPECT_EQ(View.LastCase(), "Running Validate1");
  EXPECT_EQ(Core.State().StatusText(), "Validate Completed");
  EXPECT_EQ(Core.State().ButtonCaption(TButtonId::ValidateButton), "Validate");
  // The error that left the case is never shown, even with the box ticked.
  View.ShowErrors = true;
  EXPECT_EQ(Validate(&AlwaysRaises), "Failed");
  EXPECT_TRUE(View.Boxes.empty());
}

TEST_F(ValidationTest, GuardedStringsEndWhereTheirPagesEnd) {
  Seen = {};
  EXPECT_EQ(Validate(&RecordsGuardedStrings), "Passed");
  const auto Page = static_cast<std::uintptr_t>(SystemPageSize());
  ASSERT_NE(Seen.SubStr, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(Seen.SubStr) % Page, 8U);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(Seen.S) % Page, 8U);
  EXPECT_EQ(Seen.S - Seen.SubStr, static_cast<std::ptrdiff_t>(2 * Page));
  EXPECT_EQ(Seen.SubStrRefCount, -1);
  EXPECT_EQ(Seen.SRefCount, -1);
  ASSERT_EQ(Seen.SubStrBytes.size(), Page - 8);
  ASSERT_EQ(Seen.SBytes.size(), 3 * Page - 8);
  for (std::size_t K = 0; K < Seen.SubStrBytes.size(); ++K) {
    ASSERT_EQ(static_cast<unsigned char>(Seen.SubStrBytes[K]), K % 256) << K;
  }
  for (std::size_t K = 0; K < Seen.SBytes.size(); ++K) {
    ASSERT_EQ(static_cast<unsigned char>(Seen.SBytes[K]), (256 - K % 256) % 256) << K;
  }
}

// The part on its own: it calls the candidate it was given, read afresh for
// every call, and leaves the program's selection alone.
TEST(ValidationPart, CallsItsOwnCandidatePointer) {
  TQuietProgress Quiet;
  CandidateFunction Own = &ComparesFirstByteOnly;
  CurrentCandidate = &AlwaysRaises;
  TValidation Part(Quiet, Own);
  Part.BuildTestTable();
  EXPECT_FALSE(Part.RunCase(1));
  EXPECT_EQ(Part.StatusText(), "Running Validate1");
  ASSERT_TRUE(Part.LastFailure().has_value());
  EXPECT_EQ(Part.LastFailure()->Text,
            "Function failed in Validate1 SubString: ZZ String: AZBZZ Offset: 1");
  Own = &Direct;
  EXPECT_TRUE(Part.RunCase(1));
  EXPECT_TRUE(Part.RunCase(8));
  EXPECT_THROW(static_cast<void>(Part.RunCase(0)), std::out_of_range);
  EXPECT_THROW(static_cast<void>(Part.RunCase(22)), std::out_of_range);
  EXPECT_EQ(CurrentCandidate, &AlwaysRaises);
}

TEST(ValidationPart, RecordsTellAWrongResultFromAnErrorThatLeftTheCase) {
  TQuietProgress Quiet;
  CandidateFunction Own = &ComparesFirstByteOnly;
  TValidation Part(Quiet, Own);
  Part.BuildTestTable();
  const TValidationRecord Wrong = Part.ValidateCandidate("wrong");
  EXPECT_EQ(Wrong, (TValidationRecord{
                       "wrong", AlignDigit(Own), false, 1,
                       "Function failed in Validate1 SubString: ZZ String: AZBZZ Offset: 1", false,
                       "Validate1 (SubStr \"ZZ\", S \"AZBZZ\", Offset 1): returned 2, the "
                       "reference 4"}));
  // Row 0 raises, the trap's own call raises again and leaves the case.
  Own = &AlwaysRaises;
  const TValidationRecord Raised = Part.ValidateCandidate("raises");
  EXPECT_FALSE(Raised.Passed);
  EXPECT_TRUE(Raised.Raised);
  EXPECT_EQ(Raised.FailedCase, 1);
  EXPECT_EQ(Raised.FailureText.rfind("Function failed in Validate1 SubString: ", 0), 0U);
  EXPECT_EQ(Raised.FailureDetail.rfind("Validate1 (SubStr \"", 0), 0U) << Raised.FailureDetail;
  EXPECT_NE(Raised.FailureDetail.find("): raised "), std::string::npos) << Raised.FailureDetail;
  // Validate8 catches nothing: the error leaves it before any trap call.
  Own = &OnlyNullIsEmptyThenRaises;
  const TValidationRecord Untrapped = Part.ValidateCandidate("untrapped");
  EXPECT_TRUE(Untrapped.Raised);
  EXPECT_EQ(Untrapped.FailedCase, 8);
  EXPECT_EQ(Untrapped.FailureText, "");
}

// The pieces a chain is cut into for several threads cover every case once,
// the cut cases' ranges end to end, and a passing chain draws 10,992 values
// (Validate13 3136, Validate14 256, Validate18 2500, Validate19 1600,
// Validate21 3500).
TEST(ValidationPart, PiecesCoverTheChainAndAPassingOneDrawsWhatTheyAssume) {
  const std::vector<TValidationPiece> Pieces = TValidation::ChainPieces();
  std::uint64_t Assumed = 0;
  int NextCase = 1;
  int NextPass = 1;
  for (const TValidationPiece& Piece : Pieces) {
    Assumed += TValidation::PassingDraws(Piece);
    if (Piece.FirstPass == 0) {
      EXPECT_EQ(Piece.Case, NextCase);
      ++NextCase;
      continue;
    }
    EXPECT_EQ(Piece.Case, NextCase);
    EXPECT_EQ(Piece.FirstPass, NextPass);
    EXPECT_GE(Piece.LastPass, Piece.FirstPass);
    EXPECT_EQ(TValidation::DrawsBefore(Piece), static_cast<std::uint32_t>(Piece.FirstPass - 1));
    NextPass = Piece.LastPass + 1;
    if (Piece.LastPass == TValidation::Passes(Piece.Case)) {
      ++NextCase;
      NextPass = 1;
    }
  }
  EXPECT_EQ(NextCase, TValidation::CaseCount + 1);
  EXPECT_EQ(Assumed, 10992U);

  // With the reference results kept, the correct candidate passes every
  // case (so every kept result is the reference's own for that check) and
  // draws exactly what the pieces assume.
  TQuietProgress Quiet;
  const CandidateFunction Own = &Direct;
  TValidation Part(Quiet, Own);
  Part.BuildTestTable();
  TReferenceMemo Memo;
  Part.UseReferenceMemo(&Memo);
  TRandomGenerator Generator(12345U);
  Part.UseRandom(Generator);
  EXPECT_TRUE(Part.ValidateCandidate("direct").Passed);
  EXPECT_EQ(Generator.Draws(), Assumed);
}

TEST(ValidationPart, KeptReferenceResultsGiveTheSameFailures) {
  // A wrong result late in a kept case: folding by clearing bit 0x20 first
  // goes wrong in Validate2, a candidate that misses runs of one byte from
  // an offset past 1 in Validate15.
  TQuietProgress Quiet;
  CandidateFunction Own = &FoldsByClearingBit20;
  TValidation Part(Quiet, Own);
  Part.BuildTestTable();
  TReferenceMemo Memo;
  for (const int N : {2, 15}) {
    if (N == 15) Own = &MissesLaterOffsets;
    Part.UseReferenceMemo(nullptr);
    EXPECT_FALSE(Part.RunCase(N));
    const std::optional<TValidationFailure> Plain = Part.LastFailure();
    Part.UseReferenceMemo(&Memo);
    EXPECT_FALSE(Part.RunCase(N));
    ASSERT_TRUE(Plain.has_value());
    EXPECT_EQ(Part.LastFailure()->Text, Plain->Text) << N;
    EXPECT_EQ(Part.LastFailure()->Case, N);
  }
}

}  // namespace

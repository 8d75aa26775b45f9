/*
 * Runs a candidate and Skavix_Ref_a on the same guarded arguments and turns a difference into a
 * gtest failure that describes the case. AgreeOnRandomCases draws the cases, deals them out to the
 * candidates in turn and has each checked in both call orders. The seed is chosen once per
 * program, so the one in a failure message repeats the run.
 */
#include "support/CandidateCases.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "platform/AccessFaultGuard.h"

namespace {

// Fresh string blocks hold this byte until they are written, in every test
// program the kit is part of.
class TFreshBlockPoison : public ::testing::Environment {
 public:
  void SetUp() override { SetFreshBlockPoison(0xA5); }
  void TearDown() override { SetFreshBlockPoison(-1); }
};

// Registered before main, as gtest expects.
::testing::Environment* const Poison = ::testing::AddGlobalTestEnvironment(new TFreshBlockPoison);

}  // namespace

std::uint64_t CaseSeed() {
  // A static local is initialised once, so later calls return the same seed and print nothing.
  static const std::uint64_t Seed = [] {
    std::uint64_t Value = 0;
    if (const char* Given = std::getenv("SKAVIX_TEST_SEED")) {
      // Base 0 takes decimal, hexadecimal and octal: "16", "0x10" and "020" all give 16. Text
      // without a number gives 0.
      Value = std::strtoull(Given, nullptr, 0);
    } else {
      Value = (static_cast<std::uint64_t>(std::random_device{}()) << 32U) ^ std::random_device{}();
    }
    std::printf("random candidate cases: seed %llu (SKAVIX_TEST_SEED=%llu repeats them)\n",
                static_cast<unsigned long long>(Value), static_cast<unsigned long long>(Value));
    // Flushed at once, so the seed is not lost in the buffer if a case later kills the process.
    std::fflush(stdout);
    return Value;
  }();
  return Seed;
}

::testing::AssertionResult AgreesWithReference(CandidateFunction Candidate,
                                               const TCandidateCase& Case, TGuardedString& SubPlace,
                                               TGuardedString& SPlace, TCallOrder Order) {
  const std::int32_t SField = LengthFieldOf(Case.SLengthField, Case.S);
  const std::int32_t SubField = LengthFieldOf(Case.SubStrLengthField, Case.SubStr);
  const CountedString Str = Case.NullS ? nullptr : SPlace.Place(Case.S, SField);
  // SameString wins over NullSubStr: both arguments are then one pointer, null when S is null.
  CountedString Sub = Str;
  if (!Case.SameString) Sub = Case.NullSubStr ? nullptr : SubPlace.Place(Case.SubStr, SubField);
  std::int32_t Expected = 0;
  // If an exception carries an empty text, Error stays empty, and this -1 still differs from any
  // result of 0 or more.
  std::int32_t Got = -1;
  std::string Error;
  {
    const TCandidateCallScope FaultsBecomeErrors;
    if (Order == TCallOrder::ReferenceFirst) Expected = Skavix_Ref_a(Sub, Str, Case.Offset);
    try {
      Got = Candidate(Sub, Str, Case.Offset);
    } catch (const std::exception& Raised) {
      Error = Raised.what();
    }
    if (Order == TCallOrder::CandidateFirst) Expected = Skavix_Ref_a(Sub, Str, Case.Offset);
  }
  // Null arguments were never placed, and with SameString only SPlace is in use, so those
  // comparisons are skipped.
  const bool ArgumentsKept =
      (Case.NullS || SPlace.Unchanged(Case.S, SField)) &&
      (Case.SameString || Case.NullSubStr || SubPlace.Unchanged(Case.SubStr, SubField));
  if (Error.empty() && Got == Expected && ArgumentsKept) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << (Order == TCallOrder::ReferenceFirst ? "reference first" : "candidate first") << "\n"
         << Describe(Case) << "\nexpected " << Expected << ", got "
         << (Error.empty() ? std::to_string(Got) : "error: " + Error)
         << (ArgumentsKept ? "" : "\nan argument was written");
}

::testing::AssertionResult AgreeOnRandomCases(const std::vector<CandidateFunction>& Candidates,
                                              int Count) {
  TGuardedString SubPlace(TCaseGenerator::MaxLength);
  TGuardedString SPlace(TCaseGenerator::MaxLength);
  // Starts again from the program's seed on each call, so two calls see the same sequence of cases
  // and a larger Count only extends it.
  TCaseGenerator Cases;
  for (int K = 0; K < Count; ++K) {
    const TCandidateCase Case = Cases.Next();
    // Candidates must not be empty. With three of them, cases 0, 1, 2 and 3 go to the first,
    // second, third and first.
    const CandidateFunction Candidate = Candidates[static_cast<std::size_t>(K) % Candidates.size()];
    ::testing::AssertionResult Result = AgreesWithReference(Candidate, Case, SubPlace, SPlace);
    if (!Result) {
      // Cases are numbered from 0 and candidates from 1: K = 7 with three candidates reports case
      // 7, candidate 2 of 3.
      return Result << "\ncase " << K << " of seed " << CaseSeed() << ", candidate "
                    << K % static_cast<int>(Candidates.size()) + 1 << " of " << Candidates.size();
    }
  }
  return ::testing::AssertionSuccess();
}

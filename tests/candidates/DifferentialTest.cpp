// Every registry entry, and every baseline that keeps the contract, against
// the reference Skavix_Ref_a on random cases of the kit's generator. Every string ends right before
// an inaccessible page, so a read past the last character faults; a fault, an error or a write into
// an argument fails the candidate like a wrong result. The calls alternate
// their order from case to case (see TCallOrder).
//
// All candidates see the same stream of cases, and each sweep copy a stream
// of its own; the seed is printed, and SKAVIX_TEST_SEED=<number> repeats a run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselines/Baselines.h"
#include "measurement/Registry.h"
#include "measurement/SweepRegistry.h"
#include "support/CandidateCases.h"
#include "support/RegistryEntries.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
// The instrumented build runs each call several times slower.
constexpr int CasesPerCandidate = 8192;
#else
// 32768 cases per entry: about 2.4 million cases per run of the suite.
constexpr int CasesPerCandidate = 32768;
#endif

// The random cases of this run (or of the seed given) through one routine.
void ExpectReferenceResults(const char* Name, CandidateFunction Function,
                            int Cases = CasesPerCandidate, std::uint64_t Seed = CaseSeed()) {
  testing::Test::RecordProperty("seed", std::to_string(Seed));
  TCaseGenerator Generator(Seed);
  TGuardedString SubPlace(TCaseGenerator::MaxLength);
  TGuardedString StrPlace(TCaseGenerator::MaxLength);
  for (int Index = 0; Index < Cases; ++Index) {
    const TCandidateCase Case = Generator.Next();
    const TCallOrder Order =
        Index % 2 == 0 ? TCallOrder::ReferenceFirst : TCallOrder::CandidateFirst;
    ASSERT_TRUE(AgreesWithReference(Function, Case, SubPlace, StrPlace, Order))
        << Name << " case " << Index << " of seed " << Seed << " (SKAVIX_TEST_SEED=" << CaseSeed()
        << " repeats the run)";
  }
}

class Differential : public testing::TestWithParam<int> {};

TEST_P(Differential, AgreesWithTheReferenceOnRandomCases) {
  const TCandidateEntry& Entry = CandidateTable[static_cast<std::size_t>(GetParam())];
  ExpectReferenceResults(Entry.Name, Entry.Function);
}

INSTANTIATE_TEST_SUITE_P(AllCandidates, Differential, testing::Range(0, CandidateCount), EntryName);

// The baselines that keep the contract, on the same cases (strcasestr reads
// up to a terminator, which these strings do not have: see BaselinesTest).
class BaselineDifferential : public testing::TestWithParam<int> {};

TEST_P(BaselineDifferential, AgreesWithTheReferenceOnRandomCases) {
  const TBaselineEntry& Entry = BaselineTable()[static_cast<std::size_t>(GetParam())];
  if (!Entry.Available()) GTEST_SKIP() << Entry.Name << ": " << Entry.Unavailable;
  ExpectReferenceResults(Entry.Name, Entry.Function);
}

std::vector<int> ContractBaselines() {
  std::vector<int> Indexes;
  for (std::size_t I = 0; I < BaselineTable().size(); ++I) {
    if (BaselineTable()[I].KeepsContract) Indexes.push_back(static_cast<int>(I));
  }
  return Indexes;
}

INSTANTIATE_TEST_SUITE_P(Baselines, BaselineDifferential, testing::ValuesIn(ContractBaselines()),
                         [](const testing::TestParamInfo<int>& Info) {
                           return std::string(
                               BaselineTable()[static_cast<std::size_t>(Info.param)].Name);
                         });

// The sweep copies of each algorithm: the same body, placed elsewhere, and
// calling inner routines of their own. Every copy runs the cases at the fold
// boundaries and block edges, and random cases of a seed of its own (fewer
// each, for 16 copies): together the copies see as many different random
// cases as one of the copies a to d.
class SweepDifferential : public testing::TestWithParam<std::string> {};

// The seed of the Index-th copy: the run's seed for the first, apart from
// each other by an odd constant.
std::uint64_t CopySeed(std::size_t Index) {
  return CaseSeed() + Index * 0x9E3779B97F4A7C15ULL;
}

TEST_P(SweepDifferential, EveryCopyAgreesWithTheReferenceOnEdgeAndRandomCases) {
  static const std::vector<TCandidateCase> EdgeCases = FoldAndBlockEdgeCases();
  const std::vector<TSweepEntry> Copies = SweepCopiesOf(GetParam());
  TGuardedString SubPlace(TCaseGenerator::MaxLength);
  TGuardedString StrPlace(TCaseGenerator::MaxLength);
  for (std::size_t Index = 0; Index < Copies.size(); ++Index) {
    const TSweepEntry& Copy = Copies[Index];
    for (const TCandidateCase& Case : EdgeCases) {
      ASSERT_TRUE(AgreesWithReference(Copy.Function, Case, SubPlace, StrPlace)) << Copy.Name;
    }
    ExpectReferenceResults(Copy.Name, Copy.Function, CasesPerCandidate / 16, CopySeed(Index));
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(SweepCopies, SweepDifferential, testing::ValuesIn(SweepAlgorithms()),
                         [](const testing::TestParamInfo<std::string>& Info) {
                           return Info.param;
                         });

}  // namespace

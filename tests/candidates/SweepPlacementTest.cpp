// Where every sweep copy and its inner routine starts, modulo 64, from the
// sweep registry and from the program's symbol table; and that the build
// kept every copy apart.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "candidates/ProgramSymbols.h"
#include "core/Registry.h"
#include "core/SweepRegistry.h"

namespace {

std::string TwoDigits(int Offset) {
  return (Offset < 10 ? "_s0" : "_s") + std::to_string(Offset);
}

TEST(SweepPlacement, EveryAlgorithmHasSixteenCopiesApartFromTheCandidates) {
  std::vector<std::string> Algorithms;
  for (const TCandidateEntry& Entry : CandidateTable) {
    const std::string Name = Entry.Name;
    const std::string Algorithm = Name.substr(0, Name.size() - 2);
    if (Algorithms.empty() || Algorithms.back() != Algorithm) Algorithms.push_back(Algorithm);
  }
  EXPECT_EQ(SweepAlgorithms(), Algorithms);
  std::set<CandidateFunction> Candidates;
  for (const TCandidateEntry& Entry : CandidateTable) Candidates.insert(Entry.Function);
  std::set<CandidateFunction> Seen;
  for (const std::string& Algorithm : Algorithms) {
    const std::vector<TSweepEntry> Copies = SweepCopiesOf(Algorithm);
    ASSERT_EQ(Copies.size(), static_cast<std::size_t>(SweepOffsetCount)) << Algorithm;
    for (int K = 0; K < SweepOffsetCount; ++K) {
      const TSweepEntry& Copy = Copies[static_cast<std::size_t>(K)];
      EXPECT_EQ(Copy.Offset, K * SweepOffsetStep) << Copy.Name;
      EXPECT_EQ(Copy.Name, Algorithm + TwoDigits(Copy.Offset));
      EXPECT_EQ(EntryOffset64(Copy.Function), Copy.Offset) << Copy.Name;
      EXPECT_EQ(Candidates.count(Copy.Function), 0U) << Copy.Name << " is a candidate";
      EXPECT_TRUE(Seen.insert(Copy.Function).second) << Copy.Name << " shares its routine";
    }
  }
  EXPECT_EQ(SweepTable().size(), Seen.size());
  EXPECT_TRUE(SweepCopiesOf("Skavix_Nonsense").empty());
}

// The symbol table gives every sweep copy exactly one symbol, at its offset
// modulo 64 and at its own address; the inner routines of the copies that
// call one start at their caller's offset.
TEST(SweepPlacement, TheSymbolTablePlacesEveryCopyAndInnerRoutine) {
  const std::multimap<std::string, std::uintptr_t> Symbols = FunctionSymbolAddresses();
  ASSERT_FALSE(Symbols.empty()) << "no symbol table";
  std::set<std::uintptr_t> Addresses;
  for (const TSweepEntry& Copy : SweepTable()) {
    ASSERT_EQ(Symbols.count(Copy.Name), 1U) << Copy.Name;
    const std::uintptr_t Address = Symbols.find(Copy.Name)->second;
    EXPECT_EQ(static_cast<int>(Address % 64), Copy.Offset) << Copy.Name;
    // The file's address and the running routine's differ by whole pages.
    EXPECT_EQ((reinterpret_cast<std::uintptr_t>(Copy.Function) - Address) % 4096, 0U) << Copy.Name;
    EXPECT_TRUE(Addresses.insert(Address).second) << Copy.Name << " was merged";
  }
  for (const char* Inner : {"UpperCaseCopy_IA32", "CopyScan_IA32_11", "CopyScan_IA32_12",
                            "CopyScan_IA32_13", "CopyScan_MMX_7"}) {
    for (int K = 0; K < SweepOffsetCount; ++K) {
      const std::string Name = Inner + TwoDigits(K * SweepOffsetStep);
      ASSERT_EQ(Symbols.count(Name), 1U) << Name;
      const std::uintptr_t Address = Symbols.find(Name)->second;
      EXPECT_EQ(static_cast<int>(Address % 64), K * SweepOffsetStep) << Name;
      EXPECT_TRUE(Addresses.insert(Address).second) << Name << " was merged";
    }
  }
}

}  // namespace

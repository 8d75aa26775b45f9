// Where every sweep copy and its inner routine starts, modulo 64, from the
// sweep registry and from the program's symbol table; and that the build
// kept every copy apart.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "candidates/CandidateList.h"
#include "candidates/ProgramSymbols.h"
#include "measurement/Registry.h"
#include "measurement/SweepRegistry.h"
#include "platform/ElfFile.h"

namespace {

std::string TwoDigits(int Offset) {
  return (Offset < 10 ? "_s0" : "_s") + std::to_string(Offset);
}

// The routines the candidates' copies a to d call (candidates/CandidateList.h).
std::vector<std::string> CandidateInnerRoutines() {
  std::vector<std::string> Names;
  Names.reserve(InnerRoutines.size());
  for (const TAlgorithmLine& Line : InnerRoutines) Names.emplace_back(Line.Name);
  return Names;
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
  for (const char* Inner : SweepInnerRoutines) {
    for (int K = 0; K < SweepOffsetCount; ++K) {
      const std::string Name = Inner + TwoDigits(K * SweepOffsetStep);
      ASSERT_EQ(Symbols.count(Name), 1U) << Name;
      const std::uintptr_t Address = Symbols.find(Name)->second;
      EXPECT_EQ(static_cast<int>(Address % 64), K * SweepOffsetStep) << Name;
      EXPECT_TRUE(Addresses.insert(Address).second) << Name << " was merged";
    }
  }
}

// The routines a sweep copy calls or jumps to directly (rel32 call, jmp and
// conditional jumps whose target is the entry of a routine in the symbol
// table): every inner routine among them is the copy's own, at its offset,
// never one that the candidates' copies share.
TEST(SweepPlacement, EverySweepCopyCallsOnlyItsOwnInnerRoutines) {
  std::map<std::uintptr_t, std::string> InnerEntries;  // file address to name
  std::map<std::string, std::pair<std::uintptr_t, std::uint64_t>> Routines;
  for (const TProgramSymbol& Symbol : ProgramSymbols()) {
    if (!Symbol.IsFunction) continue;
    Routines[Symbol.Name] = {Symbol.Address, Symbol.Size};
    for (const std::string& Inner : CandidateInnerRoutines()) {
      if (Symbol.Name.rfind(Inner, 0) == 0) InnerEntries[Symbol.Address] = Symbol.Name;
    }
    for (const char* Inner : SweepInnerRoutines) {
      if (Symbol.Name.rfind(Inner, 0) == 0) InnerEntries[Symbol.Address] = Symbol.Name;
    }
  }
  ASSERT_FALSE(InnerEntries.empty()) << "no symbol table";
  std::set<std::string> Called;
  for (const TSweepEntry& Copy : SweepTable()) {
    ASSERT_EQ(Routines.count(Copy.Name), 1U) << Copy.Name;
    const std::uintptr_t FileAddress = Routines[Copy.Name].first;
    const std::uint64_t Size = Routines[Copy.Name].second;
    const auto* const Code = reinterpret_cast<const unsigned char*>(Copy.Function);
    const auto TargetAt = [&](std::size_t At, std::size_t Length) {
      std::int32_t Relative = 0;
      std::memcpy(&Relative, Code + At + Length - 4, 4);
      return FileAddress + At + Length + static_cast<std::intptr_t>(Relative);
    };
    const std::string Suffix = TwoDigits(Copy.Offset);
    for (std::size_t At = 0; At + 6 <= Size; ++At) {
      for (const std::uintptr_t Target :
           {Code[At] == 0xE8 || Code[At] == 0xE9 ? TargetAt(At, 5) : 0,
            Code[At] == 0x0F && (Code[At + 1] & 0xF0U) == 0x80 ? TargetAt(At, 6) : 0}) {
        const auto Inner = InnerEntries.find(Target);
        if (Target == 0 || Inner == InnerEntries.end()) continue;
        const std::string& Name = Inner->second;
        EXPECT_TRUE(Name.size() > Suffix.size() &&
                    Name.compare(Name.size() - Suffix.size(), Suffix.size(), Suffix) == 0)
            << Copy.Name << " calls " << Name;
        Called.insert(Name);
      }
    }
  }
  // Every sweep inner routine is called, by the sweep copy of its offset.
  for (const char* Inner : SweepInnerRoutines) {
    for (int K = 0; K < SweepOffsetCount; ++K) {
      EXPECT_EQ(Called.count(Inner + TwoDigits(K * SweepOffsetStep)), 1U)
          << Inner + TwoDigits(K * SweepOffsetStep) << " is never called";
    }
  }
}

}  // namespace

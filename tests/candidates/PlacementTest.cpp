// Where every copy and every inner routine starts, modulo 16: the registry
// and the program's symbol table against the candidate list and the list of
// inner routines (candidates/CandidateList.h).
//
// The registry entries are checked through AlignDigit, as the report shows
// them. The inner routines are not in the registry; their entry addresses are
// read from this program's own symbol table, which gives the same digit
// because the program is loaded at a page boundary.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "candidates/Candidates.h"
#include "candidates/ProgramSymbols.h"
#include "measurement/Registry.h"

namespace {

char HexDigit(int Value) {
  return "0123456789ABCDEF"[Value & 0xF];
}

// Every line of the list becomes its copies in the registry, in list order,
// each starting where the line says.
TEST(Placement, EveryCopyStartsAtItsListedOffset) {
  std::size_t Index = 0;
  for (const TAlgorithmLine& Line : CandidateAlgorithms) {
    for (int Copy = 0; Copy < Line.Placement.Copies; ++Copy, ++Index) {
      const std::string Name = std::string(Line.Name) + "_" + static_cast<char>('a' + Copy);
      ASSERT_LT(Index, CandidateTable.size()) << Name;
      const TCandidateEntry& Entry = CandidateTable[Index];
      EXPECT_EQ(Entry.Name, Name);
      EXPECT_EQ(AlignDigit(Entry.Function),
                HexDigit(Line.Placement.Offsets[static_cast<std::size_t>(Copy)]))
          << Name;
    }
  }
  EXPECT_EQ(Index, CandidateTable.size());
}

// Routine name to the entry offsets modulo 16 of its symbols.
std::multimap<std::string, char> FunctionSymbolDigits() {
  std::multimap<std::string, char> Digits;
  for (const auto& [Name, Address] : FunctionSymbolAddresses()) {
    Digits.emplace(Name, "0123456789ABCDEF"[Address & 0xFU]);
  }
  return Digits;
}

TEST(Placement, InnerRoutinesStartAtTheirOffsets) {
  const std::multimap<std::string, char> Digits = FunctionSymbolDigits();
  // The symbol table agrees with the addresses the program sees.
  const auto Reference = Digits.equal_range("Skavix_Ref_b");
  ASSERT_TRUE(Reference.first != Reference.second) << "no symbol table";
  EXPECT_EQ(Reference.first->second, AlignDigit(&Skavix_Ref_b));
  // Every inner routine of the list, each copy at its line's offset.
  for (const TAlgorithmLine& Line : InnerRoutines) {
    const int Copies = Line.Placement.Copies;
    for (int Copy = 0; Copy < std::max(Copies, 1); ++Copy) {
      const std::string Routine =
          std::string(Line.Name) +
          (Copies == 0 ? "" : std::string("_") + static_cast<char>('a' + Copy));
      const char Expected = HexDigit(Line.Placement.Offsets[static_cast<std::size_t>(Copy)]);
      const auto Found = Digits.equal_range(Routine);
      EXPECT_TRUE(Found.first != Found.second) << Routine << " is not in the program";
      for (auto It = Found.first; It != Found.second; ++It) {
        EXPECT_EQ(It->second, Expected) << Routine;
      }
    }
  }
}

}  // namespace

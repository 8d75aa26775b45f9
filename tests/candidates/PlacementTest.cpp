// Where every copy and every inner routine starts, modulo 16.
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

// The program's copy offsets (a, b, c, d as hexadecimal digits), which the
// candidate list must hold.
const std::map<std::string, std::string> CopyOffsets = {
    {"Skavix_Ref", "048C"},         {"Skavix_MVR_Pas_16", "084C"},  {"Skavix_MVR_Pas_18", "4C4C"},
    {"Skavix_MVR_Pas_19", "0808"},  {"Skavix_MVR_Pas_20", "0C84"},  {"Skavix_MVR_Pas_21", "084C"},
    {"Skavix_MVR_Pas_22", "48C0"},  {"Skavix_MVR_Pas_23", "0000"},  {"Skavix_MVR_Pas_24", "C048"},
    {"Skavix_MVR_Pas_25", "8C48"},  {"Skavix_MVR_Pas_26", "C048"},  {"Skavix_MVR_IA32_5", "C840"},
    {"Skavix_MVR_IA32_11", "0C84"}, {"Skavix_MVR_IA32_12", "0C84"}, {"Skavix_MVR_IA32_13", "048C"},
    {"Skavix_MVR_MMX_5", "C840"},   {"Skavix_MVR_MMX_6", "0808"},   {"Skavix_MVR_MMX_7", "0"},
    {"Skavix_WPN_IA32_1", "C048"},
};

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

TEST(Placement, TheListHoldsTheProgramsOffsets) {
  for (const auto& Row : CopyOffsets) {
    const std::string& Algorithm = Row.first;
    const std::string& Digits = Row.second;
    const auto* Line = std::find_if(CandidateAlgorithms.begin(), CandidateAlgorithms.end(),
                                    [&](const TAlgorithmLine& L) { return Algorithm == L.Name; });
    ASSERT_NE(Line, CandidateAlgorithms.end()) << Algorithm;
    ASSERT_EQ(Line->Placement.Copies, static_cast<int>(Digits.size())) << Algorithm;
    for (std::size_t Copy = 0; Copy < Digits.size(); ++Copy) {
      EXPECT_EQ(HexDigit(Line->Placement.Offsets[Copy]), Digits[Copy]) << Algorithm << Copy;
    }
  }
}

const std::map<std::string, char> InnerRoutineOffsets = {
    {"UpperCaseCopy_IA32_a", '8'}, {"UpperCaseCopy_IA32_b", 'C'}, {"UpperCaseCopy_IA32_c", '0'},
    {"UpperCaseCopy_IA32_d", '4'}, {"UpperCaseCopy_MMX", '8'},    {"CharSearch_MMX", 'C'},
};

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
  for (const auto& [Routine, Expected] : InnerRoutineOffsets) {
    const auto Found = Digits.equal_range(Routine);
    EXPECT_TRUE(Found.first != Found.second) << Routine << " is not in the program";
    for (auto It = Found.first; It != Found.second; ++It) {
      EXPECT_EQ(It->second, Expected) << Routine;
    }
  }
}

}  // namespace

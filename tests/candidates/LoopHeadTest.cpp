// The loop-head labels of the assembly routines, found from the program's
// symbol table: one inside every copy that has a labelled loop, at the same
// distance from its routine's entry in every copy of an algorithm, so that
// the loop head moves with the entry.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "candidates/LoopHeadMarks.h"
#include "measurement/LoopHeadOffsets.h"
#include "measurement/PreciseSubject.h"
#include "measurement/Registry.h"
#include "measurement/SweepRegistry.h"
#include "platform/ElfFile.h"

namespace {

// Every candidate copy and sweep copy of Algorithm.
std::vector<std::string> CopiesOf(std::string_view Algorithm) {
  std::vector<std::string> Names;
  for (const TCandidateEntry& Entry : CandidateTable) {
    if (CopyGroupName(Entry.Name) == Algorithm) Names.emplace_back(Entry.Name);
  }
  for (const TSweepEntry& Copy : SweepCopiesOf(Algorithm)) Names.emplace_back(Copy.Name);
  return Names;
}

TEST(LoopHeads, EveryAssemblyCopyHasOneLoopHeadThatMovesWithItsEntry) {
  std::set<std::uint64_t> Found;
  for (const TLoopHeadPlace& Place : LoopHeadPlaces) {
    std::set<std::uint64_t> Distances;
    const std::vector<std::string> Copies = CopiesOf(Place.Algorithm);
    ASSERT_GT(Copies.size(), static_cast<std::size_t>(SweepOffsetCount)) << Place.Algorithm;
    for (const std::string& Copy : Copies) {
      const TLoopHeadSearch Search = FindLoopHeads(Copy);
      ASSERT_TRUE(Search.RoutineAddress.has_value()) << Copy << ": no symbol " << Search.Routine;
      ASSERT_EQ(Search.Labels.size(), 1U) << Copy << " in " << Search.Routine;
      const std::uint64_t Label = Search.Labels.front();
      EXPECT_EQ(LoopHeadOffset64(Copy), static_cast<int>(Label % 64)) << Copy;
      Distances.insert(Label - *Search.RoutineAddress);
      Found.insert(Label);
    }
    // The same code after the entry in every copy, candidate or sweep.
    EXPECT_EQ(Distances.size(), 1U) << Place.Algorithm << ": the loop head moves apart";
  }
  // No label outside the copies: the compiler duplicated no marked loop.
  std::size_t Labels = 0;
  for (const TProgramSymbol& Symbol : ProgramSymbols()) {
    if (!Symbol.IsFunction && Symbol.Name.rfind(LoopHeadLabelPrefix, 0) == 0) ++Labels;
  }
  EXPECT_EQ(Labels, Found.size());
}

TEST(LoopHeads, UnknownWhereTheHottestLoopIsCompiled) {
  for (const char* Copy : {"Skavix_Ref_a", "Skavix_MVR_Pas_21_d", "Skavix_MVR_Pas_21_s44",
                           "Skavix_MVR_IA32_5_a", "Skavix_MVR_MMX_6_s08", "strcasestr", ""}) {
    EXPECT_FALSE(LoopHeadOffset64(Copy).has_value()) << Copy;
    EXPECT_TRUE(FindLoopHeads(Copy).Routine.empty()) << Copy;
  }
  // A copy name the program does not have: its routine is not found.
  const TLoopHeadSearch Missing = FindLoopHeads("Skavix_WPN_IA32_1_z");
  EXPECT_EQ(Missing.Routine, "Skavix_WPN_IA32_1_z");
  EXPECT_FALSE(Missing.RoutineAddress.has_value());
  EXPECT_FALSE(LoopHeadOffset64("Skavix_WPN_IA32_1_z").has_value());
}

}  // namespace

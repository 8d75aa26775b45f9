/*
 * Expands the candidate list through macros into one static table of sweep copies, which both
 * lookups scan in table order.
 */
#include "measurement/SweepRegistry.h"

#include "candidates/SweepCopies.h"

// Suffix s32 on Skavix_MVR_Pas_21 yields the name Skavix_MVR_Pas_21_s32 and the address of that
// routine.
#define SKAVIX_SWEEP_ENTRY(Suffix, EntryOffset, Name) \
  TSweepEntry{#Name, EntryOffset, #Name "_" #Suffix, &Name##_##Suffix},
#define SKAVIX_SWEEP_ENTRIES(Name, ...) SKAVIX_EACH_SWEEP_OFFSET(SKAVIX_SWEEP_ENTRY, Name)

const std::vector<TSweepEntry>& SweepTable() {
  static const std::vector<TSweepEntry> Table = {SKAVIX_CANDIDATE_LIST(SKAVIX_SWEEP_ENTRIES)};
  return Table;
}

std::vector<std::string> SweepAlgorithms() {
  std::vector<std::string> Names;
  for (const TSweepEntry& Entry : SweepTable()) {
    // Comparing with the last name is enough only because an algorithm's copies are adjacent.
    if (Names.empty() || Names.back() != Entry.Algorithm) Names.emplace_back(Entry.Algorithm);
  }
  return Names;
}

std::vector<TSweepEntry> SweepCopiesOf(std::string_view Algorithm) {
  std::vector<TSweepEntry> Copies;
  for (const TSweepEntry& Entry : SweepTable()) {
    if (Algorithm == Entry.Algorithm) Copies.push_back(Entry);
  }
  return Copies;
}

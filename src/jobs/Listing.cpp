/*
 * Turns the candidate table into listing rows, a row's index being its position in that table.
 */
#include "jobs/Listing.h"

#include "measurement/LoopHeadOffsets.h"
#include "measurement/Registry.h"

std::vector<TListedCandidate> ListedCandidates(bool LoopHeads) {
  std::vector<TListedCandidate> Listed;
  for (int I = 0; I < CandidateCount; ++I) {
    const TCandidateEntry& Entry = CandidateTable[static_cast<std::size_t>(I)];
    // Loop heads are looked up only on request, since that reads the symbol table.
    Listed.push_back({I, Entry.Name, AlignDigit(Entry.Function), EntryOffset64(Entry.Function),
                      LoopHeads ? LoopHeadOffset64(Entry.Name) : std::nullopt});
  }
  return Listed;
}

int ListedCandidateCount() {
  return CandidateCount;
}

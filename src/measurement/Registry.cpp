/*
 * Holds the candidate table and the current selection, and works out alignment figures from entry
 * addresses; the function and pointer overloads convert step by step down to the integer one,
 * which does the arithmetic.
 */
#include "measurement/Registry.h"

#include "candidates/Candidates.h"

const std::array<TCandidateEntry, CandidateCount> CandidateTable = {
    {SKAVIX_REGISTRY_ENTRIES(SKAVIX_CANDIDATE_LIST)}};

// Null until something is selected, so it must be set before a call goes through it.
CandidateFunction CurrentCandidate = nullptr;

char AlignDigit(std::uintptr_t Address) {
  // The low four bits pick the digit: an address ending in 0x1C gives 'C'.
  return "0123456789ABCDEF"[static_cast<unsigned>(Address & 0xFU)];
}

char AlignDigit(const void* Address) {
  return AlignDigit(reinterpret_cast<std::uintptr_t>(Address));
}

char AlignDigit(CandidateFunction Function) {
  return AlignDigit(reinterpret_cast<const void*>(Function));
}

int EntryOffset64(std::uintptr_t Address) {
  // The low six bits: 0x10B0 gives 0x30, that is 48.
  return static_cast<int>(Address & 0x3FU);
}

int EntryOffset64(const void* Address) {
  return EntryOffset64(reinterpret_cast<std::uintptr_t>(Address));
}

int EntryOffset64(CandidateFunction Function) {
  return EntryOffset64(reinterpret_cast<const void*>(Function));
}

int CandidateIndexOf(std::string_view Name) {
  for (int I = 0; I < CandidateCount; ++I) {
    if (Name == CandidateTable[static_cast<std::size_t>(I)].Name) return I;
  }
  return -1;
}

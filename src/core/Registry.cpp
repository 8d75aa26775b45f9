/*
 * Holds the fixed table of candidates and the pointer to the one now selected, which validation
 * and benchmarks share. Small helpers find a candidate by name and tell how an entry address is
 * aligned.
 */
#include "core/Registry.h"

#include "candidates/Candidates.h"

#define SKAVIX_ENTRY(Name) TCandidateEntry{#Name, &(Name)}
#define SKAVIX_ENTRIES(Name) \
  SKAVIX_ENTRY(Name##_a), SKAVIX_ENTRY(Name##_b), SKAVIX_ENTRY(Name##_c), SKAVIX_ENTRY(Name##_d)

// The position in this table is the selection index. Reordering changes what fixed ranges such as
// the one in TestCaseButtonClick cover, and CandidateCount must match the number of entries, since
// missing ones would be null.
const std::array<TCandidateEntry, CandidateCount> CandidateTable = {
    SKAVIX_ENTRIES(Skavix_Ref),         SKAVIX_ENTRIES(Skavix_MVR_Pas_16),
    SKAVIX_ENTRIES(Skavix_MVR_Pas_18),  SKAVIX_ENTRIES(Skavix_MVR_IA32_5),
    SKAVIX_ENTRIES(Skavix_MVR_IA32_11), SKAVIX_ENTRIES(Skavix_MVR_IA32_12),
    SKAVIX_ENTRIES(Skavix_MVR_MMX_5),   SKAVIX_ENTRIES(Skavix_WPN_IA32_1),
    SKAVIX_ENTRIES(Skavix_MVR_MMX_6),   SKAVIX_ENTRY(Skavix_MVR_MMX_7_a),
    SKAVIX_ENTRIES(Skavix_MVR_IA32_13), SKAVIX_ENTRIES(Skavix_MVR_Pas_19),
    SKAVIX_ENTRIES(Skavix_MVR_Pas_20),  SKAVIX_ENTRIES(Skavix_MVR_Pas_21),
    SKAVIX_ENTRIES(Skavix_MVR_Pas_22),  SKAVIX_ENTRIES(Skavix_MVR_Pas_23),
    SKAVIX_ENTRIES(Skavix_MVR_Pas_24),  SKAVIX_ENTRIES(Skavix_MVR_Pas_25),
    SKAVIX_ENTRIES(Skavix_MVR_Pas_26),
};

CandidateFunction CurrentCandidate = nullptr;

char AlignDigit(const void* Address) {
  // The low four bits are the offset within 16 bytes: 0x401078 gives '8'.
  const auto Low = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(Address) & 0xFU);
  return "0123456789ABCDEF"[Low];
}

char AlignDigit(CandidateFunction Function) {
  return AlignDigit(reinterpret_cast<const void*>(Function));
}

int EntryOffset64(const void* Address) {
  // The offset within 64 bytes: 0x401078 gives 0x38, which is 56.
  return static_cast<int>(reinterpret_cast<std::uintptr_t>(Address) & 0x3FU);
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

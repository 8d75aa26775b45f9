// The table of the selectable candidates (made from the candidate list) and
// the current selection.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "candidates/CandidateList.h"
#include "contract/Candidate.h"

struct TCandidateEntry {
  const char* Name;
  CandidateFunction Function;
};

inline constexpr int CandidateCount = SKAVIX_LIST_COUNT(SKAVIX_CANDIDATE_LIST);

// Indexes 0 .. 72, in the order of the selection radio group.
extern const std::array<TCandidateEntry, CandidateCount> CandidateTable;

// The selected candidate; set only by the selection handler (and, for the
// length of one run, by TCurrentCandidateOverride).
extern CandidateFunction CurrentCandidate;

// Points CurrentCandidate at a routine outside the table (a baseline) while
// it lives, so that the validation cases and the timed loop, which call only
// through CurrentCandidate, run it; then puts the selected candidate back.
class TCurrentCandidateOverride {
 public:
  explicit TCurrentCandidateOverride(CandidateFunction Function) : Saved(CurrentCandidate) {
    CurrentCandidate = Function;
  }
  ~TCurrentCandidateOverride() { CurrentCandidate = Saved; }
  TCurrentCandidateOverride(const TCurrentCandidateOverride&) = delete;
  TCurrentCandidateOverride& operator=(const TCurrentCandidateOverride&) = delete;

 private:
  CandidateFunction Saved;
};

// Upper-case hexadecimal digit of the entry address modulo 16.
char AlignDigit(CandidateFunction Function);
char AlignDigit(const void* Address);
char AlignDigit(std::uintptr_t Address);

// The entry address modulo 64 (0 .. 63): where the routine starts in its
// cache line. The program is loaded at a page boundary, so this is the same
// in every run of one build.
int EntryOffset64(CandidateFunction Function);
int EntryOffset64(const void* Address);
int EntryOffset64(std::uintptr_t Address);

// Index of the entry with this name, or -1.
int CandidateIndexOf(std::string_view Name);

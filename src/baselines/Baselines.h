// The baselines: searches with the candidates' signature that are not
// candidates. They give the candidates context (what the C library and a
// vector unit reach on the same workload); they are never selectable, never
// part of Validate All, Benchmark All or the results files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "contract/Candidate.h"

// The C library's strcasestr, searching from S + Offset - 1 under the C
// locale, behind the candidates' argument checks. It does not keep the
// contract: it stops at a 0x00 in S, takes a 0x00 in SubStr as its end and
// reads S up to its terminator whatever the length field says.
std::int32_t Baseline_strcasestr(CountedString SubStr, CountedString S, std::int32_t Offset);
// First and last character of SubStr compared at 16 positions at once (SSE2),
// then the whole of each window that passes. A search within the last 8 or
// 16 bytes of S takes one load and no loop (FilterSearch.h).
std::int32_t Baseline_SSE2(CountedString SubStr, CountedString S, std::int32_t Offset);
// The same at 32 positions at once (AVX2); call it only where the registry
// lists it as available. A search within the last 32 bytes of S takes one
// load (16 or 8 bytes for strings shorter than 24 or 8); the strings of 17 to
// 23 characters are scanned 16 positions a step.
std::int32_t Baseline_AVX2(CountedString SubStr, CountedString S, std::int32_t Offset);
// The same at 64 positions at once (AVX-512 F, BW and VL) with masked loads,
// so that no byte outside S and SubStr is read; the starts and substrings
// that fit into 32 bytes take the 256-bit forms. Call it only where the
// registry lists it as available.
std::int32_t Baseline_AVX512(CountedString SubStr, CountedString S, std::int32_t Offset);

// Every baseline's entry lies at 0 modulo 64, placed as the candidates'
// copies are (candidates/CopyPlacement.h), so that its placement is the same
// in every program that links it.

struct TBaselineEntry {
  const char* Name;
  const char* Description;
  // Null when it cannot run on this machine; Unavailable then says why.
  CandidateFunction Function;
  std::string Unavailable;
  // Whether it keeps the search contract (validation must pass it).
  bool KeepsContract;
  // The routine itself, also where it cannot run (for its placement only:
  // never call it then).
  CandidateFunction Code;
  [[nodiscard]] bool Available() const { return Function != nullptr; }
};

// Every baseline in a fixed order, the ones that cannot run here included.
const std::vector<TBaselineEntry>& BaselineTable();

// The entry with this name, or null.
const TBaselineEntry* FindBaseline(std::string_view Name);

// The list of the program's candidate algorithms. Everything that names the
// candidates comes from it: their declarations, the registry table (in this
// order, the order of the selection radio group), the number of candidates,
// and where each copy's entry lies modulo 16.
//
// One line per algorithm:
//   X(Name, Copies, Ka, Kb, Kc, Kd)
// Name's copies are Name_a, Name_b, ... (Copies of them: 1 or 4); copy a
// starts at Ka modulo 16, copy b at Kb, and so on (offsets past the last copy
// are 0 and unused). The algorithm's unit places its body with
// SKAVIX_COPIES(Name, Body) or, for one copy, SKAVIX_SINGLE_COPY(Name, Body)
// (CopyPlacement.h), which read these offsets.
//
// A list of the same shape for another set of routines goes through the same
// macros: SKAVIX_DECLARE_LIST(LIST), SKAVIX_LIST_OFFSETS(LIST),
// SKAVIX_REGISTRY_ENTRIES(LIST) and SKAVIX_LIST_COUNT(LIST).
#pragma once

#include <array>
#include <cstdint>

#include "contract/Candidate.h"

// clang-format off
#define SKAVIX_CANDIDATE_LIST(X)               \
  X(Skavix_Ref,         4,  0,  4,  8, 12)     \
  X(Skavix_MVR_Pas_16,  4,  0,  8,  4, 12)     \
  X(Skavix_MVR_Pas_18,  4,  4, 12,  4, 12)     \
  X(Skavix_MVR_IA32_5,  4, 12,  8,  4,  0)     \
  X(Skavix_MVR_IA32_11, 4,  0, 12,  8,  4)     \
  X(Skavix_MVR_IA32_12, 4,  0, 12,  8,  4)     \
  X(Skavix_MVR_MMX_5,   4, 12,  8,  4,  0)     \
  X(Skavix_WPN_IA32_1,  4, 12,  0,  4,  8)     \
  X(Skavix_MVR_MMX_6,   4,  0,  8,  0,  8)     \
  X(Skavix_MVR_MMX_7,   1,  0,  0,  0,  0)     \
  X(Skavix_MVR_IA32_13, 4,  0,  4,  8, 12)     \
  X(Skavix_MVR_Pas_19,  4,  0,  8,  0,  8)     \
  X(Skavix_MVR_Pas_20,  4,  0, 12,  8,  4)     \
  X(Skavix_MVR_Pas_21,  4,  0,  8,  4, 12)     \
  X(Skavix_MVR_Pas_22,  4,  4,  8, 12,  0)     \
  X(Skavix_MVR_Pas_23,  4,  0,  0,  0,  0)     \
  X(Skavix_MVR_Pas_24,  4, 12,  0,  4,  8)     \
  X(Skavix_MVR_Pas_25,  4,  8, 12,  4,  8)     \
  X(Skavix_MVR_Pas_26,  4, 12,  0,  4,  8)
// clang-format on

// Applies Each(Name_x) to every copy of one line (Copies is 1 or 4), with Sep
// between them.
#define SKAVIX_EACH_COPY_1(Each, Sep, Name) Each(Name##_a)
#define SKAVIX_EACH_COPY_4(Each, Sep, Name) \
  Each(Name##_a) Sep() Each(Name##_b) Sep() Each(Name##_c) Sep() Each(Name##_d)
#define SKAVIX_EACH_COPY(Each, Sep, Name, Copies) SKAVIX_EACH_COPY_##Copies(Each, Sep, Name)
#define SKAVIX_NO_SEPARATOR()
#define SKAVIX_COMMA() ,

// Declarations of every copy of a list.
#define SKAVIX_DECLARE_COPY(Copy) \
  std::int32_t Copy(CountedString SubStr, CountedString S, std::int32_t Offset);
#define SKAVIX_DECLARE_LINE(Name, Copies, Ka, Kb, Kc, Kd) \
  SKAVIX_EACH_COPY(SKAVIX_DECLARE_COPY, SKAVIX_NO_SEPARATOR, Name, Copies)
#define SKAVIX_DECLARE_LIST(List) List(SKAVIX_DECLARE_LINE)

// Name_Placement: the copy count and the offsets of one line, as constants
// the placement macros read.
struct TCopyPlacement {
  int Copies;
  std::array<int, 4> Offsets;
};
#define SKAVIX_PLACEMENT_LINE(Name, Copies, Ka, Kb, Kc, Kd) \
  inline constexpr TCopyPlacement Name##_Placement{Copies, {Ka, Kb, Kc, Kd}};
#define SKAVIX_LIST_OFFSETS(List) List(SKAVIX_PLACEMENT_LINE)

// Entries {"Name_x", &Name_x} of every copy of a list, each followed by a
// comma, for an array of any aggregate built from a name and a function
// (a std::array takes them inside double braces).
#define SKAVIX_REGISTRY_ENTRY(Copy) \
  { #Copy, &(Copy) }
#define SKAVIX_REGISTRY_LINE(Name, Copies, Ka, Kb, Kc, Kd) \
  SKAVIX_EACH_COPY(SKAVIX_REGISTRY_ENTRY, SKAVIX_COMMA, Name, Copies),
#define SKAVIX_REGISTRY_ENTRIES(List) List(SKAVIX_REGISTRY_LINE)

// The number of copies in a list.
// NOLINTNEXTLINE(bugprone-macro-parentheses): a term of the sum in SKAVIX_LIST_COUNT
#define SKAVIX_COUNT_LINE(Name, Copies, Ka, Kb, Kc, Kd) +(Copies)
#define SKAVIX_LIST_COUNT(List) (0 List(SKAVIX_COUNT_LINE))

// The number of algorithms in a list.
// NOLINTNEXTLINE(bugprone-macro-parentheses): a term of the sum in SKAVIX_ALGORITHM_COUNT
#define SKAVIX_ALGORITHM_LINE(Name, Copies, Ka, Kb, Kc, Kd) +1
#define SKAVIX_ALGORITHM_COUNT(List) (0 List(SKAVIX_ALGORITHM_LINE))

// One algorithm of a list: its name, copy count and offsets, for code that
// walks the list at run time (placement tests, other registries built on it).
struct TAlgorithmLine {
  const char* Name;
  TCopyPlacement Placement;
};
#define SKAVIX_ALGORITHM_ENTRY(Name, Copies, Ka, Kb, Kc, Kd) \
  TAlgorithmLine{#Name, {Copies, {Ka, Kb, Kc, Kd}}},
#define SKAVIX_ALGORITHM_ENTRIES(List) List(SKAVIX_ALGORITHM_ENTRY)

SKAVIX_DECLARE_LIST(SKAVIX_CANDIDATE_LIST)
SKAVIX_LIST_OFFSETS(SKAVIX_CANDIDATE_LIST)

inline constexpr int CandidateAlgorithmCount = SKAVIX_ALGORITHM_COUNT(SKAVIX_CANDIDATE_LIST);
inline constexpr std::array<TAlgorithmLine, CandidateAlgorithmCount> CandidateAlgorithms = {
    SKAVIX_ALGORITHM_ENTRIES(SKAVIX_CANDIDATE_LIST)};

// The inner routines that the candidates' copies call, placed like the
// copies, in the same shape of line:
//   X(Name, Copies, Ka, Kb, Kc, Kd)
// Copies 4: Name_a .. Name_d, one for each copy of the algorithm that calls
// it, at Ka .. Kd modulo 16 (SKAVIX_ROUTINE_COPIES); 1: Name_a at Ka, for an
// algorithm of one copy (SKAVIX_SINGLE_ROUTINE); 0: the one routine Name at
// Ka that every copy of its callers shares (SKAVIX_SHARED_ROUTINE). The
// placement macros (CopyPlacement.h) read the offsets from here and fail to
// compile for a routine that is not listed or listed with another count.
// clang-format off
#define SKAVIX_INNER_ROUTINE_LIST(X)           \
  X(UpperCaseCopy_IA32, 4,  8, 12,  0,  4)     \
  X(CopyScan_IA32_11,   4,  0, 12,  8,  4)     \
  X(CopyScan_IA32_12,   4,  0, 12,  8,  4)     \
  X(CopyScan_IA32_13,   4,  0,  4,  8, 12)     \
  X(CopyScan_MMX_7,     1,  0,  0,  0,  0)     \
  X(UpperCaseCopy_MMX,  0,  8,  0,  0,  0)     \
  X(CharSearch_MMX,     0, 12,  0,  0,  0)
// clang-format on

SKAVIX_LIST_OFFSETS(SKAVIX_INNER_ROUTINE_LIST)

inline constexpr std::array<TAlgorithmLine, SKAVIX_ALGORITHM_COUNT(SKAVIX_INNER_ROUTINE_LIST)>
    InnerRoutines = {SKAVIX_ALGORITHM_ENTRIES(SKAVIX_INNER_ROUTINE_LIST)};

// The inner routines of the sweep copies: a sweep copy always calls routines
// of its own, Name_s00 .. Name_s60, each at its caller's offset modulo 64
// (SKAVIX_SWEEP_ROUTINES, which fails to compile for a name not listed here).
// clang-format off
#define SKAVIX_SWEEP_INNER_ROUTINE_LIST(X) \
  X(UpperCaseCopy_IA32)                    \
  X(CopyScan_IA32_11)                      \
  X(CopyScan_IA32_12)                      \
  X(CopyScan_IA32_13)                      \
  X(CopyScan_MMX_7)                        \
  X(UpperCaseCopy_MMX_5)                   \
  X(UpperCaseCopy_MMX_6)                   \
  X(CharSearch_MMX_6)
// clang-format on

#define SKAVIX_SWEEP_INNER_FLAG(Name) inline constexpr bool Name##_IsSweepInnerRoutine = true;
SKAVIX_SWEEP_INNER_ROUTINE_LIST(SKAVIX_SWEEP_INNER_FLAG)
#undef SKAVIX_SWEEP_INNER_FLAG

#define SKAVIX_SWEEP_INNER_NAME(Name) #Name,
inline constexpr const char* SweepInnerRoutines[] = {
    SKAVIX_SWEEP_INNER_ROUTINE_LIST(SKAVIX_SWEEP_INNER_NAME)};
#undef SKAVIX_SWEEP_INNER_NAME

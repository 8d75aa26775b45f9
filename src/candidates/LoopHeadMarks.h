// The heads of the algorithms' hottest loops, where they can be found.
//
// The assembly of an algorithm marks the first instruction of its hottest
// loop with SKAVIX_LOOP_HEAD: a label named LoopHeadLabelPrefix and a number
// unique in its unit (the assembler's %=), which the assembler keeps in the
// program's symbol table as a local symbol. Every placed copy of the
// assembly gets its own label, so the label inside a copy's address range is
// that copy's loop head.
//
// Which loop is the hottest was found on the benchmark workload with a
// sampling profile (cycles per instruction): in every marked routine the
// loop that steps through S looking for the first (or last) character takes
// most of the time, the loops nested in it (checking a window) less.
//
// The loop sits in the copy itself or in the inner routine the copy calls
// (copy x of the algorithm calls Routine_x, sweep copy _sNN calls
// Routine_sNN). The algorithms not listed run their hottest loop in C++: the
// compiler lays those loops out itself (it rotates, unrolls and duplicates
// them and aligns their heads), so no label can be put at a loop head
// reliably, and their loop head is unknown.
#pragma once

#include <array>

#define SKAVIX_LOOP_HEAD "SkavixLoopHead%=:\n\t"
inline constexpr const char* LoopHeadLabelPrefix = "SkavixLoopHead";

struct TLoopHeadPlace {
  const char* Algorithm;
  const char* Routine;  // the inner routine holding the loop, nullptr for the copy itself
};

inline constexpr std::array<TLoopHeadPlace, 5> LoopHeadPlaces = {{
    {"Skavix_MVR_IA32_11", "CopyScan_IA32_11"},
    {"Skavix_MVR_IA32_12", "CopyScan_IA32_12"},
    {"Skavix_WPN_IA32_1", nullptr},
    {"Skavix_MVR_MMX_7", "CopyScan_MMX_7"},
    {"Skavix_MVR_IA32_13", "CopyScan_IA32_13"},
}};

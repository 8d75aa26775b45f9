// Where the hottest loop of a candidate copy or sweep copy begins, from the
// loop-head labels in the program's symbol table (candidates/LoopHeadMarks.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The routine that holds the loop of the copy Name (Name_x itself or its
// inner routine), its address in the program file and the loop-head labels
// inside its address range. Routine is empty for a copy whose algorithm has
// no labelled loop; RoutineAddress is empty when the symbol table lacks the
// routine.
struct TLoopHeadSearch {
  std::string Routine;
  std::optional<std::uint64_t> RoutineAddress;
  std::vector<std::uint64_t> Labels;
};
TLoopHeadSearch FindLoopHeads(std::string_view CopyName);

// The loop head's address modulo 64 (the program is loaded at a page
// boundary, so the file's address gives it), when exactly one label lies in
// the routine; otherwise unknown.
std::optional<int> LoopHeadOffset64(std::string_view CopyName);

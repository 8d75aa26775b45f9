// The candidates as `skavix list` names them: index, name, align digit and
// the entry and loop-head offsets modulo 64.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct TListedCandidate {
  int Index = 0;
  std::string Name;
  char Align = '0';
  int EntryOffset = 0;          // modulo 64
  std::optional<int> LoopHead;  // modulo 64; none where none is known or asked for
};

// Every candidate, in index order; with LoopHeads their loop heads too (read
// from the program's symbol table, which takes a moment the first time).
std::vector<TListedCandidate> ListedCandidates(bool LoopHeads);

// How many candidates there are (the jobs over all of them run this many).
int ListedCandidateCount();

// The sweep copies of every algorithm: sixteen routines with the algorithm's
// code whose entries lie at 0, 4, ..., 60 modulo 64. Apart from the 73
// candidates: no radio button, job or results file sees them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "contract/Candidate.h"

struct TSweepEntry {
  const char* Algorithm;  // e.g. Skavix_MVR_Pas_21
  int Offset;             // where the entry lies modulo 64: 0, 4, ..., 60
  const char* Name;       // e.g. Skavix_MVR_Pas_21_s32
  CandidateFunction Function;
};

inline constexpr int SweepOffsetCount = 16;
inline constexpr int SweepOffsetStep = 4;

// Every sweep copy: the algorithms in the candidates' order, each one's
// copies by increasing offset.
const std::vector<TSweepEntry>& SweepTable();

// The algorithms with sweep copies, in the candidates' order.
std::vector<std::string> SweepAlgorithms();

// The sweep copies of one algorithm by increasing offset (none for an
// unknown name).
std::vector<TSweepEntry> SweepCopiesOf(std::string_view Algorithm);

// The sweep copies: for every algorithm of the candidate list, sixteen
// copies Name_s00 .. Name_s60 whose entries lie at 0, 4, ..., 60 modulo 64.
// Their declarations and the sweep registry (measurement/SweepRegistry.h) come from
// the candidate list's lines; each unit places them from the algorithm's one
// body with SKAVIX_SWEEP_COPIES (CopyPlacement.h), so an algorithm without
// its sweep copies does not link. They are never among the candidates.
#pragma once

#include <cstdint>

#include "candidates/CandidateList.h"
#include "contract/Candidate.h"

// Each(Suffix, Offset, Arguments...) for the sixteen offsets of the sweep.
#define SKAVIX_EACH_SWEEP_OFFSET(Each, ...)                                                        \
  Each(s00, 0, __VA_ARGS__) Each(s04, 4, __VA_ARGS__) Each(s08, 8, __VA_ARGS__)                    \
      Each(s12, 12, __VA_ARGS__) Each(s16, 16, __VA_ARGS__) Each(s20, 20, __VA_ARGS__)             \
          Each(s24, 24, __VA_ARGS__) Each(s28, 28, __VA_ARGS__) Each(s32, 32, __VA_ARGS__)         \
              Each(s36, 36, __VA_ARGS__) Each(s40, 40, __VA_ARGS__) Each(s44, 44, __VA_ARGS__)     \
                  Each(s48, 48, __VA_ARGS__) Each(s52, 52, __VA_ARGS__) Each(s56, 56, __VA_ARGS__) \
                      Each(s60, 60, __VA_ARGS__)

#define SKAVIX_DECLARE_SWEEP_COPY(Suffix, EntryOffset, Name) \
  std::int32_t Name##_##Suffix(CountedString SubStr, CountedString S, std::int32_t Offset);
#define SKAVIX_DECLARE_SWEEP_LINE(Name, ...) \
  SKAVIX_EACH_SWEEP_OFFSET(SKAVIX_DECLARE_SWEEP_COPY, Name)
SKAVIX_CANDIDATE_LIST(SKAVIX_DECLARE_SWEEP_LINE)
#undef SKAVIX_DECLARE_SWEEP_LINE
#undef SKAVIX_DECLARE_SWEEP_COPY

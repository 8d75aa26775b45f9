// Places the copies of one algorithm as separate routines whose entry
// addresses lie at chosen offsets modulo 16.
//
// Each copy is aligned to 16 bytes and gets K never-executed padding bytes
// (NOPs) in front of its entry, so the entry lies at K modulo 16 whatever the
// code sizes are. The build compiles with -fno-ipa-icf so that the identical
// copies are never folded into one.
//
// An algorithm is written once as an always-inline body
//   SKAVIX_BODY std::int32_t Body(CountedString SubStr, CountedString S, std::int32_t Offset)
// and placed with SKAVIX_COPIES(Name, Body), which defines Name_a .. Name_d at
// the offsets of Name's line in the candidate list (CandidateList.h); an
// algorithm with one copy is placed with SKAVIX_SINGLE_COPY(Name, Body).
#pragma once

#include <cstdint>

#include "candidates/CandidateList.h"
#include "candidates/SweepCopies.h"
#include "contract/Candidate.h"

#define SKAVIX_BODY [[gnu::always_inline]] inline

// Attributes of a routine whose entry lies at Offset modulo Alignment
// (0 <= Offset < Alignment, Alignment a power of two).
#define SKAVIX_PLACED_ALIGNED(Alignment, Offset) \
  __attribute__((noinline, noclone, aligned(Alignment), patchable_function_entry(Offset, Offset)))

// Attributes of a routine whose entry lies at Offset modulo 16 (0 .. 15).
#define SKAVIX_PLACED_AT(Offset) SKAVIX_PLACED_ALIGNED(16, Offset)

#define SKAVIX_COPY(Name, Body, Offset)                                                \
  SKAVIX_PLACED_AT(Offset)                                                             \
  std::int32_t Name(CountedString SubStr, CountedString S, std::int32_t StartOffset) { \
    return Body(SubStr, S, StartOffset);                                               \
  }

// The copy count a placement macro defines must be the count of Name's line.
#define SKAVIX_CHECK_COPIES(Name, Count) \
  static_assert(Name##_Placement.Copies == (Count), #Name ": the list gives another copy count")

#define SKAVIX_COPIES(Name, Body)                          \
  SKAVIX_COPY(Name##_a, Body, Name##_Placement.Offsets[0]) \
  SKAVIX_COPY(Name##_b, Body, Name##_Placement.Offsets[1]) \
  SKAVIX_COPY(Name##_c, Body, Name##_Placement.Offsets[2]) \
  SKAVIX_COPY(Name##_d, Body, Name##_Placement.Offsets[3]) \
  SKAVIX_CHECK_COPIES(Name, 4);

#define SKAVIX_SINGLE_COPY(Name, Body)                     \
  SKAVIX_COPY(Name##_a, Body, Name##_Placement.Offsets[0]) \
  SKAVIX_CHECK_COPIES(Name, 1);

// Inner routines placed the same way, for algorithms whose copies each call a
// copy of their own (so that all the code one copy runs moves with it). A
// routine with any signature is written once as an always-inline Body and
// placed at the offsets of its line in SKAVIX_INNER_ROUTINE_LIST
// (CandidateList.h) with
//   SKAVIX_ROUTINE_COPIES(Result, Name, (Params), (Args), Body)
// which defines Result Name_a(Params) .. Name_d(Params), each returning
// Body(Args); SKAVIX_SINGLE_ROUTINE defines Name_a only, and
// SKAVIX_SHARED_ROUTINE the one routine Name that all copies call.
#define SKAVIX_ROUTINE_COPY(Result, Name, Params, Args, Body, Offset) \
  SKAVIX_PLACED_AT(Offset) Result Name Params {                       \
    return Body Args;                                                 \
  }

#define SKAVIX_ROUTINE_COPIES(Result, Name, Params, Args, Body)                          \
  SKAVIX_ROUTINE_COPY(Result, Name##_a, Params, Args, Body, Name##_Placement.Offsets[0]) \
  SKAVIX_ROUTINE_COPY(Result, Name##_b, Params, Args, Body, Name##_Placement.Offsets[1]) \
  SKAVIX_ROUTINE_COPY(Result, Name##_c, Params, Args, Body, Name##_Placement.Offsets[2]) \
  SKAVIX_ROUTINE_COPY(Result, Name##_d, Params, Args, Body, Name##_Placement.Offsets[3]) \
  SKAVIX_CHECK_COPIES(Name, 4);

#define SKAVIX_SINGLE_ROUTINE(Result, Name, Params, Args, Body)                          \
  SKAVIX_ROUTINE_COPY(Result, Name##_a, Params, Args, Body, Name##_Placement.Offsets[0]) \
  SKAVIX_CHECK_COPIES(Name, 1);

#define SKAVIX_SHARED_ROUTINE(Result, Name, Params, Args, Body)                      \
  SKAVIX_ROUTINE_COPY(Result, Name, Params, Args, Body, Name##_Placement.Offsets[0]) \
  SKAVIX_CHECK_COPIES(Name, 0);

// Candidate copies that call their own inner routine: Body is a template
//   template <auto Inner> SKAVIX_BODY std::int32_t Body(SubStr, S, Offset)
// and copy x of Name runs Body<Inner_x>.
#define SKAVIX_COPY_CALLING(Name, Body, InnerCopy, Offset) \
  SKAVIX_COPY(Name, Body<InnerCopy>, Offset)  // NOLINT(bugprone-macro-parentheses): a template

#define SKAVIX_COPIES_CALLING(Name, Body, Inner)                              \
  SKAVIX_COPY_CALLING(Name##_a, Body, Inner##_a, Name##_Placement.Offsets[0]) \
  SKAVIX_COPY_CALLING(Name##_b, Body, Inner##_b, Name##_Placement.Offsets[1]) \
  SKAVIX_COPY_CALLING(Name##_c, Body, Inner##_c, Name##_Placement.Offsets[2]) \
  SKAVIX_COPY_CALLING(Name##_d, Body, Inner##_d, Name##_Placement.Offsets[3]) \
  SKAVIX_CHECK_COPIES(Name, 4);

#define SKAVIX_SINGLE_COPY_CALLING(Name, Body, Inner)                         \
  SKAVIX_COPY_CALLING(Name##_a, Body, Inner##_a, Name##_Placement.Offsets[0]) \
  SKAVIX_CHECK_COPIES(Name, 1);

// ---------------------------------------------------------------------------
// Sweep copies: sixteen more copies of every algorithm, Name_s00 .. Name_s60,
// whose entries lie at 0, 4, ..., 60 modulo 64 (aligned to 64 bytes, with the
// same never-executed padding in front). They time how an algorithm's speed
// depends on where it starts in its cache line; they are no candidates (see
// SweepCopies.h and measurement/SweepRegistry.h).
//
//   SKAVIX_SWEEP_COPIES(Name, Body)            Name_sNN runs Body
//   SKAVIX_SWEEP_ROUTINES(Result, Name, (Params), (Args), Body)
//                                              inner routines Name_sNN
//   SKAVIX_SWEEP_COPIES_CALLING(Name, Body, Inner)
//                                              Name_sNN runs Body<Inner_sNN>
//   SKAVIX_SWEEP_COPIES_CALLING_TWO(Name, Body, InnerA, InnerB)
//                                              Name_sNN runs Body<InnerA_sNN, InnerB_sNN>
// so that a sweep copy and the inner routines it calls start at one offset.

#define SKAVIX_SWEEP_COPY(Suffix, Offset, Name, Body)                                             \
  SKAVIX_PLACED_ALIGNED(64, Offset)                                                               \
  std::int32_t Name##_##Suffix(CountedString SubStr, CountedString S, std::int32_t StartOffset) { \
    return Body(SubStr, S, StartOffset);                                                          \
  }
#define SKAVIX_SWEEP_COPIES(Name, Body) SKAVIX_EACH_SWEEP_OFFSET(SKAVIX_SWEEP_COPY, Name, Body)

#define SKAVIX_SWEEP_ROUTINE(Suffix, Offset, Result, Name, Params, Args, Body) \
  SKAVIX_PLACED_ALIGNED(64, Offset) Result Name##_##Suffix Params {            \
    return Body Args;                                                          \
  }
#define SKAVIX_SWEEP_ROUTINES(Result, Name, Params, Args, Body)                          \
  static_assert(Name##_IsSweepInnerRoutine, #Name ": a sweep inner routine not listed"); \
  SKAVIX_EACH_SWEEP_OFFSET(SKAVIX_SWEEP_ROUTINE, Result, Name, Params, Args, Body)

#define SKAVIX_SWEEP_COPY_CALLING(Suffix, Offset, Name, Body, Inner) \
  SKAVIX_SWEEP_COPY(Suffix, Offset, Name,                            \
                    Body<Inner##_##Suffix>)  // NOLINT(bugprone-macro-parentheses): a template
#define SKAVIX_SWEEP_COPIES_CALLING(Name, Body, Inner) \
  SKAVIX_EACH_SWEEP_OFFSET(SKAVIX_SWEEP_COPY_CALLING, Name, Body, Inner)

#define SKAVIX_SWEEP_COPY_CALLING_TWO(Suffix, Offset, Name, Body, InnerA, InnerB) \
  SKAVIX_SWEEP_COPY(                                                              \
      Suffix, Offset, Name,                                                       \
      (Body<InnerA##_##Suffix, InnerB##_##Suffix>))  // NOLINT(bugprone-macro-parentheses)
#define SKAVIX_SWEEP_COPIES_CALLING_TWO(Name, Body, InnerA, InnerB) \
  SKAVIX_EACH_SWEEP_OFFSET(SKAVIX_SWEEP_COPY_CALLING_TWO, Name, Body, InnerA, InnerB)

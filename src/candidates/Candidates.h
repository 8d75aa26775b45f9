// Every candidate routine of the program, by name.
#pragma once

#include <cstdint>

#include "core/Candidate.h"

#define SKAVIX_DECLARE_CANDIDATE(Name) \
  std::int32_t Name(CountedString SubStr, CountedString S, std::int32_t Offset);
#define SKAVIX_DECLARE_COPIES(Name) \
  SKAVIX_DECLARE_CANDIDATE(Name##_a) \
  SKAVIX_DECLARE_CANDIDATE(Name##_b) \
  SKAVIX_DECLARE_CANDIDATE(Name##_c) \
  SKAVIX_DECLARE_CANDIDATE(Name##_d)

SKAVIX_DECLARE_COPIES(Skavix_Ref)
SKAVIX_DECLARE_COPIES(Skavix_MVR_Pas_16)
SKAVIX_DECLARE_COPIES(Skavix_MVR_Pas_18)
SKAVIX_DECLARE_COPIES(Skavix_MVR_IA32_5)
SKAVIX_DECLARE_COPIES(Skavix_MVR_IA32_11)
SKAVIX_DECLARE_COPIES(Skavix_MVR_IA32_12)
SKAVIX_DECLARE_COPIES(Skavix_MVR_MMX_5)
SKAVIX_DECLARE_COPIES(Skavix_WPN_IA32_1)
SKAVIX_DECLARE_COPIES(Skavix_MVR_MMX_6)
SKAVIX_DECLARE_CANDIDATE(Skavix_MVR_MMX_7_a)
SKAVIX_DECLARE_COPIES(Skavix_MVR_IA32_13)
SKAVIX_DECLARE_COPIES(Skavix_MVR_Pas_19)
SKAVIX_DECLARE_COPIES(Skavix_MVR_Pas_20)
SKAVIX_DECLARE_COPIES(Skavix_MVR_Pas_21)
SKAVIX_DECLARE_COPIES(Skavix_MVR_Pas_22)
SKAVIX_DECLARE_COPIES(Skavix_MVR_Pas_23)
SKAVIX_DECLARE_COPIES(Skavix_MVR_Pas_24)
SKAVIX_DECLARE_COPIES(Skavix_MVR_Pas_25)
SKAVIX_DECLARE_COPIES(Skavix_MVR_Pas_26)

// Inner routines of the MMX candidates: one instance each, shared by every copy
// of Skavix_MVR_MMX_5 and Skavix_MVR_MMX_6.
// Dest := Src with every character folded (empty for an empty Src).
void UpperCaseCopy_MMX(CountedString Src, TString& Dest);
// First position at or after Offset whose character folds to fold(Ch), or 0.
std::int32_t CharSearch_MMX(char Ch, CountedString S, std::int32_t Offset);

// The upper-case copy routines of Skavix_MVR_IA32_5, one per copy: Dest becomes
// a new string of Src's length holding the folded characters of Src (empty
// when Src is empty).
void UpperCaseCopy_IA32_a(CountedString Src, TString& Dest);
void UpperCaseCopy_IA32_b(CountedString Src, TString& Dest);
void UpperCaseCopy_IA32_c(CountedString Src, TString& Dest);
void UpperCaseCopy_IA32_d(CountedString Src, TString& Dest);

#undef SKAVIX_DECLARE_COPIES
#undef SKAVIX_DECLARE_CANDIDATE

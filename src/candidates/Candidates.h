// Every candidate routine of the program (declared by the candidate list)
// and the inner routines the tests reach directly.
#pragma once

#include <cstdint>

#include "candidates/CandidateList.h"
#include "contract/Candidate.h"

// Inner routines of the MMX candidates: one instance each, shared by every copy
// of Skavix_MVR_MMX_5 and Skavix_MVR_MMX_6 (the sweep copies have their own).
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

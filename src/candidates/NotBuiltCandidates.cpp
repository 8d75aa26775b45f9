// Entries whose algorithm is not written yet. Calling one raises an error, so
// validation reports it as "Failed" and it never runs another algorithm.
// Remove an algorithm's line here when its unit defines its copies.
#include <stdexcept>

#include "candidates/Candidates.h"

#define SKAVIX_NOT_BUILT(Name)                                                         \
  std::int32_t Name(CountedString /*SubStr*/, CountedString /*S*/, std::int32_t /*O*/) { \
    throw std::runtime_error("Candidate not built");                                   \
  }
#define SKAVIX_NOT_BUILT_COPIES(Name) \
  SKAVIX_NOT_BUILT(Name##_a) SKAVIX_NOT_BUILT(Name##_b) SKAVIX_NOT_BUILT(Name##_c) SKAVIX_NOT_BUILT(Name##_d)

SKAVIX_NOT_BUILT_COPIES(Skavix_MVR_IA32_5)
SKAVIX_NOT_BUILT_COPIES(Skavix_MVR_IA32_11)
SKAVIX_NOT_BUILT_COPIES(Skavix_MVR_IA32_12)
SKAVIX_NOT_BUILT_COPIES(Skavix_MVR_MMX_5)
SKAVIX_NOT_BUILT_COPIES(Skavix_WPN_IA32_1)
SKAVIX_NOT_BUILT_COPIES(Skavix_MVR_MMX_6)
SKAVIX_NOT_BUILT(Skavix_MVR_MMX_7_a)
SKAVIX_NOT_BUILT_COPIES(Skavix_MVR_IA32_13)

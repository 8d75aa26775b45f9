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

SKAVIX_NOT_BUILT_COPIES(Skavix_MVR_Pas_16)
SKAVIX_NOT_BUILT_COPIES(Skavix_MVR_Pas_18)
SKAVIX_NOT_BUILT_COPIES(Skavix_MVR_Pas_19)
SKAVIX_NOT_BUILT_COPIES(Skavix_MVR_Pas_20)
SKAVIX_NOT_BUILT_COPIES(Skavix_MVR_Pas_21)
SKAVIX_NOT_BUILT_COPIES(Skavix_MVR_Pas_22)
SKAVIX_NOT_BUILT_COPIES(Skavix_MVR_Pas_23)
SKAVIX_NOT_BUILT_COPIES(Skavix_MVR_Pas_24)
SKAVIX_NOT_BUILT_COPIES(Skavix_MVR_Pas_25)
SKAVIX_NOT_BUILT_COPIES(Skavix_MVR_Pas_26)

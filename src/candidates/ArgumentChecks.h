// The argument checks that the candidates of the first-character scan make
// before they read a character, in their fixed order.
#pragma once

#include <cstdint>

#include "contract/CountedString.h"

// False when the result is 0 already: an offset below 1, a null or empty
// string on either side, or an offset past the end of S. M and N receive the
// lengths of SubStr and S as far as they were read.
[[gnu::always_inline]] inline bool PassesArgumentChecks(CountedString SubStr, CountedString S,
                                                        std::int32_t Offset, std::int32_t& M,
                                                        std::int32_t& N) {
  if (Offset <= 0) return false;
  if (S == nullptr) return false;
  if (SubStr == nullptr) return false;
  M = Length(SubStr);
  if (M <= 0) return false;
  N = Length(S);
  if (N <= 0) return false;
  return Offset <= N;
}

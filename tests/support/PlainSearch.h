// The plain folding search: the routine's contract written the simplest
// way, allocating nothing and fast enough for a whole workload in a test.
// The fakes of the tests and the probes of the bench programs build on it.
#pragma once

#include <cstdint>

#include "contract/CountedString.h"

using TFoldFunction = unsigned char (*)(unsigned char);

// The first position from Offset on (1-based) where the M bytes of SubStr
// match S (N bytes) under F, or 0. Takes M >= 1 and Offset >= 1 as given.
inline std::int32_t PlainScan(CountedString SubStr, std::int32_t M, CountedString S, std::int32_t N,
                              std::int32_t Offset, TFoldFunction F = &Fold) {
  for (std::int32_t I = Offset; I <= N - M + 1; ++I) {
    std::int32_t K = 0;
    while (K < M && F(static_cast<unsigned char>(S[I - 1 + K])) ==
                        F(static_cast<unsigned char>(SubStr[K]))) {
      ++K;
    }
    if (K == M) return I;
  }
  return 0;
}

// The contract: 0 for an empty SubStr or an Offset below 1, else the
// first match from Offset on.
inline std::int32_t PlainSearch(CountedString SubStr, CountedString S, std::int32_t Offset) {
  const std::int32_t M = Length(SubStr);
  if (M <= 0 || Offset < 1) return 0;
  return PlainScan(SubStr, M, S, Length(S), Offset);
}

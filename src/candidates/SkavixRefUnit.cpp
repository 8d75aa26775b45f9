// The reference candidate: the plain implementation of the contract, the
// yardstick validation compares every other candidate with.
#include <cstring>

#include "candidates/Candidates.h"
#include "candidates/CopyPlacement.h"

namespace {

// Exact first-occurrence search of U in T: smallest I >= 1 at which the bytes
// of U equal those of T from I on; 0 if none, if T is empty or U longer than T.
std::int32_t FirstOccurrence(const TString& U, const TString& T) {
  const std::int32_t M = U.Length();
  const std::int32_t N = T.Length();
  if (M <= 0 || N <= 0 || M > N) return 0;
  const char* Sub = U.Value();
  const char* Str = T.Value();
  for (std::int32_t I = 0; I <= N - M; ++I) {
    if (std::memcmp(Str + I, Sub, static_cast<std::size_t>(M)) == 0) return I + 1;
  }
  return 0;
}

SKAVIX_BODY std::int32_t ReferenceBody(CountedString SubStr, CountedString S, std::int32_t Offset) {
  // Both upper-cased copies are made before any test; they are released on
  // every way out, an error passing through included.
  const TString U = UpperCaseCopy(SubStr);
  const TString T = UpperCaseCopy(S);
  const std::int32_t M = Length(SubStr);
  if (M <= 0) return 0;
  if (Offset < 1) return 0;
  if (Offset == 1) return FirstOccurrence(U, T);
  const std::int32_t Last = T.Length() - M + 1;
  for (std::int32_t I = Offset; I <= Last; ++I) {
    if (T.At(I) != U.At(1)) continue;
    std::int32_t J = 1;
    while (J < M && T.At(I + J) == U.At(J + 1)) ++J;
    if (J == M) return I;
  }
  return 0;
}

}  // namespace

SKAVIX_COPIES(Skavix_Ref, ReferenceBody)

SKAVIX_SWEEP_COPIES(Skavix_Ref, ReferenceBody)

// The portable candidates of the MVR family.
//
// All of them run the first-character scan:
//   1. argument checks, in this order, each giving 0: Offset <= 0, S null,
//      SubStr null, m <= 0, n <= 0, Offset > n (a length is read only after
//      its string has passed the null test);
//   2. single-character path (only where a candidate has one): for m = 1 the
//      first position from Offset whose folded character equals the folded
//      SubStr[1];
//   3. fit check: n - Offset + 1 < m gives 0;
//   4. scan every position i from Offset up to n: if the folded S[i] differs
//      from the folded first character, go on; if the window starting at i runs
//      past the end of S, the scan ends with 0 (every later window does too);
//      compare the other m - 1 characters in increasing order; all equal: i.
// The positions run up to n, not only to n - m + 1, so S[i + j] is read only
// once the window is known to fit.
//
// Pas_19 .. Pas_26 fold both strings at every comparison and build nothing:
// no copy, no allocation, no call. Pas_16 and Pas_18 search an upper-cased
// copy U of SubStr, filled four characters per pass; the scan folds only S.
//
// Each algorithm is written once and placed in four copies, each at its entry
// offset modulo 16 by construction (CopyPlacement.h). Nothing else moves the
// copies, so this build has no filler routines and the start-up calls none.
#include <cstdint>

#include "candidates/ArgumentChecks.h"
#include "candidates/Candidates.h"
#include "candidates/CopyPlacement.h"
#include "candidates/UpperCaseTable.h"

namespace {

using TByte = std::uint8_t;

[[gnu::always_inline]] inline const TByte* CharsOf(CountedString S) {
  return reinterpret_cast<const TByte*>(S);
}

// One lookup: the table reference, then the entry.
[[gnu::always_inline]] inline TByte TableFold(TByte C) {
  return UpperCaseTable[C];
}

// Two unsigned comparisons and a subtraction, no table.
[[gnu::always_inline]] inline TByte ArithmeticFold(TByte C) {
  if (C >= 97 && C <= 122) return static_cast<TByte>(C - 32);
  return C;
}

// A read the compiler may not hoist out of the scan loop: the candidates that
// fold SubStr[1] again at every position really read and fold it there.
[[gnu::always_inline]] inline TByte ReadAgain(const TByte* P) {
  return *static_cast<const volatile TByte*>(P);
}

// Raw first: equal bytes match at once; only differing bytes are folded.
[[gnu::always_inline]] inline bool RawFirstTableEqual(TByte A, TByte B) {
  return A == B || TableFold(A) == TableFold(B);
}

[[gnu::always_inline]] inline bool RawFirstArithmeticEqual(TByte A, TByte B) {
  return A == B || ArithmeticFold(A) == ArithmeticFold(B);
}

// The window starting at I holds M characters no later than S[N]; written so
// that no sum can overflow.
[[gnu::always_inline]] inline bool WindowFits(std::int32_t I, std::int32_t M, std::int32_t N) {
  return M - 1 <= N - I;
}

// Single-character path through the table, F already folded.
[[gnu::always_inline]] inline std::int32_t FindFoldedByte(const TByte* Str, std::int32_t N,
                                                          std::int32_t Offset, TByte F) {
  for (std::int32_t I = Offset; I <= N; ++I) {
    if (TableFold(Str[I - 1]) == F) return I;
  }
  return 0;
}

// Single-character path, raw first.
[[gnu::always_inline]] inline std::int32_t FindFoldedByteRawFirst(const TByte* Str, std::int32_t N,
                                                                  std::int32_t Offset, TByte F) {
  for (std::int32_t I = Offset; I <= N; ++I) {
    const TByte C = Str[I - 1];
    if (C == F || TableFold(C) == F) return I;
  }
  return 0;
}

// Pas_19: SubStr[1] folded again at every position; the scan position in a
// variable of its own, the result set only for a match.
SKAVIX_BODY std::int32_t Pas19Body(CountedString SubStr, CountedString S, std::int32_t Offset) {
  std::int32_t M = 0;
  std::int32_t N = 0;
  if (!PassesArgumentChecks(SubStr, S, Offset, M, N)) return 0;
  const TByte* Sub = CharsOf(SubStr);
  const TByte* Str = CharsOf(S);
  if (M <= 1) return FindFoldedByte(Str, N, Offset, TableFold(Sub[0]));
  if (N - Offset + 1 < M) return 0;
  std::int32_t Result = 0;
  for (std::int32_t I = Offset; I <= N; ++I) {
    if (TableFold(Str[I - 1]) != TableFold(ReadAgain(Sub))) continue;
    if (!WindowFits(I, M, N)) return 0;
    std::int32_t J = 1;
    do {  // M >= 2 here
      if (TableFold(Str[I - 1 + J]) != TableFold(Sub[J])) break;
      ++J;
    } while (J < M);
    if (J == M) {
      Result = I;
      return Result;
    }
  }
  return Result;
}

// Pas_20: Pas_19 with the running position held in the result itself.
SKAVIX_BODY std::int32_t Pas20Body(CountedString SubStr, CountedString S, std::int32_t Offset) {
  std::int32_t M = 0;
  std::int32_t N = 0;
  if (!PassesArgumentChecks(SubStr, S, Offset, M, N)) return 0;
  const TByte* Sub = CharsOf(SubStr);
  const TByte* Str = CharsOf(S);
  if (M <= 1) return FindFoldedByte(Str, N, Offset, TableFold(Sub[0]));
  if (N - Offset + 1 < M) return 0;
  std::int32_t Result = Offset;
  while (Result <= N) {
    if (TableFold(Str[Result - 1]) == TableFold(ReadAgain(Sub))) {
      if (!WindowFits(Result, M, N)) return 0;
      std::int32_t J = 1;
      do {
        if (TableFold(Str[Result - 1 + J]) != TableFold(Sub[J])) break;
        ++J;
      } while (J < M);
      if (J == M) return Result;
    }
    ++Result;
  }
  Result = 0;
  return Result;
}

// Pas_21: the first character folded once, before the scan.
SKAVIX_BODY std::int32_t Pas21Body(CountedString SubStr, CountedString S, std::int32_t Offset) {
  std::int32_t M = 0;
  std::int32_t N = 0;
  if (!PassesArgumentChecks(SubStr, S, Offset, M, N)) return 0;
  const TByte* Sub = CharsOf(SubStr);
  const TByte* Str = CharsOf(S);
  if (M <= 1) return FindFoldedByte(Str, N, Offset, TableFold(Sub[0]));
  if (N - Offset + 1 < M) return 0;
  const TByte F = TableFold(Sub[0]);
  std::int32_t Result = Offset;
  while (Result <= N) {
    if (TableFold(Str[Result - 1]) == F) {
      if (!WindowFits(Result, M, N)) return 0;
      std::int32_t J = 1;
      do {
        if (TableFold(Str[Result - 1 + J]) != TableFold(Sub[J])) break;
        ++J;
      } while (J < M);
      if (J == M) return Result;
    }
    ++Result;
  }
  Result = 0;
  return Result;
}

// Pas_22: no single-character path; the comparison loop tests j < m first.
SKAVIX_BODY std::int32_t Pas22Body(CountedString SubStr, CountedString S, std::int32_t Offset) {
  std::int32_t M = 0;
  std::int32_t N = 0;
  if (!PassesArgumentChecks(SubStr, S, Offset, M, N)) return 0;
  const TByte* Sub = CharsOf(SubStr);
  const TByte* Str = CharsOf(S);
  if (N - Offset + 1 < M) return 0;
  const TByte F = TableFold(Sub[0]);
  std::int32_t Result = Offset;
  while (Result <= N) {
    if (TableFold(Str[Result - 1]) == F) {
      if (!WindowFits(Result, M, N)) return 0;
      std::int32_t J = 1;
      while (J < M) {
        if (TableFold(Str[Result - 1 + J]) != TableFold(Sub[J])) break;
        ++J;
      }
      if (J == M) return Result;
    }
    ++Result;
  }
  Result = 0;
  return Result;
}

// Pas_23: raw first in the single-character path and in the comparisons.
SKAVIX_BODY std::int32_t Pas23Body(CountedString SubStr, CountedString S, std::int32_t Offset) {
  std::int32_t M = 0;
  std::int32_t N = 0;
  if (!PassesArgumentChecks(SubStr, S, Offset, M, N)) return 0;
  const TByte* Sub = CharsOf(SubStr);
  const TByte* Str = CharsOf(S);
  if (M <= 1) return FindFoldedByteRawFirst(Str, N, Offset, TableFold(Sub[0]));
  if (N - Offset + 1 < M) return 0;
  const TByte F = TableFold(Sub[0]);
  std::int32_t Result = Offset;
  while (Result <= N) {
    if (TableFold(Str[Result - 1]) == F) {
      if (!WindowFits(Result, M, N)) return 0;
      std::int32_t J = 1;
      do {
        if (!RawFirstTableEqual(Str[Result - 1 + J], Sub[J])) break;
        ++J;
      } while (J < M);
      if (J == M) return Result;
    }
    ++Result;
  }
  Result = 0;
  return Result;
}

// Pas_24: no single-character path; raw first in the comparisons.
SKAVIX_BODY std::int32_t Pas24Body(CountedString SubStr, CountedString S, std::int32_t Offset) {
  std::int32_t M = 0;
  std::int32_t N = 0;
  if (!PassesArgumentChecks(SubStr, S, Offset, M, N)) return 0;
  const TByte* Sub = CharsOf(SubStr);
  const TByte* Str = CharsOf(S);
  if (N - Offset + 1 < M) return 0;
  const TByte F = TableFold(Sub[0]);
  std::int32_t Result = Offset;
  while (Result <= N) {
    if (TableFold(Str[Result - 1]) == F) {
      if (!WindowFits(Result, M, N)) return 0;
      std::int32_t J = 1;
      while (J < M) {
        if (!RawFirstTableEqual(Str[Result - 1 + J], Sub[J])) break;
        ++J;
      }
      if (J == M) return Result;
    }
    ++Result;
  }
  Result = 0;
  return Result;
}

// Pas_25: raw first everywhere, the first-character test included.
SKAVIX_BODY std::int32_t Pas25Body(CountedString SubStr, CountedString S, std::int32_t Offset) {
  std::int32_t M = 0;
  std::int32_t N = 0;
  if (!PassesArgumentChecks(SubStr, S, Offset, M, N)) return 0;
  const TByte* Sub = CharsOf(SubStr);
  const TByte* Str = CharsOf(S);
  if (M <= 1) return FindFoldedByteRawFirst(Str, N, Offset, TableFold(Sub[0]));
  if (N - Offset + 1 < M) return 0;
  const TByte F = TableFold(Sub[0]);
  std::int32_t Result = Offset;
  while (Result <= N) {
    const TByte C = Str[Result - 1];
    if (C == F || TableFold(C) == F) {
      if (!WindowFits(Result, M, N)) return 0;
      std::int32_t J = 1;
      do {
        if (!RawFirstTableEqual(Str[Result - 1 + J], Sub[J])) break;
        ++J;
      } while (J < M);
      if (J == M) return Result;
    }
    ++Result;
  }
  Result = 0;
  return Result;
}

// Pas_26: Pas_24 folding arithmetically, without the table.
SKAVIX_BODY std::int32_t Pas26Body(CountedString SubStr, CountedString S, std::int32_t Offset) {
  std::int32_t M = 0;
  std::int32_t N = 0;
  if (!PassesArgumentChecks(SubStr, S, Offset, M, N)) return 0;
  const TByte* Sub = CharsOf(SubStr);
  const TByte* Str = CharsOf(S);
  if (N - Offset + 1 < M) return 0;
  const TByte F = ArithmeticFold(Sub[0]);
  std::int32_t Result = Offset;
  while (Result <= N) {
    if (ArithmeticFold(Str[Result - 1]) == F) {
      if (!WindowFits(Result, M, N)) return 0;
      std::int32_t J = 1;
      while (J < M) {
        if (!RawFirstArithmeticEqual(Str[Result - 1 + J], Sub[J])) break;
        ++J;
      }
      if (J == M) return Result;
    }
    ++Result;
  }
  Result = 0;
  return Result;
}

// The scan of an upper-cased copy: U[1] is the first character, and only S is
// folded at each comparison. M >= 2 on entry.
[[gnu::always_inline]] inline std::int32_t ScanUpperCasedCopy(const TByte* Up, std::int32_t M,
                                                              const TByte* Str, std::int32_t N,
                                                              std::int32_t Offset) {
  const TByte F = Up[0];
  for (std::int32_t I = Offset; I <= N; ++I) {
    if (TableFold(Str[I - 1]) != F) continue;
    if (!WindowFits(I, M, N)) return 0;
    std::int32_t J = 1;
    do {
      if (TableFold(Str[I - 1 + J]) != Up[J]) break;
      ++J;
    } while (J < M);
    if (J == M) return I;
  }
  return 0;
}

// Pas_16: m and the pointer the fill loop writes through live in the frame
// and are read from it at every use.
SKAVIX_BODY std::int32_t Pas16Body(CountedString SubStr, CountedString S, std::int32_t Offset) {
  std::int32_t Checked = 0;
  std::int32_t N = 0;
  if (!PassesArgumentChecks(SubStr, S, Offset, Checked, N)) return 0;
  const volatile std::int32_t M = Checked;
  const TByte* Sub = CharsOf(SubStr);
  const TByte* Str = CharsOf(S);
  if (M <= 1) return FindFoldedByte(Str, N, Offset, TableFold(Sub[0]));
  if (N - Offset + 1 < M) return 0;
  TString U = TString::WithLength(static_cast<std::size_t>(M));
  // U is new and held by nobody else: its characters are ours to write.
  TByte* volatile Fill = reinterpret_cast<TByte*>(const_cast<char*>(U.Value()));
  // Four characters per pass, the end tested after each one.
  std::int32_t K = 0;
  for (;;) {
    Fill[K] = TableFold(Sub[K]);
    if (++K == M) break;
    Fill[K] = TableFold(Sub[K]);
    if (++K == M) break;
    Fill[K] = TableFold(Sub[K]);
    if (++K == M) break;
    Fill[K] = TableFold(Sub[K]);
    if (++K == M) break;
  }
  const TByte* Up = CharsOf(U.Value());
  const TByte F = Up[0];
  for (std::int32_t I = Offset; I <= N; ++I) {
    if (TableFold(Str[I - 1]) != F) continue;
    if (M - 1 > N - I) return 0;
    std::int32_t J = 1;
    do {
      if (TableFold(Str[I - 1 + J]) != Up[J]) break;
      ++J;
    } while (J < M);
    if (J == M) return I;
  }
  return 0;
}

// Pas_18: the steps of Pas_16 with m and the fill pointer kept in registers.
SKAVIX_BODY std::int32_t Pas18Body(CountedString SubStr, CountedString S, std::int32_t Offset) {
  std::int32_t M = 0;
  std::int32_t N = 0;
  if (!PassesArgumentChecks(SubStr, S, Offset, M, N)) return 0;
  const TByte* Sub = CharsOf(SubStr);
  const TByte* Str = CharsOf(S);
  if (M <= 1) return FindFoldedByte(Str, N, Offset, TableFold(Sub[0]));
  if (N - Offset + 1 < M) return 0;
  TString U = TString::WithLength(static_cast<std::size_t>(M));
  TByte* Fill = reinterpret_cast<TByte*>(const_cast<char*>(U.Value()));
  std::int32_t K = 0;
  for (;;) {
    Fill[K] = TableFold(Sub[K]);
    if (++K == M) break;
    Fill[K] = TableFold(Sub[K]);
    if (++K == M) break;
    Fill[K] = TableFold(Sub[K]);
    if (++K == M) break;
    Fill[K] = TableFold(Sub[K]);
    if (++K == M) break;
  }
  return ScanUpperCasedCopy(Fill, M, Str, N, Offset);
}

}  // namespace

SKAVIX_COPIES(Skavix_MVR_Pas_16, Pas16Body)
SKAVIX_COPIES(Skavix_MVR_Pas_18, Pas18Body)
SKAVIX_COPIES(Skavix_MVR_Pas_19, Pas19Body)
SKAVIX_COPIES(Skavix_MVR_Pas_20, Pas20Body)
SKAVIX_COPIES(Skavix_MVR_Pas_21, Pas21Body)
SKAVIX_COPIES(Skavix_MVR_Pas_22, Pas22Body)
SKAVIX_COPIES(Skavix_MVR_Pas_23, Pas23Body)
SKAVIX_COPIES(Skavix_MVR_Pas_24, Pas24Body)
SKAVIX_COPIES(Skavix_MVR_Pas_25, Pas25Body)
SKAVIX_COPIES(Skavix_MVR_Pas_26, Pas26Body)

SKAVIX_SWEEP_COPIES(Skavix_MVR_Pas_16, Pas16Body)
SKAVIX_SWEEP_COPIES(Skavix_MVR_Pas_18, Pas18Body)
SKAVIX_SWEEP_COPIES(Skavix_MVR_Pas_19, Pas19Body)
SKAVIX_SWEEP_COPIES(Skavix_MVR_Pas_20, Pas20Body)
SKAVIX_SWEEP_COPIES(Skavix_MVR_Pas_21, Pas21Body)
SKAVIX_SWEEP_COPIES(Skavix_MVR_Pas_22, Pas22Body)
SKAVIX_SWEEP_COPIES(Skavix_MVR_Pas_23, Pas23Body)
SKAVIX_SWEEP_COPIES(Skavix_MVR_Pas_24, Pas24Body)
SKAVIX_SWEEP_COPIES(Skavix_MVR_Pas_25, Pas25Body)
SKAVIX_SWEEP_COPIES(Skavix_MVR_Pas_26, Pas26Body)

// The filter search with AVX2. Only this unit is compiled for AVX2, and only
// the code after the target switch below: everything it includes before the
// switch (the string type, the argument checks, the library) stays plain
// x86-64 code, so that no shared inline function is ever emitted with AVX2
// instructions in it. The registry offers this search only where the
// processor and the operating system support AVX2.
#include <emmintrin.h>
#include <immintrin.h>

#include <bit>
#include <cstdint>

#include "baselines/Baselines.h"
#include "candidates/ArgumentChecks.h"
#include "contract/CountedString.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "baselines/FilterSearch.h"
#include "baselines/Sse2Lanes.h"

namespace {

struct TAvx2Unit {};

struct TAvx2Lanes {
  static constexpr int Width = 32;
  using TVector = __m256i;
  using TMiddleLanes = TSse2Lanes<TAvx2Unit>;
  [[gnu::always_inline]] static TVector Load(const char* P) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P));
  }
  [[gnu::always_inline]] static TVector Splat(std::uint8_t Byte) {
    return _mm256_set1_epi8(static_cast<char>(Byte));
  }
  [[gnu::always_inline]] static std::uint32_t Equal(TVector A, TVector B) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(A, B)));
  }
  [[gnu::always_inline]] static TVector Or(TVector A, TVector B) { return _mm256_or_si256(A, B); }
  [[gnu::always_inline]] static TVector Fold(TVector A) {
    const __m256i Lower =
        _mm256_cmpgt_epi8(_mm256_set1_epi8(-102), _mm256_add_epi8(A, _mm256_set1_epi8(0x1F)));
    return _mm256_xor_si256(A, _mm256_and_si256(Lower, _mm256_set1_epi8(0x20)));
  }
};

}  // namespace

std::int32_t Baseline_AVX2(CountedString SubStr, CountedString S, std::int32_t Offset) {
  std::int32_t M = 0;
  std::int32_t N = 0;
  std::int32_t First = 0;
  if (!TFilterSearch<TAvx2Lanes>::StartOf(SubStr, S, Offset, M, N, First)) return 0;
  if (N - First <= 16) return SearchSse2Short<TAvx2Unit>(SubStr, S, M, N, First);
  // Fewer than 32 starting positions: one step of 32 would be mostly tail.
  if (N - M - First < 31) {
    return TFilterSearch<TSse2Lanes<TAvx2Unit>>::SearchFrom(SubStr, S, M, N, First);
  }
  return TFilterSearch<TAvx2Lanes>::SearchFrom(SubStr, S, M, N, First);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

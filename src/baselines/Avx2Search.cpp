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
#include "candidates/CopyPlacement.h"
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
  using TNarrow = TSse2Lanes<TAvx2Unit>;
  [[gnu::always_inline]] static TVector Load(const char* P) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P));
  }
  [[gnu::always_inline]] static TVector Splat(std::uint8_t Byte) {
    return _mm256_set1_epi8(static_cast<char>(Byte));
  }
  [[gnu::always_inline]] static TVector Same(TVector A, TVector B) {
    return _mm256_cmpeq_epi8(A, B);
  }
  [[gnu::always_inline]] static std::uint32_t Bits(TVector A) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(A));
  }
  [[gnu::always_inline]] static TVector Or(TVector A, TVector B) { return _mm256_or_si256(A, B); }
  [[gnu::always_inline]] static TVector And(TVector A, TVector B) { return _mm256_and_si256(A, B); }
  [[gnu::always_inline]] static TVector Fold(TVector A) {
    const __m256i Lower = _mm256_cmpgt_epi8(Constant(FoldConstants.Bound),
                                            _mm256_add_epi8(A, Constant(FoldConstants.Add)));
    return _mm256_xor_si256(A, _mm256_and_si256(Lower, Constant(FoldConstants.Case)));
  }
  [[gnu::always_inline]] static TVector Constant(const std::uint8_t* Row) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(Row));
  }
};

}  // namespace

SKAVIX_PLACED_ALIGNED(64, 0)
std::int32_t Baseline_AVX2(CountedString SubStr, CountedString S, std::int32_t Offset) {
  return TFilterSearch<TAvx2Lanes>::Search(SubStr, S, Offset);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// The filter search with AVX-512 (F, BW, VL): 64 positions at once, and the
// 256-bit forms for the searches whose starts and SubStr fit into 32 bytes.
// Masked loads end every step at the last character, so no byte outside S
// and SubStr is read (MaskedFilterSearch.h). As in the AVX2 unit, only the
// code after the target switch is compiled for AVX-512; the registry offers
// this search only where the processor and the operating system support it.
#include <immintrin.h>

#include <cstdint>

#include "baselines/Baselines.h"
#include "candidates/CopyPlacement.h"
#include "contract/CountedString.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vl"))), \
                             apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl")
#endif

#include "baselines/MaskedFilterSearch.h"

namespace {

struct TAvx512Lanes {
  static constexpr int Width = 64;
  using TMask = std::uint64_t;
  using TVector = __m512i;
  [[gnu::always_inline]] static TVector Load(const char* P) { return _mm512_loadu_si512(P); }
  [[gnu::always_inline]] static TVector LoadFirst(const char* P, TMask Lanes) {
    return _mm512_maskz_loadu_epi8(Lanes, P);
  }
  [[gnu::always_inline]] static TVector Splat(std::uint8_t Byte) {
    return _mm512_set1_epi8(static_cast<char>(Byte));
  }
  [[gnu::always_inline]] static TMask Matches(TVector Bytes, TVector OrBits, TVector Value) {
    return _mm512_cmpeq_epi8_mask(_mm512_or_si512(Bytes, OrBits), Value);
  }
  // a..z are the bytes less than 26 above 'a' (unsigned); those lose 0x20.
  [[gnu::always_inline]] static TVector Fold(TVector A) {
    const __mmask64 Lower = _mm512_cmplt_epu8_mask(_mm512_sub_epi8(A, Splat('a')), Splat(26));
    return _mm512_mask_sub_epi8(A, Lower, A, Splat(0x20));
  }
  [[gnu::always_inline]] static TMask Differ(TVector A, TVector B) {
    return _mm512_cmpneq_epi8_mask(Fold(A), Fold(B));
  }
};

struct TAvx512NarrowLanes {
  static constexpr int Width = 32;
  using TMask = std::uint32_t;
  using TVector = __m256i;
  [[gnu::always_inline]] static TVector Load(const char* P) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P));
  }
  [[gnu::always_inline]] static TVector LoadFirst(const char* P, TMask Lanes) {
    return _mm256_maskz_loadu_epi8(Lanes, P);
  }
  [[gnu::always_inline]] static TVector Splat(std::uint8_t Byte) {
    return _mm256_set1_epi8(static_cast<char>(Byte));
  }
  [[gnu::always_inline]] static TMask Matches(TVector Bytes, TVector OrBits, TVector Value) {
    return _mm256_cmpeq_epi8_mask(_mm256_or_si256(Bytes, OrBits), Value);
  }
  [[gnu::always_inline]] static TVector Fold(TVector A) {
    const __mmask32 Lower = _mm256_cmplt_epu8_mask(_mm256_sub_epi8(A, Splat('a')), Splat(26));
    return _mm256_mask_sub_epi8(A, Lower, A, Splat(0x20));
  }
  [[gnu::always_inline]] static TMask Differ(TVector A, TVector B) {
    return _mm256_cmpneq_epi8_mask(Fold(A), Fold(B));
  }
};

}  // namespace

SKAVIX_PLACED_ALIGNED(64, 0)
std::int32_t Baseline_AVX512(CountedString SubStr, CountedString S, std::int32_t Offset) {
  return TMaskedFilterSearch<TAvx512Lanes, TAvx512NarrowLanes>::Search(SubStr, S, Offset);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

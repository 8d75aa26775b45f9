// SSE2 lanes for the filter search (FilterSearch.h): 16 and 8 positions at
// once. Templates on the unit that uses them (a tag type of its own), so that
// the copy inside the AVX2 unit, compiled for AVX2, stays that unit's own.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "baselines/FilterSearch.h"

template <class Unit>
struct TSse2Lanes {
  static constexpr int Width = 16;
  using TVector = __m128i;
  using TMiddleLanes = TSse2Lanes;
  [[gnu::always_inline]] static TVector Load(const char* P) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
  }
  [[gnu::always_inline]] static TVector Splat(std::uint8_t Byte) {
    return _mm_shuffle_epi32(_mm_cvtsi32_si128(static_cast<int>(Byte * 0x01010101U)), 0);
  }
  [[gnu::always_inline]] static std::uint32_t Equal(TVector A, TVector B) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(A, B)));
  }
  [[gnu::always_inline]] static TVector Or(TVector A, TVector B) { return _mm_or_si128(A, B); }
  // a..z are the bytes that 0x1F moves to 0x80 .. 0x99, the 26 smallest
  // signed values; those lose bit 0x20.
  [[gnu::always_inline]] static TVector Fold(TVector A) {
    const __m128i Lower = _mm_cmpgt_epi8(_mm_set1_epi8(-102), _mm_add_epi8(A, _mm_set1_epi8(0x1F)));
    return _mm_xor_si128(A, _mm_and_si128(Lower, _mm_set1_epi8(0x20)));
  }
};

// The low 8 bytes only: for strings shorter than 8 characters, where a
// 16-byte load ending at the last character would reach before the header.
template <class Unit>
struct TSse2HalfLanes : TSse2Lanes<Unit> {
  static constexpr int Width = 8;
  using TMiddleLanes = TSse2Lanes<Unit>;
  [[gnu::always_inline]] static __m128i Load(const char* P) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(P));
  }
  [[gnu::always_inline]] static std::uint32_t Equal(__m128i A, __m128i B) {
    return TSse2Lanes<Unit>::Equal(A, B) & 0xFFU;
  }
};

// The search from First on, for any N: when the rest of S fits in one
// vector, the short search (8-byte loads for strings shorter than 8
// characters); else 16 positions per step.
template <class Unit>
[[gnu::always_inline]] inline std::int32_t SearchSse2Short(CountedString SubStr, CountedString S,
                                                           std::int32_t M, std::int32_t N,
                                                           std::int32_t First) {
  if (N < 8) return TFilterSearch<TSse2HalfLanes<Unit>>::SearchShort(SubStr, S, M, N, First);
  return TFilterSearch<TSse2Lanes<Unit>>::SearchShort(SubStr, S, M, N, First);
}

// SSE2 lanes for the filter search (FilterSearch.h): 16 positions at once,
// and loads of 8 bytes for strings shorter than 16. Templates on the unit
// that uses them (a tag type of its own), so that the copy inside the AVX2
// unit, compiled for AVX2, stays that unit's own.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "baselines/FilterSearch.h"

template <class Unit>
struct TSse2Lanes {
  static constexpr int Width = 16;
  using TVector = __m128i;
  using TNarrow = TSse2Lanes;
  [[gnu::always_inline]] static TVector Load(const char* P) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
  }
  [[gnu::always_inline]] static TVector LoadLow(const char* P) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(P));
  }
  [[gnu::always_inline]] static TVector Splat(std::uint8_t Byte) {
    return _mm_set1_epi8(static_cast<char>(Byte));
  }
  [[gnu::always_inline]] static TVector Same(TVector A, TVector B) { return _mm_cmpeq_epi8(A, B); }
  [[gnu::always_inline]] static std::uint32_t Bits(TVector A) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(A));
  }
  [[gnu::always_inline]] static TVector Or(TVector A, TVector B) { return _mm_or_si128(A, B); }
  [[gnu::always_inline]] static TVector And(TVector A, TVector B) { return _mm_and_si128(A, B); }
  // a..z are the bytes that Add moves to 0x80 .. 0x99, the 26 smallest
  // signed values (below Bound); those lose bit 0x20.
  [[gnu::always_inline]] static TVector Fold(TVector A) {
    const __m128i Lower =
        _mm_cmpgt_epi8(Constant(FoldConstants.Bound), _mm_add_epi8(A, Constant(FoldConstants.Add)));
    return _mm_xor_si128(A, _mm_and_si128(Lower, Constant(FoldConstants.Case)));
  }
  [[gnu::always_inline]] static TVector Constant(const std::uint8_t* Row) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(Row));
  }
};

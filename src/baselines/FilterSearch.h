// The first-and-last-character filter search, written once for any vector
// width. A lane type V gives the width, unaligned loads and a few byte-wise
// operations (below); the search then
//
//   1. compares the first character of SubStr with the characters at W
//      starting positions at once, and a second one, K characters further on,
//      with the characters K further on, both exactly under the ASCII fold.
//      The second is the last character, or one of the two before it when the
//      last folds to the first (so that "191" in a run of "1" does not pass
//      the filter everywhere);
//   2. compares the whole window with SubStr, a vector at a time, only at the
//      positions where both agree.
//
// Most calls of the benchmark's workload search a few dozen bytes, so the
// time goes on the work around the scan more than on the scan. The entry
// therefore makes the argument checks in two tests and dispatches by the
// bytes left from the offset on:
//
//   - the short path, when every starting position lies in the last 8, 16 or
//     32 bytes of S: one load that ends at the last character serves both
//     filter characters. It is folded once and compared with the first and
//     the last character of SubStr (each folded and broadcast straight from
//     a table), and two shifts of the two bit masks leave one bit for each
//     starting position that passes. No loop but the one over those
//     positions (usually one or none), no call, no register to save; one or
//     two characters need no verification at all, up to 16 are verified with
//     one compare of the last 8 or 16 bytes of window and SubStr.
//   - the scan, out of line: the two keys are two broadcasts each from a
//     table, two vectors of starting positions a step while they fit, then
//     the last ones in one mask. It verifies nothing itself: the starts that
//     pass go to one routine, called last, that resumes the scan after them
//     when none of them matches. So the scan keeps its keys in registers.
//
// Every load lies inside S or SubStr, or starts at most 8 bytes before the
// first character: the reference count and the length field stand there in
// every string, so those bytes are always readable. Nothing after the last
// character of S or of SubStr is ever read.
//
// The units that include this header instantiate it with lane types of their
// own (in an unnamed namespace), so that an instantiation compiled for AVX2
// never stands in for one that must run on any x86-64 processor.
//
// Lane type V:
//   static constexpr int Width;                  // 16 or 32
//   using TVector;
//   using TNarrow;                               // 16 lanes (V itself for SSE2)
//   static TVector Load(const char* P);          // Width bytes from P
//   static TVector Splat(std::uint8_t Byte);
//   static TVector Same(TVector A, TVector B);   // byte-wise: 0xFF where equal
//   static std::uint32_t Bits(TVector A);        // bit k: top bit of byte k
//   static TVector Or(TVector A, TVector B);
//   static TVector And(TVector A, TVector B);
//   static TVector Fold(TVector A);              // the ASCII fold, byte-wise
// and the narrow lanes also
//   static TVector LoadLow(const char* P);       // 8 bytes from P, the rest 0
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "contract/CountedString.h"

// Comparing with a folded character C exactly: a letter matches both of its
// cases, and they differ only in bit 0x20, so (Byte | 0x20) == (C | 0x20)
// holds for exactly those two bytes; any other character matches only itself:
// a byte matches C where (Byte | OrBits[C]) == Value[C].
struct TKeyTable {
  std::uint8_t OrBits[256];
  std::uint8_t Value[256];
  constexpr TKeyTable() : OrBits(), Value() {
    for (int B = 0; B < 256; ++B) {
      const bool Letter = (B | 0x20) >= 'a' && (B | 0x20) <= 'z';
      OrBits[B] = Letter ? 0x20 : 0x00;
      Value[B] = static_cast<std::uint8_t>(B | OrBits[B]);
    }
  }
};

// The ASCII fold of every byte, for the scalar steps.
struct TFoldTable {
  std::uint8_t Bytes[256];
  constexpr TFoldTable() : Bytes() {
    for (int B = 0; B < 256; ++B) Bytes[B] = Fold(static_cast<unsigned char>(B));
  }
  constexpr std::uint8_t operator[](std::uint8_t B) const { return Bytes[B]; }
};

// The byte constants of the vector fold (Fold in the lane types):
// a..z plus Add are the 26 bytes below Bound (signed), and lose Case.
struct alignas(32) TFoldConstants {
  std::uint8_t Add[32];
  std::uint8_t Bound[32];
  std::uint8_t Case[32];
};

// All three defined in FilterConstants.cpp, out of sight of the units that use
// them: the compiler then takes the vector constants from memory, in the
// operand of the instruction that needs them, instead of building each one
// from an immediate in three instructions, and (hidden) addresses both
// directly instead of through the global offset table.
[[gnu::visibility("hidden")]] extern const TFoldTable FoldTable;
[[gnu::visibility("hidden")]] extern const TKeyTable KeyTable;
[[gnu::visibility("hidden")]] extern const TFoldConstants FoldConstants;

// The distance K of the second filter character from the first: M - 1, or
// M - 2 or M - 3 where the last folds to the first and that one does not.
// (A member of a template on the lane type, as everything here, so that each
// unit keeps its own copy.)
template <class Lanes>
struct TSecondCharacter {
  [[gnu::always_inline]] static std::int32_t At(CountedString SubStr, std::int32_t M) {
    const std::uint8_t Head = FoldTable[static_cast<std::uint8_t>(SubStr[0])];
    if (M >= 3 && FoldTable[static_cast<std::uint8_t>(SubStr[M - 1])] == Head) {
      if (FoldTable[static_cast<std::uint8_t>(SubStr[M - 2])] != Head) return M - 2;
      if (M >= 4 && FoldTable[static_cast<std::uint8_t>(SubStr[M - 3])] != Head) return M - 3;
    }
    return M - 1;
  }
};

// Every routine a member, so that each lane type gets its own copies.
template <class V>
struct TFilterSearch {
  static constexpr int W = V::Width;
  using TNarrow = typename V::TNarrow;

  [[gnu::always_inline]] static std::uint8_t FoldByte(char C) {
    return FoldTable[static_cast<std::uint8_t>(C)];
  }

  // Bit k: byte k of the L::Width bytes from A and from B equal under the fold.
  template <class L>
  [[gnu::always_inline]] static std::uint32_t FoldedSame(const char* A, const char* B) {
    return L::Bits(L::Same(L::Fold(L::Load(A)), L::Fold(L::Load(B))));
  }

  // Whether the M characters from Window on match SubStr. One compare of the
  // last 8 or 16 bytes of both up to M = 16 (the loads reach back into the
  // header, or into S before the window, and the bits for those bytes are
  // shifted out); beyond, vectors from the start and one that ends at the
  // last character.
  [[gnu::always_inline]] static bool WindowMatches(const char* Window, CountedString SubStr,
                                                   std::int32_t M) {
    using L = TNarrow;
    const auto Top = static_cast<unsigned>(32 - M);
    if (M <= 8) {
      const std::uint32_t Same = L::Bits(
          L::Same(L::Fold(L::LoadLow(Window + M - 8)), L::Fold(L::LoadLow(SubStr + M - 8))));
      // Bits 8 - M .. 7 to the top, the rest out.
      return ((~Same << 24U) >> Top) == 0;
    }
    if (M <= 16) return ((~FoldedSame<L>(Window + M - 16, SubStr + M - 16) << 16U) >> Top) == 0;
    if (W == 16 || M < 32) {
      for (std::int32_t K = 0; K < M - 16; K += 16) {
        if (FoldedSame<L>(Window + K, SubStr + K) != 0xFFFFU) return false;
      }
      return FoldedSame<L>(Window + M - 16, SubStr + M - 16) == 0xFFFFU;
    }
    constexpr std::uint32_t All = W == 32 ? 0xFFFFFFFFU : 0xFFFFU;
    for (std::int32_t K = 0; K < M - W; K += W) {
      if (FoldedSame<V>(Window + K, SubStr + K) != All) return false;
    }
    return FoldedSame<V>(Window + M - W, SubStr + M - W) == All;
  }

  // The first match among the starting positions whose bits are set in Mask
  // (bit j: position First + j, 0-based), as a 1-based position; 0 if none.
  template <class TMask>
  [[gnu::always_inline]] static std::int32_t FirstMatch(TMask Mask, CountedString SubStr,
                                                        CountedString S, std::int32_t First,
                                                        std::int32_t M) {
    while (Mask != 0) {
      const std::int32_t Start = First + std::countr_zero(Mask);
      if (WindowMatches(S + Start, SubStr, M)) return Start + 1;
      Mask &= Mask - 1;
    }
    return 0;
  }

  // The short path: every starting position from First on lies in the B
  // bytes that end at the last character (N - First <= B, N >= B - 8; B is 8
  // or L::Width). Bit k of the chunk's masks stands for position N - B + k.
  template <class L, int B>
  [[gnu::always_inline]] static std::int32_t SearchChunk(CountedString SubStr, CountedString S,
                                                         std::int32_t M, std::int32_t N,
                                                         std::int32_t First) {
    const char* const From = S + (N - B);
    typename L::TVector Chunk;
    if constexpr (B == 8) {
      Chunk = L::Fold(L::LoadLow(From));
    } else {
      Chunk = L::Fold(L::Load(From));
    }
    const std::uint32_t Heads = L::Bits(L::Same(Chunk, L::Splat(FoldByte(SubStr[0]))));
    std::uint32_t Tails = L::Bits(L::Same(Chunk, L::Splat(FoldByte(SubStr[M - 1]))));
    // (The bytes past an 8-byte load are zeros, not characters.)
    if constexpr (B == 8) Tails &= 0xFFU;
    // A last character past the end has no bit, so no start after N - M
    // survives the first shift; the second drops the starts before First.
    const std::uint32_t Found =
        (Heads & (Tails >> static_cast<unsigned>(M - 1))) >> static_cast<unsigned>(First - (N - B));
    if (Found == 0) return 0;
    // One or two characters: both ends matched, nothing is left to compare.
    if (M <= 2) return First + std::countr_zero(Found) + 1;
    if (M > 16) return FirstLongMatch(Found, SubStr, S, First, M);
    return FirstMatch(Found, SubStr, S, First, M);
  }

  // FirstMatch for SubStr longer than 16, out of line and called last, so
  // that the short path keeps few registers and needs none saved.
  [[gnu::noinline]] static std::int32_t FirstLongMatch(std::uint32_t Mask, CountedString SubStr,
                                                       CountedString S, std::int32_t First,
                                                       std::int32_t M) {
    return FirstMatch(Mask, SubStr, S, First, M);
  }

  [[gnu::always_inline]] static std::int32_t SecondAt(CountedString SubStr, std::int32_t M) {
    return TSecondCharacter<V>::At(SubStr, M);
  }

  template <class L>
  struct TLaneKey {
    typename L::TVector OrBits;
    typename L::TVector Value;
    // Each a broadcast straight from the table.
    [[gnu::always_inline]] explicit TLaneKey(char C)
        : OrBits(L::Splat(KeyTable.OrBits[static_cast<std::uint8_t>(C)])),
          Value(L::Splat(KeyTable.Value[static_cast<std::uint8_t>(C)])) {}
    // Byte k: 0xFF where the character at P + k matches.
    [[gnu::always_inline]] [[nodiscard]] typename L::TVector Matches(const char* P) const {
      return L::Same(L::Or(L::Load(P), OrBits), Value);
    }
  };

  // The filter's keys and where the second one stands.
  template <class L>
  struct TFilter {
    std::int32_t K;
    TLaneKey<L> Head;
    TLaneKey<L> Second;
    [[gnu::always_inline]] TFilter(CountedString SubStr, std::int32_t M)
        : K(SecondAt(SubStr, M)), Head(SubStr[0]), Second(SubStr[K]) {}
    // Bit j: the start P + j passes (L::Width starts).
    [[gnu::always_inline]] [[nodiscard]] std::uint64_t Passing(const char* P) const {
      return L::Bits(L::And(Head.Matches(P), Second.Matches(P + K)));
    }
  };

  // The search from the 0-based starting position First on (First <= N - M;
  // needs N >= L::Width - 8): two vectors of starting positions a step while
  // they fit, then the last ones (fewer than two vectors) in one mask. The
  // scan verifies nothing itself: every start that passes the filter goes
  // to VerifyOrResume, called last, so that the scan keeps its keys in
  // registers and saves none.
  template <class L>
  [[gnu::noinline]] static std::int32_t Scan(CountedString SubStr, CountedString S, std::int32_t M,
                                             std::int32_t N, std::int32_t First) {
    constexpr int LW = L::Width;
    const std::int32_t Last = N - M;
    const TFilter<L> Filter(SubStr, M);
    const std::int32_t K = Filter.K;
    const char* Q = S + First;
    const char* const Stop = S + (Last - (2 * LW - 1));
    while (Q <= Stop) {
      const typename L::TVector Low = L::And(Filter.Head.Matches(Q), Filter.Second.Matches(Q + K));
      const typename L::TVector High =
          L::And(Filter.Head.Matches(Q + LW), Filter.Second.Matches(Q + LW + K));
      if (L::Bits(L::Or(Low, High)) != 0) {
        const auto P = static_cast<std::int32_t>(Q - S);
        const std::uint64_t Mask = L::Bits(Low) | (std::uint64_t{L::Bits(High)} << LW);
        return VerifyOrResume<L>(SubStr, S, M, N, P, Mask);
      }
      // On to the next two vectors, rounded down to a multiple of the width
      // (what that steps back over has just passed): from the second step
      // on, the loads for the first character never straddle a cache line.
      Q += static_cast<std::ptrdiff_t>(2 * LW);
      Q -= reinterpret_cast<std::uintptr_t>(Q) & std::uintptr_t{LW - 1};
    }
    const auto P = static_cast<std::int32_t>(Q - S);
    if (P > Last) return 0;
    // Count (1 .. 2 LW - 1) starts left, P .. Last. The last LW of them from
    // loads that end at each character's place for the last start, or begin
    // at the header where that reaches further back (then the two loads
    // stand apart, and the second's mask is shifted to the first's places).
    const std::int32_t Count = Last - P + 1;
    const std::int32_t HeadFrom = Last - (LW - 1) >= -8 ? Last - (LW - 1) : -8;
    const std::int32_t SecondFrom = Last + K - (LW - 1) >= -8 ? Last + K - (LW - 1) : -8;
    const std::uint64_t Ends = L::Bits(Filter.Head.Matches(S + HeadFrom)) &
                               (L::Bits(Filter.Second.Matches(S + SecondFrom)) >>
                                static_cast<unsigned>(HeadFrom + K - SecondFrom));
    std::uint64_t Mask = 0;
    if (Count > LW) {
      // The first LW from loads at P; the ends' starts follow, overlapping.
      Mask = Filter.Passing(S + P) | (Ends << static_cast<unsigned>(HeadFrom - P));
    } else {
      Mask = (Ends >> static_cast<unsigned>(P - HeadFrom)) &
             ((std::uint64_t{1} << static_cast<unsigned>(Count)) - 1U);
    }
    if (Mask == 0) return 0;
    return VerifyOrResume<L>(SubStr, S, M, N, P, Mask);
  }

  // The starts in Mask (bit j: P + j, two vectors of them) in turn; when none
  // matches, the scan goes on after them.
  template <class L>
  [[gnu::noinline]] static std::int32_t VerifyOrResume(CountedString SubStr, CountedString S,
                                                       std::int32_t M, std::int32_t N,
                                                       std::int32_t P, std::uint64_t Mask) {
    // One or two characters: the filter compared them all.
    if (M <= 2) return P + std::countr_zero(Mask) + 1;
    if (M > 16) return VerifyLongOrResume<L>(SubStr, S, M, N, P, Mask);
    return VerifiedOrResumed<L>(SubStr, S, M, N, P, Mask);
  }

  // The same for SubStr longer than 16, apart so that the one for the
  // shorter ones keeps few registers and constants.
  template <class L>
  [[gnu::noinline]] static std::int32_t VerifyLongOrResume(CountedString SubStr, CountedString S,
                                                           std::int32_t M, std::int32_t N,
                                                           std::int32_t P, std::uint64_t Mask) {
    return VerifiedOrResumed<L>(SubStr, S, M, N, P, Mask);
  }

  template <class L>
  [[gnu::always_inline]] static std::int32_t VerifiedOrResumed(CountedString SubStr,
                                                               CountedString S, std::int32_t M,
                                                               std::int32_t N, std::int32_t P,
                                                               std::uint64_t Mask) {
    const std::int32_t Found = FirstMatch(Mask, SubStr, S, P, M);
    const std::int32_t Next = P + 2 * L::Width;
    if (Found != 0 || Next > N - M) return Found;
    return Scan<L>(SubStr, S, M, N, Next);
  }

  // The whole search. The argument checks in two tests: either string null;
  // then an empty SubStr (a length below 1), an offset below 1, or a first
  // start (Offset - 1) past the last one (N - M), which covers an empty S,
  // an offset past its end and a SubStr longer than what is left of it: any
  // of the three makes one of M - 1, Offset - 1 and (N - M) - (Offset - 1)
  // negative, in 64 bits, where none of them can overflow.
  [[gnu::always_inline]] static std::int32_t Search(CountedString SubStr, CountedString S,
                                                    std::int32_t Offset) {
    if (S == nullptr || SubStr == nullptr) return 0;
    const std::int32_t M = Length(SubStr);
    const std::int32_t N = Length(S);
    const std::int64_t Start = std::int64_t{Offset} - 1;
    if (((std::int64_t{M} - 1) | Start | (std::int64_t{N} - M - Start)) < 0) return 0;
    const auto First = static_cast<std::int32_t>(Start);
    // The dispatch by the bytes left from First on, the longest first.
    const std::int32_t Span = N - First;
    if (Span > W) return Scan<V>(SubStr, S, M, N, First);
    if (N < 8) return SearchChunk<TNarrow, 8>(SubStr, S, M, N, First);
    if constexpr (W == 32) {
      if (N >= 24) return SearchChunk<V, 32>(SubStr, S, M, N, First);
      if (Span > 16) return Scan<TNarrow>(SubStr, S, M, N, First);
    }
    return SearchChunk<TNarrow, 16>(SubStr, S, M, N, First);
  }
};

// The first-and-last-character filter search, written once for any vector
// width. A lane type V gives the width, an unaligned load and two byte-wise
// operations (below); the search then
//
//   1. compares the first character of SubStr with the characters at W
//      starting positions at once, and a second one, K characters further on,
//      with the characters K further on, both exactly under the ASCII fold
//      (see TFilterKey). The second is the last character, or one of the two
//      before it when the last folds to the first (so that "191" in a run of
//      "1" does not pass the filter everywhere);
//   2. verifies the rest of SubStr only at the positions where both agree.
//
// Every load lies inside S, or starts at most 8 bytes before its first
// character: the reference count and the length field stand there in every
// string, so those bytes are always readable. Nothing after the last
// character of S or of SubStr is ever read.
//
// The units that include this header instantiate it with lane types of their
// own (in an unnamed namespace), so that an instantiation compiled for AVX2
// never stands in for one that must run on any x86-64 processor.
//
// Lane type V:
//   static constexpr int Width;                  // 8, 16 or 32
//   using TVector;
//   static TVector Load(const char* P);          // Width bytes from P
//   static TVector Splat(std::uint8_t Byte);
//   static std::uint32_t Equal(TVector A, TVector B);   // bit k: byte k equal
//   static TVector Or(TVector A, TVector B);
//   static TVector Fold(TVector A);              // the ASCII fold, byte-wise
//   using TMiddleLanes;                          // lanes that verify the rest
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "candidates/ArgumentChecks.h"
#include "contract/CountedString.h"

// Comparing with a folded character C exactly: a letter matches both of its
// cases, and they differ only in bit 0x20, so (Byte | 0x20) == (C | 0x20)
// holds for exactly those two bytes; any other character matches only itself.
struct TFilterKey {
  std::uint8_t OrBits;
  std::uint8_t Value;
};

// The ASCII fold of every byte, for the scalar steps.
struct TFoldTable {
  std::uint8_t Bytes[256];
  constexpr TFoldTable() : Bytes() {
    for (int B = 0; B < 256; ++B) Bytes[B] = Fold(static_cast<unsigned char>(B));
  }
  constexpr std::uint8_t operator[](std::uint8_t B) const { return Bytes[B]; }
};
inline constexpr TFoldTable FoldTable;

// Every routine a member, so that each lane type gets its own copies.
template <class V>
struct TFilterSearch {
  static constexpr int W = V::Width;
  using TMiddle = typename V::TMiddleLanes;

  [[gnu::always_inline]] static TFilterKey KeyOf(char C) {
    const std::uint8_t F = FoldByte(C);
    const std::uint8_t OrBits = (F >= 'A' && F <= 'Z') ? 0x20 : 0x00;
    return {OrBits, static_cast<std::uint8_t>(F | OrBits)};
  }

  [[gnu::always_inline]] static std::uint8_t FoldByte(char C) {
    return FoldTable[static_cast<std::uint8_t>(C)];
  }

  struct TLaneKey {
    typename V::TVector OrBits;
    typename V::TVector Value;
    [[gnu::always_inline]] explicit TLaneKey(TFilterKey Key)
        : OrBits(V::Splat(Key.OrBits)), Value(V::Splat(Key.Value)) {}
    // Bit k: the character at P + k matches.
    [[gnu::always_inline]] [[nodiscard]] std::uint32_t Matches(const char* P) const {
      return V::Equal(V::Or(V::Load(P), OrBits), Value);
    }
  };

  // Whether characters 2 .. End of SubStr match those of the window that
  // starts at Window (its first character has matched already; End is M, or
  // M - 1 when the last character was the second filter character).
  [[gnu::always_inline]] static bool RestMatches(CountedString SubStr, const char* Window,
                                                 std::int32_t End) {
    constexpr int MW = TMiddle::Width;
    constexpr std::uint32_t All = MW == 32 ? 0xFFFFFFFFU : (1U << MW) - 1U;
    if (End - 1 >= MW) {
      // Whole vectors, the last one overlapping its predecessor so that it
      // ends at character End.
      for (std::int32_t K = 1;; K += MW) {
        if (K > End - MW) K = End - MW;
        if (TMiddle::Equal(TMiddle::Fold(TMiddle::Load(Window + K)),
                           TMiddle::Fold(TMiddle::Load(SubStr + K))) != All) {
          return false;
        }
        if (K == End - MW) return true;
      }
    }
    for (std::int32_t K = 1; K < End; ++K) {
      if (FoldByte(Window[K]) != FoldByte(SubStr[K])) return false;
    }
    return true;
  }

  // The distance K of the second filter character from the first: M - 1, or
  // M - 2 or M - 3 where the last folds to the first and that one does not.
  [[gnu::always_inline]] static std::int32_t SecondAt(CountedString SubStr, std::int32_t M) {
    const std::uint8_t Head = FoldByte(SubStr[0]);
    for (std::int32_t K = M - 1; K > 0 && K >= M - 3; --K) {
      if (FoldByte(SubStr[K]) != Head) return K;
    }
    return M - 1;
  }

  // The first match among the starting positions whose bits are set in Mask
  // (bit j: position First + j, 0-based); -1 when none is.
  [[gnu::always_inline]] static std::int32_t FirstVerified(std::uint32_t Mask, CountedString SubStr,
                                                           CountedString S, std::int32_t First,
                                                           std::int32_t M) {
    while (Mask != 0) {
      const std::int32_t Start = First + std::countr_zero(Mask);
      if (RestMatches(SubStr, S + Start, M)) return Start;
      Mask &= Mask - 1;
    }
    return -1;
  }

  // The last Count (1 .. W - 1) starting positions, First .. N - M: for each
  // of the two filter characters one load that ends at its place for the
  // last start, or begins at the header if that reaches further back. Needs
  // N >= W - 8.
  [[gnu::always_inline]] static std::int32_t SearchTail(CountedString SubStr, CountedString S,
                                                        std::int32_t M, std::int32_t N,
                                                        std::int32_t K, std::int32_t First,
                                                        const TLaneKey& Head,
                                                        const TLaneKey& Second) {
    const std::int32_t Last = N - M;
    const std::int32_t Count = Last - First + 1;
    // Bit k of a load from X stands for position X + k; both masks are
    // shifted so that bit j stands for starting position First + j.
    const std::int32_t HeadFrom = Last - (W - 1) >= -8 ? Last - (W - 1) : -8;
    const std::int32_t SecondFrom = Last + K - (W - 1) >= -8 ? Last + K - (W - 1) : -8;
    const std::uint32_t HeadMask =
        Head.Matches(S + HeadFrom) >> static_cast<unsigned>(First - HeadFrom);
    const std::uint32_t SecondMask =
        Second.Matches(S + SecondFrom) >> static_cast<unsigned>(First + K - SecondFrom);
    const std::uint32_t Mask = HeadMask & SecondMask & ((1U << static_cast<unsigned>(Count)) - 1U);
    const std::int32_t Found = FirstVerified(Mask, SubStr, S, First, K == M - 1 ? M - 1 : M);
    return Found < 0 ? 0 : Found + 1;
  }

  // The first match in the two vectors' starting positions from First on.
  [[gnu::noinline]] static std::int32_t VerifyPair(CountedString SubStr, CountedString S,
                                                   std::int32_t First, std::int32_t K,
                                                   std::int32_t End, const TLaneKey& Head,
                                                   const TLaneKey& Second) {
    const std::uint32_t Low = Head.Matches(S + First) & Second.Matches(S + First + K);
    const std::int32_t Found = FirstVerified(Low, SubStr, S, First, End);
    if (Found >= 0) return Found;
    const std::uint32_t High = Head.Matches(S + First + W) & Second.Matches(S + First + W + K);
    return FirstVerified(High, SubStr, S, First + W, End);
  }

  // The whole search when every character from First on lies in the last W
  // bytes (N - First <= W, N >= W - 8): one load that ends at the last
  // character, folded, serves both ends; bit k stands for position N - W + k.
  [[gnu::always_inline]] static std::int32_t SearchShort(CountedString SubStr, CountedString S,
                                                         std::int32_t M, std::int32_t N,
                                                         std::int32_t First) {
    const typename V::TVector Chunk = V::Fold(V::Load(S + (N - W)));
    const std::uint32_t Heads =
        V::Equal(Chunk, V::Splat(FoldByte(SubStr[0]))) >> static_cast<unsigned>(First - (N - W));
    // (The last character as the second: a search this short gains nothing
    // from a better one.)
    const std::uint32_t Tails = V::Equal(Chunk, V::Splat(FoldByte(SubStr[M - 1]))) >>
                                static_cast<unsigned>(First + M - 1 - (N - W));
    const auto Count = static_cast<unsigned>(N - M - First + 1);
    const std::int32_t Found =
        FirstVerified(Heads & Tails & ((1U << Count) - 1U), SubStr, S, First, M - 1);
    return Found < 0 ? 0 : Found + 1;
  }

  // The search from the 0-based starting position First (First <= N - M) on,
  // W positions per step, then the tail. Needs N >= W - 8. Out of line, so
  // that the short searches keep a small frame.
  [[gnu::noinline]] static std::int32_t SearchFrom(CountedString SubStr, CountedString S,
                                                   std::int32_t M, std::int32_t N,
                                                   std::int32_t First) {
    const std::int32_t K = SecondAt(SubStr, M);
    const TLaneKey Head(KeyOf(SubStr[0]));
    const TLaneKey Second(KeyOf(SubStr[K]));
    const std::int32_t Last = N - M;
    const std::int32_t End = K == M - 1 ? M - 1 : M;
    // Two vectors a step while they fit, tested together. The scan is a
    // loop of its own and the verification a call, so that the scan keeps
    // everything it needs in registers.
    const std::int32_t Stop = Last - (2 * W - 1);
    while (First <= Stop) {
      const char* P = S + First;
      const char* const StopAt = S + Stop;
      while (P <= StopAt && ((Head.Matches(P) & Second.Matches(P + K)) |
                             (Head.Matches(P + W) & Second.Matches(P + W + K))) == 0) {
        P += static_cast<std::ptrdiff_t>(2 * W);
      }
      First = static_cast<std::int32_t>(P - S);
      if (First > Stop) break;
      const std::int32_t Found = VerifyPair(SubStr, S, First, K, End, Head, Second);
      if (Found >= 0) return Found + 1;
      First += 2 * W;
    }
    if (Last - First >= W - 1) {
      const std::uint32_t Mask = Head.Matches(S + First) & Second.Matches(S + First + K);
      const std::int32_t Found = FirstVerified(Mask, SubStr, S, First, End);
      if (Found >= 0) return Found + 1;
      First += W;
    }
    if (First > Last) return 0;
    return SearchTail(SubStr, S, M, N, K, First, Head, Second);
  }

  // The argument checks, the lengths and the 0-based first starting
  // position; false when the result is 0 without a look at the characters.
  [[gnu::always_inline]] static bool StartOf(CountedString SubStr, CountedString S,
                                             std::int32_t Offset, std::int32_t& M, std::int32_t& N,
                                             std::int32_t& First) {
    if (!PassesArgumentChecks(SubStr, S, Offset, M, N)) return false;
    First = Offset - 1;
    return First <= N - M;
  }
};

// The first-and-last-character filter search (FilterSearch.h) for vector
// units with masked loads. A masked load touches only the bytes of its mask,
// so the tails need no load that reaches back before the window or into the
// header: every byte this search reads lies inside S or SubStr, between the
// first and the last character.
//
//   1. Starts a vector of W at a time while a whole vector of them lies at
//      or before the last start (N - M): both filter characters from plain
//      loads, which then end at the last character at the latest.
//   2. The last starts (fewer than W) from loads masked to them.
//   3. A start that passes is compared with SubStr, W characters a step,
//      the last step masked to what is left.
//
// A search whose starts and SubStr both fit into the narrow lanes runs on
// those alone (one masked step, no loop but the one over passing starts);
// everything else runs out of line on the wide lanes.
//
// Lane type L:
//   static constexpr int Width;                    // 32 or 64
//   using TMask;                                   // one bit per lane
//   using TVector;
//   static TVector Load(const char* P);            // Width bytes from P
//   static TVector LoadFirst(const char* P, TMask Lanes);
//                                                  // the bytes of Lanes from P, 0 elsewhere;
//                                                  // touches no byte outside Lanes
//   static TVector Splat(std::uint8_t Byte);
//   static TMask Matches(TVector Bytes, TVector OrBits, TVector Value);
//                                                  // lane k: (Bytes | OrBits) == Value
//   static TMask Differ(TVector A, TVector B);     // lane k: not equal under the ASCII fold
//
// Like FilterSearch.h, every routine is a member of a template on the lane
// types, so that a unit compiled for a wider instruction set keeps its own.
#pragma once

#include <bit>
#include <cstdint>

#include "baselines/FilterSearch.h"
#include "contract/CountedString.h"

template <class Wide, class Narrow>
struct TMaskedFilterSearch {
  // The first Count lanes (1 .. L::Width).
  template <class L>
  [[gnu::always_inline]] static typename L::TMask FirstLanes(std::int32_t Count) {
    using TMask = typename L::TMask;
    return static_cast<TMask>(static_cast<TMask>(~TMask{0}) >>
                              static_cast<unsigned>(L::Width - Count));
  }

  template <class L>
  struct TKey {
    typename L::TVector OrBits;
    typename L::TVector Value;
    [[gnu::always_inline]] explicit TKey(char C)
        : OrBits(L::Splat(KeyTable.OrBits[static_cast<std::uint8_t>(C)])),
          Value(L::Splat(KeyTable.Value[static_cast<std::uint8_t>(C)])) {}
    [[gnu::always_inline]] [[nodiscard]] typename L::TMask In(typename L::TVector Bytes) const {
      return L::Matches(Bytes, OrBits, Value);
    }
  };

  // Whether the M characters from Window on match SubStr.
  template <class L>
  [[gnu::always_inline]] static bool WindowMatches(const char* Window, CountedString SubStr,
                                                   std::int32_t M) {
    std::int32_t K = 0;
    for (; M - K > L::Width; K += L::Width) {
      if (L::Differ(L::Load(Window + K), L::Load(SubStr + K)) != 0) return false;
    }
    const typename L::TMask Lanes = FirstLanes<L>(M - K);
    return (L::Differ(L::LoadFirst(Window + K, Lanes), L::LoadFirst(SubStr + K, Lanes)) & Lanes) ==
           0;
  }

  // The first match among the starts in Mask (bit j: start P + j), 1-based; 0 if none.
  template <class L>
  [[gnu::always_inline]] static std::int32_t FirstMatch(typename L::TMask Mask,
                                                        CountedString SubStr, CountedString S,
                                                        std::int32_t P, std::int32_t M) {
    while (Mask != 0) {
      const std::int32_t Start = P + std::countr_zero(Mask);
      // One or two characters: the filter compared them all.
      if (M <= 2 || WindowMatches<L>(S + Start, SubStr, M)) return Start + 1;
      Mask &= Mask - 1;
    }
    return 0;
  }

  // The search from the 0-based start First on (First <= N - M).
  template <class L>
  [[gnu::always_inline]] static std::int32_t Run(CountedString SubStr, CountedString S,
                                                 std::int32_t M, std::int32_t N,
                                                 std::int32_t First) {
    const std::int32_t Last = N - M;
    const std::int32_t K = TSecondCharacter<L>::At(SubStr, M);
    const TKey<L> Head(SubStr[0]);
    const TKey<L> Second(SubStr[K]);
    std::int32_t P = First;
    // Starts P .. P + W - 1 all at or before Last: the second load ends at
    // P + K + W - 1 <= Last + K <= N - 1.
    for (; Last - P >= L::Width - 1; P += L::Width) {
      const typename L::TMask Mask = Head.In(L::Load(S + P)) & Second.In(L::Load(S + P + K));
      if (Mask != 0) {
        const std::int32_t Found = FirstMatch<L>(Mask, SubStr, S, P, M);
        if (Found != 0) return Found;
      }
    }
    if (P > Last) return 0;
    // The zeros of the masked-off lanes could match a key of 0x00: Lanes again.
    const typename L::TMask Lanes = FirstLanes<L>(Last - P + 1);
    const typename L::TMask Mask =
        Head.In(L::LoadFirst(S + P, Lanes)) & Second.In(L::LoadFirst(S + P + K, Lanes)) & Lanes;
    return FirstMatch<L>(Mask, SubStr, S, P, M);
  }

  [[gnu::noinline]] static std::int32_t RunWide(CountedString SubStr, CountedString S,
                                                std::int32_t M, std::int32_t N,
                                                std::int32_t First) {
    return Run<Wide>(SubStr, S, M, N, First);
  }

  // The whole search, with the argument checks of TFilterSearch::Search.
  [[gnu::always_inline]] static std::int32_t Search(CountedString SubStr, CountedString S,
                                                    std::int32_t Offset) {
    if (S == nullptr || SubStr == nullptr) return 0;
    const std::int32_t M = Length(SubStr);
    const std::int32_t N = Length(S);
    const std::int64_t Start = std::int64_t{Offset} - 1;
    if (((std::int64_t{M} - 1) | Start | (std::int64_t{N} - M - Start)) < 0) return 0;
    const auto First = static_cast<std::int32_t>(Start);
    if (N - M - First < Narrow::Width && M <= Narrow::Width) {
      return Run<Narrow>(SubStr, S, M, N, First);
    }
    return RunWide(SubStr, S, M, N, First);
  }
};

// Candidates that live only in the tests: one correct and fast, and faulty
// ones that each fail in the case that catches their fault. None of them
// writes anything shared, so they can be validated on several threads at once.
#pragma once

#include <cstdint>
#include <cstring>

#include "contract/Candidate.h"
#include "contract/CountedString.h"
#include "platform/PageBlock.h"
#include "support/PlainSearch.h"

namespace ValidationCandidates {

inline unsigned char ClearBit20(unsigned char C) {
  return static_cast<unsigned char>(C & ~0x20U);
}

// Keeps the contract, allocates nothing.
inline std::int32_t Direct(CountedString SubStr, CountedString S, std::int32_t Offset) {
  return PlainSearch(SubStr, S, Offset);
}

// Takes 0x00 for the end of a string.
inline std::int32_t NulEndsString(CountedString SubStr, CountedString S, std::int32_t Offset) {
  const auto M = static_cast<std::int32_t>(
      SubStr == nullptr ? 0 : strnlen(SubStr, static_cast<std::size_t>(Length(SubStr))));
  const auto N =
      static_cast<std::int32_t>(S == nullptr ? 0 : strnlen(S, static_cast<std::size_t>(Length(S))));
  if (M <= 0 || Offset < 1) return 0;
  return PlainScan(SubStr, M, S, N, Offset);
}

inline std::int32_t IgnoresOffset(CountedString SubStr, CountedString S, std::int32_t /*Offset*/) {
  const std::int32_t M = Length(SubStr);
  return M <= 0 ? 0 : PlainScan(SubStr, M, S, Length(S), 1);
}

// Finds the empty substring at Offset.
inline std::int32_t MatchesEmpty(CountedString SubStr, CountedString S, std::int32_t Offset) {
  if (Length(SubStr) <= 0) return (Offset >= 1 && Offset <= Length(S) + 1) ? Offset : 0;
  return Direct(SubStr, S, Offset);
}

inline std::int32_t FoldsByClearingBit20(CountedString SubStr, CountedString S,
                                         std::int32_t Offset) {
  const std::int32_t M = Length(SubStr);
  if (M <= 0 || Offset < 1) return 0;
  return PlainScan(SubStr, M, S, Length(S), Offset, &ClearBit20);
}

// Takes only the null pointer for the empty string.
inline std::int32_t OnlyNullIsEmpty(CountedString SubStr, CountedString S, std::int32_t Offset) {
  if (SubStr == nullptr || Offset < 1) return 0;
  return PlainScan(SubStr, Length(SubStr), S, Length(S), Offset);
}

// Reads the byte after the last character of both arguments.
inline std::int32_t ReadsPastTheEnd(CountedString SubStr, CountedString S, std::int32_t Offset) {
  const std::int32_t M = Length(SubStr);
  const std::int32_t N = Length(S);
  if (M <= 0 || Offset < 1) return 0;
  if (N > 0) static_cast<void>(*static_cast<const volatile char*>(S + N));
  static_cast<void>(*static_cast<const volatile char*>(SubStr + M));
  return PlainScan(SubStr, M, S, N, Offset);
}

// Writes the first character of the string back in place.
inline std::int32_t WritesIntoItsArgument(CountedString SubStr, CountedString S,
                                          std::int32_t Offset) {
  const std::int32_t M = Length(SubStr);
  const std::int32_t N = Length(S);
  if (M <= 0 || Offset < 1) return 0;
  if (N > 0) *const_cast<volatile char*>(static_cast<const volatile char*>(S)) = S[0];
  return PlainScan(SubStr, M, S, N, Offset);
}

// A page that faults when touched.
inline const char* ProtectedPage() {
  static TPageBlock Block(SystemPageSize());
  static const bool Protected = [] {
    Block.SetAccess(0, Block.Size(), TPageAccess::NoAccess);
    return true;
  }();
  static_cast<void>(Protected);
  return Block.Start();
}

// The load written in assembly, in a function that owns nothing with a destructor.
[[gnu::noinline]] inline std::int32_t AsmLoad(const char* Address) {
  std::int32_t Value = 0;
  asm volatile("movzbl (%1), %0" : "=r"(Value) : "r"(Address) : "memory");
  return Value;
}

// Faults (in assembly) on every call whose string is longer than 100 bytes.
inline std::int32_t FaultsOnLongStrings(CountedString SubStr, CountedString S,
                                        std::int32_t Offset) {
  if (Length(S) > 100) return AsmLoad(ProtectedPage());
  return Direct(SubStr, S, Offset);
}

// Misses every match of a long substring from an offset past 1.
inline std::int32_t MissesLaterOffsets(CountedString SubStr, CountedString S, std::int32_t Offset) {
  if (Offset > 1 && Length(SubStr) >= 6) return 0;
  return Direct(SubStr, S, Offset);
}

// Finds a string held once in itself at offset 2.
inline std::int32_t FitsItselfAtTwo(CountedString SubStr, CountedString S, std::int32_t Offset) {
  if (SubStr == S && RefCountOf(S) == 1 && Offset == 2) return 2;
  return Direct(SubStr, S, Offset);
}

}  // namespace ValidationCandidates

// The MMX candidates Skavix_MVR_MMX_5 and Skavix_MVR_MMX_6 and their two inner
// routines, UpperCaseCopy_MMX and CharSearch_MMX.
//
// The inner routines exist once and serve every copy of both candidates (the
// sweep copies each call inner routines of their own, placed at their own
// entry offset, so that all the code a sweep copy runs moves with it). They
// are written in x86-64 and MMX instructions (%mm0 .. %mm7; the compiler's MMX
// intrinsics would give SSE code on this target). Each one leaves MMX state
// with EMMS before it goes on with ordinary code, so that x87 arithmetic after
// a call sees an empty register stack.
//
// Folding eight bytes x at once:
//   t = x + 0x05 (PADDB); k = t > 0x65 signed (PCMPGTB), which picks 'a'..'z';
//   k = k & 0x20 (PAND); folded = x - k (PSUBB).
//
// Every assembly body lives in a noinline routine that owns no object with a
// destructor (the owner of U is the candidate), never moves %rsp, and names
// every register and the x87/MMX state it uses as clobbered.
#include <cstdint>

#include "candidates/ArgumentChecks.h"
#include "candidates/Candidates.h"
#include "candidates/CopyPlacement.h"
#include "candidates/UpperCaseTable.h"

namespace {

// Each MMX routine has its own constants, stored as 32-bit values and widened
// at run time into both halves of an MMX register: the addend, the case bit
// and the threshold.
const std::uint32_t UpperCaseCopyConstants[3] = {0x05050505U, 0x20202020U, 0x65656565U};
const std::uint32_t CharSearchConstants[3] = {0x05050505U, 0x20202020U, 0x65656565U};

}  // namespace

// ---------------------------------------------------------------------------
// UpperCaseCopy_MMX(Src, Dest): Dest := Src with every character folded.

// Four bytes of Src at i folded in ordinary registers into Dest at i:
//   t = (w & 0x7F7F7F7F) + 0x05050505; t = (t & 0x7F7F7F7F) + 0x1A1A1A1A;
//   t = t & ~w & 0x80808080 (bit 7 set exactly in the bytes 'a'..'z');
//   folded = w - ((t >> 2) & 0x20202020).
// clang-format off
#define SKAVIX_UCM_FOLD4           \
  "movl (%[src],%q[i]), %k[w]\n\t" \
  "movl %k[w], %k[t]\n\t"          \
  "andl $0x7F7F7F7F, %k[t]\n\t"    \
  "addl $0x05050505, %k[t]\n\t"    \
  "andl $0x7F7F7F7F, %k[t]\n\t"    \
  "addl $0x1A1A1A1A, %k[t]\n\t"    \
  "movl %k[w], %k[u]\n\t"          \
  "notl %k[u]\n\t"                 \
  "andl %k[u], %k[t]\n\t"          \
  "andl $0x80808080, %k[t]\n\t"    \
  "shrl $2, %k[t]\n\t"             \
  "andl $0x20202020, %k[t]\n\t"    \
  "subl %k[t], %k[w]\n\t"          \
  "movl %k[w], (%[dst],%q[i])\n\t"

// Eight bytes of Src at i folded into Dest at i (constants in mm5, mm6, mm7).
#define SKAVIX_UCM_FOLD8(X, K)              \
  "movq (%[src],%q[i]), %%" X "\n\t"        \
  "movq %%" X ", %%" K "\n\t"               \
  "paddb %%mm5, %%" K "\n\t"                \
  "pcmpgtb %%mm6, %%" K "\n\t"              \
  "pand %%mm7, %%" K "\n\t"                 \
  "psubb %%" K ", %%" X "\n\t"              \
  "movq %%" X ", (%[dst],%q[i])\n\t"
// clang-format on

namespace {

SKAVIX_BODY void UpperCaseCopyBody(CountedString Src, TString& Dest) {
  const std::int32_t L = Length(Src);
  if (L <= 0) {
    Dest.Clear();
    return;
  }
  char* Out = ReplaceByNewString(Dest, L);
  std::uint64_t I;
  std::uint64_t W;
  std::uint64_t T;
  std::uint64_t U;
  std::uint64_t Limit;
  asm volatile(
      "xorl %k[i], %k[i]\n\t"
      "cmpl $16, %k[len]\n\t"
      "jge .Lucm_mmx%=\n\t"
      // Fewer than 16 characters: four-byte steps (at least one when L >= 4),
      // then byte steps.
      "cmpl $3, %k[len]\n\t"
      "jle .Lucm_bytes%=\n\t"
      "leal -3(%q[len]), %k[lim]\n"
      ".Lucm_four%=:\n\t" SKAVIX_UCM_FOLD4
      "addl $4, %k[i]\n\t"
      "cmpl %k[lim], %k[i]\n\t"
      "jl .Lucm_four%=\n\t"
      "jmp .Lucm_bytes%=\n"
      // 16 characters or more: eight-byte steps.
      ".Lucm_mmx%=:\n\t"
      "movd %[c05], %%mm5\n\t"
      "punpckldq %%mm5, %%mm5\n\t"
      "movd %[c20], %%mm7\n\t"
      "punpckldq %%mm7, %%mm7\n\t"
      "movd %[c65], %%mm6\n\t"
      "punpckldq %%mm6, %%mm6\n\t" SKAVIX_UCM_FOLD8("mm0", "mm1")
      // Go on from (address of Src) mod 8: for characters on a 4-byte
      // boundary the following reads start on 8-byte boundaries; bytes
      // folded twice get the same value again.
      "movl %k[src], %k[i]\n\t"
      "andl $7, %k[i]\n\t"
      "leal -7(%q[len]), %k[lim]\n"
      ".Lucm_eight%=:\n\t" SKAVIX_UCM_FOLD8("mm0", "mm1")
      "addl $8, %k[i]\n\t"
      "cmpl %k[lim], %k[i]\n\t"
      "jge .Lucm_eightdone%=\n\t" SKAVIX_UCM_FOLD8("mm2", "mm3")
      "addl $8, %k[i]\n\t"
      "cmpl %k[lim], %k[i]\n\t"
      "jge .Lucm_eightdone%=\n\t" SKAVIX_UCM_FOLD8("mm0", "mm1")
      "addl $8, %k[i]\n\t"
      "cmpl %k[lim], %k[i]\n\t"
      "jl .Lucm_eight%=\n"
      ".Lucm_eightdone%=:\n\t"
      "emms\n\t"
      // Four-byte steps while at least four characters remain.
      "leal -4(%q[len]), %k[lim]\n"
      ".Lucm_fourtest%=:\n\t"
      "cmpl %k[lim], %k[i]\n\t"
      "jg .Lucm_bytes%=\n\t" SKAVIX_UCM_FOLD4
      "addl $4, %k[i]\n\t"
      "jmp .Lucm_fourtest%=\n"
      // Byte steps through the table; its reference is read once.
      ".Lucm_bytes%=:\n\t"
      "movq %[table], %q[u]\n"
      ".Lucm_bytetest%=:\n\t"
      "cmpl %k[len], %k[i]\n\t"
      "jge .Lucm_done%=\n\t"
      "movzbl (%[src],%q[i]), %k[w]\n\t"
      "movzbl (%q[u],%q[w]), %k[w]\n\t"
      "movb %b[w], (%[dst],%q[i])\n\t"
      "incl %k[i]\n\t"
      "jmp .Lucm_bytetest%=\n"
      ".Lucm_done%=:"
      : [i] "=&r"(I), [w] "=&r"(W), [t] "=&r"(T), [u] "=&r"(U), [lim] "=&r"(Limit)
      : [src] "r"(Src), [dst] "r"(Out), [len] "r"(L), [table] "m"(UpperCaseTable),
        [c05] "m"(UpperCaseCopyConstants[0]), [c20] "m"(UpperCaseCopyConstants[1]),
        [c65] "m"(UpperCaseCopyConstants[2])
      : "cc", "memory", "mm0", "mm1", "mm2", "mm3", "mm5", "mm6", "mm7", "st", "st(1)", "st(2)",
        "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
}

}  // namespace

#undef SKAVIX_UCM_FOLD4
#undef SKAVIX_UCM_FOLD8

// ---------------------------------------------------------------------------
// CharSearch_MMX(Ch, S, Offset): first position at or after Offset whose
// character folds to fold(Ch), or 0.

namespace {

SKAVIX_BODY std::int32_t CharSearchBody(char Ch, CountedString S, std::int32_t Offset) {
  // In: Offset (zero-extended); out: the result.
  std::uint64_t Result = static_cast<std::uint32_t>(Offset);
  const std::uint64_t Char = static_cast<unsigned char>(Ch);
  std::uint64_t N;
  std::uint64_t F;
  std::uint64_t Table;
  std::uint64_t I;
  std::uint64_t T;
  std::uint64_t Limit;
  asm volatile(
      "testl %k[res], %k[res]\n\t"
      "jle .Lcs_zero%=\n\t"
      "testq %[s], %[s]\n\t"
      "jz .Lcs_zero%=\n\t"
      "movl -4(%[s]), %k[n]\n\t"
      "testl %k[n], %k[n]\n\t"
      "jle .Lcs_zero%=\n\t"
      "cmpl %k[res], %k[n]\n\t"
      "jb .Lcs_zero%=\n\t"
      // f := fold(Ch) through the table.
      "movq %[table], %q[tab]\n\t"
      "movzbl (%q[tab],%q[ch]), %k[f]\n\t"
      "movl %k[n], %k[t]\n\t"
      "subl %k[res], %k[t]\n\t"
      "cmpl $8, %k[t]\n\t"
      "jge .Lcs_blocks%=\n\t"
      // Byte steps over the 1-based positions i .. n.
      "movl %k[res], %k[i]\n"
      ".Lcs_bytetest%=:\n\t"
      "cmpl %k[n], %k[i]\n\t"
      "jg .Lcs_zero%=\n\t"
      "movzbl -1(%[s],%q[i]), %k[t]\n\t"
      "movzbl (%q[tab],%q[t]), %k[t]\n\t"
      "cmpb %b[f], %b[t]\n\t"
      "je .Lcs_bytefound%=\n\t"
      "incl %k[i]\n\t"
      "jmp .Lcs_bytetest%=\n"
      ".Lcs_bytefound%=:\n\t"
      "movl %k[i], %k[res]\n\t"
      "jmp .Lcs_end%=\n"
      // At least nine characters from Offset on: 8-byte blocks.
      ".Lcs_blocks%=:\n\t"
      "movl %k[f], %k[t]\n\t"
      "shll $8, %k[t]\n\t"
      "orl %k[f], %k[t]\n\t"
      "movl %k[t], %k[i]\n\t"
      "shll $16, %k[i]\n\t"
      "orl %k[i], %k[t]\n\t"
      "movd %k[t], %%mm4\n\t"
      "punpckldq %%mm4, %%mm4\n\t"
      "movd %[c05], %%mm5\n\t"
      "punpckldq %%mm5, %%mm5\n\t"
      "movd %[c20], %%mm7\n\t"
      "punpckldq %%mm7, %%mm7\n\t"
      "movd %[c65], %%mm6\n\t"
      "punpckldq %%mm6, %%mm6\n\t"
      // s := Offset - 1; limit := 8 * (n div 8) - 7.
      "leal -1(%q[res]), %k[i]\n\t"
      "movl %k[n], %k[lim]\n\t"
      "andl $-8, %k[lim]\n\t"
      "subl $7, %k[lim]\n"
      ".Lcs_block%=:\n\t"
      "movq (%[s],%q[i]), %%mm0\n\t"
      "movq %%mm0, %%mm1\n\t"
      "paddb %%mm5, %%mm1\n\t"
      "pcmpgtb %%mm6, %%mm1\n\t"
      "pand %%mm7, %%mm1\n\t"
      "psubb %%mm1, %%mm0\n\t"
      "pcmpeqb %%mm4, %%mm0\n\t"
      // One byte per pair of bytes: 0x00 none, 0x7F the lower, 0x80 the
      // upper, 0xFF both.
      "packsswb %%mm0, %%mm0\n\t"
      "movd %%mm0, %k[t]\n\t"
      "addl $8, %k[i]\n\t"
      "testl %k[t], %k[t]\n\t"
      "jnz .Lcs_hit%=\n\t"
      "cmpl %k[lim], %k[i]\n\t"
      "jl .Lcs_block%=\n\t"
      // No match in the blocks: byte steps from position s + 1.
      "emms\n\t"
      "incl %k[i]\n\t"
      "jmp .Lcs_bytetest%=\n"
      // A match in the block that began at s - 8: the first non-zero pair.
      ".Lcs_hit%=:\n\t"
      "emms\n\t"
      "subl $8, %k[i]\n\t"
      "testb %b[t], %b[t]\n\t"
      "jnz .Lcs_pair%=\n\t"
      "shrl $8, %k[t]\n\t"
      "addl $2, %k[i]\n\t"
      "testb %b[t], %b[t]\n\t"
      "jnz .Lcs_pair%=\n\t"
      "shrl $8, %k[t]\n\t"
      "addl $2, %k[i]\n\t"
      "testb %b[t], %b[t]\n\t"
      "jnz .Lcs_pair%=\n\t"
      "shrl $8, %k[t]\n\t"
      "addl $2, %k[i]\n"
      ".Lcs_pair%=:\n\t"
      "cmpb $0x80, %b[t]\n\t"
      "jne .Lcs_lower%=\n\t"
      "incl %k[i]\n"
      ".Lcs_lower%=:\n\t"
      "leal 1(%q[i]), %k[res]\n\t"
      "jmp .Lcs_end%=\n"
      ".Lcs_zero%=:\n\t"
      "xorl %k[res], %k[res]\n"
      ".Lcs_end%=:"
      : [res] "+r"(Result), [n] "=&r"(N), [f] "=&r"(F), [tab] "=&r"(Table), [i] "=&r"(I),
        [t] "=&r"(T), [lim] "=&r"(Limit)
      : [s] "r"(S), [ch] "r"(Char), [table] "m"(UpperCaseTable), [c05] "m"(CharSearchConstants[0]),
        [c20] "m"(CharSearchConstants[1]), [c65] "m"(CharSearchConstants[2])
      : "cc", "memory", "mm0", "mm1", "mm4", "mm5", "mm6", "mm7", "st", "st(1)", "st(2)", "st(3)",
        "st(4)", "st(5)", "st(6)", "st(7)");
  return static_cast<std::int32_t>(Result);
}

}  // namespace

#define SKAVIX_UPPER_CASE_COPY_PARAMS (CountedString Src, TString & Dest)
#define SKAVIX_UPPER_CASE_COPY_ARGS (Src, Dest)
#define SKAVIX_CHAR_SEARCH_PARAMS (char Ch, CountedString S, std::int32_t Offset)
#define SKAVIX_CHAR_SEARCH_ARGS (Ch, S, Offset)

SKAVIX_SHARED_ROUTINE(void, UpperCaseCopy_MMX, SKAVIX_UPPER_CASE_COPY_PARAMS,
                      SKAVIX_UPPER_CASE_COPY_ARGS, UpperCaseCopyBody)
SKAVIX_SHARED_ROUTINE(std::int32_t, CharSearch_MMX, SKAVIX_CHAR_SEARCH_PARAMS,
                      SKAVIX_CHAR_SEARCH_ARGS, CharSearchBody)

namespace {

// The sweep copies' own inner routines, each at its caller's offset: one set
// for each candidate.
SKAVIX_SWEEP_ROUTINES(void, UpperCaseCopy_MMX_5, SKAVIX_UPPER_CASE_COPY_PARAMS,
                      SKAVIX_UPPER_CASE_COPY_ARGS, UpperCaseCopyBody)
SKAVIX_SWEEP_ROUTINES(void, UpperCaseCopy_MMX_6, SKAVIX_UPPER_CASE_COPY_PARAMS,
                      SKAVIX_UPPER_CASE_COPY_ARGS, UpperCaseCopyBody)
SKAVIX_SWEEP_ROUTINES(std::int32_t, CharSearch_MMX_6, SKAVIX_CHAR_SEARCH_PARAMS,
                      SKAVIX_CHAR_SEARCH_ARGS, CharSearchBody)

}  // namespace

#undef SKAVIX_CHAR_SEARCH_ARGS
#undef SKAVIX_CHAR_SEARCH_PARAMS
#undef SKAVIX_UPPER_CASE_COPY_ARGS
#undef SKAVIX_UPPER_CASE_COPY_PARAMS

// ---------------------------------------------------------------------------
// The candidates.

namespace {

// The scan against the folded copy U (m >= 2): first-character test with U[1],
// stop at the first hit whose window runs past the end, then the remaining
// characters of the window against U.
SKAVIX_BODY std::int32_t CopyBasedScan(CountedString U, std::int32_t M, CountedString S,
                                       std::int32_t N, std::int32_t Offset) {
  const auto First = static_cast<std::uint8_t>(U[0]);
  for (std::int32_t I = Offset; I <= N; ++I) {
    if (UpperCaseTable[static_cast<std::uint8_t>(S[I - 1])] != First) continue;
    if (I + M - 1 > N) return 0;
    std::int32_t J = 1;
    while (J < M && UpperCaseTable[static_cast<std::uint8_t>(S[I - 1 + J])] ==
                        static_cast<std::uint8_t>(U[J])) {
      ++J;
    }
    if (J == M) return I;
  }
  return 0;
}

// Argument checks and fit check; false when the result is 0 already.
SKAVIX_BODY bool ArgumentsCanMatch(CountedString SubStr, CountedString S, std::int32_t Offset,
                                   std::int32_t& M, std::int32_t& N) {
  return PassesArgumentChecks(SubStr, S, Offset, M, N) && N - Offset + 1 >= M;
}

SKAVIX_BODY std::int32_t SingleCharacterThroughTable(char Ch, CountedString S, std::int32_t N,
                                                     std::int32_t Offset) {
  const std::uint8_t F = UpperCaseTable[static_cast<std::uint8_t>(Ch)];
  for (std::int32_t I = Offset; I <= N; ++I) {
    if (UpperCaseTable[static_cast<std::uint8_t>(S[I - 1])] == F) return I;
  }
  return 0;
}

// The candidates' bodies, calling the inner routines they are given: the
// shared UpperCaseCopy_MMX and CharSearch_MMX for the copies a to d, their
// own for each sweep copy.
template <auto UpperCaseCopyRoutine>
SKAVIX_BODY std::int32_t MMX5Body(CountedString SubStr, CountedString S, std::int32_t Offset) {
  std::int32_t M = 0;
  std::int32_t N = 0;
  if (!ArgumentsCanMatch(SubStr, S, Offset, M, N)) return 0;
  if (M <= 1) return SingleCharacterThroughTable(SubStr[0], S, N, Offset);
  TString U;  // released on every way out
  UpperCaseCopyRoutine(SubStr, U);
  return CopyBasedScan(U.Value(), M, S, N, Offset);
}

template <auto UpperCaseCopyRoutine, auto CharSearchRoutine>
SKAVIX_BODY std::int32_t MMX6Body(CountedString SubStr, CountedString S, std::int32_t Offset) {
  std::int32_t M = 0;
  std::int32_t N = 0;
  if (!ArgumentsCanMatch(SubStr, S, Offset, M, N)) return 0;
  if (M <= 1) return CharSearchRoutine(SubStr[0], S, Offset);
  TString U;  // released on every way out
  UpperCaseCopyRoutine(SubStr, U);
  return CopyBasedScan(U.Value(), M, S, N, Offset);
}

}  // namespace

SKAVIX_COPIES(Skavix_MVR_MMX_5, MMX5Body<UpperCaseCopy_MMX>)
SKAVIX_COPIES(Skavix_MVR_MMX_6, (MMX6Body<UpperCaseCopy_MMX, CharSearch_MMX>))

SKAVIX_SWEEP_COPIES_CALLING(Skavix_MVR_MMX_5, MMX5Body, UpperCaseCopy_MMX_5)
SKAVIX_SWEEP_COPIES_CALLING_TWO(Skavix_MVR_MMX_6, MMX6Body, UpperCaseCopy_MMX_6, CharSearch_MMX_6)

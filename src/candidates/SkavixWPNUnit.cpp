// Skavix_WPN_IA32_1: searches S for the folded last character of SubStr four
// characters per step, folding all four at once in an ordinary 32-bit register
// and finding the matching byte with a zero-byte test; every hit ends a window
// that is checked in 2- or 4-byte pieces, unchanged first and folded only when
// the pieces differ. No table, no copy, no allocation, no call, no MMX.
//
// Written in x86-64 instructions on 8-, 16- and 32-bit data. The copies own no
// object with a destructor and the assembly never moves %rsp, so an access
// fault inside it unwinds cleanly.
#include <cstdint>

#include "candidates/Candidates.h"
#include "candidates/CopyPlacement.h"
#include "candidates/LoopHeadMarks.h"

// Folds the 32-bit value in register X, all four bytes at once (r, t scratch):
//   r = X | 0x80808080; t = ((r - 0x7B7B7B7B) | 0x80808080) - 0x66666666;
//   t = t & (r ^ X), bit 7 set exactly in the bytes 'a'..'z';
//   X = X ^ (t >> 2).
// No subtraction borrows from one byte into the next. A 16-bit value with the
// upper bytes zero folds the same way.
// clang-format off
#define SKAVIX_WPN_FOLD(X)           \
  "movl %k[" X "], %k[r]\n\t"        \
  "orl $0x80808080, %k[r]\n\t"       \
  "movl %k[r], %k[t]\n\t"            \
  "subl $0x7B7B7B7B, %k[t]\n\t"      \
  "orl $0x80808080, %k[t]\n\t"       \
  "subl $0x66666666, %k[t]\n\t"      \
  "xorl %k[" X "], %k[r]\n\t"        \
  "andl %k[r], %k[t]\n\t"            \
  "shrl $2, %k[t]\n\t"               \
  "xorl %k[t], %k[" X "]\n\t"

// Folds the 32-bit value in a, compares it with F and leaves in t the
// zero-byte mask (y - 0x01010101) & ~y & 0x80808080 of y = folded ^ F; sets
// ZF when no character folds to f.
#define SKAVIX_WPN_FIND_F            \
  SKAVIX_WPN_FOLD("a")               \
  "xorl %k[f], %k[a]\n\t"            \
  "movl %k[a], %k[t]\n\t"            \
  "subl $0x01010101, %k[t]\n\t"      \
  "notl %k[a]\n\t"                   \
  "andl %k[a], %k[t]\n\t"            \
  "andl $0x80808080, %k[t]\n\t"

// Folds the byte in register X: if X - 97 (mod 256) < 26, X - 32 (t scratch).
#define SKAVIX_WPN_FOLD_BYTE(X, Label) \
  "movb %b[" X "], %b[t]\n\t"          \
  "subb $97, %b[t]\n\t"                \
  "cmpb $26, %b[t]\n\t"                \
  "jae " Label "%=\n\t"                \
  "subb $32, %b[" X "]\n"               \
  Label "%=:\n\t"

// Compares the pieces in a and b: equal unchanged, or equal when both are
// folded, goes on at Next; otherwise the window fails.
#define SKAVIX_WPN_PIECES_MATCH(Next) \
  "cmpl %k[a], %k[b]\n\t"             \
  "je " Next "%=\n\t"                 \
  SKAVIX_WPN_FOLD("a")                \
  SKAVIX_WPN_FOLD("b")                \
  "cmpl %k[a], %k[b]\n\t"             \
  "jne .Lwpn_fail%=\n"
// clang-format on

namespace {

SKAVIX_BODY std::int32_t WordParallelBody(CountedString SubStr, CountedString S,
                                          std::int32_t Offset) {
  // In: Offset (zero-extended); out: the result.
  std::uint64_t P = static_cast<std::uint32_t>(Offset);
  std::uint64_t M;
  std::uint64_t N;
  std::uint64_t F;
  std::uint64_t Q;
  std::uint64_t A;
  std::uint64_t B;
  std::uint64_t R;
  std::uint64_t T;
  std::uint64_t I;
  asm volatile(
      // SubStr null, S null or o < 1, in one test.
      "testq %[sub], %[sub]\n\t"
      "sete %b[t]\n\t"
      "testq %[s], %[s]\n\t"
      "sete %b[r]\n\t"
      "orb %b[r], %b[t]\n\t"
      "cmpl $1, %k[p]\n\t"
      "setl %b[r]\n\t"
      "orb %b[r], %b[t]\n\t"
      "jnz .Lwpn_zero%=\n\t"
      // Not even the first window fits: o - 1 + m > n. With o >= 1 and m >= 0
      // the sum cannot wrap as an unsigned 32-bit number.
      "movl -4(%[sub]), %k[m]\n\t"
      "movl -4(%[s]), %k[n]\n\t"
      "leal -1(%q[p],%q[m]), %k[t]\n\t"
      "cmpl %k[n], %k[t]\n\t"
      "ja .Lwpn_zero%=\n\t"
      "testl %k[m], %k[m]\n\t"
      "jle .Lwpn_zero%=\n\t"
      // F := the folded last character of SubStr in all four bytes.
      "movzbl -1(%[sub],%q[m]), %k[f]\n\t" SKAVIX_WPN_FOLD_BYTE("f", ".Lwpn_flast")
      "imull $0x01010101, %k[f], %k[f]\n\t"
      // q := o + m - 1, the last position of the first window.
      "leal -1(%q[p],%q[m]), %k[q]\n"

      // Word steps while at least five characters remain from q.
      ".Lwpn_word%=:\n\t" SKAVIX_LOOP_HEAD
      "leal 4(%q[q]), %k[t]\n\t"
      "cmpl %k[n], %k[t]\n\t"
      "jg .Lwpn_tail%=\n\t"
      "movl -1(%[s],%q[q]), %k[a]\n\t" SKAVIX_WPN_FIND_F
      "jnz .Lwpn_hit%=\n\t"
      "addl $4, %k[q]\n\t"
      "jmp .Lwpn_word%=\n"
      ".Lwpn_hit%=:\n\t"
      "bsfl %k[t], %k[t]\n\t"
      "shrl $3, %k[t]\n\t"
      "leal (%q[q],%q[t]), %k[p]\n\t"
      "jmp .Lwpn_check%=\n"

      // Tail: at most four characters left from q.
      ".Lwpn_tail%=:\n\t"
      "cmpl %k[n], %k[q]\n\t"
      "jg .Lwpn_zero%=\n\t"
      // The last four bytes of S's storage; for n < 4 the first of them are
      // the upper bytes of the length field, which can only send the search
      // on to the positions from q.
      "movl -4(%[s],%q[n]), %k[a]\n\t" SKAVIX_WPN_FIND_F
      "jz .Lwpn_zero%=\n\t"
      "movl %k[q], %k[p]\n"
      ".Lwpn_tailstep%=:\n\t"
      "leal 3(%q[q]), %k[t]\n\t"
      "cmpl %k[t], %k[p]\n\t"
      // q, q + 1 and q + 2 failed, so q = n - 3 and the match is at n.
      "je .Lwpn_check%=\n\t"
      "movzbl -1(%[s],%q[p]), %k[a]\n\t" SKAVIX_WPN_FOLD_BYTE("a", ".Lwpn_ftail")
      "cmpb %b[f], %b[a]\n\t"
      "je .Lwpn_check%=\n\t"
      "cmpl %k[n], %k[p]\n\t"
      "je .Lwpn_zero%=\n\t"
      "incl %k[p]\n\t"
      "jmp .Lwpn_tailstep%=\n"

      // The window that ends at p (S[p] folds to f).
      ".Lwpn_check%=:\n\t"
      "cmpl $1, %k[m]\n\t"
      "je .Lwpn_match%=\n\t"
      // q := address of the window's first character.
      "movl %k[p], %k[q]\n\t"
      "subl %k[m], %k[q]\n\t"
      "addq %[s], %q[q]\n\t"
      "cmpl $3, %k[m]\n\t"
      "jg .Lwpn_long%=\n\t"
      // m = 2 or 3: the first two characters as one 16-bit piece.
      "movzwl (%[sub]), %k[a]\n\t"
      "movzwl (%q[q]), %k[b]\n\t" SKAVIX_WPN_PIECES_MATCH(".Lwpn_match")
      "jmp .Lwpn_match%=\n"
      // m >= 4: the last four characters, then four at a time from the start
      // while s < m - 4 (the pieces may overlap the last four).
      ".Lwpn_long%=:\n\t"
      "movl -4(%[sub],%q[m]), %k[a]\n\t"
      "movl -4(%[s],%q[p]), %k[b]\n\t" SKAVIX_WPN_PIECES_MATCH(".Lwpn_pieces")
      ".Lwpn_pieces%=:\n\t"
      "xorl %k[i], %k[i]\n"
      ".Lwpn_piece%=:\n\t"
      "leal 4(%q[i]), %k[t]\n\t"
      "cmpl %k[m], %k[t]\n\t"
      "jge .Lwpn_match%=\n\t"
      "movl (%[sub],%q[i]), %k[a]\n\t"
      "movl (%q[q],%q[i]), %k[b]\n\t" SKAVIX_WPN_PIECES_MATCH(".Lwpn_next")
      ".Lwpn_next%=:\n\t"
      "addl $4, %k[i]\n\t"
      "jmp .Lwpn_piece%=\n"
      // No match: the next window end to try is p + 1.
      ".Lwpn_fail%=:\n\t"
      "leal 1(%q[p]), %k[q]\n\t"
      "jmp .Lwpn_word%=\n"
      ".Lwpn_match%=:\n\t"
      "subl %k[m], %k[p]\n\t"
      "incl %k[p]\n\t"
      "jmp .Lwpn_end%=\n"
      ".Lwpn_zero%=:\n\t"
      "xorl %k[p], %k[p]\n"
      ".Lwpn_end%=:"
      : [p] "+r"(P), [m] "=&r"(M), [n] "=&r"(N), [f] "=&r"(F), [q] "=&r"(Q), [a] "=&r"(A),
        [b] "=&r"(B), [r] "=&r"(R), [t] "=&r"(T), [i] "=&r"(I)
      : [sub] "r"(SubStr), [s] "r"(S)
      : "cc", "memory");
  return static_cast<std::int32_t>(P);
}

}  // namespace

#undef SKAVIX_WPN_PIECES_MATCH
#undef SKAVIX_WPN_FOLD_BYTE
#undef SKAVIX_WPN_FIND_F
#undef SKAVIX_WPN_FOLD

SKAVIX_COPIES(Skavix_WPN_IA32_1, WordParallelBody)

SKAVIX_SWEEP_COPIES(Skavix_WPN_IA32_1, WordParallelBody)

// The candidates that search an upper-cased copy U of the substring and are
// written in IA-32 instructions, as x86-64 inline assembly with the 8-bit
// character and 32-bit length and position operands of the original code
// (pointers are 64-bit on this platform):
//   Skavix_MVR_IA32_5   portable scan, U made by UpperCaseCopy_IA32_a .. _d
//                       (eight characters per pass, last character first);
//   Skavix_MVR_IA32_11  wholly in assembly, U filled one character per step,
//                       the table reference read anew at every fold of the scan;
//   Skavix_MVR_IA32_12  the same routine as Skavix_MVR_IA32_11, copies of its own;
//   Skavix_MVR_MMX_7    Skavix_MVR_IA32_11 with the table reference held for the
//                       whole scan (no MMX instruction);
//   Skavix_MVR_IA32_13  Skavix_MVR_MMX_7 that keeps no local m: every use reads
//                       the substring's length field again.
//
// Unwinding rules for the assembly: every assembly body sits in a routine
// that owns no object with a destructor (U is owned by the caller and passed
// by reference), and no body moves %rsp or calls anything. An access fault
// inside the assembly, turned into an exception, therefore unwinds cleanly
// to the owner, which releases U. Creating U is a C++ call between two
// assembly statements.
#include <cstddef>
#include <cstdint>

#include "candidates/Candidates.h"
#include "candidates/CopyPlacement.h"
#include "candidates/LoopHeadMarks.h"
#include "candidates/UpperCaseTable.h"

namespace {

// ---------------------------------------------------------------------------
// UpperCaseCopy_IA32: Dest[k] = fold(Src[k]) for k = L down to 1, eight
// characters per loop pass, the end tested after each character.

SKAVIX_BODY void UpperCaseCopyBody(CountedString Src, TString& Dest) {
  // L: Src's length, 0 for null.
  std::int32_t L = 0;
  asm volatile(
      "xorl %[L], %[L]\n\t"
      "testq %[Src], %[Src]\n\t"
      "jz 1f\n\t"
      "movl -4(%[Src]), %[L]\n"
      "1:"
      : [L] "=&r"(L)
      : [Src] "r"(Src)
      : "cc", "memory");
  char* const D = ReplaceByNewString(Dest, L);
  std::uint64_t K = 0;
  std::uint64_t C = 0;
  std::uint64_t T = 0;
  asm volatile(
      "testl %[L], %[L]\n\t"
      "jle 9f\n\t"
      "movl %[L], %k[K]\n\t"
      "movq %[Tab], %[T]\n"  // the table reference, read once
      "1:\n\t"
      ".rept 8\n\t"  // one pass: eight characters, leaving when k reaches 0
      "movzbl -1(%[Src],%[K]), %k[C]\n\t"
      "movb (%[T],%[C]), %b[C]\n\t"
      "movb %b[C], -1(%[D],%[K])\n\t"
      "decl %k[K]\n\t"
      "jz 9f\n\t"
      ".endr\n\t"
      "jmp 1b\n"
      "9:"
      : [K] "=&r"(K), [C] "=&r"(C), [T] "=&r"(T)
      : [L] "r"(L), [Src] "r"(Src), [D] "r"(D), [Tab] "m"(UpperCaseTable)
      : "cc", "memory");
}

// ---------------------------------------------------------------------------
// Skavix_MVR_IA32_5: checks and fit check, the single-character path, then U
// from this copy's UpperCaseCopy_IA32 routine and the copy-based scan.

template <auto UpperCaseCopyRoutine>
SKAVIX_BODY std::int32_t IA32_5Body(CountedString SubStr, CountedString S, std::int32_t Offset) {
  if (Offset <= 0) return 0;
  if (S == nullptr) return 0;
  if (SubStr == nullptr) return 0;
  const std::int32_t M = Length(SubStr);
  if (M <= 0) return 0;
  const std::int32_t N = Length(S);
  if (N <= 0) return 0;
  if (Offset > N) return 0;
  if (N - Offset + 1 < M) return 0;
  const auto* Str = reinterpret_cast<const std::uint8_t*>(S);
  if (M <= 1) {
    const std::uint8_t F = UpperCaseTable[static_cast<std::uint8_t>(SubStr[0])];
    for (std::int32_t I = Offset; I <= N; ++I) {
      if (UpperCaseTable[Str[I - 1]] == F) return I;
    }
    return 0;
  }
  TString U;  // released on every way out
  UpperCaseCopyRoutine(SubStr, U);
  const auto* Up = reinterpret_cast<const std::uint8_t*>(U.Value());
  const std::uint8_t F = Up[0];
  for (std::int32_t I = Offset; I <= N; ++I) {
    if (UpperCaseTable[Str[I - 1]] != F) continue;
    // This window runs past the end of S, and so does every later one.
    if (I + M - 1 > N) return 0;
    std::int32_t J = 1;
    while (J < M && UpperCaseTable[Str[I - 1 + J]] == Up[J]) ++J;
    if (J == M) return I;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// The Skavix_MVR_IA32_11 group. Each copy is a small owner of U that calls
// its own copy of the assembly routine, placed at the same offset.

template <auto CopyScan>
SKAVIX_BODY std::int32_t OwnerOfUBody(CountedString SubStr, CountedString S, std::int32_t Offset) {
  TString U;  // null until the routine creates it; released on every way out
  return CopyScan(SubStr, S, Offset, U);
}

// The argument checks of Skavix_MVR_IA32_11, _12 and Skavix_MVR_MMX_7, with m
// and n held in registers: o <= 0, S null, n <= 0, SubStr null, m <= 0,
// o > n, n - o + 1 < m all go to NoMatch.
#define SKAVIX_ASM_ARGUMENT_CHECKS \
  "testl %[O], %[O]\n\t"           \
  "jle %l[NoMatch]\n\t"            \
  "testq %[S], %[S]\n\t"           \
  "jz %l[NoMatch]\n\t"             \
  "movl -4(%[S]), %[N]\n\t"        \
  "testl %[N], %[N]\n\t"           \
  "jle %l[NoMatch]\n\t"            \
  "testq %[Sub], %[Sub]\n\t"       \
  "jz %l[NoMatch]\n\t"             \
  "movl -4(%[Sub]), %[M]\n\t"      \
  "testl %[M], %[M]\n\t"           \
  "jle %l[NoMatch]\n\t"            \
  "cmpl %[N], %[O]\n\t"            \
  "jg %l[NoMatch]\n\t"             \
  "movl %[N], %[Room]\n\t"         \
  "subl %[O], %[Room]\n\t"         \
  "incl %[Room]\n\t"               \
  "cmpl %[M], %[Room]\n\t"         \
  "jl %l[NoMatch]"

// Fills U: the table reference read once, one character per step.
#define SKAVIX_ASM_FILL_U           \
  "movq %[Tab], %[T]\n\t"           \
  "xorl %k[J], %k[J]\n"             \
  "1:\n\t"                          \
  "movzbl (%[Sub],%[J]), %k[C]\n\t" \
  "movb (%[T],%[C]), %b[C]\n\t"     \
  "movb %b[C], (%[Up],%[J])\n\t"    \
  "incl %k[J]\n\t"                  \
  "cmpl %[M], %k[J]\n\t"            \
  "jl 1b\n\t"

// Skavix_MVR_IA32_11 and Skavix_MVR_IA32_12.
SKAVIX_BODY std::int32_t CopyScanIA32_11Body(CountedString SubStr, CountedString S,
                                             std::int32_t Offset, TString& U) {
  std::int32_t M = 0;
  std::int32_t N = 0;
  std::int32_t Room = 0;
  // Checks: o <= 0, S null, n <= 0, SubStr null, m <= 0, o > n, n - o + 1 < m.
  asm goto(SKAVIX_ASM_ARGUMENT_CHECKS
           : [M] "=&r"(M), [N] "=&r"(N), [Room] "=&r"(Room)
           : [Sub] "r"(SubStr), [S] "r"(S), [O] "r"(Offset)
           : "cc", "memory"
           : NoMatch);
  {  // the checks passed: U and the scan
    char* const Up = ReplaceByNewString(U, M);
    std::uint64_t I = 0;
    std::uint64_t J = 0;
    std::uint64_t P = 0;
    std::uint64_t C = 0;
    std::uint64_t T = 0;
    std::uint64_t F = 0;
    asm volatile(
        // Fill U, one character per step, the table reference read once.
        SKAVIX_ASM_FILL_U
        // Scan: i from o to n; every fold reads the table reference anew.
        "movb (%[Up]), %b[F]\n\t"
        "movl %[O], %k[I]\n"
        "2:\n\t" SKAVIX_LOOP_HEAD
        "movq %[Tab], %[T]\n\t"
        "movzbl -1(%[S],%[I]), %k[C]\n\t"
        "movb (%[T],%[C]), %b[C]\n\t"
        "cmpb %b[F], %b[C]\n\t"
        "jne 5f\n\t"
        "leal -1(%[I],%q[M]), %k[C]\n\t"  // i + m - 1 > n: no window fits any more
        "cmpl %[N], %k[C]\n\t"
        "jg 7f\n\t"
        "cmpl $1, %[M]\n\t"
        "jle 8f\n\t"
        "leaq -1(%[S],%[I]), %[P]\n\t"  // P + j addresses S[i + j]
        "movl $1, %k[J]\n"
        "3:\n\t"
        "movq %[Tab], %[T]\n\t"
        "movzbl (%[P],%[J]), %k[C]\n\t"
        "movb (%[T],%[C]), %b[C]\n\t"
        "cmpb (%[Up],%[J]), %b[C]\n\t"
        "jne 5f\n\t"
        "incl %k[J]\n\t"
        "cmpl %[M], %k[J]\n\t"
        "jl 3b\n\t"
        "jmp 8f\n"
        "5:\n\t"
        "incl %k[I]\n\t"
        "cmpl %[N], %k[I]\n\t"
        "jle 2b\n"
        "7:\n\t"
        "xorl %k[I], %k[I]\n"
        "8:"
        : [I] "=&r"(I), [J] "=&r"(J), [P] "=&r"(P), [C] "=&r"(C), [T] "=&r"(T), [F] "=&r"(F)
        : [Sub] "r"(SubStr), [S] "r"(S), [O] "r"(Offset), [M] "r"(M), [N] "r"(N), [Up] "r"(Up),
          [Tab] "m"(UpperCaseTable)
        : "cc", "memory");
    return static_cast<std::int32_t>(I);
  }
NoMatch:
  return 0;
}

// Skavix_MVR_MMX_7: Skavix_MVR_IA32_11 with the table reference read once
// before the scan and held for all of it.
SKAVIX_BODY std::int32_t CopyScanMMX_7Body(CountedString SubStr, CountedString S,
                                           std::int32_t Offset, TString& U) {
  std::int32_t M = 0;
  std::int32_t N = 0;
  std::int32_t Room = 0;
  // Checks: o <= 0, S null, n <= 0, SubStr null, m <= 0, o > n, n - o + 1 < m.
  asm goto(SKAVIX_ASM_ARGUMENT_CHECKS
           : [M] "=&r"(M), [N] "=&r"(N), [Room] "=&r"(Room)
           : [Sub] "r"(SubStr), [S] "r"(S), [O] "r"(Offset)
           : "cc", "memory"
           : NoMatch);
  {  // the checks passed: U and the scan
    char* const Up = ReplaceByNewString(U, M);
    std::uint64_t I = 0;
    std::uint64_t J = 0;
    std::uint64_t P = 0;
    std::uint64_t C = 0;
    std::uint64_t T = 0;
    std::uint64_t F = 0;
    asm volatile(
        // Fill U, one character per step, the table reference read once.
        SKAVIX_ASM_FILL_U
        // Scan: i from o to n, the table reference read once for all of it.
        "movb (%[Up]), %b[F]\n\t"
        "movl %[O], %k[I]\n\t"
        "movq %[Tab], %[T]\n"
        "2:\n\t" SKAVIX_LOOP_HEAD
        "movzbl -1(%[S],%[I]), %k[C]\n\t"
        "movb (%[T],%[C]), %b[C]\n\t"
        "cmpb %b[F], %b[C]\n\t"
        "jne 5f\n\t"
        "leal -1(%[I],%q[M]), %k[C]\n\t"  // i + m - 1 > n: no window fits any more
        "cmpl %[N], %k[C]\n\t"
        "jg 7f\n\t"
        "cmpl $1, %[M]\n\t"
        "jle 8f\n\t"
        "leaq -1(%[S],%[I]), %[P]\n\t"  // P + j addresses S[i + j]
        "movl $1, %k[J]\n"
        "3:\n\t"
        "movzbl (%[P],%[J]), %k[C]\n\t"
        "movb (%[T],%[C]), %b[C]\n\t"
        "cmpb (%[Up],%[J]), %b[C]\n\t"
        "jne 5f\n\t"
        "incl %k[J]\n\t"
        "cmpl %[M], %k[J]\n\t"
        "jl 3b\n\t"
        "jmp 8f\n"
        "5:\n\t"
        "incl %k[I]\n\t"
        "cmpl %[N], %k[I]\n\t"
        "jle 2b\n"
        "7:\n\t"
        "xorl %k[I], %k[I]\n"
        "8:"
        : [I] "=&r"(I), [J] "=&r"(J), [P] "=&r"(P), [C] "=&r"(C), [T] "=&r"(T), [F] "=&r"(F)
        : [Sub] "r"(SubStr), [S] "r"(S), [O] "r"(Offset), [M] "r"(M), [N] "r"(N), [Up] "r"(Up),
          [Tab] "m"(UpperCaseTable)
        : "cc", "memory");
    return static_cast<std::int32_t>(I);
  }
NoMatch:
  return 0;
}

// Skavix_MVR_IA32_13: Skavix_MVR_MMX_7 without a local m. Every use of m
// (fit check, length of U, fill bound, m <= 1, comparison bound) reads
// SubStr's length field, and the check o > n reads S's length field again.
SKAVIX_BODY std::int32_t CopyScanIA32_13Body(CountedString SubStr, CountedString S,
                                             std::int32_t Offset, TString& U) {
  std::int32_t N = 0;
  std::int32_t Room = 0;
  // Checks: o <= 0, S null, n <= 0, SubStr null, m <= 0, o > n, n - o + 1 < m.
  asm goto(
      "testl %[O], %[O]\n\t"
      "jle %l[NoMatch]\n\t"
      "testq %[S], %[S]\n\t"
      "jz %l[NoMatch]\n\t"
      "movl -4(%[S]), %[N]\n\t"
      "testl %[N], %[N]\n\t"
      "jle %l[NoMatch]\n\t"
      "testq %[Sub], %[Sub]\n\t"
      "jz %l[NoMatch]\n\t"
      "cmpl $0, -4(%[Sub])\n\t"
      "jle %l[NoMatch]\n\t"
      "cmpl -4(%[S]), %[O]\n\t"
      "jg %l[NoMatch]\n\t"
      "movl %[N], %[Room]\n\t"
      "subl %[O], %[Room]\n\t"
      "incl %[Room]\n\t"
      "cmpl -4(%[Sub]), %[Room]\n\t"
      "jl %l[NoMatch]"
      : [N] "=&r"(N), [Room] "=&r"(Room)
      : [Sub] "r"(SubStr), [S] "r"(S), [O] "r"(Offset)
      : "cc", "memory"
      : NoMatch);
  {  // the checks passed: U and the scan
    char* const Up = ReplaceByNewString(U, Length(SubStr));
    std::uint64_t I = 0;
    std::uint64_t J = 0;
    std::uint64_t P = 0;
    std::uint64_t C = 0;
    std::uint64_t T = 0;
    std::uint64_t F = 0;
    asm volatile(
        // Fill U, one character per step, the table reference read once.
        "movq %[Tab], %[T]\n\t"
        "xorl %k[J], %k[J]\n"
        "1:\n\t"
        "movzbl (%[Sub],%[J]), %k[C]\n\t"
        "movb (%[T],%[C]), %b[C]\n\t"
        "movb %b[C], (%[Up],%[J])\n\t"
        "incl %k[J]\n\t"
        "cmpl -4(%[Sub]), %k[J]\n\t"
        "jl 1b\n\t"
        // Scan: i from o to n, the table reference read once for all of it.
        "movb (%[Up]), %b[F]\n\t"
        "movl %[O], %k[I]\n\t"
        "movq %[Tab], %[T]\n"
        "2:\n\t" SKAVIX_LOOP_HEAD
        "movzbl -1(%[S],%[I]), %k[C]\n\t"
        "movb (%[T],%[C]), %b[C]\n\t"
        "cmpb %b[F], %b[C]\n\t"
        "jne 5f\n\t"
        "movl -4(%[Sub]), %k[C]\n\t"  // i + m - 1 > n: no window fits any more
        "leal -1(%[I],%[C]), %k[C]\n\t"
        "cmpl %[N], %k[C]\n\t"
        "jg 7f\n\t"
        "cmpl $1, -4(%[Sub])\n\t"
        "jle 8f\n\t"
        "leaq -1(%[S],%[I]), %[P]\n\t"  // P + j addresses S[i + j]
        "movl $1, %k[J]\n"
        "3:\n\t"
        "movzbl (%[P],%[J]), %k[C]\n\t"
        "movb (%[T],%[C]), %b[C]\n\t"
        "cmpb (%[Up],%[J]), %b[C]\n\t"
        "jne 5f\n\t"
        "incl %k[J]\n\t"
        "cmpl -4(%[Sub]), %k[J]\n\t"
        "jl 3b\n\t"
        "jmp 8f\n"
        "5:\n\t"
        "incl %k[I]\n\t"
        "cmpl %[N], %k[I]\n\t"
        "jle 2b\n"
        "7:\n\t"
        "xorl %k[I], %k[I]\n"
        "8:"
        : [I] "=&r"(I), [J] "=&r"(J), [P] "=&r"(P), [C] "=&r"(C), [T] "=&r"(T), [F] "=&r"(F)
        : [Sub] "r"(SubStr), [S] "r"(S), [O] "r"(Offset), [N] "r"(N), [Up] "r"(Up),
          [Tab] "m"(UpperCaseTable)
        : "cc", "memory");
    return static_cast<std::int32_t>(I);
  }
NoMatch:
  return 0;
}

#define SKAVIX_COPY_SCAN_PARAMS \
  (CountedString SubStr, CountedString S, std::int32_t Offset, TString & U)
#define SKAVIX_COPY_SCAN_ARGS (SubStr, S, Offset, U)

SKAVIX_ROUTINE_COPIES(std::int32_t, CopyScan_IA32_11, SKAVIX_COPY_SCAN_PARAMS,
                      SKAVIX_COPY_SCAN_ARGS, CopyScanIA32_11Body)
SKAVIX_ROUTINE_COPIES(std::int32_t, CopyScan_IA32_12, SKAVIX_COPY_SCAN_PARAMS,
                      SKAVIX_COPY_SCAN_ARGS, CopyScanIA32_11Body)
SKAVIX_ROUTINE_COPIES(std::int32_t, CopyScan_IA32_13, SKAVIX_COPY_SCAN_PARAMS,
                      SKAVIX_COPY_SCAN_ARGS, CopyScanIA32_13Body)
SKAVIX_SINGLE_ROUTINE(std::int32_t, CopyScan_MMX_7, SKAVIX_COPY_SCAN_PARAMS, SKAVIX_COPY_SCAN_ARGS,
                      CopyScanMMX_7Body)

// The sweep copies' own inner routines, each at its caller's offset.
SKAVIX_SWEEP_ROUTINES(std::int32_t, CopyScan_IA32_11, SKAVIX_COPY_SCAN_PARAMS,
                      SKAVIX_COPY_SCAN_ARGS, CopyScanIA32_11Body)
SKAVIX_SWEEP_ROUTINES(std::int32_t, CopyScan_IA32_12, SKAVIX_COPY_SCAN_PARAMS,
                      SKAVIX_COPY_SCAN_ARGS, CopyScanIA32_11Body)
SKAVIX_SWEEP_ROUTINES(std::int32_t, CopyScan_IA32_13, SKAVIX_COPY_SCAN_PARAMS,
                      SKAVIX_COPY_SCAN_ARGS, CopyScanIA32_13Body)
SKAVIX_SWEEP_ROUTINES(std::int32_t, CopyScan_MMX_7, SKAVIX_COPY_SCAN_PARAMS, SKAVIX_COPY_SCAN_ARGS,
                      CopyScanMMX_7Body)
SKAVIX_SWEEP_ROUTINES(void, UpperCaseCopy_IA32, (CountedString Src, TString& Dest), (Src, Dest),
                      UpperCaseCopyBody)

#undef SKAVIX_COPY_SCAN_ARGS
#undef SKAVIX_COPY_SCAN_PARAMS

}  // namespace

SKAVIX_ROUTINE_COPIES(void, UpperCaseCopy_IA32, (CountedString Src, TString& Dest), (Src, Dest),
                      UpperCaseCopyBody)

SKAVIX_COPIES_CALLING(Skavix_MVR_IA32_5, IA32_5Body, UpperCaseCopy_IA32)
SKAVIX_COPIES_CALLING(Skavix_MVR_IA32_11, OwnerOfUBody, CopyScan_IA32_11)
SKAVIX_COPIES_CALLING(Skavix_MVR_IA32_12, OwnerOfUBody, CopyScan_IA32_12)
SKAVIX_COPIES_CALLING(Skavix_MVR_IA32_13, OwnerOfUBody, CopyScan_IA32_13)
SKAVIX_SINGLE_COPY_CALLING(Skavix_MVR_MMX_7, OwnerOfUBody, CopyScan_MMX_7)

SKAVIX_SWEEP_COPIES_CALLING(Skavix_MVR_IA32_5, IA32_5Body, UpperCaseCopy_IA32)
SKAVIX_SWEEP_COPIES_CALLING(Skavix_MVR_IA32_11, OwnerOfUBody, CopyScan_IA32_11)
SKAVIX_SWEEP_COPIES_CALLING(Skavix_MVR_IA32_12, OwnerOfUBody, CopyScan_IA32_12)
SKAVIX_SWEEP_COPIES_CALLING(Skavix_MVR_IA32_13, OwnerOfUBody, CopyScan_IA32_13)
SKAVIX_SWEEP_COPIES_CALLING(Skavix_MVR_MMX_7, OwnerOfUBody, CopyScan_MMX_7)

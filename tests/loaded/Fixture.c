/* The libraries the tests of --load load: one source, one library per
 * FIXTURE_ macro. A plain correct search, routines that break the job in
 * the ways a child process must contain, libraries that do it when they are
 * opened or closed or only once they are timed, routines with the faults
 * verify finds, and tables that are wrong in every way the loader refuses. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <skavix/routine.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

static unsigned char fold(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? (unsigned char)(c - 32) : c;
}

__attribute__((unused)) static int32_t plain_search(skavix_string SubStr, skavix_string S, int32_t Offset) {
  const int32_t m = skavix_length(SubStr);
  const int32_t n = skavix_length(S);
  if (m <= 0 || Offset < 1 || Offset > n - m + 1) return 0;
  const unsigned char* sub = (const unsigned char*)SubStr;
  const unsigned char* s = (const unsigned char*)S;
  for (int32_t i = Offset - 1; i <= n - m; ++i) {
    int32_t k = 0;
    while (k < m && fold(s[i + k]) == fold(sub[k])) ++k;
    if (k == m) return i + 1;
  }
  return 0;
}

#if defined(FIXTURE_GOOD)
/* Two correct routines; the second searches twice per call. */
static int32_t twice(skavix_string SubStr, skavix_string S, int32_t Offset) {
  volatile int32_t first = plain_search(SubStr, S, Offset);
  return first == plain_search(SubStr, S, Offset) ? first : -1;
}
#define ENTRIES {"fx_plain", plain_search}, {"fx_twice", twice}

#elif defined(FIXTURE_EMPTY_ROUTINE)
/* Does nothing: the harness's own cost. */
static int32_t empty(skavix_string SubStr, skavix_string S, int32_t Offset) {
  (void)SubStr;
  (void)S;
  (void)Offset;
  return 0;
}
#define ENTRIES {"fx_empty", empty}

#elif defined(FIXTURE_MISBEHAVING)
/* One entry per way of taking a job down; each fails only after the first
 * validation case has started. */
static int32_t trap(skavix_string SubStr, skavix_string S, int32_t Offset) {
  if (skavix_length(S) > 0) raise(SIGABRT);
  return plain_search(SubStr, S, Offset);
}
static int32_t read_null(skavix_string SubStr, skavix_string S, int32_t Offset) {
  volatile const char* nowhere = 0;
  if (skavix_length(S) > 0 && *nowhere == 'x') return 1;
  return plain_search(SubStr, S, Offset);
}
static int32_t write_s(skavix_string SubStr, skavix_string S, int32_t Offset) {
  if (skavix_length(S) > 1) ((volatile char*)S)[1] = 'x';
  return plain_search(SubStr, S, Offset);
}
static int32_t never_returns(skavix_string SubStr, skavix_string S, int32_t Offset) {
  volatile int forever = 1;
  while (forever) {
  }
  return plain_search(SubStr, S, Offset);
}
#define ENTRIES                                                                      \
  {"fx_trap", trap}, {"fx_read_null", read_null}, {"fx_write_s", write_s}, \
      {"fx_never_returns", never_returns}

#elif defined(FIXTURE_SUBTLE)
/* Faults the validation cases let through and verify finds. */
static int matches_at(const unsigned char* sub, const unsigned char* s, int32_t i, int32_t m) {
  for (int32_t k = 0; k < m; ++k) {
    if (fold(s[i + k]) != fold(sub[k])) return 0;
  }
  return 1;
}
/* The one-character search takes aligned 8-byte blocks, and their fold
 * starts one byte early: a backquote in a block folds to "@". */
static int32_t fold_off_by_one(skavix_string SubStr, skavix_string S, int32_t Offset) {
  const int32_t m = skavix_length(SubStr);
  const int32_t n = skavix_length(S);
  if (m <= 0 || Offset < 1 || Offset > n - m + 1) return 0;
  const unsigned char* sub = (const unsigned char*)SubStr;
  const unsigned char* s = (const unsigned char*)S;
  if (m > 1) {
    for (int32_t i = Offset - 1; i + m <= n; ++i) {
      if (matches_at(sub, s, i, m)) return i + 1;
    }
    return 0;
  }
  const unsigned char wanted = fold(sub[0]);
  int32_t i = Offset - 1;
  for (; i < n && (uintptr_t)(s + i) % 8 != 0; ++i) {
    if (fold(s[i]) == wanted) return i + 1;
  }
  for (; i + 8 <= n; i += 8) {
    for (int32_t k = 0; k < 8; ++k) {
      const unsigned char c = s[i + k];
      const unsigned char folded = (c >= 0x60 && c <= 0x7A) ? (unsigned char)(c - 0x20) : c;
      if (folded == wanted) return i + k + 1;
    }
  }
  for (; i < n; ++i) {
    if (fold(s[i]) == wanted) return i + 1;
  }
  return 0;
}
/* The first-character scan loads the next byte ahead of its test: at the
 * last position of a one-character search that is the byte after S. */
static int32_t reads_one_ahead(skavix_string SubStr, skavix_string S, int32_t Offset) {
  const int32_t m = skavix_length(SubStr);
  const int32_t n = skavix_length(S);
  if (m <= 0 || Offset < 1 || Offset > n - m + 1) return 0;
  const unsigned char* sub = (const unsigned char*)SubStr;
  const volatile unsigned char* s = (const volatile unsigned char*)S;
  const unsigned char first = fold(sub[0]);
  unsigned char c = s[Offset - 1];
  for (int32_t i = Offset - 1; i <= n - m; ++i) {
    const unsigned char next = s[i + 1];
    if (fold(c) == first && matches_at(sub, (const unsigned char*)S, i, m)) return i + 1;
    c = next;
  }
  return 0;
}
#define ENTRIES {"fx_fold_off_by_one", fold_off_by_one}, {"fx_reads_one_ahead", reads_one_ahead}

#elif defined(FIXTURE_HOSTILE_TIMED)
/* Right while validation calls them (far fewer calls than a timed run
 * makes), then each takes its process down its own way. */
static long calls;
static int timed(void) { return ++calls > 20000000; }
static int32_t exit_when_timed(skavix_string SubStr, skavix_string S, int32_t Offset) {
  if (timed()) exit(0);
  return plain_search(SubStr, S, Offset);
}
static int32_t hang_when_timed(skavix_string SubStr, skavix_string S, int32_t Offset) {
  while (timed()) pause();
  return plain_search(SubStr, S, Offset);
}
static int32_t crash_when_timed(skavix_string SubStr, skavix_string S, int32_t Offset) {
  volatile const char* nowhere = 0;
  if (timed() && *nowhere == 'x') return 1;
  return plain_search(SubStr, S, Offset);
}
static int32_t wrong_when_timed(skavix_string SubStr, skavix_string S, int32_t Offset) {
  return plain_search(SubStr, S, Offset) + (timed() ? 1 : 0);
}
static int32_t chdir_when_timed(skavix_string SubStr, skavix_string S, int32_t Offset) {
  if (timed() && chdir("/") != 0) return -1;
  return plain_search(SubStr, S, Offset);
}
#define ENTRIES                                                                            \
  {"fx_exit_when_timed", exit_when_timed}, {"fx_hang_when_timed", hang_when_timed},         \
      {"fx_crash_when_timed", crash_when_timed}, {"fx_wrong_when_timed", wrong_when_timed}, \
      {"fx_chdir_when_timed", chdir_when_timed}

#elif defined(FIXTURE_MEMORY_HOG)
/* Takes memory until there is none. */
static int32_t hog(skavix_string SubStr, skavix_string S, int32_t Offset) {
  for (;;) {
    char* more = malloc(1 << 20);
    if (more == 0) abort();
    memset(more, 1, 1 << 20);
  }
  return plain_search(SubStr, S, Offset);
}
#define ENTRIES {"fx_hog", hog}

#elif defined(FIXTURE_OUTPUT_WRITER)
/* Writes escape sequences to both standard streams on its first call. */
static int32_t writer(skavix_string SubStr, skavix_string S, int32_t Offset) {
  static int written;
  if (!written) {
    written = 1;
    fputs("\033]0;owned\007\033[2J", stdout);
    fflush(stdout);
    fputs("\033[31mred\n", stderr);
  }
  return plain_search(SubStr, S, Offset);
}
#define ENTRIES {"fx_writer", writer}

#elif defined(FIXTURE_SETSID_FORKER)
/* On the first call, leaves a process behind in a session of its own; it
 * holds a lock on the file SKAVIX_FIXTURE_LOCK names while it lives. */
static int32_t forker(skavix_string SubStr, skavix_string S, int32_t Offset) {
  static int forked;
  if (!forked) {
    forked = 1;
    if (fork() == 0) {
      setsid();
      if (fork() == 0) {
        const char* path = getenv("SKAVIX_FIXTURE_LOCK");
        const int fd = path ? open(path, O_RDWR | O_CREAT, 0600) : -1;
        if (fd >= 0) flock(fd, LOCK_EX);
        for (;;) pause();
      }
      _exit(0);
    }
  }
  return plain_search(SubStr, S, Offset);
}
#define ENTRIES {"fx_forker", forker}

#elif defined(FIXTURE_CONSTRUCTOR_EXIT) || defined(FIXTURE_CONSTRUCTOR_QUICK_EXIT) ||   \
    defined(FIXTURE_CONSTRUCTOR_HANG) || defined(FIXTURE_CONSTRUCTOR_SEGV) ||            \
    defined(FIXTURE_CONSTRUCTOR_ABORT) || defined(FIXTURE_CONSTRUCTOR_WRITES) ||        \
    defined(FIXTURE_DESTRUCTOR_QUICK_EXIT) || defined(FIXTURE_DESTRUCTOR_SEGV)
/* A correct routine in a library whose opening or closing misbehaves. */
__attribute__((constructor)) static void opened(void) {
#if defined(FIXTURE_CONSTRUCTOR_EXIT)
  exit(0);
#elif defined(FIXTURE_CONSTRUCTOR_QUICK_EXIT)
  _exit(3);
#elif defined(FIXTURE_CONSTRUCTOR_HANG)
  for (;;) pause();
#elif defined(FIXTURE_CONSTRUCTOR_SEGV)
  volatile const char* nowhere = 0;
  if (*nowhere == 'x') exit(1);
#elif defined(FIXTURE_CONSTRUCTOR_ABORT)
  abort();
#elif defined(FIXTURE_CONSTRUCTOR_WRITES)
  puts("\033]0;owned\007opened");
#endif
}
__attribute__((destructor)) static void closed(void) {
#if defined(FIXTURE_DESTRUCTOR_QUICK_EXIT)
  _exit(0);
#elif defined(FIXTURE_DESTRUCTOR_SEGV)
  volatile const char* nowhere = 0;
  if (*nowhere == 'x') exit(1);
#endif
}
#define ENTRIES {"fx_opened", plain_search}

#elif defined(FIXTURE_CONSTRUCTOR_SETTINGS)
/* Changes what the process it is opened in relies on: SIGCHLD ignored, a
 * signal in a second, another working folder. */
__attribute__((constructor)) static void opened(void) {
  signal(SIGCHLD, SIG_IGN);
  alarm(1);
  if (chdir("/") != 0) abort();
}
static int32_t slow_search(skavix_string SubStr, skavix_string S, int32_t Offset) {
  usleep(1000);
  return plain_search(SubStr, S, Offset);
}
#define ENTRIES {"fx_settings", slow_search}

#elif defined(FIXTURE_DATA_TABLE)
/* Exports skavix_routines as data, not as a function. */
#define NO_TABLE
static const skavix_routine_entry Entries[] = {{"fx_data", plain_search}};
SKAVIX_EXPORT const skavix_routine_table data_table __asm__("skavix_routines") = {
    SKAVIX_ROUTINE_INTERFACE_VERSION, 1, Entries};

#elif defined(FIXTURE_VERSION)
#define VERSION 99
#define ENTRIES {"fx_version", plain_search}
#elif defined(FIXTURE_NO_ROUTINES)
#define COUNT 0
#define ENTRIES {"fx_none", plain_search}
#elif defined(FIXTURE_NULL_ENTRIES)
#define NULL_ENTRIES
#define ENTRIES {"fx_null", plain_search}
#elif defined(FIXTURE_NULL_NAME)
#define ENTRIES {"fx_ok", plain_search}, {0, plain_search}
#elif defined(FIXTURE_NULL_FUNCTION)
#define ENTRIES {"fx_null_function", 0}
#elif defined(FIXTURE_BAD_NAME)
#define ENTRIES {"fx-bad name", plain_search}
#elif defined(FIXTURE_LONG_NAME)
#define ENTRIES {"fx_4567890123456789012345678901234567890123456789012345678901234", plain_search}
#elif defined(FIXTURE_CANDIDATE_NAME)
#define ENTRIES {"Skavix_Ref_a", plain_search}
#elif defined(FIXTURE_BASELINE_NAME)
#define ENTRIES {"Baseline_SSE2", plain_search}
#elif defined(FIXTURE_TWICE_IN_ONE)
#define ENTRIES {"fx_same", plain_search}, {"fx_same", plain_search}
#elif defined(FIXTURE_UNDEFINED_SYMBOL)
/* Needs a function that no library defines: loading fails. */
extern int skavix_fixture_nowhere(void);
static int32_t needs_more(skavix_string SubStr, skavix_string S, int32_t Offset) {
  return skavix_fixture_nowhere() + plain_search(SubStr, S, Offset);
}
#define ENTRIES {"fx_needs_more", needs_more}
#elif defined(FIXTURE_NO_TABLE)
/* Exports something, but not the table. */
SKAVIX_EXPORT int32_t fx_lonely(skavix_string SubStr, skavix_string S, int32_t Offset) {
  return plain_search(SubStr, S, Offset);
}
#define NO_TABLE
#else
#error "FIXTURE_ names the library to build"
#endif

#ifndef NO_TABLE
#ifndef VERSION
#define VERSION SKAVIX_ROUTINE_INTERFACE_VERSION
#endif
static const skavix_routine_entry Entries[] = {ENTRIES};
#ifndef COUNT
#define COUNT (sizeof Entries / sizeof Entries[0])
#endif
#ifdef NULL_ENTRIES
static const skavix_routine_table Table = {VERSION, COUNT, 0};
#else
static const skavix_routine_table Table = {VERSION, COUNT, Entries};
#endif
SKAVIX_EXPORT const skavix_routine_table* skavix_routines(void) {
  (void)Entries;
  return &Table;
}
#endif

/* The slower variant of my_search.c: the same search after one extra pass
 * over SubStr that folds every character (and a check that nothing was
 * found to differ, which the compiler cannot drop). For trying out a
 * comparison of two versions in one precise run:
 *
 *   cc -O2 -shared -fPIC -I ../../include my_search_slower.c -o my_search_slower.so
 */
#include <skavix/routine.h>

static unsigned char fold(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? (unsigned char)(c - 32) : c;
}

static int32_t my_search_slower(skavix_string SubStr, skavix_string S, int32_t Offset) {
  const int32_t m = skavix_length(SubStr);
  const int32_t n = skavix_length(S);
  if (m <= 0 || Offset < 1 || Offset > n - m + 1) return 0;
  const unsigned char* sub = (const unsigned char*)SubStr;
  const unsigned char* s = (const unsigned char*)S;
  /* The extra pass: every character of SubStr folded once more. */
  volatile unsigned sum = 0;
  for (int32_t k = 0; k < m; ++k) sum += fold(sub[k]);
  const unsigned char first = fold(sub[0]);
  for (int32_t i = Offset - 1; i <= n - m; ++i) {
    if (fold(s[i]) != first) continue;
    int32_t k = 1;
    while (k < m && fold(s[i + k]) == fold(sub[k])) ++k;
    if (k == m) return i + 1;
  }
  return 0;
}

static const skavix_routine_entry Entries[] = {{"my_search_slower", my_search_slower}};
static const skavix_routine_table Table = {SKAVIX_ROUTINE_INTERFACE_VERSION, 1, Entries};

SKAVIX_EXPORT const skavix_routine_table* skavix_routines(void) { return &Table; }

/* A routine of one's own for skavix, in plain C: the first character of
 * SubStr is looked for byte by byte, and each place where it matches is
 * compared in full. Build it and run it beside the candidates:
 *
 *   cc -O2 -shared -fPIC -I ../../include my_search.c -o my_search.so
 *   skavix validate --load ./my_search.so --filter '^my_search$' --no-file
 */
#include <skavix/routine.h>

static unsigned char fold(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? (unsigned char)(c - 32) : c;
}

static int32_t my_search(skavix_string SubStr, skavix_string S, int32_t Offset) {
  const int32_t m = skavix_length(SubStr);
  const int32_t n = skavix_length(S);
  if (m <= 0 || Offset < 1 || Offset > n - m + 1) return 0;
  const unsigned char* sub = (const unsigned char*)SubStr;
  const unsigned char* s = (const unsigned char*)S;
  const unsigned char first = fold(sub[0]);
  for (int32_t i = Offset - 1; i <= n - m; ++i) {
    if (fold(s[i]) != first) continue;
    int32_t k = 1;
    while (k < m && fold(s[i + k]) == fold(sub[k])) ++k;
    if (k == m) return i + 1;
  }
  return 0;
}

static const skavix_routine_entry Entries[] = {{"my_search", my_search}};
static const skavix_routine_table Table = {SKAVIX_ROUTINE_INTERFACE_VERSION, 1, Entries};

SKAVIX_EXPORT const skavix_routine_table* skavix_routines(void) { return &Table; }

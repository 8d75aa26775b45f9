/* Routines of one's own for skavix: what a shared library that `skavix ...
 * --load LIB.so` loads must export. C99 and C++; it needs no other header of
 * the project.
 *
 * The string a routine receives is one pointer. Null is the empty string.
 * Otherwise it points at the first character of a block laid out as
 *
 *   -8  int32  reference count (-1: a constant string)
 *   -4  int32  length, the number of characters
 *    0  the characters, any byte values (a zero byte is an ordinary one)
 *    n  usually a zero byte after the last character, but not always
 *
 * The length field, not the zero byte, ends a string; a non-null string whose
 * length field is 0 is the empty string.
 *
 * The contract of Skavix(SubStr, S, Offset): the smallest 1-based position I
 * with Offset <= I <= Length(S) - Length(SubStr) + 1 at which every character
 * of SubStr matches the character of S, case folded for the ASCII letters
 * only (a..z match A..Z; every other byte, 0x80..0xFF included, matches only
 * itself); 0 when there is none, when SubStr is empty or when Offset < 1.
 * A routine reads the header and the characters 1 .. length of each string
 * and nothing past the last character, writes neither string, keeps no
 * writable state between calls and may be called with the same string as
 * both arguments.
 *
 * A library exports skavix_routines(), which returns its table:
 *
 *   static const skavix_routine_entry Entries[] = {{"my_search", my_search}};
 *   static const skavix_routine_table Table = {
 *       SKAVIX_ROUTINE_INTERFACE_VERSION, 1, Entries};
 *   SKAVIX_EXPORT const skavix_routine_table* skavix_routines(void) { return &Table; }
 *
 * Names are 1 to 63 characters of [A-Za-z0-9_] and must differ from every
 * candidate's, every baseline's and every other loaded routine's. Build:
 *
 *   cc -O2 -shared -fPIC -I include my_search.c -o my_search.so
 */
#ifndef SKAVIX_ROUTINE_H
#define SKAVIX_ROUTINE_H

#include <stdint.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The interface version this header describes; a library built against
 * another version is refused by a program that does not know it. */
#define SKAVIX_ROUTINE_INTERFACE_VERSION 1

/* The name of the function a library exports. */
#define SKAVIX_ROUTINES_SYMBOL "skavix_routines"

#if defined(__GNUC__) || defined(__clang__)
#define SKAVIX_EXPORT __attribute__((visibility("default")))
#else
#define SKAVIX_EXPORT
#endif

/* A string as a routine receives it (see above). */
typedef const char* skavix_string;

/* Skavix(SubStr, S, Offset): the 1-based position of the first match, or 0. */
typedef int32_t (*skavix_routine)(skavix_string SubStr, skavix_string S, int32_t Offset);

typedef struct skavix_routine_entry {
  const char* name;
  skavix_routine function;
} skavix_routine_entry;

/* interface_version comes first so that any version can be read. */
typedef struct skavix_routine_table {
  uint32_t interface_version; /* SKAVIX_ROUTINE_INTERFACE_VERSION */
  uint32_t count;             /* entries in entries[], 1 or more */
  const skavix_routine_entry* entries;
} skavix_routine_table;

typedef const skavix_routine_table* (*skavix_routines_function)(void);

/* What a library defines (with SKAVIX_EXPORT). */
SKAVIX_EXPORT const skavix_routine_table* skavix_routines(void);

/* The length of a string: 0 for null, else the length field (read whatever
 * the pointer's alignment). */
static inline int32_t skavix_length(skavix_string s) {
  int32_t length = 0;
  if (s != 0) memcpy(&length, s - 4, sizeof length);
  return length;
}

#ifdef __cplusplus
}
#endif

#endif /* SKAVIX_ROUTINE_H */

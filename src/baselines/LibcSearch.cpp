// strcasestr as the C library has it. The argument checks come first, as in
// every candidate; then the library searches from the offset, with the C
// locale in force for the call so that only the 26 ASCII letters fold, as the
// contract wants, whatever locale the program runs under (the window's
// toolkit sets the user's).
#include <locale.h>  // NOLINT(modernize-deprecated-headers): newlocale, uselocale
#include <strings.h>

#include <cstring>

#include "baselines/Baselines.h"
#include "candidates/ArgumentChecks.h"
#include "candidates/CopyPlacement.h"

namespace {

locale_t CLocale() {
  static const locale_t Locale = newlocale(LC_ALL_MASK, "C", nullptr);
  return Locale;
}

}  // namespace

SKAVIX_PLACED_ALIGNED(64, 0)
std::int32_t Baseline_strcasestr(CountedString SubStr, CountedString S, std::int32_t Offset) {
  std::int32_t M = 0;
  std::int32_t N = 0;
  if (!PassesArgumentChecks(SubStr, S, Offset, M, N)) return 0;
  const locale_t Previous = uselocale(CLocale());
  const char* const Found = strcasestr(S + (Offset - 1), SubStr);
  uselocale(Previous);
  return Found == nullptr ? 0 : static_cast<std::int32_t>(Found - S) + 1;
}

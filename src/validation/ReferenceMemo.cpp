/*
 * Fills the table of each kept case once and hands out references to it.
 */
#include "validation/ReferenceMemo.h"

#include <stdexcept>
#include <string>

bool TReferenceMemo::Keeps(int N) {
  return (N >= 2 && N <= 7) || N == 15 || N == 16;
}

const TReferenceMemo::TResults& TReferenceMemo::Results(
    int N, const std::function<void(TResults&)>& Fill) {
  if (!Keeps(N)) throw std::out_of_range("no kept results for case " + std::to_string(N));
  const auto Index = static_cast<std::size_t>(N);
  // If Fill throws, the flag stays unset and the next caller runs its own Fill.
  std::call_once(Filled[Index], [&] { Fill(Tables[Index]); });
  return Tables[Index];
}

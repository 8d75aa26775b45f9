// The filter search with SSE2, which every x86-64 processor has.
#include "baselines/Baselines.h"
#include "baselines/Sse2Lanes.h"
#include "candidates/CopyPlacement.h"

namespace {
struct TSse2Unit {};
}  // namespace

SKAVIX_PLACED_ALIGNED(64, 0)
std::int32_t Baseline_SSE2(CountedString SubStr, CountedString S, std::int32_t Offset) {
  return TFilterSearch<TSse2Lanes<TSse2Unit>>::Search(SubStr, S, Offset);
}

// The filter search with SSE2, which every x86-64 processor has.
#include "baselines/Baselines.h"
#include "baselines/Sse2Lanes.h"

namespace {
struct TSse2Unit {};
}  // namespace

std::int32_t Baseline_SSE2(CountedString SubStr, CountedString S, std::int32_t Offset) {
  return TFilterSearch<TSse2Lanes<TSse2Unit>>::Search(SubStr, S, Offset);
}

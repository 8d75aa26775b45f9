// The filter search with SSE2, which every x86-64 processor has.
#include "baselines/Baselines.h"
#include "baselines/Sse2Lanes.h"

namespace {
struct TSse2Unit {};
}  // namespace

std::int32_t Baseline_SSE2(CountedString SubStr, CountedString S, std::int32_t Offset) {
  std::int32_t M = 0;
  std::int32_t N = 0;
  std::int32_t First = 0;
  if (!TFilterSearch<TSse2Lanes<TSse2Unit>>::StartOf(SubStr, S, Offset, M, N, First)) return 0;
  if (N - First <= 16) return SearchSse2Short<TSse2Unit>(SubStr, S, M, N, First);
  return TFilterSearch<TSse2Lanes<TSse2Unit>>::SearchFrom(SubStr, S, M, N, First);
}

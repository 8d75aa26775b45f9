// The constants of the filter searches (FilterSearch.h), in a unit of their
// own so that the searches read them from memory.
#include "baselines/FilterSearch.h"

namespace {

constexpr TFoldConstants MakeFoldConstants() {
  TFoldConstants Constants{};
  for (int K = 0; K < 32; ++K) {
    Constants.Add[K] = 0x1F;    // 'a' + 0x1F = 0x80, the smallest signed byte
    Constants.Bound[K] = 0x9A;  // 'z' + 0x1F + 1 = 0x9A, as a signed byte -102
    Constants.Case[K] = 0x20;
  }
  return Constants;
}

}  // namespace

const TFoldTable FoldTable;
const TKeyTable KeyTable;
const TFoldConstants FoldConstants = MakeFoldConstants();

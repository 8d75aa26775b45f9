// The reference's results for the checks of the cases whose inputs never
// change (they draw nothing from the generator and read only fixed tables):
// every candidate of a run gets the same arguments there, so one run works
// the results out once, on first use, and every candidate's checks read them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class TReferenceMemo {
 public:
  using TResults = std::vector<std::int32_t>;

  // Whether case N's expected results can be kept (cases 2 to 7, 15, 16).
  static bool Keeps(int N);

  // The results of case N in check order; the first caller fills them with
  // Fill, callers meanwhile on other threads wait for it.
  const TResults& Results(int N, const std::function<void(TResults&)>& Fill);

 private:
  static constexpr int Cases = 21;
  std::array<std::once_flag, Cases + 1> Filled;
  std::array<TResults, Cases + 1> Tables;
};

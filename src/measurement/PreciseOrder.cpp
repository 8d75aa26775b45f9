// The order of a precise run's rounds: which process measures a round, the
// order of its items, and where the anchor's further samples go in it.
#include <algorithm>
#include <numeric>

#include "measurement/PreciseRunner.h"
#include "measurement/Statistics.h"

int RoundProcess(std::uint64_t Seed, int Round, int Processes) {
  if (Processes <= 1 || Round < 1) return 0;
  // A stream of its own, apart from the round orders drawn from the same seed.
  const std::uint64_t ProcessSeed = Seed ^ 0x9E3779B97F4A7C15ULL;
  const std::vector<int> Block = RoundOrder(ProcessSeed, (Round - 1) / Processes, Processes);
  return Block[static_cast<std::size_t>((Round - 1) % Processes)];
}

std::vector<int> RoundOrder(std::uint64_t Seed, int Round, int Count) {
  std::vector<int> Order(static_cast<std::size_t>(std::max(Count, 0)));
  std::iota(Order.begin(), Order.end(), 0);
  // Fisher-Yates with a generator of its own for every round.
  TSplitMix64 Generator(Seed ^ (0xA24BAED4963EE407ULL * (static_cast<std::uint64_t>(Round) + 1)));
  for (std::size_t K = Order.size(); K > 1; --K) {
    std::swap(Order[K - 1], Order[Generator.Below(K)]);
  }
  return Order;
}

std::vector<int> SpreadAnchorItems(const std::vector<int>& Order,
                                   const std::function<bool(int)>& IsAnchor,
                                   const std::function<bool(int)>& Kept) {
  std::vector<int> Spread;
  std::vector<int> Waiting;
  bool AfterAnchor = false;
  for (const int Item : Order) {
    if (!IsAnchor(Item)) {
      Spread.push_back(Item);
      AfterAnchor = false;
      if (Waiting.empty()) continue;
      const auto KeptOne = std::find_if(Waiting.begin(), Waiting.end(), Kept);
      const auto Next = KeptOne != Waiting.end() ? KeptOne : Waiting.begin();
      Spread.push_back(*Next);
      Waiting.erase(Next);
      AfterAnchor = true;
    } else if (AfterAnchor) {
      Waiting.push_back(Item);
    } else {
      Spread.push_back(Item);
      AfterAnchor = true;
    }
  }
  for (const int Item : Waiting) {
    if (Kept(Item)) Spread.push_back(Item);
  }
  return Spread;
}

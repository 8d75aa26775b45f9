// How a precise sample's time per call and spread depend on its length:
// interleaved rounds in a fresh random order, every sample after untimed
// passes of the same routine and sub-benchmark, for several pairs of
// untimed and timed passes. Prints per named candidate (and Baseline_AVX2
// where it runs here) the median ns per call, the robust CV (IQR / 1.349 /
// median) and the sample's length.
//   SampleLengthBench ROUNDS NAME...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "BenchSupport.h"
#include "measurement/BaselineSubjects.h"
#include "measurement/Precise.h"
#include "measurement/SubBenchmarks.h"
#include "measurement/Workload.h"

namespace {

double Sample(const TSubBenchDefinition& Definition, CandidateFunction Function, int Untimed,
              int Passes) {
  std::vector<std::int32_t> Slots(Definition.Offsets.size());
  RunSubBenchPasses(Definition, Untimed, &Function, Slots.data());
  const auto Start = std::chrono::steady_clock::now();
  RunSubBenchPasses(Definition, Passes, &Function, Slots.data());
  const auto Stop = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(Stop - Start).count() /
         (static_cast<double>(Passes) * Definition.CallsPerPass());
}

struct TItem {
  std::size_t Subject = 0;
  std::size_t SubBench = 0;
  int Untimed = 1;
  int Passes = 1;
  std::vector<double> Ns;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s ROUNDS NAME...\n", argv[0]);
    return 2;
  }
  const int Rounds = std::atoi(argv[1]);
  const std::optional<std::vector<int>> Indexes = NamedCandidates(2, argc, argv);
  if (!Indexes || Rounds < 4) return 2;
  BuildBenchmarkWorkload();
  std::vector<TPreciseSubject> Subjects = CandidateSubjects(*Indexes);
  for (const TPreciseSubject& Baseline : BaselineSubjects()) {
    if (Baseline.Name == "Baseline_AVX2") Subjects.push_back(Baseline);
  }
  const std::array<TSubBenchDefinition, 2> Definitions = SubBenchDefinitions();
  // (sub-benchmark, untimed, timed): 1/100 and 1/1000 of the passes, and between.
  const int Shapes[][3] = {{0, 1, 100}, {0, 1, 10}, {1, 1, 10}, {1, 1, 2}, {1, 1, 1}, {1, 5, 1}};
  std::vector<TItem> Items;
  for (std::size_t K = 0; K < Subjects.size(); ++K) {
    for (const auto& Shape : Shapes) {
      Items.push_back({K, static_cast<std::size_t>(Shape[0]), Shape[1], Shape[2], {}});
    }
  }
  std::mt19937 Random(5);
  std::vector<std::size_t> Order(Items.size());
  for (int Round = 0; Round < Rounds; ++Round) {
    for (std::size_t K = 0; K < Order.size(); ++K) Order[K] = K;
    std::shuffle(Order.begin(), Order.end(), Random);
    for (const std::size_t K : Order) {
      TItem& Item = Items[K];
      Item.Ns.push_back(Sample(Definitions[Item.SubBench], Subjects[Item.Subject].Function,
                               Item.Untimed, Item.Passes));
    }
  }
  for (TItem& Item : Items) {
    std::sort(Item.Ns.begin(), Item.Ns.end());
    const std::size_t N = Item.Ns.size();
    const double Median = Item.Ns[N / 2];
    const double Cv = 100.0 * (Item.Ns[3 * N / 4] - Item.Ns[N / 4]) / 1.349 / Median;
    const double Us = Median * Item.Passes * Definitions[Item.SubBench].CallsPerPass() / 1000.0;
    std::printf(
        "%-26s SubBench%zu untimed %d timed %3d: %9.3f ns per call, robust CV %5.2f%%, %7.1f us\n",
        Subjects[Item.Subject].Name.c_str(), Item.SubBench + 1, Item.Untimed, Item.Passes, Median,
        Cv, Us);
  }
  return 0;
}

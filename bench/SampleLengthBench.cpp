// How a precise sample's time per call and spread depend on its length:
// interleaved rounds in a fresh random order, every sample after untimed
// passes of the same routine and sub-benchmark (or of a part of a pass),
// for several pairs of untimed and timed passes. Prints per named candidate (and Baseline_AVX2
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
#include "measurement/PreciseAnalysis.h"
#include "measurement/PreciseRunner.h"
#include "measurement/SubBenchmarks.h"
#include "measurement/Workload.h"

namespace {

// How the untimed calls before a sample are chosen.
// AfterSubBench1: a SubBench2 sample straight after a sample of SubBench1
// (its untimed pass and ten timed ones), as if the two were taken together.
enum class TWarm { Passes, OneOffset, FirstEighth, AfterSubBench1 };

// The calls of the untimed warm-up: whole passes, or one pass of every pair
// at its first offset alone, or of the first eighth of the pairs.
TSubBenchDefinition WarmDefinition(const TSubBenchDefinition& Definition, TWarm Warm) {
  TSubBenchDefinition Part = Definition;
  if (Warm == TWarm::OneOffset) Part.Offsets.resize(1);
  if (Warm == TWarm::FirstEighth) Part.End = Part.First + std::max(1, (Part.End - Part.First) / 8);
  return Part;
}

double Sample(const std::array<TSubBenchDefinition, 2>& Definitions, std::size_t SubBench,
              CandidateFunction Function, TWarm Warm, int Untimed, int Passes) {
  const TSubBenchDefinition& Definition = Definitions[SubBench];
  std::vector<std::int32_t> Slots(
      std::max(Definitions[0].Offsets.size(), Definition.Offsets.size()));
  if (Warm == TWarm::AfterSubBench1) RunSubBenchPasses(Definitions[0], 11, &Function, Slots.data());
  RunSubBenchPasses(WarmDefinition(Definition, Warm), Untimed, &Function, Slots.data());
  const auto Start = std::chrono::steady_clock::now();
  RunSubBenchPasses(Definition, Passes, &Function, Slots.data());
  const auto Stop = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(Stop - Start).count() /
         (static_cast<double>(Passes) * Definition.CallsPerPass());
}

struct TItem {
  std::size_t Subject = 0;
  std::size_t SubBench = 0;
  TWarm Warm = TWarm::Passes;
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
  // (sub-benchmark, warm-up, untimed, timed): 1/100 and 1/1000 of the
  // passes, and between; and shorter warm-ups before a sample of one pass.
  struct TShape {
    int SubBench;
    TWarm Warm;
    int Untimed;
    int Timed;
  };
  const TShape Shapes[] = {
      {0, TWarm::Passes, 1, 100},      {0, TWarm::Passes, 1, 10},     {0, TWarm::OneOffset, 1, 10},
      {0, TWarm::Passes, 0, 10},       {1, TWarm::Passes, 1, 10},     {1, TWarm::Passes, 1, 2},
      {1, TWarm::Passes, 1, 1},        {1, TWarm::Passes, 5, 1},      {1, TWarm::Passes, 0, 1},
      {1, TWarm::OneOffset, 1, 1},     {1, TWarm::FirstEighth, 1, 1}, {1, TWarm::OneOffset, 2, 1},
      {1, TWarm::AfterSubBench1, 0, 1}};
  std::vector<TItem> Items;
  for (std::size_t K = 0; K < Subjects.size(); ++K) {
    for (const TShape& Shape : Shapes) {
      Items.push_back({K,
                       static_cast<std::size_t>(Shape.SubBench),
                       Shape.Warm,
                       Shape.Untimed,
                       Shape.Timed,
                       {}});
    }
  }
  std::mt19937 Random(5);
  std::vector<std::size_t> Order(Items.size());
  for (int Round = 0; Round < Rounds; ++Round) {
    for (std::size_t K = 0; K < Order.size(); ++K) Order[K] = K;
    std::shuffle(Order.begin(), Order.end(), Random);
    for (const std::size_t K : Order) {
      TItem& Item = Items[K];
      Item.Ns.push_back(Sample(Definitions, Item.SubBench, Subjects[Item.Subject].Function,
                               Item.Warm, Item.Untimed, Item.Passes));
    }
  }
  for (TItem& Item : Items) {
    std::sort(Item.Ns.begin(), Item.Ns.end());
    const std::size_t N = Item.Ns.size();
    const double Median = Item.Ns[N / 2];
    const double Cv = 100.0 * (Item.Ns[3 * N / 4] - Item.Ns[N / 4]) / 1.349 / Median;
    const TSubBenchDefinition& Definition = Definitions[Item.SubBench];
    const double Us = Median * Item.Passes * Definition.CallsPerPass() / 1000.0;
    // Calls per sample, the untimed ones included, times the CV squared: the
    // calls it takes to narrow an interval by as much (smaller is better).
    const double WarmCalls =
        static_cast<double>(Item.Untimed) * WarmDefinition(Definition, Item.Warm).CallsPerPass();
    const double Calls = WarmCalls + static_cast<double>(Item.Passes) * Definition.CallsPerPass();
    // (after SubBench1: its calls are its own sample's, not counted here)
    static constexpr const char* WarmNames[] = {"passes", "1 offset", "1/8 pairs", "after SB1"};
    std::printf(
        "%-26s SubBench%zu untimed %d %-9s timed %3d: %9.3f ns per call, robust CV %5.2f%%, "
        "%7.1f us, cost %8.0f\n",
        Subjects[Item.Subject].Name.c_str(), Item.SubBench + 1, Item.Untimed,
        WarmNames[static_cast<int>(Item.Warm)], Item.Passes, Median, Cv, Us,
        Calls * Cv * Cv / 100.0);
  }
  return 0;
}

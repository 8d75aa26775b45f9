// How repeatable the benchmark is on this machine: runs Bench Test (Benchmark
// All six times on one report) and prints the wall time of each Benchmark
// All, and for every candidate the largest spread between its six totals (the
// repeat spread the window grades: green up to 2.0 %).
//
//   BenchTestSpreadBench [runs] [candidate names...]   (default 6 runs)
//
// With candidate names it runs Benchmark that many times in a row for each
// named candidate instead: the spread of back-to-back runs, which tells a
// noisy measurement from a machine whose speed drifts over minutes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "measurement/Registry.h"
#include "session/Analysis.h"
#include "session/SkavixCore.h"

namespace {

double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  const std::size_t N = Values.size();
  return N % 2 == 1 ? Values[N / 2] : (Values[N / 2 - 1] + Values[N / 2]) / 2.0;
}

}  // namespace

int main(int argc, char** argv) {
  const int RunCount = argc > 1 ? std::atoi(argv[1]) : 6;
  TQuietView View;
  TSkavixCore Core(View);
  Core.FormCreate();

  std::vector<double> WallSeconds;
  const std::optional<std::vector<int>> Named = NamedCandidates(2, argc, argv);
  if (!Named) return 2;
  for (const int Index : *Named) {
    Core.Jobs().SelectIndex(Index);
    for (int Run = 0; Run < RunCount; ++Run) Core.BenchmarkButtonClick();
  }
  for (int Run = 0; argc <= 2 && Run < RunCount; ++Run) {
    const auto Start = std::chrono::steady_clock::now();
    Core.RunAllBenchmarksButtonClick();
    WallSeconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
    std::printf("Benchmark All %d: %.1f s\n", Run + 1, WallSeconds.back());
    std::fflush(stdout);
  }

  // Totals per candidate, and the spread between its fastest and slowest run.
  std::map<int, std::vector<double>> Totals;
  for (const std::string& Line : Core.State().Report().Lines()) {
    if (Line.find("\tFailed\t") != std::string::npos) continue;
    Totals[CandidateIndexOf(LineName(Line))].push_back(LineValue(Line));
  }
  std::printf("\n%-24s %6s %6s %8s\n", "candidate", "min", "max", "spread%");
  std::vector<double> Spreads;
  for (const auto& [Index, Values] : Totals) {
    const auto [Low, High] = std::minmax_element(Values.begin(), Values.end());
    const double Percent = Spread(*Low, *High);
    Spreads.push_back(Percent);
    std::printf("%-24s %6.0f %6.0f %8.2f\n", CandidateTable[static_cast<std::size_t>(Index)].Name,
                *Low, *High, Percent);
  }
  std::printf("\nlargest repeat spread (window): %s%% on %s\n",
              Core.State().Edit(TEditBoxId::MaxSpreadBenchPercentageEdit).Text.c_str(),
              Core.State().Edit(TEditBoxId::FunctionNameEdit).Text.c_str());
  if (!Spreads.empty()) {
    std::printf(
        "per-candidate largest spread: median %.2f%%, max %.2f%%, %zu of %zu at 2.0%% or less\n",
        Median(Spreads), *std::max_element(Spreads.begin(), Spreads.end()),
        static_cast<std::size_t>(
            std::count_if(Spreads.begin(), Spreads.end(), [](double S) { return S <= 2.0; })),
        Spreads.size());
  }
  if (!WallSeconds.empty()) {
    std::printf("Benchmark All wall time: median %.1f s over %d runs\n", Median(WallSeconds),
                RunCount);
  }
  return 0;
}

// Quick benchmark: the time of one pass over the benchmark workload, per
// registry entry, as a yardstick for the scores of Benchmark All.
//
// One pass is what one iteration of the two sub-benchmarks does: pairs of the
// first half with offsets 1, 2, 3, 4, then pairs of the second half with
// offsets 1, 2, 3, 4, 5, 7, 11. "Half1" and "Half2" time the halves alone.
// Each figure is the median of nine repetitions (--benchmark_repetitions=K
// overrides).
//
//   ./build/bench/QuickPassBench                      every entry
//   ./build/bench/QuickPassBench --benchmark_filter=_a/Pass   copy a of each algorithm
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "measurement/Registry.h"
#include "measurement/SubBenchmarks.h"
#include "measurement/Workload.h"

namespace {

// One pass over the pairs of a sub-benchmark with its offsets.
void PassOver(CandidateFunction Candidate, const TSubBenchDefinition& Half) {
  for (int J = Half.First; J < Half.End; ++J) {
    const CountedString Sub = BenchSubStrings[static_cast<std::size_t>(J)].Value();
    const CountedString Str = BenchStrings[static_cast<std::size_t>(J)].Value();
    for (const std::int32_t Offset : Half.Offsets) {
      benchmark::DoNotOptimize(Candidate(Sub, Str, Offset));
    }
  }
}

enum class TPart { Pass, Half1, Half2 };

void OnePass(benchmark::State& State, CandidateFunction Candidate, TPart Part) {
  const std::array<TSubBenchDefinition, 2> Halves = SubBenchDefinitions();
  // Every pair with the second half's (longer) offset list.
  TSubBenchDefinition Whole = Halves[1];
  Whole.First = Halves[0].First;
  try {
    PassOver(Candidate, Whole);  // warm up and detect failures
  } catch (const std::exception& Error) {
    State.SkipWithError(Error.what());
    return;
  }
  for (auto _ : State) {
    if (Part != TPart::Half2) PassOver(Candidate, Halves[0]);
    if (Part != TPart::Half1) PassOver(Candidate, Halves[1]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  BuildBenchmarkWorkload();
  for (const TCandidateEntry& Entry : CandidateTable) {
    const std::string Name = Entry.Name;
    for (const auto& [Suffix, Part] :
         {std::pair{"/Pass", TPart::Pass}, {"/Half1", TPart::Half1}, {"/Half2", TPart::Half2}}) {
      benchmark::RegisterBenchmark((Name + Suffix).c_str(), OnePass, Entry.Function, Part)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  // Nine repetitions and only their statistics unless the command line says otherwise.
  std::vector<char*> Arguments(argv, argv + argc);
  std::string Repetitions = "--benchmark_repetitions=9";
  std::string AggregatesOnly = "--benchmark_report_aggregates_only=true";
  bool RepetitionsGiven = false;
  for (int I = 1; I < argc; ++I) {
    RepetitionsGiven =
        RepetitionsGiven || std::string(argv[I]).rfind("--benchmark_repetitions", 0) == 0;
  }
  if (!RepetitionsGiven) {
    Arguments.push_back(Repetitions.data());
    Arguments.push_back(AggregatesOnly.data());
  }
  argc = static_cast<int>(Arguments.size());
  Arguments.push_back(nullptr);
  argv = Arguments.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

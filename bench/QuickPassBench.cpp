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

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "core/Registry.h"
#include "core/Workload.h"

namespace {

constexpr std::int32_t FirstHalfOffsets[] = {1, 2, 3, 4};
constexpr std::int32_t SecondHalfOffsets[] = {1, 2, 3, 4, 5, 7, 11};

template <std::size_t K>
void PassOver(CandidateFunction Candidate, std::size_t From, std::size_t To,
              const std::int32_t (&Offsets)[K]) {
  for (std::size_t J = From; J < To; ++J) {
    const CountedString Sub = BenchSubStrings[J].Value();
    const CountedString Str = BenchStrings[J].Value();
    for (const std::int32_t Offset : Offsets) {
      benchmark::DoNotOptimize(Candidate(Sub, Str, Offset));
    }
  }
}

enum class TPart { Pass, Half1, Half2 };

void OnePass(benchmark::State& State, CandidateFunction Candidate, TPart Part) {
  const std::size_t N = BenchSubStrings.size();
  const std::size_t H = N / 2;
  try {
    PassOver(Candidate, 0, N, SecondHalfOffsets);  // warm up and detect failures
  } catch (const std::exception& Error) {
    State.SkipWithError(Error.what());
    return;
  }
  for (auto _ : State) {
    if (Part != TPart::Half2) PassOver(Candidate, 0, H, FirstHalfOffsets);
    if (Part != TPart::Half1) PassOver(Candidate, H, N, SecondHalfOffsets);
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

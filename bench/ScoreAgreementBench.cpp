// How well a benchmark score measures a candidate: the time per call that the
// two sub-benchmark scores imply, against Google Benchmark's time per call
// (fastest and median of ten repetitions) of the same candidate over the same
// pairs and offsets. Exits 1 if a score lies more than 5 % off.
//
//   ScoreAgreementBench [candidate names...]   (default: every built candidate
//   among the reference copies and the first copy of each other algorithm)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "measurement/Registry.h"
#include "measurement/SubBenchmarks.h"
#include "measurement/Workload.h"
#include "session/SkavixCore.h"

namespace {

double CallsPerPass(const TSubBenchDefinition& Half) {
  return static_cast<double>(Half.CallsPerPass());
}

// One pass over the half per iteration, through a pointer the compiler
// cannot see through, every result kept.
void PassOverHalf(benchmark::State& State, CandidateFunction Function,
                  const TSubBenchDefinition& Half) {
  for (auto _ : State) {
    for (int J = Half.First; J < Half.End; ++J) {
      for (const std::int32_t Offset : Half.Offsets) {
        CandidateFunction Call = Function;
        benchmark::DoNotOptimize(Call);
        benchmark::DoNotOptimize(Call(BenchSubStrings[static_cast<std::size_t>(J)].Value(),
                                      BenchStrings[static_cast<std::size_t>(J)].Value(), Offset));
      }
    }
  }
  State.counters["calls"] = CallsPerPass(Half);
}

// Nanoseconds per call of the median and of the fastest repetition, by
// benchmark name. The score rests on the fastest of ten runs, so the fastest
// of ten repetitions is its like; the median shows how far noise moves it.
class TPerCallReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    ConsoleReporter::ReportRuns(Runs);
    for (const Run& R : Runs) {
      if (R.run_type != Run::RT_Aggregate) continue;
      const double NsPerCall = R.GetAdjustedRealTime() / R.counters.at("calls").value;
      if (R.aggregate_name == "median") Medians[R.run_name.function_name] = NsPerCall;
      if (R.aggregate_name == "min") Fastest[R.run_name.function_name] = NsPerCall;
    }
  }
  std::map<std::string, double> Medians;
  std::map<std::string, double> Fastest;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TQuietView View;
  TSkavixCore Core(View);
  Core.FormCreate();

  const std::optional<std::vector<int>> Named = NamedCandidates(1, argc, argv);
  if (!Named) return 2;
  std::vector<int> Indexes = *Named;
  if (Indexes.empty()) {
    for (int I = 0; I < CandidateCount; ++I) {
      const std::string Name = CandidateTable[static_cast<std::size_t>(I)].Name;
      if (I < 4 || Name.back() == 'a') {
        Indexes.push_back(I);
      }
    }
  }

  for (const int Index : Indexes) {
    const TCandidateEntry& Entry = CandidateTable[static_cast<std::size_t>(Index)];
    for (const TSubBenchDefinition& Half : SubBenchDefinitions()) {
      benchmark::RegisterBenchmark((std::string(Entry.Name) + "/" + Half.Name).c_str(),
                                   &PassOverHalf, Entry.Function, Half)
          ->Unit(benchmark::kNanosecond)
          ->MinTime(0.25)  // about as long as one timed run of a sub-benchmark
          ->Repetitions(10)
          ->ComputeStatistics(
              "min",
              [](const std::vector<double>& V) { return *std::min_element(V.begin(), V.end()); })
          ->ReportAggregatesOnly(true);
    }
  }

  // Per candidate, Benchmark as the button runs it, then Google Benchmark,
  // then Benchmark again: the load of a shared machine changes by the
  // minute, so the two measurements are taken side by side and the better
  // of the two scores is compared.
  TPerCallReporter Reporter;
  std::map<std::string, std::vector<double>> Scores;
  for (const int Index : Indexes) {
    const std::string Name = CandidateTable[static_cast<std::size_t>(Index)].Name;
    Core.Jobs().SelectIndex(Index);
    std::vector<double>& Best = Scores[Name];
    for (int Round = 0; Round < 2; ++Round) {
      if (Round == 1) benchmark::RunSpecifiedBenchmarks(&Reporter, "^" + Name + "/");
      Core.Jobs().Report().Clear();
      Core.BenchmarkButtonClick();
      const std::string Line = Core.State().Report().Line(0);
      std::printf("score line: %s\n", Line.c_str());
      std::vector<double> Fields;
      std::size_t Pos = Line.find('\t', Line.find('\t') + 1);
      while (Pos != std::string::npos) {
        Fields.push_back(std::strtod(Line.c_str() + Pos + 1, nullptr));
        Pos = Line.find('\t', Pos + 1);
      }
      if (Best.empty()) {
        Best = Fields;
      } else {
        for (std::size_t F = 0; F < Best.size() && F < Fields.size(); ++F) {
          Best[F] = std::min(Best[F], Fields[F]);
        }
      }
    }
  }

  std::printf("\n%-24s %-9s %6s %10s %10s %10s %7s %7s\n", "candidate", "half", "score", "ns/call",
              "gb fastest", "gb median", "ratio", "ratio-m");
  bool AllAgree = true;
  for (const int Index : Indexes) {
    const std::string Name = CandidateTable[static_cast<std::size_t>(Index)].Name;
    const std::vector<double>& Score = Scores[Name];
    std::size_t H = 0;
    for (const TSubBenchDefinition& Half : SubBenchDefinitions()) {
      const double ScoreValue = Score.size() > H ? Score[H] : NAN;
      const double Seconds = ScoreValue / Half.Scale;
      const double NsPerCall = Seconds * 1e9 / (Half.Passes * CallsPerPass(Half));
      const double Fastest = Reporter.Fastest[Name + "/" + Half.Name];
      const double Median = Reporter.Medians[Name + "/" + Half.Name];
      const double Ratio = NsPerCall / Fastest;
      const bool Agrees = std::fabs(Ratio - 1.0) <= 0.05;
      AllAgree = AllAgree && Agrees;
      std::printf("%-24s %-9s %6.0f %10.3f %10.3f %10.3f %7.3f %7.3f %s\n", Name.c_str(), Half.Name,
                  ScoreValue, NsPerCall, Fastest, Median, Ratio, NsPerCall / Median,
                  Agrees ? "" : "(off by more than 5%)");
      ++H;
    }
  }
  benchmark::Shutdown();
  return AllAgree ? 0 : 1;
}

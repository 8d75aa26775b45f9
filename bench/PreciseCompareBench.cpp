// How long comparing two long precise runs takes: two files of ROUNDS
// rounds of SUBJECTS subjects (copies of one algorithm, so that the copies
// are compared as well) are written, then read back and compared as
// `skavix compare A.json B.json` does; the median of REPEATS repetitions of
// each step. With FOLDER the two files stay there for timing the program.
//   PreciseCompareBench [ROUNDS [SUBJECTS [REPEATS [FOLDER]]]]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "comparison/RunComparison.h"
#include "measurement/PreciseAnalysis.h"
#include "measurement/PreciseRunner.h"
#include "measurement/Statistics.h"
#include "results/PreciseFile.h"

namespace {

// A run of Rounds rounds: subject K runs at 100 (1 + K / 100) ns per call
// with a spread of about 2% and one round in eight 40% slower for everyone.
TPreciseRun MadeRun(int Rounds, int Subjects, std::uint64_t Seed) {
  TSplitMix64 Generator(Seed);
  const auto Noise = [&Generator] {
    return 0.98 + 0.04 * static_cast<double>(Generator.Below(1000000)) / 1e6;
  };
  TPreciseRun Run;
  Run.Context.Rounds = Rounds;
  Run.Context.Seed = Seed;
  Run.Context.CalibrationIterations = 1000000;
  Run.Context.Verdicts = TVerdictSeries::Normalised;
  Run.Context.TargetHalfWidthPercent = 0.5;
  std::vector<double> Slowness(static_cast<std::size_t>(Rounds));
  for (double& Factor : Slowness) Factor = Generator.Below(8) == 0 ? 1.4 : 1.0;
  for (int R = 0; R < Rounds; ++R) Run.Context.CalibrationNs.push_back(5e5 * Noise());
  for (int K = 0; K < Subjects; ++K) {
    TSubjectResult Subject;
    Subject.Subject.Name = "Bench_" + std::string(1, static_cast<char>('a' + K % 4));
    if (K >= 4) Subject.Subject.Name = "Bench" + std::to_string(K / 4) + "_" + char('a' + K % 4);
    for (int R = 1; R <= Rounds; ++R) {
      Subject.Rounds.push_back(R);
      const double Slow = Slowness[static_cast<std::size_t>(R - 1)];
      for (std::size_t B = 0; B < 2; ++B) {
        const double Centre = 100.0 * (1.0 + K / 100.0) * (B == 0 ? 1.0 : 5.0);
        Subject.SubBench[B].Raw.SamplesNs.push_back(Centre * Slow * Noise());
      }
    }
    Run.Subjects.push_back(std::move(Subject));
  }
  Run.Context.RelativeTo = Run.Subjects.front().Subject.Name;
  AnalysePrecise(Run);
  return Run;
}

double Seconds(std::chrono::steady_clock::time_point Since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Since).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int Rounds = argc > 1 ? std::atoi(argv[1]) : 600000;
  const int Subjects = argc > 2 ? std::atoi(argv[2]) : 2;
  const int Repeats = argc > 3 ? std::atoi(argv[3]) : 3;
  const std::string Folder = argc > 4 ? argv[4] : "";
  if (Rounds < 1 || Subjects < 1 || Repeats < 1) {
    std::fprintf(stderr, "usage: %s [ROUNDS [SUBJECTS [REPEATS [FOLDER]]]]\n", argv[0]);
    return 2;
  }
  const std::string Base =
      Folder.empty() ? "/tmp/skavix-compare-bench-" + std::to_string(getpid()) : Folder + "/run";
  const std::array<std::string, 2> Paths = {Base + "-a.json", Base + "-b.json"};
  for (std::size_t Side = 0; Side < 2; ++Side) {
    std::ofstream Out(Paths[Side], std::ios::binary | std::ios::trunc);
    Out << PreciseRunToJson(MadeRun(Rounds, Subjects, 11 + Side)).dump() << '\n';
    if (!Out) {
      std::fprintf(stderr, "cannot write %s\n", Paths[Side].c_str());
      return 1;
    }
  }
  std::vector<double> Reading;
  std::vector<double> Comparing;
  std::vector<double> Relative;
  for (int Repeat = 0; Repeat < Repeats; ++Repeat) {
    auto Start = std::chrono::steady_clock::now();
    const TPreciseRun A = PreciseRunFromJson(ReadJsonDocument(Paths[0]));
    const TPreciseRun B = PreciseRunFromJson(ReadJsonDocument(Paths[1]));
    Reading.push_back(Seconds(Start));
    Start = std::chrono::steady_clock::now();
    const TRunComparison Times = CompareRuns(A, B, 2.0, 0.05, false);
    Comparing.push_back(Seconds(Start));
    Start = std::chrono::steady_clock::now();
    const TRunComparison Relatives = CompareRuns(A, B, 2.0, 0.05, true);
    Relative.push_back(Seconds(Start));
    if (Times.Rows.empty() || Relatives.Rows.empty()) return 1;
  }
  std::printf(
      "%d rounds x %d subjects, median of %d: reading and analysing both files %.2f s, "
      "comparing times %.2f s, comparing relative figures %.2f s, in all %.2f s\n",
      Rounds, Subjects, Repeats, Median(Reading), Median(Comparing), Median(Relative),
      Median(Reading) + Median(Comparing));
  if (Folder.empty()) {
    for (const std::string& Path : Paths) std::remove(Path.c_str());
  }
  return 0;
}

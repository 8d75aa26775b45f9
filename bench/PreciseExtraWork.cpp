// Writes one precise run of the named candidates and the baselines in which
// the first named candidate does PERCENT more work: every call searches once,
// and one call in 100/PERCENT searches a second time (0: the same wrapper,
// no extra search, for the run it is compared with). Two such runs at
// different times, with 0 and with 3, must be told apart by
// `skavix compare A.json B.json` (relative figures), and two with 0 not.
//   PreciseExtraWork BUDGET_SECONDS PERCENT SEED OUT.json NAME...
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "BenchSupport.h"
#include "measurement/BaselineSubjects.h"
#include "measurement/PreciseAnalysis.h"
#include "measurement/PreciseRunner.h"
#include "measurement/Workload.h"
#include "results/PreciseFile.h"
#include "sysinfo/SystemInfoUnit.h"

namespace {

volatile CandidateFunction Inner = nullptr;
// Calls between two extra searches (0: none).
volatile int Every = 0;
int Calls = 0;

std::int32_t WithExtraWork(CountedString SubStr, CountedString S, std::int32_t Offset) {
  if (Every > 0 && ++Calls >= Every) {
    Calls = 0;
    static_cast<void>(Inner(SubStr, S, Offset));
  }
  return Inner(SubStr, S, Offset);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s BUDGET_SECONDS PERCENT SEED OUT.json NAME...\n", argv[0]);
    return 2;
  }
  const double Percent = std::atof(argv[2]);
  const std::optional<std::vector<int>> Indexes = NamedCandidates(5, argc, argv);
  if (!Indexes || Percent < 0.0) return 2;
  BuildBenchmarkWorkload();
  std::vector<TPreciseSubject> Subjects = CandidateSubjects(*Indexes);
  Inner = Subjects.front().Function;
  Every = Percent > 0.0 ? static_cast<int>(std::lround(100.0 / Percent)) : 0;
  Subjects.front().Function = &WithExtraWork;
  const std::vector<TPreciseSubject> Baselines = BaselineSubjects();
  Subjects.insert(Subjects.end(), Baselines.begin(), Baselines.end());
  TPreciseOptions Options;
  Options.BudgetSeconds = std::atof(argv[1]);
  Options.Seed = std::strtoull(argv[3], nullptr, 10);
  TPreciseRun Run = RunPrecise(Subjects, Options);
  Run.Context.ProgramVersion = ProgramVersionText();
  Run.Context.Processor = ProcessorDescription();
  std::ofstream Out(argv[4], std::ios::binary | std::ios::trunc);
  Out << PreciseRunToJson(Run).dump(1) << '\n';
  Out.close();
  if (!Out) {
    std::fprintf(stderr, "cannot write %s\n", argv[4]);
    return 1;
  }
  std::printf("%d rounds in %.1f s (%s); %s does %.3g%% more work (one extra search in %d calls)\n",
              Run.Context.Rounds, Run.Context.ElapsedSeconds, Run.Context.StopReason.c_str(),
              Subjects.front().Name.c_str(), Every > 0 ? 100.0 / Every : 0.0, Every);
  return 0;
}

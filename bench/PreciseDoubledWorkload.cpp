// Writes two precise runs, A and B, of the named candidates (measured in one
// interleaved run, each twice): in B the first candidate calls the search
// twice per call, so `skavix compare A B` must flag it at about 2x and
// nothing else.
//   PreciseDoubledWorkload BUDGET_SECONDS A.json B.json NAME...
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "BenchSupport.h"
#include "measurement/PreciseAnalysis.h"
#include "measurement/PreciseRunner.h"
#include "measurement/Workload.h"
#include "results/PreciseFile.h"
#include "sysinfo/SystemInfoUnit.h"

namespace {

volatile CandidateFunction Inner = nullptr;

// Twice the work of Inner, with Inner's result.
std::int32_t Doubled(CountedString SubStr, CountedString S, std::int32_t Offset) {
  static_cast<void>(Inner(SubStr, S, Offset));
  return Inner(SubStr, S, Offset);
}

bool Write(const TPreciseRun& Run, const char* Path) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out << PreciseRunToJson(Run).dump(1) << '\n';
  Out.close();
  return static_cast<bool>(Out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s BUDGET_SECONDS A.json B.json NAME...\n", argv[0]);
    return 2;
  }
  const std::optional<std::vector<int>> Indexes = NamedCandidates(4, argc, argv);
  if (!Indexes) return 2;
  BuildBenchmarkWorkload();
  const std::vector<TPreciseSubject> Named = CandidateSubjects(*Indexes);
  Inner = Named.front().Function;
  std::vector<TPreciseSubject> Subjects;
  for (std::size_t K = 0; K < Named.size(); ++K) {
    TPreciseSubject A = Named[K];
    A.Name = "A:" + A.Name;
    TPreciseSubject B = Named[K];
    B.Name = "B:" + B.Name;
    if (K == 0) B.Function = &Doubled;
    Subjects.push_back(A);
    Subjects.push_back(B);
  }
  TPreciseOptions Options;
  Options.BudgetSeconds = std::atof(argv[1]);
  Options.Seed = 14;
  TPreciseRun Both = RunPrecise(Subjects, Options);
  Both.Context.ProgramVersion = ProgramVersionText();
  Both.Context.Processor = ProcessorDescription();
  std::array<TPreciseRun, 2> Runs;
  for (std::size_t Side = 0; Side < 2; ++Side) {
    Runs[Side].Context = Both.Context;
    const std::string Prefix = Side == 0 ? "A:" : "B:";
    for (TSubjectResult Subject : Both.Subjects) {
      if (Subject.Subject.Name.rfind(Prefix, 0) != 0) continue;
      Subject.Subject.Name.erase(0, 2);
      Runs[Side].Subjects.push_back(std::move(Subject));
    }
    AnalysePrecise(Runs[Side]);
  }
  if (!Write(Runs[0], argv[2]) || !Write(Runs[1], argv[3])) {
    std::fprintf(stderr, "cannot write the runs\n");
    return 1;
  }
  std::printf("%d rounds in %.1f s; first candidate doubled in B: %s\n", Both.Context.Rounds,
              Both.Context.ElapsedSeconds, Named.front().Name.c_str());
  return 0;
}

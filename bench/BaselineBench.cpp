// The baselines against the candidates on the benchmark's own loop, measured
// by the precise run (interleaved rounds, intervals of the medians):
//   BaselineBench [SECONDS] [CANDIDATE ...]
// Without candidates: the reference Skavix_Ref_a, the three candidates with
// the lowest median over both sub-benchmarks in a first, short run of every
// algorithm's copy a, and Skavix_WPN_IA32_1_a. Prints ns per call and GB/s (bytes of the strings
// searched from the offset on, per second) for both sub-benchmarks, each with
// its 95% interval, and the ratios the baselines are held to.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "measurement/BaselineSubjects.h"
#include "measurement/PreciseAnalysis.h"
#include "measurement/PreciseRunner.h"
#include "measurement/SubBenchmarks.h"
#include "measurement/Workload.h"

namespace {

// Bytes from the offset to the end of S, averaged over one pass's calls.
double BytesPerCall(const TSubBenchDefinition& Definition) {
  double Bytes = 0;
  for (int J = Definition.First; J < Definition.End; ++J) {
    for (const std::int32_t Offset : Definition.Offsets) {
      Bytes += std::max(0, BenchStrings[static_cast<std::size_t>(J)].Length() - Offset + 1);
    }
  }
  return Bytes / Definition.CallsPerPass();
}

TPreciseRun Measure(const std::vector<TPreciseSubject>& Subjects, double Seconds) {
  TPreciseOptions Options;
  Options.BudgetSeconds = Seconds;
  Options.TargetHalfWidthPercent = 0.5;
  return RunPrecise(Subjects, Options);
}

double MedianNs(const TPreciseRun& Run, const TSubjectResult& Subject, int SubBench) {
  return VerdictSeries(Run, Subject, SubBench).Summary.Median;
}

}  // namespace

int main(int argc, char** argv) {
  const double Seconds = argc > 1 ? std::atof(argv[1]) : 120.0;
  BuildBenchmarkWorkload();
  std::vector<int> Indexes;
  if (argc > 2) {
    const std::optional<std::vector<int>> Named = NamedCandidates(2, argc, argv);
    if (!Named) return 2;
    Indexes = *Named;
  } else {
    // Copy a of every algorithm, briefly, to find the fastest three.
    std::vector<int> Firsts;
    for (int I = 0; I < CandidateCount; ++I) {
      const std::string Name = CandidateTable[static_cast<std::size_t>(I)].Name;
      if (Name.ends_with("_a")) Firsts.push_back(I);
    }
    const TPreciseRun Quick = Measure(CandidateSubjects(Firsts), Seconds / 6);
    std::vector<std::pair<double, int>> Order;
    for (std::size_t K = 0; K < Quick.Subjects.size(); ++K) {
      const TSubjectResult& Subject = Quick.Subjects[K];
      if (Subject.Failed) continue;
      Order.emplace_back(MedianNs(Quick, Subject, 0) * 328 + MedianNs(Quick, Subject, 1) * 581,
                         Firsts[K]);
    }
    std::sort(Order.begin(), Order.end());
    Indexes.push_back(CandidateIndexOf("Skavix_Ref_a"));
    for (std::size_t K = 0; K < 3 && K < Order.size(); ++K) Indexes.push_back(Order[K].second);
    // The targets are set against this one.
    const int Wpn = CandidateIndexOf("Skavix_WPN_IA32_1_a");
    if (std::find(Indexes.begin(), Indexes.end(), Wpn) == Indexes.end()) Indexes.push_back(Wpn);
  }
  std::vector<TPreciseSubject> Subjects = CandidateSubjects(Indexes);
  const std::vector<TPreciseSubject> Baselines = BaselineSubjects();
  Subjects.insert(Subjects.end(), Baselines.begin(), Baselines.end());
  const TPreciseRun Run = Measure(Subjects, Seconds);

  const std::array<TSubBenchDefinition, 2> Definitions = SubBenchDefinitions();
  const double Bytes[2] = {BytesPerCall(Definitions[0]), BytesPerCall(Definitions[1])};
  std::printf("%d rounds, %.0f s, stop: %s; calibration CV %.2f%%%s%s\n", Run.Context.Rounds,
              Run.Context.ElapsedSeconds, Run.Context.StopReason.c_str(),
              Run.Context.Calibration.CvPercent, Run.Context.NoiseVerdict.empty() ? "" : "; ",
              Run.Context.NoiseVerdict.c_str());
  std::printf("bytes per call from the offset on: SubBench1 %.1f, SubBench2 %.1f\n", Bytes[0],
              Bytes[1]);
  std::printf(
      "| subject | kind | SubBench1 ns/call [95%%] | GB/s | SubBench2 ns/call [95%%] | GB/s |\n");
  std::printf("|---|---|---|---|---|---|\n");
  std::map<std::string, std::array<double, 2>> Medians;
  for (const TSubjectResult& Subject : Run.Subjects) {
    if (Subject.Failed) {
      std::printf("| %s | %s | failed: %s | | | |\n", Subject.Subject.Name.c_str(),
                  SubjectKindName(Subject.Subject.Kind), Subject.Error.c_str());
      continue;
    }
    std::printf("| %s | %s |", Subject.Subject.Name.c_str(), SubjectKindName(Subject.Subject.Kind));
    for (int B = 0; B < 2; ++B) {
      const TSampleSummary& S = VerdictSeries(Run, Subject, B).Summary;
      Medians[Subject.Subject.Name][static_cast<std::size_t>(B)] = S.Median;
      std::printf(" %.2f [%.2f, %.2f] | %.2f |", S.Median, S.MedianInterval.Low,
                  S.MedianInterval.High, Bytes[B] / S.Median);
    }
    std::printf("\n");
  }
  // The targets: AVX2 <= 0.15 x WPN and <= 0.9 x the best candidate on
  // SubBench1; SSE2 <= 0.25 x WPN on SubBench2.
  double BestSub1 = 1e300;
  std::string BestName;
  for (const TSubjectResult& Subject : Run.Subjects) {
    if (Subject.Failed || Subject.Subject.Kind != TSubjectKind::Candidate) continue;
    if (Medians[Subject.Subject.Name][0] < BestSub1) {
      BestSub1 = Medians[Subject.Subject.Name][0];
      BestName = Subject.Subject.Name;
    }
  }
  const auto Ratio = [&Medians](const std::string& A, const std::string& B, int Bench) {
    if (!Medians.contains(A) || !Medians.contains(B)) return -1.0;
    return Medians[A][static_cast<std::size_t>(Bench)] /
           Medians[B][static_cast<std::size_t>(Bench)];
  };
  std::printf("AVX2 / Skavix_WPN_IA32_1_a on SubBench2: %.3f (target 0.15)\n",
              Ratio("Baseline_AVX2", "Skavix_WPN_IA32_1_a", 1));
  std::printf("SSE2 / Skavix_WPN_IA32_1_a on SubBench2: %.3f (target 0.25)\n",
              Ratio("Baseline_SSE2", "Skavix_WPN_IA32_1_a", 1));
  std::printf("AVX2 / %s (best candidate here on SubBench1): %.3f (target 0.9)\n", BestName.c_str(),
              Ratio("Baseline_AVX2", BestName, 0));
  std::printf("SSE2 / %s on SubBench1: %.3f\n", BestName.c_str(),
              Ratio("Baseline_SSE2", BestName, 0));
  return 0;
}

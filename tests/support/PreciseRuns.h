// Precise runs made from given samples, without a clock: the analysis and
// the comparisons are functions of a run's samples, so their tests build
// the runs they need.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "measurement/PreciseAnalysis.h"
#include "measurement/Statistics.h"
#include "measurement/Sweep.h"

namespace precise_test {

// A run built from samples: subject K's samples in both sub-benchmarks,
// rounds 1 .. n, a steady calibration.
inline TPreciseRun MadeRun(
    const std::vector<std::pair<std::string, std::vector<double>>>& Samples) {
  TPreciseRun Run;
  std::size_t Rounds = 0;
  for (const auto& [Name, Values] : Samples) {
    TSubjectResult Result;
    Result.Subject.Name = Name;
    for (auto& Measurement : Result.SubBench) Measurement.Raw.SamplesNs = Values;
    Result.Rounds.resize(Values.size());
    std::iota(Result.Rounds.begin(), Result.Rounds.end(), 1);
    Rounds = std::max(Rounds, Values.size());
    Run.Subjects.push_back(Result);
  }
  Run.Context.Rounds = static_cast<int>(Rounds);
  Run.Context.CalibrationNs.assign(Rounds, 5e6);
  Run.Context.TargetHalfWidthPercent = 1.0;
  AnalysePrecise(Run);
  return Run;
}

// n values around Centre with a spread of about +-1%, in a fixed order.
inline std::vector<double> Around(double Centre, int Count, std::uint64_t Seed) {
  TSplitMix64 Generator(Seed);
  std::vector<double> Values;
  Values.reserve(static_cast<std::size_t>(Count));
  for (int K = 0; K < Count; ++K) {
    Values.push_back(Centre * (0.99 + 0.02 * static_cast<double>(Generator.Below(1000)) / 1000.0));
  }
  return Values;
}

// A run in which every subject's samples of round r are multiplied by
// Host[r - 1] (the host's speed in that round); Anchor is the relative anchor.
inline TPreciseRun HostRun(const std::vector<std::pair<std::string, double>>& Centres,
                           const std::vector<double>& Host, std::uint64_t Seed,
                           const std::string& Anchor) {
  std::vector<std::pair<std::string, std::vector<double>>> Samples;
  for (const auto& [Name, Centre] : Centres) {
    std::vector<double> Values = Around(Centre, static_cast<int>(Host.size()), Seed++);
    for (std::size_t K = 0; K < Values.size(); ++K) Values[K] *= Host[K];
    Samples.emplace_back(Name, Values);
  }
  TPreciseRun Run = MadeRun(Samples);
  Run.Context.RelativeTo = Anchor;
  AnalysePrecise(Run);
  return Run;
}

// A run of algorithm Of's sweep copies and copies whose samples are
// Base(offset, sub-benchmark) with a small fixed jitter.
inline TPreciseRun SweepRun(const std::string& Of, const std::function<double(int, int)>& Base,
                            int Samples = 24) {
  TPreciseRun Run;
  Run.Context.Rounds = Samples;
  Run.Context.StopReason = "round limit";
  Run.Context.TargetHalfWidthPercent = 1.0;
  for (const TPreciseSubject& Subject : SweepSubjects(Of, true)) {
    TSubjectResult Result;
    Result.Subject = Subject;
    for (int K = 0; K < Samples; ++K) {
      Result.Rounds.push_back(K + 1);
      for (int B = 0; B < 2; ++B) {
        const double Jitter = 1.0 + 0.001 * static_cast<double>((K * 7) % 11);
        Result.SubBench[static_cast<std::size_t>(B)].Raw.SamplesNs.push_back(
            Base(*Subject.EntryOffsetMod64, B) * Jitter);
      }
    }
    Run.Subjects.push_back(Result);
  }
  AnalysePrecise(Run);
  return Run;
}

// A run of an anchor and three subjects (only "Sensitive" where OfTwo) in
// the host's two states: round r runs Factor times as slow where Slow(r)
// (the anchor alone where AnchorOnly), and then "Sensitive" by 8% more than
// the rest (relative figures differ between the host's states); "Changed"
// does Work times its work.
struct TStatesRun {
  int Rounds = 200;
  std::function<bool(int)> Slow;
  double Factor = 1.6;
  double Work = 1.0;
  bool AnchorOnly = false;
  std::uint64_t Seed = 1;
  bool OfTwo = false;
};
inline TPreciseRun StatesRun(const TStatesRun& Made) {
  const std::vector<std::pair<std::string, double>> Centres = {
      {"Anchor", 50}, {"Same", 100}, {"Sensitive", 150}, {"Changed", 200 * Made.Work}};
  std::vector<std::pair<std::string, std::vector<double>>> Samples;
  std::uint64_t Seed = Made.Seed;
  for (const auto& [Name, Centre] : Centres) {
    if (Made.OfTwo && Name != "Anchor" && Name != "Sensitive") continue;
    std::vector<double> Values = Around(Centre, Made.Rounds, Seed++);
    for (int Round = 1; Round <= Made.Rounds; ++Round) {
      if (!Made.Slow(Round) || (Made.AnchorOnly && Name != "Anchor")) continue;
      Values[static_cast<std::size_t>(Round - 1)] *=
          Made.Factor * (Name == "Sensitive" ? 1.08 : 1.0);
    }
    Samples.emplace_back(Name, Values);
  }
  TPreciseRun Run = MadeRun(Samples);
  Run.Context.RelativeTo = "Anchor";
  AnalysePrecise(Run);
  return Run;
}

// SubBench1 is 25% slower at offsets 32 to 44; SubBench2 is flat.
inline double SlowSecondHalfLine(int Offset, int SubBench) {
  if (SubBench == 1) return 200.0;
  return Offset >= 32 && Offset < 48 ? 125.0 + Offset / 4.0 : 100.0 + Offset / 4.0;
}

}  // namespace precise_test

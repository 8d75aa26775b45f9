/*
 * Builds in memory the JSON documents of a made-up benchmark history, one precise run per build
 * and machine, for tests to import. Each sample is a subject's nominal time multiplied by a
 * machine factor, a run-wide factor, a subject factor, sample jitter and sometimes an outlier. All
 * the noise comes from one generator with a fixed seed, consumed in loop order, so adding,
 * removing or reordering a draw changes every figure after it. Raw samples go in first, then the
 * analysis runs over them, then the run is serialised.
 */
#include "database/HistoryFixture.h"

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <random>
#include <set>

#include "measurement/PreciseAnalysis.h"
#include "measurement/PreciseRun.h"
#include "measurement/PreciseRunner.h"
#include "results/PreciseFile.h"

namespace {

const std::array<const char*, 2> Processors = {
    "AMD EPYC (AuthenticAMD, type 0, family 019, model 01, stepping 1), 2445.4 MHz, 15 CPU "
    "cores, 1 physical CPUs",
    "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz (GenuineIntel, type 0, family 6, model 9E, stepping "
    "A), 3192.0 MHz, 12 logical CPUs, 6 CPU cores, 1 physical CPUs"};

struct TFixtureSubject {
  const char* Name;
  TSubjectKind Kind;
  std::array<double, 2> Ns;  // ns per call of SubBench1 and SubBench2
};

const std::array<TFixtureSubject, 6> Subjects = {{
    {"Skavix_Ref_a", TSubjectKind::Candidate, {310.0, 2400.0}},
    {"Skavix_MVR_Pas_20_a", TSubjectKind::Candidate, {62.0, 510.0}},
    {"Skavix_MVR_Pas_21_a", TSubjectKind::Candidate, {58.0, 470.0}},
    {"Skavix_MVR_Pas_21_b", TSubjectKind::Candidate, {59.0, 474.0}},
    {"Skavix_WPN_IA32_1_a", TSubjectKind::Candidate, {49.0, 520.0}},
    {"Baseline_AVX2", TSubjectKind::Baseline, {21.0, 160.0}},
}};

constexpr int Rounds = 15;

// The builds whose run caught the host in its slow state, per machine, and
// the one build where one subject alone ran slow.
const std::array<std::set<std::size_t>, 2> SlowHost = {{{12, 41}, {7, 23}}};
constexpr std::size_t OneSubjectSlowBuild = 18;

// Months advance every 28 builds, so the day stays within 1 to 28 and is valid in any month: build
// 28 gives 2027-01-28, build 29 gives 2027-02-01. The hour keeps the two machines' runs of one
// build apart. Build counts from 1; zero would wrap around in the unsigned subtraction.
std::string Date(std::size_t Build, std::size_t Machine) {
  std::array<char, 40> Text{};
  std::snprintf(Text.data(), Text.size(), "2027-%02zu-%02zuT%02zu:00:00+0000", 1 + (Build - 1) / 28,
                1 + (Build - 1) % 28, 2 + Machine);
  return Text.data();
}

}  // namespace

// Same order as Processors, since one index picks from both: family 019 and model 9E there are
// hexadecimal, 25 and 158 in the tags.
std::vector<std::string> HistoryFixtureMachines() {
  return {"AMD_F25_M1", "Intel_F6_M158"};
}

std::vector<std::string> HistoryFixtureSubjects() {
  std::vector<std::string> Out;
  Out.reserve(Subjects.size());
  for (const TFixtureSubject& S : Subjects) Out.emplace_back(S.Name);
  return Out;
}

std::string HistoryFixtureVersion(std::size_t Build) {
  return "2.0." + std::to_string(Build);
}

std::vector<THistoryFixtureRun> HistoryFixture() {
  std::mt19937_64 Random(20261231);
  std::normal_distribution<double> Unit(0.0, 1.0);
  std::uniform_real_distribution<double> Uniform(0.0, 1.0);
  // A factor around 1 that can't turn negative: a draw of 1.0 at 2 percent gives about 1.020.
  const auto Jitter = [&](double Percent) { return std::exp(Unit(Random) * Percent / 100.0); };
  std::vector<THistoryFixtureRun> Out;
  for (std::size_t Machine = 0; Machine < 2; ++Machine) {
    for (std::size_t Build = 1; Build <= HistoryFixtureBuilds; ++Build) {
      TPreciseRun Run;
      TPreciseContext& C = Run.Context;
      C.ProgramVersion = HistoryFixtureVersion(Build);
      C.Processor = Processors.at(Machine);
      C.DateTime = Date(Build, Machine);
      C.Seed = Build;
      C.Rounds = Rounds;
      C.PassesPerSample = {1, 1};
      C.CallsPerPass = {3280, 581};
      C.BudgetSeconds = 10.0;
      C.ElapsedSeconds = 10.0;
      C.StopReason = "budget spent";
      C.CalibrationIterations = 1000;
      C.RelativeTo = DefaultRelativeAnchor;
      // Drawn once per run and applied to the calibration samples as well as every subject, so a
      // slow host shows in both.
      const double Host = (SlowHost.at(Machine).contains(Build) ? 1.35 : 1.0) * Jitter(0.7);
      for (int R = 0; R < Rounds; ++R) C.CalibrationNs.push_back(1000.0 * Host * Jitter(1.0));
      for (const TFixtureSubject& S : Subjects) {
        TSubjectResult Result;
        Result.Subject.Name = S.Name;
        Result.Subject.Kind = S.Kind;
        double Factor = Host * Jitter(0.8);
        // Compared as std::string, because == on two const char* would compare addresses.
        if (Machine == 0 && Build == OneSubjectSlowBuild && std::string(S.Name) == "Skavix_Ref_a")
          Factor *= 1.08;
        // A prefix match, so both Skavix_MVR_Pas_21_a and _b slow down; the nominal 58.0 ns
        // becomes 60.9 from build 30 on.
        if (Machine == 0 && Build >= HistoryFixtureSlowdownBuild &&
            std::string(S.Name).rfind(HistoryFixtureSlowed, 0) == 0)
          Factor *= 1.05;
        for (int R = 1; R <= Rounds; ++R) Result.Rounds.push_back(R);
        for (std::size_t B = 0; B < 2; ++B) {
          for (int R = 0; R < Rounds; ++R) {
            // About one sample in ten is stretched by 1.2 to 1.5; the second draw is made only for
            // those.
            const double Outlier = Uniform(Random) < 0.1 ? 1.2 + 0.3 * Uniform(Random) : 1.0;
            Result.SubBench.at(B).Raw.SamplesNs.push_back(S.Ns.at(B) * (Machine == 1 ? 0.8 : 1.0) *
                                                          Factor * Jitter(2.0) * Outlier);
          }
        }
        Run.Subjects.push_back(std::move(Result));
      }
      AnalysePrecise(Run);  // its figures, as precise writes them
      Out.push_back(
          {"history-" + HistoryFixtureMachines()[Machine] + "-" + std::to_string(Build) + ".json",
           PreciseRunToJson(Run).dump()});
    }
  }
  return Out;
}

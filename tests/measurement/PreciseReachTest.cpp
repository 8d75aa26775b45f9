#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "measurement/PreciseAnalysis.h"
#include "measurement/PreciseReach.h"
#include "measurement/PreciseRunner.h"
#include "measurement/SubBenchmarks.h"
#include "measurement/Workload.h"
#include "platform/PerformanceCounter.h"
#include "support/PreciseRuns.h"

namespace {

using precise_test::Around;

// Samples around 100 ns (+-1%) whose host ran Shift slower in the second
// half of the rounds.
std::vector<double> ShiftedHalfWay(int Count, double Shift, std::uint64_t Seed) {
  std::vector<double> Samples = Around(100.0, Count, Seed);
  for (std::size_t K = Samples.size() / 2; K < Samples.size(); ++K) Samples[K] *= 1.0 + Shift;
  return Samples;
}

// Samples around 100 ns whose host ran 3% slower in every third of
// Stretches equal stretches of the rounds.
std::vector<double> Swinging(int Count, int Stretches, std::uint64_t Seed) {
  std::vector<double> Samples = Around(100.0, Count, Seed);
  for (std::size_t K = 0; K < Samples.size(); ++K) {
    if (K * static_cast<std::size_t>(Stretches) / Samples.size() % 3 == 2) Samples[K] *= 1.03;
  }
  return Samples;
}

// A run of the subjects' samples whose rounds end evenly over Seconds, its
// target Target percent after a least span of 30 s.
TPreciseRun TimedRun(const std::vector<std::pair<std::string, std::vector<double>>>& Samples,
                     double Seconds, double Target) {
  TPreciseRun Run = precise_test::MadeRun(Samples);
  const std::size_t Rounds = static_cast<std::size_t>(Run.Context.Rounds);
  for (std::size_t K = 0; K < Rounds; ++K) {
    Run.Context.RoundEndSeconds.push_back(Seconds * static_cast<double>(K + 1) /
                                          static_cast<double>(Rounds));
  }
  Run.Context.LeastSpanSeconds = 30.0;
  Run.Context.TargetHalfWidthPercent = Target;
  AnalysePrecise(Run);
  return Run;
}

}  // namespace

// More rounds narrow each stretch's median, not how far the stretches lie
// apart: of the interval for another run, a host that changed half way
// leaves nearly all as lasting, and it does not fall with longer stretches;
// rounds' noise alone leaves little; a host that swings faster than the
// stretches differs less between long stretches than between short ones.
// Four times the rounds leave the lasting part as it was.
TEST(PreciseReach, TheLastingPartIsWhatTheStretchesDifferByBeyondTheirNoise) {
  const struct {
    const char* Name;
    std::vector<double> Samples;
    double LeastShare, MostShare;  // lasting over the whole half-width
    double LeastFalloff, MostFalloff;
  } Cases[] = {
      {"steady", Around(100.0, 1200, 11), 0.0, 0.5, 0.0, 1.0},
      {"steady, four times the rounds", Around(100.0, 4800, 11), 0.0, 0.5, 0.0, 1.0},
      {"host 3% slower half way", ShiftedHalfWay(1200, 0.03, 11), 0.9, 1.0, 0.0, 0.0},
      {"host 3% slower half way, four times the rounds", ShiftedHalfWay(4800, 0.03, 11), 0.95, 1.0,
       0.0, 0.0},
      {"host swinging within the stretches", Swinging(2400, 12, 11), 0.5, 1.0, 0.5, 1.0},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TPreciseRun Run = TimedRun({{"Subject", Case.Samples}}, 60.0, 0.5);
    const TSeries& Series = Run.Subjects[0].SubBench[0].Raw;
    ASSERT_TRUE(Series.Span.has_value());
    const double Share = Series.SpanLastingPercent / Series.SpanHalfWidthPercent();
    EXPECT_GE(Share, Case.LeastShare) << Series.SpanLastingPercent;
    EXPECT_LE(Share, Case.MostShare) << Series.SpanLastingPercent;
    EXPECT_GE(Series.SpanParts.Falloff, Case.LeastFalloff);
    EXPECT_LE(Series.SpanParts.Falloff, Case.MostFalloff);
  }
  const TPreciseRun Few = TimedRun({{"S", ShiftedHalfWay(1200, 0.03, 5)}}, 60.0, 0.5);
  const TPreciseRun Many = TimedRun({{"S", ShiftedHalfWay(4800, 0.03, 5)}}, 60.0, 0.5);
  const TSeries& Before = Few.Subjects[0].SubBench[0].Raw;
  const TSeries& After = Many.Subjects[0].SubBench[0].Raw;
  EXPECT_NEAR(After.SpanLastingPercent, Before.SpanLastingPercent, 0.1 * Before.SpanLastingPercent);
  // Without times there is neither.
  const TPreciseRun Untimed = TimedRun({{"S", ShiftedHalfWay(1200, 0.03, 5)}}, 0.0, 0.5);
  EXPECT_EQ(Untimed.Subjects[0].SubBench[0].Raw.SpanLastingPercent, 0.0);
}

// A subject is out of reach where its lasting part alone stands at the
// target, or where the rest narrows to it only after the budget or the
// horizon; never before the least span, within the target, or with a target
// of 0.
TEST(PreciseReach, ASubjectIsOutOfReachOnlyWhereMoreRoundsCannotReachTheTarget) {
  const std::vector<double> Steady = Around(100.0, 1200, 3);
  const std::vector<double> Shifted = ShiftedHalfWay(1200, 0.03, 3);
  // Three quarters of what the steady subject reached: four times the
  // rounds narrow its interval by half.
  const TPreciseRun Reached = TimedRun({{"Subject", Steady}}, 60.0, 0.5);
  const TSeries& Series = Reached.Subjects[0].SubBench[0].Raw;
  const double Near =
      0.75 * std::max(Series.Summary.HalfWidthPercent(), Series.SpanHalfWidthPercent());
  const struct {
    const char* Name;
    const std::vector<double>* Samples;
    double Seconds, Target, Remaining;
    bool OutOfReach;
  } Cases[] = {
      {"lasting beyond the target", &Shifted, 60.0, 1.0, 1e6, true},
      {"lasting beyond, before the least span", &Shifted, 20.0, 1.0, 1e6, false},
      {"lasting beyond, target 0", &Shifted, 60.0, 0.0, 1e6, false},
      {"within the target", &Steady, 60.0, 1.0, 0.0, false},
      {"narrowing, time enough", &Steady, 60.0, Near, 1e6, false},
      {"narrowing, the budget ends first", &Steady, 60.0, Near, 1.0, true},
      {"narrowing, beyond the horizon", &Steady, 60.0, Near / 4.0, 1e6, true},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TPreciseRun Run = TimedRun({{"Subject", *Case.Samples}}, Case.Seconds, Case.Target);
    EXPECT_EQ(TargetOutOfReach(Run, Run.Subjects[0], Case.Seconds, Case.Remaining),
              Case.OutOfReach);
  }
  // The run goes on while one subject short of the target may still reach it.
  const TPreciseRun Mixed = TimedRun({{"A", Shifted}, {"B", Shifted}, {"C", Steady}}, 60.0, Near);
  EXPECT_EQ(SubjectsOutOfReach(Mixed, 60.0, 1e6), 0);
  EXPECT_EQ(SubjectsOutOfReach(Mixed, 60.0, 1.0), 3);
  const TPreciseRun Settled = TimedRun({{"A", Shifted}, {"C", Steady}}, 60.0, 1.0);
  EXPECT_EQ(SubjectsOutOfReach(Settled, 60.0, 1e6), 1);
}

namespace {

// A clock whose every reading lies a millisecond after the one before (the
// calibration's probe: a second, so that the kernel stays short), in a host
// that runs 10% slower in every third stretch of Period seconds: each sample
// takes one reading's step, so the subject's speed follows the host's state.
class TSwingingCounter final : public ICounterSource {
 public:
  explicit TSwingingCounter(double Period)
      : Period(static_cast<std::int64_t>(Period * 1e9)), Previous(SetCounterSource(this)) {}
  ~TSwingingCounter() override { SetCounterSource(Previous); }
  TSwingingCounter(const TSwingingCounter&) = delete;
  TSwingingCounter& operator=(const TSwingingCounter&) = delete;
  bool ReadCounter(std::int64_t& Value) override {
    const bool Slow = (Now / Period) % 3 == 1;
    const std::int64_t Step = Reads < 12 ? 1000000000 : Slow ? 1100000 : 1000000;
    Now += Step + 1000 * (Reads++ % 7);
    Value = Now;
    return true;
  }
  bool ReadFrequency(std::int64_t& Value) override {
    Value = 1000000000;
    return true;
  }

 private:
  std::int64_t Period;
  std::int64_t Now = 0;
  std::int64_t Reads = 0;
  ICounterSource* Previous;
};

std::int32_t Idle(CountedString /*SubStr*/, CountedString /*S*/, std::int32_t /*Offset*/) {
  return 0;
}

}  // namespace

// A host whose states outlast the run's stretches keeps the target out of
// reach: the run stops soon after its least span and says what it reached
// and why, unless asked to spend its budget. A host that swings faster than
// the stretches averages out, and the run goes on to its target.
TEST(PreciseReach, ARunOutOfReachStopsAfterTheLeastSpanAndSaysWhy) {
  if (BenchSubStrings.empty()) BuildBenchmarkWorkload();
  const struct {
    const char* Name;
    double Period;
    bool Stop;
    const char* StopReason;
  } Cases[] = {
      {"states of 5 s", 5.0, true, OutOfReachStopReason},
      {"states of 5 s, --spend-budget", 5.0, false, "budget spent"},
      {"states of 0.1 s", 0.1, true, "target reached"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TSwingingCounter Counter(Case.Period);
    TPreciseOptions Options;
    Options.Processes = 1;
    Options.PassDivisor = 1000000;
    Options.Verdicts = TVerdictSeries::Raw;
    Options.LeastSpanSeconds = 12.0;
    Options.BudgetSeconds = 40.0;
    Options.StopOutOfReach = Case.Stop;
    TPreciseSubject Subject;
    Subject.Name = "Swinging";
    Subject.Function = Idle;
    Subject.KeepsContract = false;
    const TPreciseRun Run = RunPrecise({Subject}, Options);
    const TPreciseContext& Context = Run.Context;
    EXPECT_EQ(Context.StopReason, Case.StopReason);
    if (Context.StopReason == OutOfReachStopReason) {
      EXPECT_GE(MeasuredSpanSeconds(Context), 12.0);
      EXPECT_LT(MeasuredSpanSeconds(Context), 16.0);
      EXPECT_GT(Context.Reach.LastingMedianPercent, Context.TargetHalfWidthPercent);
      EXPECT_NE(Context.Reach.Verdict.find("Target out of reach on this host: 1 of 1 subjects "
                                           "stay above +-0.5% in the interval for another run"),
                std::string::npos)
          << Context.Reach.Verdict;
    } else {
      EXPECT_EQ(Context.Reach.Verdict, "");
    }
  }
}

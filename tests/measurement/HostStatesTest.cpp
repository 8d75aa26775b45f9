// The host's states of a precise run: which rounds ran in which state, the
// mix, and every subject's figures per state, from runs with planted states.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "measurement/HostStates.h"
#include "support/PreciseRuns.h"

namespace {

using namespace precise_test;

// Slowness is planted by round number and the analysis must recover it as states, with each
// round's state, count, share and speed. The one-state cases also hold planted slowness, so they
// pin where no second state may appear: 1.15 times over 100 rounds, 1.6 times over 30 of 200, or
// over all 200.
TEST(HostStates, RoundsAreClassedByTheSpeedOfTheSubjectsButTheAnchor) {
  struct TCase {
    const char* What;
    std::function<bool(int)> Slow;
    double Factor;
    bool AnchorOnly;
    std::size_t States;
    bool OfTwo = false;
  };
  const std::vector<TCase> Cases = {
      {"a stretch 1.6 times as slow", [](int Round) { return Round > 60 && Round <= 120; }, 1.6,
       false, 2},
      {"every third round", [](int Round) { return Round % 3 == 0; }, 1.6, false, 2},
      {"every round slow: one state", [](int) { return true; }, 1.6, false, 1},
      {"1.15 times as slow: no other state", [](int Round) { return Round > 100; }, 1.15, false, 1},
      {"30 slow rounds are slow rounds, no state", [](int Round) { return Round <= 30; }, 1.6,
       false, 1},
      // The anchor is the relative figures' denominator: a round classed by
      // its speed would class its figures too.
      {"the anchor alone slower in a run of two", [](int Round) { return Round > 140; }, 1.6, true,
       1, true},
  };
  for (const TCase& Case : Cases) {
    const TPreciseRun Run =
        StatesRun({200, Case.Slow, Case.Factor, 1.0, Case.AnchorOnly, 1, Case.OfTwo});
    const TPreciseContext& Context = Run.Context;
    // Fatal, because the checks below index HostStates and RoundStates by these sizes.
    ASSERT_EQ(Context.HostStates.size(), Case.States) << Case.What;
    ASSERT_EQ(Context.RoundStates.size(), 200U) << Case.What;
    int Slow = 0;
    for (int Round = 1; Round <= 200; ++Round) {
      // In a one-state case every round must be state 0, even those Slow picks: with all 200
      // rounds slow there is nothing faster to set them apart from.
      const int Expected = Case.States == 2 && Case.Slow(Round) ? 1 : 0;
      EXPECT_EQ(Context.RoundStates[static_cast<std::size_t>(Round - 1)], Expected)
          << Case.What << " round " << Round;
      Slow += Case.Slow(Round) ? 1 : 0;
    }
    if (Case.States == 2) {
      EXPECT_EQ(Context.HostStates[1].Rounds, Slow) << Case.What;
      EXPECT_NEAR(Context.HostStates[1].Share, Slow / 200.0, 1e-12) << Case.What;
      // Speed grows with the time taken: the slow state's over the fast state's gives 1.6, not
      // 1/1.6.
      EXPECT_NEAR(Context.HostStates[1].Speed / Context.HostStates[0].Speed, Case.Factor, 0.03)
          << Case.What;
      EXPECT_EQ(HostStateName(Context, 1), "slow");
    } else {
      EXPECT_EQ(Context.HostStates[0].Rounds, 200) << Case.What;
      EXPECT_EQ(HostStateMix(Context), "one state in 200 rounds") << Case.What;
    }
  }
  const TPreciseRun Mixed =
      StatesRun({200, [](int Round) { return Round > 150; }, 1.6, 1.0, false, 1});
  // rfind from position 0 matches only at the start of the text. Rounds 151 to 200 are slow, 50 of
  // 200, hence 25.0%; the ratio is cut after "1.6" so that noise in further digits does not
  // matter.
  EXPECT_EQ(HostStateMix(Mixed.Context)
                .rfind("fast 75.0%, slow 25.0% of 200 rounds (the slow one 1.6", 0),
            0U)
      << HostStateMix(Mixed.Context);
}

TEST(HostStates, EachSubjectKeepsItsFiguresPerStateWithTheirRoundsAndIntervals) {
  // Rounds 61 to 120 slow; "Sensitive" 8% higher relative to the anchor there.
  const TPreciseRun Run =
      StatesRun({200, [](int Round) { return Round > 60 && Round <= 120; }, 1.6, 1.0, false, 1});
  ASSERT_EQ(Run.Context.HostStates.size(), 2U);
  struct TExpected {
    std::size_t Subject;
    double Fast;
    double Slow;
  };
  // Subject 2 is the sensitive one: 3.0 * 1.08 = 3.24 in the slow state. The other two must keep
  // the same ratio in both.
  for (const TExpected& Expected :
       {TExpected{1, 2.0, 2.0}, TExpected{2, 3.0, 3.24}, TExpected{3, 4.0, 4.0}}) {
    const TSubjectResult& Subject = Run.Subjects[Expected.Subject];
    for (const TSubBenchMeasurement& Measurement : Subject.SubBench) {
      ASSERT_EQ(Measurement.ByState.size(), 2U);
      for (std::size_t State = 0; State < 2; ++State) {
        const TSeries& Relative = Measurement.ByState[State].Relative;
        const double Centre = State == 0 ? Expected.Fast : Expected.Slow;
        // 3% keeps the sensitive subject's states apart: 3.0 reaches up to 3.09, while 3.24
        // reaches down to about 3.14.
        EXPECT_NEAR(Relative.Summary.Median, Centre, 0.03 * Centre) << Subject.Subject.Name;
        EXPECT_EQ(Relative.Summary.Count, State == 0 ? 140 : 60) << Subject.Subject.Name;
        EXPECT_EQ(Relative.KeptRounds.size(), Relative.KeptNs.size());
        for (const int Round : Relative.KeptRounds) {
          EXPECT_EQ(Round > 60 && Round <= 120, State == 1) << Round;
        }
        EXPECT_LE(Relative.Summary.MedianInterval.Low, Relative.Summary.Median);
        EXPECT_GE(Relative.Summary.MedianInterval.High, Relative.Summary.Median);
        // Times: the slow state's are 1.6 times the fast one's.
        const double Times = Measurement.ByState[State].Raw.Summary.Median;
        const double FastTimes = Measurement.ByState[0].Raw.Summary.Median;
        // The sensitive subject's own 8% comes on top of the host's factor: 1.6 * 3.24 / 3.0 =
        // 1.728. State 0 is divided by itself, so it gives 1.
        EXPECT_NEAR(Times / FastTimes, State == 0 ? 1.0 : 1.6 * Expected.Slow / Expected.Fast,
                    0.03);
      }
    }
  }
  // A round slow within its state is left out of that state's series.
  const TPreciseRun Spiked = [] {
    TPreciseRun Made =
        StatesRun({200, [](int Round) { return Round > 60 && Round <= 120; }, 1.6, 1.0, false, 1});
    Made.Context.CalibrationNs[69] *= 1.5;  // round 70, in the slow state
    // The figures per state were worked out before the calibration changed, so they must be
    // computed again.
    AnalysePrecise(Made);
    return Made;
  }();
  // Round 70 leaves the slow state's series, 60 - 1 = 59, and does not turn up in the fast one,
  // which stays at 140.
  EXPECT_EQ(Spiked.Subjects[1].SubBench[0].ByState[1].Relative.Summary.Count, 59);
  EXPECT_EQ(Spiked.Subjects[1].SubBench[0].ByState[0].Relative.Summary.Count, 140);
}

}  // namespace

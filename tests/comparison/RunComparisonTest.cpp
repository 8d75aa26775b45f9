// CompareRuns on runs made from samples: what is flagged, what is held to
// a run's drift, to its processes, to the host's state and to the rows'
// common shift, and what the notes say.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "comparison/RunComparison.h"
#include "support/PreciseRuns.h"

namespace {

using namespace precise_test;

TEST(RunComparison, CompareFlagsOnlySignificantDifferencesBeyondTheThreshold) {
  const TPreciseRun A = MadeRun({{"Same", Around(100, 60, 1)},
                                 {"Doubled", Around(100, 60, 2)},
                                 {"Slightly", Around(100, 60, 3)},
                                 {"Gone", Around(100, 60, 4)}});
  const TPreciseRun B = MadeRun({{"Same", Around(100, 60, 5)},
                                 {"Doubled", Around(200, 60, 6)},
                                 {"Slightly", Around(98.5, 60, 7)},
                                 {"New", Around(100, 60, 8)}});
  const TRunComparison Comparison = CompareRuns(A, B, 2.0, 0.05);
  ASSERT_EQ(Comparison.Rows.size(), 6U);
  for (const TRunComparisonRow& Row : Comparison.Rows) {
    EXPECT_EQ(Row.Flagged, Row.Name == "Doubled") << Row.Name;
    if (Row.Name == "Doubled") {
      EXPECT_NEAR(Row.Ratio, 2.0, 0.03);
      EXPECT_LT(Row.RatioInterval.Low, Row.Ratio);
      EXPECT_GT(Row.RatioInterval.High, Row.Ratio);
    }
    // 1.5% faster is significant with these samples, but within the threshold.
    if (Row.Name == "Slightly") {
      EXPECT_TRUE(Row.Significant);
    }
  }
  EXPECT_EQ(Comparison.Slower, 1);
  EXPECT_EQ(Comparison.Faster, 0);
  EXPECT_EQ(Comparison.Unchanged, 2);
  EXPECT_EQ(Comparison.OnlyInA, std::vector<std::string>{"Gone"});
  EXPECT_EQ(Comparison.OnlyInB, std::vector<std::string>{"New"});
  // A lower threshold flags the small difference too, as faster.
  EXPECT_EQ(CompareRuns(A, B, 1.0, 0.05).Faster, 1);
}

// Samples of other passes measure another time per call: the rows of such
// a sub-benchmark cannot tell, however far apart they lie.
TEST(RunComparison, RowsOfSamplesOfOtherPassesAreUndecidedNotFlagged) {
  TPreciseRun A = MadeRun({{"One", Around(100, 60, 1)}});
  TPreciseRun B = MadeRun({{"One", Around(110, 60, 2)}});
  A.Context.PassDivisor = 100;
  A.Context.PassesPerSample = {100, 10};
  B.Context.PassDivisor = 1000;
  B.Context.PassesPerSample = {100, 1};
  const TRunComparison Comparison = CompareRuns(A, B, 2.0, 0.05);
  ASSERT_EQ(Comparison.Rows.size(), 2U);
  EXPECT_TRUE(Comparison.Rows[0].Flagged);
  EXPECT_FALSE(Comparison.Rows[1].Flagged);
  EXPECT_TRUE(Comparison.Rows[1].SamplesDiffer && Comparison.Rows[1].Undecided);
  EXPECT_EQ(Comparison.Notes,
            (std::vector<std::string>{
                "A took 1/100 (100, 10) of the passes per sample (SubBench1, SubBench2) and B "
                "1/1000 (100, 1): a sample of another length measures another time per call, so "
                "the rows of such a sub-benchmark are undecided (?)"}));
  B.Context.PassesPerSample = {100, 10};
  EXPECT_EQ(CompareRuns(A, B, 2.0, 0.05).Slower, 1);
  EXPECT_TRUE(CompareRuns(A, B, 2.0, 0.05).Notes.empty());
  // Samples warmed otherwise: SubBench2 after SubBench1 against after a pass.
  B.Context.PairedSamples = true;
  const TRunComparison Paired = CompareRuns(A, B, 2.0, 0.05);
  EXPECT_TRUE(Paired.Rows[0].Flagged);
  EXPECT_TRUE(Paired.Rows[1].SamplesDiffer && Paired.Rows[1].Undecided);
  ASSERT_EQ(Paired.Notes.size(), 1U);
  EXPECT_EQ(Paired.Notes[0].rfind("A took its SubBench2 samples after an untimed pass of "
                                  "their own and B straight after the subject's SubBench1 "
                                  "sample: ",
                                  0),
            0U);
}

TEST(RunComparison, FiguresThatMovedAsAWholeAreUndecidedNotFlagged) {
  // Sixteen subjects (32 rows of times); in B every one Factor times as
  // slow, and subject 0 by Own on top.
  const auto Runs = [](double Factor, double Own) {
    std::vector<std::pair<std::string, std::vector<double>>> OfA;
    std::vector<std::pair<std::string, std::vector<double>>> OfB;
    for (int K = 0; K < 16; ++K) {
      const std::string Name = "S" + std::to_string(K);
      OfA.emplace_back(Name, Around(100, 60, static_cast<std::uint64_t>(K) + 1));
      OfB.emplace_back(Name, Around(100 * Factor * (K == 0 ? Own : 1.0), 60,
                                    static_cast<std::uint64_t>(K) + 101));
    }
    return CompareRuns(MadeRun(OfA), MadeRun(OfB), 2.0, 0.05);
  };
  struct TCase {
    double Factor;
    double Own;
    int Slower;
    int Undecided;
    bool Note;
  };
  for (const TCase& Case : std::vector<TCase>{
           {1.0, 1.1, 1, 0, false},   // one routine changed: flagged
           {1.5, 1.0, 0, 16, true},   // the host: nobody flagged
           {1.5, 1.1, 0, 16, true},   // a change on top of it cannot be told either
           {1.01, 1.1, 1, 0, false},  // a shift within the threshold stays a shift
       }) {
    const TRunComparison Comparison = Runs(Case.Factor, Case.Own);
    EXPECT_EQ(Comparison.Slower, Case.Slower) << Case.Factor;
    EXPECT_EQ(Comparison.Undecided, Case.Undecided) << Case.Factor;
    // A note per sub-benchmark that moved, and where all times lie 1.5
    // times apart, that the runs share no state of the host.
    EXPECT_EQ(Comparison.Notes.size(), Case.Note ? 3U : 0U) << Case.Factor;
    for (const double Shift : Comparison.CommonShiftPercent) {
      EXPECT_NEAR(Shift, 100.0 * (Case.Factor - 1.0), 1.0);
    }
    for (const TRunComparisonRow& Row : Comparison.Rows) {
      EXPECT_EQ(Row.MovedAsAWhole, Case.Note);
      EXPECT_FALSE(Row.Flagged && Row.MovedAsAWhole);
    }
  }

  // Relative figures that moved as a whole: every subject 10% faster
  // against an anchor whose times held, as between the host's states here.
  std::vector<std::pair<std::string, std::vector<double>>> OfA{{"Anchor", Around(50, 60, 7)}};
  std::vector<std::pair<std::string, std::vector<double>>> OfB{{"Anchor", Around(50, 60, 8)}};
  for (int K = 0; K < 16; ++K) {
    const std::string Name = "S" + std::to_string(K);
    OfA.emplace_back(Name, Around(100, 60, static_cast<std::uint64_t>(K) + 1));
    OfB.emplace_back(Name, Around(90, 60, static_cast<std::uint64_t>(K) + 101));
  }
  TPreciseRun A = MadeRun(OfA);
  TPreciseRun B = MadeRun(OfB);
  for (TPreciseRun* Run : {&A, &B}) {
    Run->Context.RelativeTo = "Anchor";
    AnalysePrecise(*Run);
  }
  const TRunComparison Relative = CompareRuns(A, B, 2.0, 0.05, true);
  EXPECT_EQ(Relative.RelativeTo, "Anchor");
  EXPECT_NEAR(Relative.RelativeShiftPercent[0], -10.0, 1.0);
  EXPECT_NEAR(Relative.RelativeShiftPercent[1], -10.0, 1.0);
  EXPECT_EQ(Relative.Faster, 0);
  EXPECT_EQ(Relative.Undecided, 17);  // the anchor's own rows of times too
  ASSERT_EQ(Relative.Notes.size(), 2U);
  EXPECT_EQ(Relative.Notes[0].rfind("the relative figures of SubBench1 as a whole", 0), 0U);
  EXPECT_EQ(Relative.Notes[1].rfind("the relative figures of SubBench2 as a whole", 0), 0U);

  // Only SubBench2's relative figures moved, by 3%, as between two runs 20
  // minutes apart here; pooled with SubBench1's, their median stays within
  // the threshold. SubBench2 is held, SubBench1 still judged: subject S0,
  // 10% slower in SubBench1, is flagged there.
  for (std::size_t K = 1; K < B.Subjects.size(); ++K) {
    TSubjectResult& Subject = B.Subjects[K];
    Subject.SubBench[0].Raw.SamplesNs = Around(K == 1 ? 110 : 100, 60, 200 + K);
    Subject.SubBench[1].Raw.SamplesNs = Around(103, 60, 300 + K);
  }
  AnalysePrecise(B);
  const TRunComparison OneSubBench = CompareRuns(A, B, 2.0, 0.05, true);
  EXPECT_NEAR(OneSubBench.RelativeShiftPercent[0], 0.0, 1.0);
  EXPECT_NEAR(OneSubBench.RelativeShiftPercent[1], 3.0, 1.0);
  EXPECT_EQ(OneSubBench.Slower, 1);
  for (const TRunComparisonRow& Row : OneSubBench.Rows) {
    EXPECT_EQ(Row.MovedAsAWhole, Row.SubBench == 1) << Row.Name;
    EXPECT_EQ(Row.Flagged, Row.Name == "S0" && Row.SubBench == 0) << Row.Name;
  }
  ASSERT_EQ(OneSubBench.Notes.size(), 1U);
  EXPECT_EQ(OneSubBench.Notes[0].rfind("the relative figures of SubBench2 as a whole", 0), 0U);
}

TEST(RunComparison, TheAnchorsOwnTimesAloneAreNeverFlagged) {
  // A run of two: the anchor's times 20% faster in B, the other subject's
  // figure relative to it unmoved, as two copies of one routine compared 45
  // minutes apart here. Nothing is flagged; the anchor's rows are undecided
  // with a note. A change of the second subject still shows.
  const auto Runs = [](double Other) {
    TPreciseRun A = MadeRun({{"Anchor", Around(100, 60, 1)}, {"Other", Around(100, 60, 2)}});
    TPreciseRun B = MadeRun({{"Anchor", Around(80, 60, 3)}, {"Other", Around(80 * Other, 60, 4)}});
    for (TPreciseRun* Run : {&A, &B}) {
      Run->Context.RelativeTo = "Anchor";
      AnalysePrecise(*Run);
    }
    return CompareRuns(A, B, 2.0, 0.05, true);
  };
  const TRunComparison Same = Runs(1.0);
  EXPECT_EQ(Same.Faster + Same.Slower, 0);
  EXPECT_EQ(Same.Undecided, 1);
  EXPECT_EQ(Same.Unchanged, 1);
  ASSERT_EQ(Same.Notes.size(), 1U) << ::testing::PrintToString(Same.Notes);
  EXPECT_EQ(Same.Notes[0].rfind("the anchor's own times (Anchor: SubBench1 20.", 0), 0U);
  EXPECT_NE(Same.Notes[0].find("faster in B) have no other times to be held to"),
            std::string::npos);
  const TRunComparison Slower = Runs(1.1);
  EXPECT_EQ(Slower.Slower, 1);
  EXPECT_EQ(Slower.Undecided, 1);
}

TEST(RunComparison, NormalisedCompareCancelsAClockThatRanSlowForAWholeRun) {
  // B ran 5% slow throughout, its calibration kernel too; the kernel was
  // sized twice as long in B. Raw times flag everyone, normalised ones nobody,
  // and a real change still shows.
  TPreciseRun A = MadeRun({{"X", Around(100, 60, 1)}, {"Y", Around(300, 60, 2)}});
  A.Context.CalibrationIterations = 1000;
  std::vector<double> Y = Around(300 * 1.05, 60, 4);
  for (double& Sample : Y) Sample *= 1.10;
  TPreciseRun B = MadeRun({{"X", Around(100 * 1.05, 60, 3)}, {"Y", Y}});
  B.Context.CalibrationIterations = 2000;
  B.Context.CalibrationNs.assign(B.Context.CalibrationNs.size(), 2 * 5e6 * 1.05);
  for (TPreciseRun* Run : {&A, &B}) {
    Run->Context.Verdicts = TVerdictSeries::Normalised;
    AnalysePrecise(*Run);
  }
  const TRunComparison Normalised = CompareRuns(A, B, 2.0, 0.05);
  EXPECT_NEAR(Normalised.CalibrationScale, 1 / 1.05, 1e-12);
  for (const TRunComparisonRow& Row : Normalised.Rows) {
    EXPECT_EQ(Row.Flagged, Row.Name == "Y") << Row.Name;
    EXPECT_NEAR(Row.Ratio, Row.Name == "Y" ? 1.10 : 1.0, 0.01) << Row.Name;
  }
  for (TPreciseRun* Run : {&A, &B}) Run->Context.Verdicts = TVerdictSeries::Raw;
  const TRunComparison Raw = CompareRuns(A, B, 2.0, 0.05);
  EXPECT_EQ(Raw.CalibrationScale, 1.0);
  EXPECT_EQ(Raw.Slower, 2);
}

TEST(RunComparison, ADifferenceWithinARunsOwnDriftIsUndecidedNotFlagged) {
  // In A, "Drifting" ran 10% slower in its second half; in B it runs at
  // that slower speed throughout. That is no more than A itself changed
  // within the run: the compare cannot tell. A 3% change of a steady
  // subject is flagged.
  std::vector<double> Drifting = Around(100, 40, 1);
  for (std::size_t K = 20; K < 40; ++K) Drifting[K] *= 1.10;
  const TPreciseRun A = MadeRun({{"Drifting", Drifting}, {"Steady", Around(100, 40, 2)}});
  const TPreciseRun B = MadeRun({{"Drifting", Around(110, 40, 3)}, {"Steady", Around(103, 40, 4)}});
  const TRunComparison Comparison = CompareRuns(A, B, 2.0, 0.05);
  for (const TRunComparisonRow& Row : Comparison.Rows) {
    const bool IsDrifting = Row.Name == "Drifting";
    EXPECT_TRUE(Row.Significant) << Row.Name;
    EXPECT_EQ(Row.WithinDrift, IsDrifting) << Row.Name;
    EXPECT_EQ(Row.Undecided, IsDrifting) << Row.Name;
    EXPECT_EQ(Row.Flagged, !IsDrifting) << Row.Name;
    EXPECT_GT(Row.DriftPercent, IsDrifting ? 3.0 : -1.0) << Row.Name;
  }
  EXPECT_EQ(Comparison.Slower, 1);
  EXPECT_EQ(Comparison.Unchanged, 0);
  EXPECT_EQ(Comparison.Undecided, 1);
  EXPECT_EQ(Comparison.WithinDrift, 1);
}

TEST(RunComparison, AFigureThatWandersInShortStretchesIsHeldToThatWanderingNotFlagged) {
  // "Wandering" runs 4% slower in every other stretch of 25 rounds: each
  // quarter of the run holds as many slow stretches as fast ones, so the
  // quarters agree, but a run that happened to catch more slow stretches
  // would differ by up to that much. B at the slow speed throughout is held
  // to it; a steady subject 3% slower is flagged.
  std::vector<double> Wandering = Around(100, 400, 1);
  for (std::size_t K = 0; K < Wandering.size(); ++K) {
    if ((K / 25) % 2 == 1) Wandering[K] *= 1.04;
  }
  const TPreciseRun A = MadeRun({{"Wandering", Wandering}, {"Steady", Around(100, 400, 2)}});
  const TPreciseRun B =
      MadeRun({{"Wandering", Around(104, 400, 3)}, {"Steady", Around(103, 400, 4)}});
  EXPECT_EQ(DriftPercent(A.Subjects[0].SubBench[0].Raw, A.Context.Level).value_or(-1.0), 0.0);
  EXPECT_GT(
      DriftPercent(A.Subjects[0].SubBench[0].Raw, A.Context.Level, CompareStretches).value_or(0.0),
      2.5);
  const TRunComparison Comparison = CompareRuns(A, B, 2.0, 0.05);
  for (const TRunComparisonRow& Row : Comparison.Rows) {
    EXPECT_EQ(Row.Flagged, Row.Name == "Steady") << Row.Name;
  }
  EXPECT_EQ(Comparison.Slower, 1);
  EXPECT_EQ(Comparison.Undecided, 1);
}

// Each run's interval for another run (over stretches of its seconds)
// holds a row: a subject whose level moves 6% between stretches of time
// cannot show a change of 3% in two such runs (another run catching other
// stretches differs by as much), a steady subject can.
TEST(RunComparison, ARowWithinBothRunsIntervalsForAnotherRunIsNotFlagged) {
  const auto Timed = [](const std::vector<std::pair<std::string, std::vector<double>>>& Samples) {
    TPreciseRun Run = MadeRun(Samples);
    for (int Round = 1; Round <= Run.Context.Rounds; ++Round) {
      Run.Context.RoundEndSeconds.push_back(0.1 * Round);
    }
    AnalysePrecise(Run);
    return Run;
  };
  const auto Moving = [](double Centre, std::uint64_t Seed) {
    std::vector<double> Values = Around(Centre, 600, Seed);
    for (std::size_t K = 0; K < Values.size(); ++K) Values[K] *= (K / 100) % 2 == 1 ? 1.06 : 1.0;
    return Values;
  };
  const TPreciseRun A = Timed({{"Moving", Moving(100, 1)}, {"Steady", Around(100, 600, 2)}});
  const TPreciseRun B = Timed({{"Moving", Moving(103, 3)}, {"Steady", Around(103, 600, 4)}});
  const TRunComparison Comparison = CompareRuns(A, B, 2.0, 0.05);
  for (const TRunComparisonRow& Row : Comparison.Rows) {
    const TSeries& OfA = A.Subjects[Row.Name == "Moving" ? 0 : 1].SubBench[0].Raw;
    const TSeries& OfB = B.Subjects[Row.Name == "Moving" ? 0 : 1].SubBench[0].Raw;
    ASSERT_TRUE(OfA.Span && OfB.Span) << Row.Name;
    EXPECT_GE(
        Row.DriftPercent,
        std::hypot(OfA.SpanHalfWidthPercent(), OfB.SpanHalfWidthPercent()) / std::sqrt(2.0) - 1e-9)
        << Row.Name;
    EXPECT_EQ(Row.Flagged, Row.Name == "Steady") << Row.Name;
  }
  EXPECT_EQ(Comparison.Slower, 1);
  EXPECT_EQ(Comparison.Undecided, 1);
}

TEST(RunComparison, ARunComparedWithItselfFlagsNothing) {
  const TPreciseRun A = MadeRun({{"X", Around(100, 40, 1)}, {"Y", Around(300, 40, 2)}});
  const TRunComparison Comparison = CompareRuns(A, A, 2.0, 0.05);
  EXPECT_EQ(Comparison.Unchanged, 2);
  EXPECT_EQ(Comparison.MedianAbsoluteDifferencePercent, 0.0);
  for (const TRunComparisonRow& Row : Comparison.Rows) EXPECT_FALSE(Row.Significant);
}

TEST(RunComparison, RelativeFiguresCancelAHostThatRanSlowerForAWholeRun) {
  // B's host ran 6% slower throughout, and "Changed" does 3% more work in B.
  // Times: everything is slower. Relative to the anchor: only "Changed".
  const std::vector<double> Steady(60, 1.0);
  const std::vector<double> Slower(60, 1.06);
  const TPreciseRun A =
      HostRun({{"Anchor", 50}, {"Same", 100}, {"Changed", 200}}, Steady, 1, "Anchor");
  const TPreciseRun B =
      HostRun({{"Anchor", 50}, {"Same", 100}, {"Changed", 206}}, Slower, 11, "Anchor");
  ASSERT_TRUE(SameAnchor(A, B));
  const TSeries& Relative = A.Subjects[2].SubBench[0].Relative;
  EXPECT_EQ(Relative.Summary.Count, 60);
  EXPECT_NEAR(Relative.Summary.Median, 4.0, 0.1);
  EXPECT_EQ(A.Subjects[0].SubBench[1].Relative.Summary.Median, 1.0);  // the anchor itself

  const TRunComparison Relatives = CompareRuns(A, B, 2.0, 0.05, true);
  EXPECT_EQ(Relatives.RelativeTo, "Anchor");
  for (const TRunComparisonRow& Row : Relatives.Rows) {
    // The anchor's own row compares its times, 6% slower: with no other
    // times to hold them to, undecided.
    EXPECT_EQ(Row.Flagged, Row.Name == "Changed") << Row.Name;
    EXPECT_EQ(Row.Undecided, Row.Name == "Anchor") << Row.Name;
    if (Row.Name == "Changed") {
      EXPECT_NEAR(Row.Ratio, 1.03, 0.01);
    }
  }
  const TRunComparison Times = CompareRuns(A, B, 2.0, 0.05, false);
  EXPECT_TRUE(Times.RelativeTo.empty());
  EXPECT_EQ(Times.Slower, 3);
  // Different anchors: times only.
  TPreciseRun Other = B;
  Other.Context.RelativeTo = "Same";
  AnalysePrecise(Other);
  EXPECT_FALSE(SameAnchor(A, Other));
  EXPECT_TRUE(CompareRuns(A, Other, 2.0, 0.05, true).RelativeTo.empty());
}

TEST(RunComparison, AFigureThatDiffersBetweenTheRunsProcessesIsUndecidedNotFlagged) {
  // A's rounds go to four processes in turn, in two of which "Placed" runs
  // 5% slower relative to the anchor (where its pages lie, say); B's one
  // process is like those two. Neither drifts in time, so only the
  // processes tell that a difference of that size between the runs cannot
  // tell; "Changed", 3% more work in B and alike in every process, is
  // flagged.
  const auto Run = [](int Processes, double Changed, std::uint64_t Seed) {
    TPreciseRun Made = HostRun({{"Anchor", 50}, {"Placed", 150}, {"Changed", Changed}},
                               std::vector<double>(160, 1.0), Seed, "Anchor");
    Made.Context.Processes = Processes;
    for (int Round = 1; Round <= 160 && Processes > 1; ++Round) {
      Made.Context.RoundProcesses.push_back((Round - 1) % Processes);
    }
    for (auto& Measurement : Made.Subjects[1].SubBench) {
      std::vector<double>& Samples = Measurement.Raw.SamplesNs;
      for (std::size_t K = 0; K < Samples.size(); ++K) {
        Samples[K] *= Processes == 1 || K % 4 >= 2 ? 1.05 : 1.0;
      }
    }
    AnalysePrecise(Made);
    return Made;
  };
  const TPreciseRun A = Run(4, 200, 1);
  const TPreciseRun B = Run(1, 206, 11);
  // Medians of 1, 1, 1.05 and 1.05 times 3: t(3) times their standard
  // error is about 4.5% of the median.
  EXPECT_NEAR(ProcessSpreadPercent(A.Subjects[1].SubBench[0].Relative, A.Context).value_or(0.0),
              4.5, 0.5);
  EXPECT_LT(ProcessSpreadPercent(A.Subjects[2].SubBench[0].Relative, A.Context).value_or(-1.0),
            1.0);
  EXPECT_FALSE(ProcessSpreadPercent(B.Subjects[1].SubBench[0].Relative, B.Context).has_value());
  EXPECT_EQ(DriftPercent(A.Subjects[1].SubBench[0].Relative, A.Context.Level).value_or(-1.0), 0.0);
  EXPECT_EQ(A.Context.SubjectsSpreadOverProcesses, 1);
  EXPECT_EQ(A.Context.ProcessSpreadWorst, "Placed SubBench1");

  const TRunComparison Comparison = CompareRuns(A, B, 2.0, 0.05, true);
  for (const TRunComparisonRow& Row : Comparison.Rows) {
    if (Row.Name == "Placed") {
      EXPECT_GT(Row.Ratio, 1.02);
      EXPECT_TRUE(Row.Undecided && !Row.Flagged);
    }
    if (Row.Name == "Changed") {
      EXPECT_TRUE(Row.Flagged);
    }
  }
  EXPECT_EQ(Comparison.Slower, 1);
  EXPECT_EQ(Comparison.Undecided, 1);
}

TEST(RunComparison, ARatioThatMovesWithTheHostsStateIsUndecidedNotFlagged) {
  // In A every other round is busy (all 8% slower, below the slow-round
  // limit, evenly spread in time); "Sensitive" slows by 6% more than the rest
  // then. B runs busy throughout. Its relative figure moves by that much
  // within A, so a difference of that size between the runs cannot tell;
  // "Changed", 3% more work in B and steady relative to the anchor, is flagged.
  const auto Busy = [](int Rounds, bool Alternating) {
    std::vector<double> Host(static_cast<std::size_t>(Rounds), 1.08);
    for (std::size_t K = 0; Alternating && K < Host.size(); K += 2) Host[K] = 1.0;
    return Host;
  };
  const auto Run = [&Busy](bool Alternating, double Changed, std::uint64_t Seed) {
    const std::vector<double> Host = Busy(80, Alternating);
    TPreciseRun Made =
        HostRun({{"Anchor", 50}, {"Same", 100}, {"Sensitive", 150}, {"Changed", Changed}}, Host,
                Seed, "Anchor");
    for (auto& Measurement : Made.Subjects[2].SubBench) {
      std::vector<double>& Samples = Measurement.Raw.SamplesNs;
      for (std::size_t K = 0; K < Samples.size(); ++K) Samples[K] *= Host[K] > 1.0 ? 1.06 : 1.0;
    }
    AnalysePrecise(Made);
    return Made;
  };
  const TPreciseRun A = Run(true, 200, 1);
  const TPreciseRun B = Run(false, 206, 11);
  ASSERT_TRUE(A.Context.SlowRounds.empty());
  EXPECT_GT(HostStatePercent(A.Subjects[2].SubBench[0].Relative, A.Context).value_or(0.0), 3.0);
  EXPECT_EQ(HostStatePercent(A.Subjects[3].SubBench[0].Relative, A.Context).value_or(-1.0), 0.0);
  EXPECT_EQ(DriftPercent(A.Subjects[2].SubBench[0].Relative, A.Context.Level).value_or(-1.0), 0.0);

  const TRunComparison Comparison = CompareRuns(A, B, 2.0, 0.05, true);
  for (const TRunComparisonRow& Row : Comparison.Rows) {
    if (Row.Name == "Sensitive") {
      EXPECT_GT(Row.Ratio, 1.02);
      EXPECT_FALSE(Row.Flagged);
      EXPECT_TRUE(Row.Undecided);
    }
    if (Row.Name == "Changed") {
      EXPECT_TRUE(Row.Flagged);
    }
    // The anchor's own row compares its times, which moved with the host.
    if (Row.Name == "Anchor") {
      EXPECT_TRUE(Row.Undecided && !Row.Flagged);
    }
  }
  EXPECT_EQ(Comparison.Undecided, 2);
  EXPECT_EQ(Comparison.Slower, 1);
}

// Relative figures differ between the host's states: compare compares a
// state both runs hold with enough rounds, and is undecided only where they
// share none. "Sensitive" is the same build in both runs, 8% higher relative
// to the anchor in the slow state; "Changed" does 3% more work in B.
TEST(RunComparison, RunsAreComparedInAStateBothHold) {
  const auto Stretch = [](int From, int To) {
    return [From, To](int Round) { return Round >= From && Round <= To; };
  };
  const auto Never = [](int) { return false; };
  const auto Always = [](int) { return true; };
  struct TCase {
    const char* What;
    std::function<bool(int)> SlowA;
    std::function<bool(int)> SlowB;
    int StateA;  // -1: the runs whole
    int StateB;
    bool Shared;
  };
  const std::vector<TCase> Cases = {
      {"A's slow stretch against B wholly slow", Stretch(61, 120), Always, 1, 0, true},
      {"both in two states: the fast one, held longer", Stretch(61, 120), Stretch(1, 100), 0, 0,
       true},
      {"both wholly fast", Never, Never, -1, -1, true},
      {"A wholly fast, B wholly slow: none shared", Never, Always, -1, -1, false},
      {"A's 45 slow rounds are enough", Stretch(1, 45), Always, 1, 0, true},
  };
  // Relative figures, and times (their states matched by the median over
  // the subjects instead of the anchor's).
  for (const bool Relative : {true, false}) {
    for (const TCase& Case : Cases) {
      const TPreciseRun A = StatesRun({200, Case.SlowA, 1.6, 1.0, false, 1});
      const TPreciseRun B = StatesRun({200, Case.SlowB, 1.6, 1.03, false, 101});
      const TRunComparison Comparison = CompareRuns(A, B, 2.0, 0.05, Relative);
      EXPECT_EQ(Comparison.RelativeTo.empty(), !Relative);
      const TComparedHostStates& States = Comparison.HostStates;
      EXPECT_EQ(States.StateA, Case.StateA) << Case.What;
      EXPECT_EQ(States.StateB, Case.StateB) << Case.What;
      EXPECT_EQ(States.Shared, Case.Shared) << Case.What;
      EXPECT_EQ(States.WholeRuns, Case.StateA < 0 && Case.Shared) << Case.What;
      for (const TRunComparisonRow& Row : Comparison.Rows) {
        EXPECT_EQ(Row.Flagged, Case.Shared && Row.Name == "Changed")
            << Case.What << " " << Row.Name;
        EXPECT_EQ(Row.OtherHostStates, !Case.Shared) << Case.What;
        if (Row.Name == "Changed" && Case.Shared) {
          EXPECT_NEAR(Row.Ratio, 1.03, 0.01) << Case.What;
        }
      }
      EXPECT_EQ(Comparison.Slower, Case.Shared ? 1 : 0) << Case.What;
      EXPECT_EQ(Comparison.Undecided, Case.Shared ? 0 : 4) << Case.What;
      if (!Case.Shared) {
        ASSERT_FALSE(Comparison.Notes.empty());
        EXPECT_EQ(Comparison.Notes[0].rfind("the runs share no state of the host with 40 rounds or "
                                            "more (A: one state in 200 rounds; B: one state in 200 "
                                            "rounds, B's times 1.6",
                                            0),
                  0U)
            << Comparison.Notes[0];
      }
    }
  }
}

}  // namespace

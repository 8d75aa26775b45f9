// The sweep's analysis and its three output formats, on constructed runs:
// the samples are made up, so the curve, its verdict and every figure are
// known in advance.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "cli/SweepCommand.h"
#include "measurement/LoopHeadOffsets.h"
#include "measurement/PreciseAnalysis.h"
#include "measurement/Registry.h"
#include "results/PreciseFile.h"

namespace {

// Feeds made-up timings through the sweep's analysis and checks the curves, the verdict and the
// printed figures against values worked out by hand. ConstructedRun turns a formula of entry
// offset and sub-benchmark into a full precise run, AnalyseSweep reduces that to one curve per
// sub-benchmark plus the places of the ordinary copies, and SweepVerdict and FormatSweeps read the
// result. Only the times are invented: subjects, entry offsets and loop heads come from the built
// candidates, so expectations on those are looked up, not written as constants. AnalysePrecise has
// to run on a run's samples before AnalyseSweep gets it.
const std::string Algorithm = "Skavix_MVR_Pas_21";

// A run of the algorithm's sweep copies and copies whose samples are
// Base(offset, sub-benchmark) with a small fixed jitter.
TPreciseRun ConstructedRun(const std::function<double(int, int)>& Base, int Samples = 24,
                           const std::string& Of = Algorithm) {
  // Each subject gets one sample per round in both sub-benchmarks, so the sample vectors and the
  // round numbers, which count from 1, stay the same length as Context.Rounds.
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
        // The factor runs from 1.000 to 1.010 and depends on the round alone, so it cancels in
        // ratios between subjects. As 7 and 11 share no divisor, eleven rounds in a row take each
        // step once; over 24 rounds the middle two sorted steps are both 5, which makes the median
        // Base times 1.005.
        const double Jitter = 1.0 + 0.001 * static_cast<double>((K * 7) % 11);
        Result.SubBench[static_cast<std::size_t>(B)].Raw.SamplesNs.push_back(
            Base(*Subject.EntryOffsetMod64, B) * Jitter);
      }
    }
    Run.Subjects.push_back(Result);
  }
  // Works on the samples of the whole run, so it comes after the last subject is added.
  AnalysePrecise(Run);
  return Run;
}

// SubBench1 is 25% slower at offsets 32 to 44; SubBench2 is flat.
double SlowSecondHalfLine(int Offset, int SubBench) {
  // Sub-benchmarks count from 0 here: 1 is the one printed as SubBench2.
  if (SubBench == 1) return 200.0;
  // The small slope keeps the offsets from tying, so each rank is definite: 0 gives 100, 28 gives
  // 107, 48 gives 112, 32 gives 133 and 44 gives 136.
  return Offset >= 32 && Offset < 48 ? 125.0 + Offset / 4.0 : 100.0 + Offset / 4.0;
}

TEST(Sweep, CurveRanksOffsetsAndJudgesTheEffect) {
  const TSweepResult Sweep = AnalyseSweep(Algorithm, ConstructedRun(SlowSecondHalfLine));
  const TSweepCurve& Curve = Sweep.Curves[0];
  ASSERT_EQ(Curve.Points.size(), 16U);
  for (std::size_t K = 0; K < 16; ++K) {
    EXPECT_EQ(Curve.Points[K].Offset, static_cast<int>(K) * 4);
    // Offsets in names have two digits, so 0, 4 and 8 (K below 3) need a leading zero.
    EXPECT_EQ(Curve.Points[K].Name, Algorithm + (K < 3 ? "_s0" : "_s") + std::to_string(K * 4));
  }
  // Fastest and Slowest are indices into Points, not offsets; index 11 is offset 44.
  EXPECT_EQ(Curve.Points[Curve.Fastest].Offset, 0);
  EXPECT_EQ(Curve.Points[Curve.Slowest].Offset, 44);
  EXPECT_EQ(Curve.Points[0].Rank, 1);
  EXPECT_EQ(Curve.Points[11].Rank, 16);
  EXPECT_EQ(Curve.Points[7].Rank, 8);  // 28: the slowest of the fast offsets
  EXPECT_NEAR(Curve.Ratio, 136.0 / 100.0, 0.005);
  EXPECT_LE(Curve.RatioInterval.Low, Curve.Ratio);
  EXPECT_GE(Curve.RatioInterval.High, Curve.Ratio);
  EXPECT_GT(Curve.RatioInterval.Low, 1.3);
  EXPECT_TRUE(Curve.Significant);
  EXPECT_LT(Curve.PValue, 0.05);
  // The flat sub-benchmark: a ratio of about 1, nothing significant.
  EXPECT_NEAR(Sweep.Curves[1].Ratio, 1.0, 0.011);
  EXPECT_FALSE(Sweep.Curves[1].Significant);
  // One sensitive sub-benchmark is enough, though the other is flat.
  EXPECT_EQ(SweepVerdict(Sweep), TSweepVerdict::Sensitive);
}

TEST(Sweep, VerdictNeedsANarrowIntervalToCallAnAlgorithmInsensitive) {
  // The two sub-benchmarks differ twofold, but neither changes with the offset, and only that
  // counts.
  const auto Flat = [](int, int SubBench) { return SubBench == 0 ? 100.0 : 200.0; };
  EXPECT_EQ(SweepVerdict(AnalyseSweep(Algorithm, ConstructedRun(Flat))),
            TSweepVerdict::Insensitive);
  // Three samples per point: the interval of the median is the whole range,
  // and the picked extremes are no evidence after the correction.
  const auto Noisy = [](int Offset, int) { return 100.0 + (Offset % 12); };
  // Offsets in steps of 4 give 100, 104 or 108 here, a real 8% spread well above the jitter, yet
  // three rounds are too few to prove it.
  const TSweepResult Few = AnalyseSweep(Algorithm, ConstructedRun(Noisy, 3));
  EXPECT_FALSE(Few.Curves[0].Significant);
  EXPECT_EQ(SweepVerdict(Few), TSweepVerdict::Undecided);
  // No sweep subjects at all: empty curves, no verdict either way.
  const TSweepResult Empty = AnalyseSweep(Algorithm, TPreciseRun{});
  // With no points there is no index to give, so a reader of Fastest must check for -1 before
  // using it on Points.
  EXPECT_EQ(Empty.Curves[0].Fastest, -1);
  EXPECT_EQ(SweepVerdict(Empty), TSweepVerdict::Undecided);
}

TEST(Sweep, TheCandidatesCopiesArePlacedOnTheCurve) {
  const TSweepResult Sweep = AnalyseSweep(Algorithm, ConstructedRun(SlowSecondHalfLine));
  ASSERT_EQ(Sweep.Copies.size(), 4U);
  for (const TSweepCopyPlace& Copy : Sweep.Copies) {
    const CandidateFunction Function =
        CandidateTable[static_cast<std::size_t>(CandidateIndexOf(Copy.Name))].Function;
    EXPECT_EQ(Copy.Offset, EntryOffset64(Function)) << Copy.Name;
    EXPECT_EQ(Copy.AlignDigit, AlignDigit(Function)) << Copy.Name;
    // Points lie 4 bytes apart from offset 0, so a copy's offset divided by 4 is its point's
    // index. This relies on the copies' entries being multiples of 4.
    EXPECT_EQ(Copy.Rank[0], Sweep.Curves[0].Points[static_cast<std::size_t>(Copy.Offset / 4)].Rank);
    // Its made-up samples are those of the sweep point at its offset.
    ASSERT_TRUE(Copy.Measured[0]) << Copy.Name;
    EXPECT_TRUE(Copy.AgreesWithSweep[0]) << Copy.Name;
    EXPECT_TRUE(Copy.AgreesWithSweep[1]) << Copy.Name;
  }
  // A copy that is faster than the sweep point at its offset disagrees.
  TPreciseRun Run = ConstructedRun(SlowSecondHalfLine);
  for (TSubjectResult& Subject : Run.Subjects) {
    if (Subject.Subject.Name != Algorithm + "_a") continue;
    // Only SubBench1 of this one copy is halved; its SubBench2 stays as the control that must
    // still agree.
    for (double& Sample : Subject.SubBench[0].Raw.SamplesNs) Sample *= 0.5;
  }
  // The samples changed after the first analysis, so the figures derived from them have to be
  // computed again.
  AnalysePrecise(Run);
  const TSweepResult Changed = AnalyseSweep(Algorithm, Run);
  EXPECT_FALSE(Changed.Copies[0].AgreesWithSweep[0]);
  EXPECT_TRUE(Changed.Copies[0].AgreesWithSweep[1]);
}

TEST(Sweep, ConsoleCsvAndJsonCarryTheSameFigures) {
  const std::vector<TSweepResult> Sweeps = {
      AnalyseSweep(Algorithm, ConstructedRun(SlowSecondHalfLine))};
  const std::string Console = FormatSweeps(Sweeps, TOutputFormat::Console);
  // rfind from position 0 that returns 0 means the text starts with this string.
  EXPECT_EQ(Console.rfind("Skavix_MVR_Pas_21: 16 entry offsets modulo 64, 24 rounds", 0), 0U)
      << Console;
  // The dash stands for a missing loop head. The median is 100 times 1.005; likewise the slowest
  // point below is 136 times 1.005, or 136.68.
  EXPECT_NE(Console.find("\n   0   -  100.50 [100.20, 100.70]      1\n"), std::string::npos)
      << Console;
  EXPECT_NE(Console.find("  fastest 0 (100.50 ns), slowest 44 (136.68 ns): ratio 1.3600 ["),
            std::string::npos)
      << Console;
  EXPECT_NE(Console.find("significant\nSubBench2"), std::string::npos) << Console;
  // The offset's value is left out because it depends on where the build placed the copy.
  EXPECT_NE(Console.find("\n  Skavix_MVR_Pas_21_a    align 0  offset "), std::string::npos);
  EXPECT_NE(Console.find("\n  Skavix_MVR_Pas_21     1.360*  1.000   sensitive\n"),
            std::string::npos)
      << Console;

  std::istringstream Csv(FormatSweeps(Sweeps, TOutputFormat::Csv));
  std::string Line;
  std::getline(Csv, Line);
  EXPECT_EQ(Line,
            "algorithm,kind,name,align_digit,entry_offset_mod64,loop_head_offset_mod64,"
            "sub_benchmark,samples_count,median_ns,ci_low_ns,ci_high_ns,rank");
  std::getline(Csv, Line);
  // The two commas in a row are the empty loop head field.
  EXPECT_EQ(Line.rfind("Skavix_MVR_Pas_21,sweep,Skavix_MVR_Pas_21_s00,0,0,,SubBench1,24,100.500,"
                       "100.200,100.700,1",
                       0),
            0U)
      << Line;
  // Starts at 1 because the first data row has already been read.
  int Rows = 1;
  while (std::getline(Csv, Line)) ++Rows;
  EXPECT_EQ(Rows, 2 * (16 + 4));  // every sweep copy and every copy, in both sub-benchmarks

  const nlohmann::json Document = nlohmann::json::parse(FormatSweeps(Sweeps, TOutputFormat::Json));
  EXPECT_EQ(Document["job"], "sweep");
  EXPECT_TRUE(Document["context"].contains("processor"));
  const nlohmann::json& Sweep = Document["sweeps"][0];
  EXPECT_EQ(Sweep["algorithm"], Algorithm);
  EXPECT_EQ(Sweep["verdict"], "sensitive");
  const nlohmann::json& First = Sweep["sub_benchmarks"][0];
  EXPECT_EQ(First["name"], "SubBench1");
  EXPECT_EQ(First["points"].size(), 16U);
  EXPECT_EQ(First["points"][11]["entry_offset_mod64"], 44);
  // A loop head that is not known is written as null, with its key kept.
  EXPECT_EQ(First["points"][11]["loop_head_offset_mod64"], nullptr);  // compiled loops
  EXPECT_EQ(First["points"][11]["rank"], 16);
  EXPECT_EQ(First["slowest_offset"], 44);
  EXPECT_EQ(First["significant"], true);
  EXPECT_NEAR(First["ratio_slowest_to_fastest"].get<double>(), 1.36, 0.005);
  // The run behind it, as the precise run's document has it.
  EXPECT_TRUE(IsPreciseDocument(Sweep["precise_run"]));
  // The 16 sweep copies and the 4 ordinary ones survive the round trip through JSON.
  EXPECT_EQ(PreciseRunFromJson(Sweep["precise_run"]).Subjects.size(), 20U);
  const nlohmann::json& Copy = Sweep["copies"][0];
  EXPECT_EQ(Copy["name"], Algorithm + "_a");
  EXPECT_EQ(Copy["align_digit"], "0");
  EXPECT_EQ(Copy["sub_benchmarks"][0]["agrees_with_sweep"], true);
}

// An algorithm whose hottest loop is labelled: every point and copy carries
// its loop head's offset, in every format.
TEST(Sweep, LoopHeadsStandBesideTheEntryOffsets) {
  const std::string Labelled = "Skavix_WPN_IA32_1";
  const std::vector<TSweepResult> Sweeps = {
      AnalyseSweep(Labelled, ConstructedRun(SlowSecondHalfLine, 24, Labelled))};
  const TSweepCurve& Curve = Sweeps[0].Curves[0];
  ASSERT_EQ(Curve.Points.size(), 16U);
  for (const TSweepPoint& Point : Curve.Points) {
    ASSERT_TRUE(Point.LoopHead.has_value()) << Point.Name;
    // Compares optionals with the value looked up by name, so a head taken from another copy would
    // show.
    EXPECT_EQ(Point.LoopHead, LoopHeadOffset64(Point.Name));
  }
  ASSERT_EQ(Sweeps[0].Copies.size(), 4U);
  const TSweepCopyPlace& Copy = Sweeps[0].Copies[0];
  ASSERT_TRUE(Copy.LoopHead.has_value());
  const std::string Head = std::to_string(*Curve.Points[0].LoopHead);

  const std::string Console = FormatSweeps(Sweeps, TOutputFormat::Console);
  // The loop head column is two wide and right-aligned: a head of 8 gets one more space before it
  // than a head of 12.
  EXPECT_NE(
      Console.find("\n   0  " + std::string(Head.size() < 2 ? 1 : 0, ' ') + Head + "  100.50"),
      std::string::npos)
      << Console;
  EXPECT_NE(Console.find("  loop head " + std::to_string(*Copy.LoopHead)), std::string::npos)
      << Console;
  std::istringstream Csv(FormatSweeps(Sweeps, TOutputFormat::Csv));
  std::string Line;
  // The first read drops the header, the second gets the row of offset 0.
  std::getline(Csv, Line);
  std::getline(Csv, Line);
  EXPECT_EQ(Line.rfind(Labelled + ",sweep," + Labelled + "_s00,0,0," + Head + ",SubBench1,", 0), 0U)
      << Line;
  // Held by value, since the parsed document it is taken from is a temporary that ends with this
  // statement.
  const nlohmann::json Sweep =
      nlohmann::json::parse(FormatSweeps(Sweeps, TOutputFormat::Json))["sweeps"][0];
  EXPECT_EQ(Sweep["sub_benchmarks"][1]["points"][0]["loop_head_offset_mod64"],
            *Curve.Points[0].LoopHead);
  EXPECT_EQ(Sweep["copies"][0]["loop_head_offset_mod64"], *Copy.LoopHead);
  const TPreciseRun Back = PreciseRunFromJson(Sweep["precise_run"]);
  // Subject 0 of the run is the sweep copy behind point 0, so both must carry the same head after
  // reading back.
  EXPECT_EQ(Back.Subjects[0].Subject.LoopHeadOffsetMod64, Curve.Points[0].LoopHead);
}

}  // namespace

/*
 * Turns a run over entry offsets into one curve per sub-benchmark, places the algorithm's copies
 * on those curves and draws a verdict. A curve is sorted by offset, then ranked by median, and its
 * two extremes are tested against each other. The copies are looked up by offset afterwards, so
 * they need the finished ranks. The verdict reads only the curves, not the copies.
 */
#include "comparison/SweepComparison.h"

#include <algorithm>
#include <numeric>

#include "measurement/LoopHeadOffsets.h"
#include "measurement/PreciseAnalysis.h"
#include "measurement/Registry.h"

namespace {

// The ends count as part of the intervals: 1.0 to 1.2 and 1.2 to 1.4 overlap.
bool Overlap(const TInterval& A, const TInterval& B) {
  return A.Low <= B.High && B.Low <= A.High;
}

// The curve's slowest point against its fastest (Fast and Slow their kept
// samples): the ratio of the medians with its interval at the run's level,
// and the Mann-Whitney p-value times the number of pairs of points, since
// the two were picked out of all of them.
void CompareSlowestToFastest(TSweepCurve& Curve, const std::vector<double>& Fast,
                             const std::vector<double>& Slow, const TPreciseContext& Context) {
  // Fastest and Slowest must already be set as indices into Points, and Fast and Slow must belong
  // to those same points.
  const double FastMedian = Curve.Points[static_cast<std::size_t>(Curve.Fastest)].Summary.Median;
  // Guards the division; with a zero median the ratio and its interval stay as they were.
  if (FastMedian > 0.0) {
    Curve.Ratio = Curve.Points[static_cast<std::size_t>(Curve.Slowest)].Summary.Median / FastMedian;
    Curve.RatioInterval = RatioOfMediansInterval(Fast, Slow, Context.Level);
  }
  // Five points make 10 pairs, so a p-value of 0.004 becomes 0.04. A single point makes none,
  // hence the factor of at least 1 below. Points must not be empty, as the unsigned subtraction
  // would wrap.
  const std::size_t PairCount = Curve.Points.size() * (Curve.Points.size() - 1) / 2;
  const auto Pairs = static_cast<double>(PairCount);
  Curve.PValue = std::min(1.0, MannWhitneyU(Fast, Slow).PValue * std::max(1.0, Pairs));
  Curve.Significant =
      Curve.Points.size() > 1 && Curve.PValue < Context.Alpha && Curve.RatioInterval.Low > 1.0;
}

// Points and Samples are filled in step, so one index serves both. Subjects that failed, carry no
// offset or have no samples in the series are skipped.
TSweepCurve BuildCurve(const TPreciseRun& Run, int SubBench) {
  TSweepCurve Curve;
  std::vector<const std::vector<double>*> Samples;
  for (const TSubjectResult& Subject : Run.Subjects) {
    if (Subject.Subject.Kind != TSubjectKind::Sweep || Subject.Failed ||
        !Subject.Subject.EntryOffsetMod64) {
      continue;
    }
    const TSeries& Series = VerdictSeries(Run, Subject, SubBench);
    if (Series.Summary.Count == 0) continue;
    // The rank of 0 is a placeholder until the points are sorted by median.
    Curve.Points.push_back(
        {*Subject.Subject.EntryOffsetMod64, Subject.Subject.Name, Series.Summary, 0,
         Subject.Subject.LoopHeadOffsetMod64,
         Subject.SubBench.at(static_cast<std::size_t>(SubBench)).Relative.Summary});
    // Holds the address of the samples, not a copy, so Run must stay in place while the curve is
    // built.
    Samples.push_back(&Series.KeptNs);
  }
  // Sorts indices rather than the points, so that the same order can be applied to the samples.
  std::vector<std::size_t> Order(Curve.Points.size());
  std::iota(Order.begin(), Order.end(), 0);
  std::sort(Order.begin(), Order.end(), [&](std::size_t A, std::size_t B) {
    return Curve.Points[A].Offset < Curve.Points[B].Offset;
  });
  std::vector<TSweepPoint> Sorted;
  std::vector<const std::vector<double>*> SortedSamples;
  for (const std::size_t I : Order) {
    Sorted.push_back(Curve.Points[I]);
    SortedSamples.push_back(Samples[I]);
  }
  Curve.Points = Sorted;
  // Without points there is no front or back to take below.
  if (Curve.Points.empty()) return Curve;

  std::vector<std::size_t> BySpeed(Curve.Points.size());
  std::iota(BySpeed.begin(), BySpeed.end(), 0);
  // Points with equal medians keep their offset order and still get ranks of their own. Medians of
  // 12, 10 and 11 by offset get ranks 3, 1 and 2, with Fastest 1 and Slowest 0.
  std::stable_sort(BySpeed.begin(), BySpeed.end(), [&](std::size_t A, std::size_t B) {
    return Curve.Points[A].Summary.Median < Curve.Points[B].Summary.Median;
  });
  for (std::size_t R = 0; R < BySpeed.size(); ++R) {
    Curve.Points[BySpeed[R]].Rank = static_cast<int>(R) + 1;
  }
  Curve.Fastest = static_cast<int>(BySpeed.front());
  Curve.Slowest = static_cast<int>(BySpeed.back());
  CompareSlowestToFastest(Curve, *SortedSamples[BySpeed.front()], *SortedSamples[BySpeed.back()],
                          Run.Context);
  return Curve;
}

}  // namespace

TSweepResult AnalyseSweep(const std::string& Algorithm, TPreciseRun Run) {
  TSweepResult Result;
  Result.Algorithm = Algorithm;
  // The run is moved in first; everything below reads Result.Run, as Run no longer holds the data.
  Result.Run = std::move(Run);
  for (int B = 0; B < 2; ++B)
    Result.Curves[static_cast<std::size_t>(B)] = BuildCurve(Result.Run, B);
  for (const TCandidateEntry& Entry : CandidateTable) {
    if (CopyGroupName(Entry.Name) != Algorithm) continue;
    TSweepCopyPlace Place;
    Place.Name = Entry.Name;
    Place.AlignDigit = AlignDigit(Entry.Function);
    Place.Offset = EntryOffset64(Entry.Function);
    Place.LoopHead = LoopHeadOffset64(Entry.Name);
    // A copy that was not measured in this run still gets its place and its rank, but no figures
    // of its own.
    const auto Measured = std::find_if(Result.Run.Subjects.begin(), Result.Run.Subjects.end(),
                                       [&](const TSubjectResult& S) {
                                         return S.Subject.Kind == TSubjectKind::Candidate &&
                                                S.Subject.Name == Place.Name && !S.Failed;
                                       });
    for (std::size_t B = 0; B < 2; ++B) {
      const TSweepCurve& Curve = Result.Curves[B];
      // Only a sweep point at exactly the copy's offset counts; without one the rank is left as it
      // was and the copy cannot agree with the sweep.
      const auto Point =
          std::find_if(Curve.Points.begin(), Curve.Points.end(),
                       [&](const TSweepPoint& P) { return P.Offset == Place.Offset; });
      if (Point != Curve.Points.end()) Place.Rank[B] = Point->Rank;
      if (Measured == Result.Run.Subjects.end()) continue;
      const TSampleSummary& Own = VerdictSeries(Result.Run, *Measured, static_cast<int>(B)).Summary;
      if (Own.Count == 0) continue;
      Place.Measured[B] = Own;
      Place.AgreesWithSweep[B] =
          Point != Curve.Points.end() && Overlap(Own.MedianInterval, Point->Summary.MedianInterval);
    }
    Result.Copies.push_back(Place);
  }
  Result.Verdict = SweepVerdict(Result);
  return Result;
}

TSweepVerdict SweepVerdict(const TSweepResult& Sweep) {
  bool Narrow = true;
  for (const TSweepCurve& Curve : Sweep.Curves) {
    if (Curve.Significant) return TSweepVerdict::Sensitive;
    Narrow =
        Narrow && Curve.Points.size() > 1 && Curve.RatioInterval.High <= 1.0 + InsensitiveMargin;
  }
  return Narrow ? TSweepVerdict::Insensitive : TSweepVerdict::Undecided;
}

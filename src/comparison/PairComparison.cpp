/*
 * Judges subject B against subject A within one precise run, using the rounds they share, so that
 * a ratio above 1 means B took longer. Each sub-benchmark gets its own row and verdict from the
 * ratio, its interval and a rank test, and the row verdicts are then folded into one for the pair.
 */
#include "comparison/PairComparison.h"

#include <cstddef>
#include <stdexcept>

#include "measurement/PreciseAnalysis.h"

const char* PairVerdictName(TPairVerdict Verdict) {
  switch (Verdict) {
    case TPairVerdict::Same:
      return "the same";
    case TPairVerdict::Faster:
      return "faster";
    case TPairVerdict::Slower:
      return "slower";
    case TPairVerdict::Undecided:
      return "undecided";
  }
  // Reached only by a value outside the enumerators, since each of them returns above.
  return "the same";
}

TPairComparison ComparePair(const TPreciseRun& Run, const std::string& A, const std::string& B,
                            double ThresholdPercent, double Alpha) {
  // Returns a reference into Run.Subjects, so the two results can be told apart by address below.
  // The first subject with the name decides: if it failed, the lookup raises.
  const auto Find = [&Run](const std::string& Name) -> const TSubjectResult& {
    for (const TSubjectResult& Subject : Run.Subjects) {
      if (Subject.Subject.Name != Name) continue;
      if (Subject.Failed) throw std::invalid_argument(Name + " failed in this run");
      return Subject;
    }
    throw std::invalid_argument("no subject " + Name + " in this run");
  };
  const TSubjectResult& First = Find(A);
  const TSubjectResult& Second = Find(B);
  if (&First == &Second) throw std::invalid_argument("a pair needs two different subjects");
  TPairComparison Comparison;
  Comparison.A = A;
  Comparison.B = B;
  const double Threshold = ThresholdPercent / 100.0;
  bool AnySlower = false;
  bool AnyFaster = false;
  bool AnyUndecided = false;
  for (int SubBench = 0; SubBench < 2; ++SubBench) {
    const auto Index = static_cast<std::size_t>(SubBench);
    const TPairedSamples Paired = PairedSamples(Run, First, Second, SubBench);
    TPairRow& Row = Comparison.Rows[Index];
    Row.SubBench = SubBench;
    Row.MedianA = VerdictSeries(Run, First, SubBench).Summary.Median;
    Row.MedianB = VerdictSeries(Run, Second, SubBench).Summary.Median;
    // Row.Ratio is the median of the per-round ratios, which need not equal MedianB / MedianA. The
    // interval uses the run's own level, while Alpha comes from the caller.
    const TSampleSummary Summary = Summarise(Paired.Ratios, Run.Context.Level);
    Row.Ratio = Summary.Median;
    Row.RatioInterval = Summary.MedianInterval;
    Row.Rounds = Summary.Count;
    Row.PValue = MannWhitneyU(Paired.OfA, Paired.OfB).PValue;
    const bool Significant = Row.PValue < Alpha && ExcludesOne(Row.RatioInterval);
    // With a threshold of 3%, a significant ratio of 1.05 is slower, while a significant 1.02 with
    // the interval 1.01 to 1.025 stays the same. A ratio of 1.02 with the interval 0.99 to 1.05 is
    // undecided, as 1.05 lies beyond 1.03.
    if (Significant && Row.Ratio > 1.0 + Threshold) {
      Row.Verdict = TPairVerdict::Slower;
    } else if (Significant && Row.Ratio < 1.0 - Threshold) {
      Row.Verdict = TPairVerdict::Faster;
    } else if (Row.Rounds == 0 || Row.RatioInterval.Low < 1.0 - Threshold ||
               Row.RatioInterval.High > 1.0 + Threshold) {
      Row.Verdict = TPairVerdict::Undecided;
    }
    AnySlower = AnySlower || Row.Verdict == TPairVerdict::Slower;
    AnyFaster = AnyFaster || Row.Verdict == TPairVerdict::Faster;
    AnyUndecided = AnyUndecided || Row.Verdict == TPairVerdict::Undecided;
  }
  // Undecided shows only when no row has a direction: faster in SubBench1 and undecided in
  // SubBench2 gives faster.
  Comparison.Verdict = AnySlower      ? TPairVerdict::Slower
                       : AnyFaster    ? TPairVerdict::Faster
                       : AnyUndecided ? TPairVerdict::Undecided
                                      : TPairVerdict::Same;
  return Comparison;
}

std::optional<TPairComparison> PairOfTwoSubjects(const TPreciseRun& Run) {
  // Failed subjects are turned away here because ComparePair raises on them. It looks both up by
  // name, so the two names must differ.
  if (Run.Subjects.size() != 2 || Run.Subjects[0].Failed || Run.Subjects[1].Failed) return {};
  return ComparePair(Run, Run.Subjects[0].Subject.Name, Run.Subjects[1].Subject.Name,
                     DriftLimitPercent, Run.Context.Alpha);
}

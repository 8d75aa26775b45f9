/*
 * Projects how wide each target series would still be after the time left, and from that tells
 * whether a run can gain by going on. The per-subject answer feeds a count over the run, which is
 * 0 as soon as one subject still has a chance. A separate summary reports what the short subjects
 * reached, and words a verdict only when the run stopped for this reason. All of it reads
 * summaries and spans that must already be computed.
 */
#include "measurement/PreciseReach.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "measurement/PreciseAnalysis.h"
#include "measurement/Statistics.h"
#include "measurement/SubBenchmarks.h"

namespace {

double Square(double X) {
  return X * X;
}

// The half-width a target series stands at: the wider of its interval and
// its interval for another run.
double ReachedPercent(const TSeries& Series) {
  return std::max(Series.Summary.HalfWidthPercent(), Series.SpanHalfWidthPercent());
}

// The half-width Series would stand at after Factor times the seconds
// measured so far (at least 1): its interval and the narrowing parts of its
// interval for another run narrow as the root of the time, the lasting part
// between stretches of time as the stretches' falloff has it, the lasting
// part between processes not at all.
double ProjectedPercent(const TSeries& Series, double Factor) {
  const double Rest = 1.0 / Factor;
  const double Within = Series.Summary.HalfWidthPercent() * std::sqrt(Rest);
  // Without a span its parts are all 0 and would say nothing.
  if (!Series.Span) return Within;
  const TSpanParts& Parts = Series.SpanParts;
  // Variances add, not half-widths, hence the squares: an OverTime of 0.02 with 0.01 lasting
  // leaves 0.0003 to narrow. At Factor 4 and Falloff 1 with one process, the sum is 0.000075 +
  // 0.000025, doubled 0.0002, so about 1.41%.
  const double Narrowing = Square(Parts.OverTime) - Square(Parts.LastingOverTime) +
                           Square(Parts.OverProcesses) - Square(Parts.LastingOverProcesses);
  const double Variance =
      2.0 * (Narrowing * Rest + Square(Parts.LastingOverTime) * std::pow(Rest, Parts.Falloff) +
             Square(Parts.LastingOverProcesses));
  // A half-width h in logarithms runs from exp(-h) to exp(h) times the median, and half that
  // distance is sinh(h).
  return std::max(Within, 100.0 * std::sinh(std::sqrt(std::max(Variance, 0.0))));
}

}  // namespace

bool TargetOutOfReach(const TPreciseRun& Run, const TSubjectResult& Subject, double MeasuredSeconds,
                      double RemainingSeconds) {
  const TPreciseContext& Context = Run.Context;
  if (Subject.Failed || Context.TargetHalfWidthPercent <= 0.0 || MeasuredSeconds <= 0.0 ||
      MeasuredSpanSeconds(Context) < Context.LeastSpanSeconds || WithinTarget(Run, Subject)) {
    return false;
  }
  bool OutOfReach = false;
  for (int B = 0; B < 2; ++B) {
    const TSeries& Series = TargetSeries(Run, Subject, B);
    // A series that cannot be projected counts as still reachable, whatever the other
    // sub-benchmark says.
    if (Series.Summary.Count == 0 || !Series.Span) return false;
    // With 100 s measured, 50 s left give 1.5 and 500 s give the horizon's 4; an overspent budget
    // gives 1.
    const double Factor = std::min(
        ReachHorizon, (MeasuredSeconds + std::max(RemainingSeconds, 0.0)) / MeasuredSeconds);
    // One sub-benchmark beyond reach is enough, since the target needs both.
    if (ReachedPercent(Series) > Context.TargetHalfWidthPercent &&
        ProjectedPercent(Series, Factor) > Context.TargetHalfWidthPercent) {
      OutOfReach = true;
    }
  }
  return OutOfReach;
}

int SubjectsOutOfReach(const TPreciseRun& Run, double MeasuredSeconds, double RemainingSeconds) {
  int OutOfReach = 0;
  for (const TSubjectResult& Subject : Run.Subjects) {
    if (Subject.Failed || WithinTarget(Run, Subject)) continue;
    // Also ends the count for a subject that cannot be judged yet, such as one without a span.
    if (!TargetOutOfReach(Run, Subject, MeasuredSeconds, RemainingSeconds)) return 0;
    ++OutOfReach;
  }
  return OutOfReach;
}

void MeasureReach(TPreciseRun& Run) {
  TTargetReach& Reach = Run.Context.Reach;
  Reach = TTargetReach{};
  std::vector<double> Reached;
  std::vector<double> Lasting;
  int Live = 0;
  for (const TSubjectResult& Subject : Run.Subjects) {
    if (Subject.Failed) continue;
    ++Live;
    if (WithinTarget(Run, Subject)) continue;
    ++Reach.SubjectsShort;
    // Both sub-benchmarks enter the medians, even if only one of them is short.
    for (int B = 0; B < 2; ++B) {
      const TSeries& Series = TargetSeries(Run, Subject, B);
      if (Series.Summary.Count == 0) continue;
      const double Percent = ReachedPercent(Series);
      Reached.push_back(Percent);
      Lasting.push_back(Series.SpanLastingPercent);
      // The empty name lets the first series in even at 0 percent; on a tie the earlier one stays.
      if (Reach.Worst.empty() || Percent > Reach.HalfWidthWorstPercent) {
        Reach.HalfWidthWorstPercent = Percent;
        Reach.Worst = Subject.Subject.Name + " " + SubBenchNames.at(static_cast<std::size_t>(B));
      }
    }
  }
  if (Reached.empty()) return;
  Reach.HalfWidthMedianPercent = Median(std::move(Reached));
  Reach.LastingMedianPercent = Median(std::move(Lasting));
  // The stop reason must be set before this call, or the verdict stays empty while the figures are
  // filled.
  if (Run.Context.StopReason != OutOfReachStopReason) return;
  char Text[512];
  std::snprintf(Text, sizeof Text,
                "Target out of reach on this host: %d of %d subjects stay above +-%.2g%% in the "
                "interval for another run (+-%.2f%% median, +-%.2f%% at most: %s); +-%.2f%% of "
                "it (median) is variation between stretches of time and between processes, "
                "which more rounds in the same stretches do not narrow: the run stopped once its "
                "rounds spanned %.1f s, the target lying beyond the budget or %.3g times the "
                "time so far (--spend-budget measures on: longer stretches may differ less)",
                Reach.SubjectsShort, Live, Run.Context.TargetHalfWidthPercent,
                Reach.HalfWidthMedianPercent, Reach.HalfWidthWorstPercent, Reach.Worst.c_str(),
                Reach.LastingMedianPercent, MeasuredSpanSeconds(Run.Context), ReachHorizon);
  Reach.Verdict = Text;
}

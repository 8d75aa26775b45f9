/*
 * Pairs the points of two scans by key, then their subjects by name, and turns two time figures
 * into a judged ratio row. At a point, the rows are built first, then judged as a group, and only
 * then folded into verdicts per subject, because the group step can withdraw a flag. The counts
 * per subject are taken once the points are done. Ratios are handled in logarithms, so that a rise
 * and the matching fall weigh the same.
 */
#include "comparison/ScanComparison.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>

#include "measurement/Statistics.h"

namespace {

using TPointKey = std::tuple<int, int, TMatchPlace, TMatchCase>;

// The seed and the cases are left out of the key, so points measured on other cases still pair up;
// CompareScans counts those separately.
TPointKey KeyOf(const TScanPoint& Point) {
  return {Point.SLength, Point.SubStrLength, Point.Place, Point.Case};
}

// RowOf divides by the base time and takes the ratio's logarithm, so both figures must pass this
// test first.
bool Measured(const TScanFigure& Figure) {
  return !Figure.Failed && Figure.Samples > 0 && Figure.NsPerCall > 0.0;
}

// Half an interval's width in logarithms (0 for a degenerate one).
double LogHalf(const TInterval& Interval) {
  return Interval.Low > 0.0 && Interval.High > Interval.Low
             ? (std::log(Interval.High) - std::log(Interval.Low)) / 2.0
             : 0.0;
}

// A negative Winner means that no subject won, which gives the empty name.
std::string WinnerName(const TScanRun& Scan, const TScanPointResult& Point) {
  return Point.Winner >= 0 ? Scan.Subjects[static_cast<std::size_t>(Point.Winner)].Name
                           : std::string();
}

// Goes by name because Tied holds indices into its own scan's Subjects, and the other scan may
// list them in another order.
bool TiedWith(const TScanRun& Scan, const TScanPointResult& Point, const std::string& Name) {
  return std::ranges::any_of(
      Point.Tied, [&](int K) { return Scan.Subjects[static_cast<std::size_t>(K)].Name == Name; });
}

TScanComparisonRow RowOf(const std::string& Name, const TScanFigure& Base, const TScanFigure& Head,
                         double ThresholdPercent) {
  TScanComparisonRow Row;
  Row.Name = Name;
  Row.BaseNs = Base.NsPerCall;
  Row.HeadNs = Head.NsPerCall;
  Row.Ratio = Head.NsPerCall / Base.NsPerCall;
  const double Log = std::log(Row.Ratio);
  // Halves of 0.03 and 0.04 combine to 0.05, so the interval runs from the ratio times exp(-0.05)
  // to the ratio times exp(0.05).
  const double Half = std::hypot(LogHalf(Base.Interval), LogHalf(Head.Interval));
  Row.RatioInterval = {std::exp(Log - Half), std::exp(Log + Half)};
  if (Base.AnotherRun || Head.AnotherRun) {
    const double A = LogHalf(Base.TieInterval());
    const double B = LogHalf(Head.TieInterval());
    // The mean of the squares, not their sum: two halves of 0.05 stay 0.05, a drift of about 5.1%.
    Row.DriftPercent = 100.0 * (std::exp(std::sqrt((A * A + B * B) / 2.0)) - 1.0);
  }
  const double Threshold = ThresholdPercent / 100.0;
  const double Change = std::fabs(Row.Ratio - 1.0);
  Row.Significant = Row.RatioInterval.Low > 1.0 || Row.RatioInterval.High < 1.0;
  const bool Beyond = Change > Threshold;
  // Compared in logarithms, so a ratio of 0.8 needs the same drift to cover it as 1.25 does.
  const bool BeyondDrift = std::fabs(Log) > std::log1p(Row.DriftPercent / 100.0);
  Row.Flagged = Row.Significant && Beyond && BeyondDrift;
  Row.WithinDrift = Row.Significant && Beyond && !BeyondDrift;
  // A row within the drift ends up here too: a drift that covers a change beyond the threshold is
  // itself above the threshold.
  Row.Undecided =
      !Row.Flagged && (std::exp(Half) - 1.0 > Threshold || Row.DriftPercent > ThresholdPercent);
  return Row;
}

// Rows at a point whose subjects moved as a whole beyond the threshold are
// undecided (see TScanComparisonRow::MovedAsAWhole).
void JudgeCommonShift(TScanComparisonPoint& Point, double ThresholdPercent) {
  // With too few rows CommonShiftPercent stays 0 and the rows keep their own judgement.
  if (Point.Rows.size() < CommonShiftMinRows) return;
  std::vector<double> Ratios;
  Ratios.reserve(Point.Rows.size());
  for (const TScanComparisonRow& Row : Point.Rows) Ratios.push_back(Row.Ratio);
  Point.CommonShiftPercent = 100.0 * (Median(std::move(Ratios)) - 1.0);
  // A shift of exactly the threshold still leaves the rows alone. With a threshold of 3, a median
  // ratio of 1.05 is a shift of 5% and overrides them.
  if (std::fabs(Point.CommonShiftPercent) <= ThresholdPercent) return;
  for (TScanComparisonRow& Row : Point.Rows) {
    Row.MovedAsAWhole = true;
    Row.Flagged = false;
    Row.WithinDrift = false;
    Row.Undecided = true;
  }
}

}  // namespace

TScanComparison CompareScans(const TScanRun& Base, const TScanRun& Head, double ThresholdPercent,
                             std::string* Different) {
  TScanComparison Out;
  std::map<TPointKey, const TScanPointResult*> HeadPoints;
  // The map points into Head.Points, which outlives it. If a key occurs twice, emplace keeps the
  // first point.
  for (const TScanPointResult& Point : Head.Points) HeadPoints.emplace(KeyOf(Point.Point), &Point);
  std::map<std::string, std::size_t> HeadIndex;
  for (std::size_t K = 0; K < Head.Subjects.size(); ++K) HeadIndex[Head.Subjects[K].Name] = K;
  std::set<std::string> BaseNames;
  for (const TPreciseSubject& Subject : Base.Subjects) {
    BaseNames.insert(Subject.Name);
    if (!HeadIndex.contains(Subject.Name)) Out.OnlyInBase.push_back(Subject.Name);
  }
  for (const TPreciseSubject& Subject : Head.Subjects) {
    if (!BaseNames.contains(Subject.Name)) Out.OnlyInHead.push_back(Subject.Name);
  }
  int OtherCases = 0;
  std::string FirstOther;
  // Per subject: flagged faster, flagged slower, undecided somewhere.
  std::map<std::string, std::array<bool, 3>> Verdicts;
  std::vector<std::string> Compared;
  std::set<TPointKey> Matched;
  for (const TScanPointResult& Point : Base.Points) {
    const auto Found = HeadPoints.find(KeyOf(Point.Point));
    if (Found == HeadPoints.end()) {
      ++Out.PointsOnlyInBase;
      continue;
    }
    Matched.insert(Found->first);
    const TScanPointResult& Other = *Found->second;
    // Such a point is still compared and its rows count; it is only tallied for the sentence in
    // Different.
    if (!Point.Workload.SameCases(Other.Workload)) {
      if (OtherCases++ == 0) FirstOther = ScanPointName(Point.Point);
    }
    TScanComparisonPoint P;
    P.Point = Point.Point;
    P.BaseWinner = WinnerName(Base, Point);
    P.HeadWinner = WinnerName(Head, Other);
    // Where a scan has no winner at the point, neither WinnerTied nor WinnerChanged is set.
    if (!P.BaseWinner.empty() && !P.HeadWinner.empty() && P.BaseWinner != P.HeadWinner) {
      P.WinnerTied = TiedWith(Base, Point, P.HeadWinner) || TiedWith(Head, Other, P.BaseWinner);
      P.WinnerChanged = !P.WinnerTied;
    }
    Out.WinnersChanged += P.WinnerChanged ? 1 : 0;
    // Figures run parallel to Subjects, so K indexes both; the second bound guards a point with
    // fewer figures than subjects.
    for (std::size_t K = 0; K < Base.Subjects.size() && K < Point.Figures.size(); ++K) {
      const std::string& Name = Base.Subjects[K].Name;
      const auto In = HeadIndex.find(Name);
      if (In == HeadIndex.end() || In->second >= Other.Figures.size()) continue;
      const TScanFigure& B = Point.Figures[K];
      const TScanFigure& H = Other.Figures[In->second];
      if (!Measured(B) || !Measured(H)) continue;
      P.Rows.push_back(RowOf(Name, B, H, ThresholdPercent));
    }
    // Must come before the verdicts below, which would otherwise count flags that the common shift
    // clears.
    JudgeCommonShift(P, ThresholdPercent);
    for (const TScanComparisonRow& Row : P.Rows) {
      auto [Known, Fresh] = Verdicts.try_emplace(Row.Name, std::array<bool, 3>{});
      if (Fresh) Compared.push_back(Row.Name);
      std::array<bool, 3>& V = Known->second;
      V[0] = V[0] || (Row.Flagged && Row.Ratio < 1.0);
      V[1] = V[1] || (Row.Flagged && Row.Ratio > 1.0);
      V[2] = V[2] || Row.Undecided;
    }
    Out.MovedAsAWhole += std::ranges::any_of(
        P.Rows, [](const TScanComparisonRow& Row) { return Row.MovedAsAWhole; });
    Out.Points.push_back(std::move(P));
  }
  // Looks at the keys matched above, so a head point without a base point of the same key is
  // counted here.
  for (const TScanPointResult& Point : Head.Points) {
    Out.PointsOnlyInHead += Matched.contains(KeyOf(Point.Point)) ? 0 : 1;
  }
  // A flag outweighs undecided rows: flagged faster at one point and undecided at five still
  // counts as faster. Subjects without a row at any shared point enter none of the counts.
  for (const std::string& Name : Compared) {
    const std::array<bool, 3>& V = Verdicts.at(Name);
    if (V[0] && V[1]) {
      ++Out.Mixed;
    } else if (V[0]) {
      ++Out.Faster;
    } else if (V[1]) {
      ++Out.Slower;
    } else if (V[2]) {
      ++Out.Undecided;
    } else {
      ++Out.Unchanged;
    }
  }
  if (Different != nullptr) {
    // Cleared first, so that text left by the caller is not taken for a difference.
    Different->clear();
    if (OtherCases > 0) {
      *Different = std::to_string(OtherCases) + " of the " + std::to_string(Out.Points.size()) +
                   " points both scans hold were measured on other cases (another seed or "
                   "count of cases), the first at " +
                   FirstOther;
    }
  }
  return Out;
}

/*
 * Joins a precise run and a cost run by subject name. A timed subject that did not fail becomes a
 * point when a cost record carries its name; the rest go to the timed-only or counted-only list.
 * The points are sorted by time before the ranks are taken, and the ranks then pick the
 * disagreements.
 */
#include "results/CostTimeChart.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "measurement/PreciseAnalysis.h"
#include "measurement/Statistics.h"

TCostTimeChart BuildCostTimeChart(const TPreciseRun& Run, const TCostRun& Cost, int SubBench) {
  TCostTimeChart Chart;
  Chart.SubBench = SubBench;
  std::map<std::string, const TCostRecord*> Counted;
  // Pointers into Cost.Records, used within this call only; of two records with one name the later
  // wins.
  for (const TCostRecord& Record : Cost.Records) Counted[Record.Subject.Name] = &Record;
  std::map<std::string, bool> Timed;
  for (const TSubjectResult& Subject : Run.Subjects) {
    // Not marked as timed, so a cost record of this name ends up in CountedOnly.
    if (Subject.Failed) continue;
    Timed[Subject.Subject.Name] = true;
    const auto Found = Counted.find(Subject.Subject.Name);
    if (Found == Counted.end()) {
      Chart.TimedOnly.push_back(Subject.Subject.Name);
      continue;
    }
    const TSampleSummary& Summary = VerdictSeries(Run, Subject, SubBench).Summary;
    TCostTimePoint Point;
    Point.Name = Subject.Subject.Name;
    Point.Kind = Subject.Subject.Kind;
    Point.MedianNs = Summary.Median;
    Point.IntervalNs = Summary.MedianInterval;
    Point.NetInstructions = Cost.NetInstructionsPerCall(*Found->second, SubBench);
    Chart.Points.push_back(Point);
  }
  for (const TCostRecord& Record : Cost.Records) {
    if (!Timed.contains(Record.Subject.Name)) Chart.CountedOnly.push_back(Record.Subject.Name);
  }
  std::stable_sort(
      Chart.Points.begin(), Chart.Points.end(),
      [](const TCostTimePoint& A, const TCostTimePoint& B) { return A.MedianNs < B.MedianNs; });
  std::vector<double> Times;
  std::vector<double> Counts;
  for (const TCostTimePoint& Point : Chart.Points) {
    Times.push_back(Point.MedianNs);
    Counts.push_back(Point.NetInstructions);
  }
  const std::vector<double> TimeRanks = AverageRanks(Times);
  const std::vector<double> CostRanks = AverageRanks(Counts);
  for (std::size_t I = 0; I < Chart.Points.size(); ++I) {
    Chart.Points[I].TimeRank = TimeRanks[I];
    Chart.Points[I].CostRank = CostRanks[I];
  }
  Chart.Spearman = SpearmanRankCorrelation(Times, Counts);
  // The copies of an algorithm count alike: one disagreement per algorithm.
  std::vector<TCostTimePoint> ByDistance = Chart.Points;
  // Works on a copy, since Points has to stay fastest first.
  std::stable_sort(ByDistance.begin(), ByDistance.end(),
                   [](const TCostTimePoint& A, const TCostTimePoint& B) {
                     return std::fabs(A.TimeRank - A.CostRank) > std::fabs(B.TimeRank - B.CostRank);
                   });
  std::map<std::string, bool> Named;
  for (const TCostTimePoint& Point : ByDistance) {
    // The largest distance comes first, so the first point with equal ranks ends the search: the
    // points after it agree too.
    if (Chart.Disagreements.size() == 3 || Point.TimeRank == Point.CostRank) break;
    if (Named[CopyGroupName(Point.Name)]) continue;
    Named[CopyGroupName(Point.Name)] = true;
    Chart.Disagreements.push_back(Point);
  }
  return Chart;
}

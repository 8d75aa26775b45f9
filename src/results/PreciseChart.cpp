/*
 * Sorts a run's subjects into what the chart draws for one sub-benchmark. A first pass over the
 * copy comparisons collects the names to mark, a second places each subject among the failed, the
 * baselines, the loaded or its algorithm's group, and the groups are then ranked by their lowest
 * median.
 */
#include "results/PreciseChart.h"

#include <algorithm>
#include <map>
#include <set>

#include "measurement/PreciseAnalysis.h"

TPreciseChartData BuildPreciseChartData(const TPreciseRun& Run, int SubBench) {
  TPreciseChartData Data;
  Data.SubBench = SubBench;
  std::set<std::string> WithEffect;
  for (const TCopyComparison& Comparison : Run.CopyComparisons) {
    if (Comparison.SubBench != SubBench || !Comparison.Significant) continue;
    WithEffect.insert(Comparison.A);
    WithEffect.insert(Comparison.B);
  }
  std::map<std::string, std::size_t> GroupIndex;
  for (const TSubjectResult& Subject : Run.Subjects) {
    const std::string& Name = Subject.Subject.Name;
    if (Subject.Failed) {
      Data.FailedNames.push_back(Name);
      continue;
    }
    const TSampleSummary& Summary = VerdictSeries(Run, Subject, SubBench).Summary;
    if (Subject.Subject.Kind == TSubjectKind::Baseline ||
        Subject.Subject.Kind == TSubjectKind::Loaded) {
      (Subject.Subject.Kind == TSubjectKind::Loaded ? Data.Loaded : Data.Baselines)
          .push_back(TPreciseChartBar{Name, Subject.Subject.AlignDigit, Summary.Median,
                                      Summary.MedianInterval.Low, Summary.MedianInterval.High,
                                      Summary.Count, false, Subject.Subject.EntryOffsetMod64});
      continue;
    }
    const std::string Algorithm = CopyGroupName(Name);
    // The last letter gives the slot, so a name ending in c goes to 2; at() below throws for a
    // slot past the fourth.
    const std::size_t Copy = Algorithm == Name ? 0 : static_cast<std::size_t>(Name.back() - 'a');
    // Holds an index, not a pointer, since Groups may move as it grows; the indices stop being
    // valid once the groups are sorted.
    const auto [Found, New] = GroupIndex.try_emplace(Algorithm, Data.Groups.size());
    if (New) Data.Groups.push_back(TPreciseChartGroup{Algorithm, {}, 0.0});
    TPreciseChartGroup& Group = Data.Groups[Found->second];
    TPreciseChartBar Bar;
    Bar.Name = Name;
    Bar.Align = Subject.Subject.AlignDigit;
    Bar.MedianNs = Summary.Median;
    Bar.LowNs = Summary.MedianInterval.Low;
    Bar.HighNs = Summary.MedianInterval.High;
    Bar.Samples = Summary.Count;
    Bar.Effect = WithEffect.contains(Name);
    Bar.EntryOffsetMod64 = Subject.Subject.EntryOffsetMod64;
    Group.Copies.at(Copy) = Bar;
  }
  for (TPreciseChartGroup& Group : Data.Groups) {
    bool First = true;
    for (const auto& Bar : Group.Copies) {
      if (!Bar) continue;
      // Best starts at 0.0, below any real median, so the first bar must set it unconditionally.
      if (First || Bar->MedianNs < Group.Best) Group.Best = Bar->MedianNs;
      First = false;
    }
  }
  // Stable, so groups with equal medians keep the run's order.
  std::stable_sort(
      Data.Groups.begin(), Data.Groups.end(),
      [](const TPreciseChartGroup& A, const TPreciseChartGroup& B) { return A.Best < B.Best; });
  return Data;
}

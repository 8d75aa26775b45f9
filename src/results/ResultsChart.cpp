/*
 * Turns benchmark records into chart data in one pass, then puts the collected bars in order.
 * Failed records leave only their name; names in LoadedNames go to the loaded bars, names with a
 * copy suffix to their algorithm's group, and of the rest only baselines are kept. The measure
 * decides which record a bar shows and how groups are ranked, so another measure needs the data
 * built again. The lines of a saved report take the same path once BenchmarkRecordsOfLines has
 * made records of them.
 */
#include "results/ResultsChart.h"

#include <algorithm>
#include <map>

#include "baselines/Baselines.h"

namespace {

// The copy a..d of a candidate name, or -1 when it has no such suffix.
int CopyIndex(const std::string& Name) {
  // At least three characters, so that something is left as the algorithm's name: "Skavix_Ref_a"
  // gives 0, "_a" gives -1.
  if (Name.size() < 3 || Name[Name.size() - 2] != '_') return -1;
  const char Copy = Name.back();
  return (Copy >= 'a' && Copy <= 'd') ? Copy - 'a' : -1;
}

// Counts one more record into Bar (made from it when it is the first).
void AddLine(std::optional<TChartBar>& Bar, const std::string& Name, char Align,
             const TChartScores& Scores, TChartMeasure Measure) {
  const long long Value = Scores.Of(Measure);
  if (!Bar) {
    // The first record is both the fastest and the slowest so far.
    Bar = TChartBar{Name, Align, 1, Scores, Value};
    return;
  }
  ++Bar->LineCount;
  Bar->Slowest = std::max(Bar->Slowest, Value);
  // Strictly lower, so of equal records the earlier one stays. Values 120, 100, 110 end as three
  // lines, fastest 100, slowest 120.
  if (Value < Bar->Value(Measure)) {
    Bar->Fastest = Scores;
    Bar->Align = Align;
  }
}

TChartScores ScoresOf(const TBenchmarkRecord& Record) {
  return {static_cast<long long>(Record.SubBench1), static_cast<long long>(Record.SubBench2),
          static_cast<long long>(Record.Total)};
}

}  // namespace

long long TChartScores::Of(TChartMeasure Measure) const {
  switch (Measure) {
    case TChartMeasure::SubBench1:
      return SubBench1;
    case TChartMeasure::SubBench2:
      return SubBench2;
    case TChartMeasure::Total:
      break;
  }
  return Total;
}

std::vector<TBenchmarkRecord> BenchmarkRecordsOfLines(const std::vector<std::string>& Lines) {
  std::vector<TBenchmarkRecord> Records;
  for (const std::string& Line : Lines) {
    std::optional<TResultRecord> Record = RecordOfReportLine(Line);
    // Records keep the order of the lines, which later decides ties and the order of the failed
    // names.
    if (Record && std::holds_alternative<TBenchmarkRecord>(*Record)) {
      Records.push_back(std::get<TBenchmarkRecord>(std::move(*Record)));
    }
  }
  return Records;
}

TChartData BuildChartData(const std::vector<TBenchmarkRecord>& Records, TChartMeasure Measure,
                          const std::vector<std::string>& LoadedNames) {
  TChartData Data;
  // Holds indexes into Data.Groups, not pointers, because the vector moves its elements as it
  // grows.
  std::map<std::string, std::size_t> GroupOf;
  // An entry is made empty by operator[] and filled at once by AddLine, so a bar found in either
  // map can be dereferenced below.
  std::map<std::string, std::optional<TChartBar>> BaselineBars;
  std::map<std::string, std::optional<TChartBar>> LoadedBars;
  for (const TBenchmarkRecord& Record : Records) {
    const std::string& Name = Record.Name;
    if (Record.Failed) {
      if (std::find(Data.FailedNames.begin(), Data.FailedNames.end(), Name) ==
          Data.FailedNames.end()) {
        Data.FailedNames.push_back(Name);
      }
      continue;
    }
    const char Align = Record.Align;
    const TChartScores Scores = ScoresOf(Record);
    // Tested before the suffix, so that a loaded routine whose name ends in "_a" does not become a
    // candidate's copy.
    if (std::find(LoadedNames.begin(), LoadedNames.end(), Name) != LoadedNames.end()) {
      AddLine(LoadedBars[Name], Name, Align, Scores, Measure);
      continue;
    }
    const int Copy = CopyIndex(Name);
    if (Copy < 0) {
      if (FindBaseline(Name) != nullptr) AddLine(BaselineBars[Name], Name, Align, Scores, Measure);
      continue;
    }
    const std::string Algorithm = Name.substr(0, Name.size() - 2);
    // For a new algorithm the stored index is the one the push_back on the next line fills; the
    // two must stay together.
    auto [It, Fresh] = GroupOf.try_emplace(Algorithm, Data.Groups.size());
    if (Fresh) Data.Groups.push_back(TChartGroup{Algorithm, {}, 0});
    AddLine(Data.Groups[It->second].Copies[static_cast<std::size_t>(Copy)], Name, Align, Scores,
            Measure);
  }
  // Walks the table because the map is sorted by name.
  for (const TBaselineEntry& Entry : BaselineTable()) {
    const auto Found = BaselineBars.find(Entry.Name);
    if (Found != BaselineBars.end()) Data.Baselines.push_back(*Found->second);
  }
  // LoadedNames should hold each name once: a name listed twice gets its bar twice.
  for (const std::string& Name : LoadedNames) {
    const auto Found = LoadedBars.find(Name);
    if (Found != LoadedBars.end()) Data.Loaded.push_back(*Found->second);
  }
  for (TChartGroup& Group : Data.Groups) {
    // Best starts at 0, which would pass for the lowest value, so the first bar present sets it
    // whatever its value.
    bool First = true;
    for (const auto& Bar : Group.Copies) {
      if (!Bar) continue;
      if (First || Bar->Value(Measure) < Group.Best) Group.Best = Bar->Value(Measure);
      First = false;
    }
  }
  // Fastest group first; groups of equal best keep their report order.
  std::stable_sort(Data.Groups.begin(), Data.Groups.end(),
                   [](const TChartGroup& A, const TChartGroup& B) { return A.Best < B.Best; });
  return Data;
}

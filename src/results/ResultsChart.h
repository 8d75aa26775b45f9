// What the results chart shows, computed from benchmark records: one group
// per algorithm, one bar per copy a to d, each bar the fastest of the copy's
// records with the span from its slowest to its fastest.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "records/Records.h"

enum class TChartMeasure { Total, SubBench1, SubBench2 };

// The three scores of one benchmark line.
struct TChartScores {
  long long SubBench1 = 0;
  long long SubBench2 = 0;
  long long Total = 0;
  [[nodiscard]] long long Of(TChartMeasure Measure) const;
};

struct TChartBar {
  std::string Name;       // the candidate, e.g. Skavix_Ref_a
  char Align = '0';       // its align digit
  int LineCount = 0;      // the records (report lines) it stands for
  TChartScores Fastest;   // the line with the lowest value of the measure
  long long Slowest = 0;  // the highest value of the measure among its lines
  [[nodiscard]] long long Value(TChartMeasure Measure) const { return Fastest.Of(Measure); }
};

struct TChartGroup {
  std::string Algorithm;                           // the name without its copy suffix
  std::array<std::optional<TChartBar>, 4> Copies;  // a, b, c, d
  long long Best = 0;                              // the fastest bar of the group
};

struct TChartData {
  std::vector<TChartGroup> Groups;  // fastest group first
  // The baselines' bars (not candidates: drawn as a group of their own after
  // the candidates), one per baseline, in the baselines' order.
  std::vector<TChartBar> Baselines;
  // Routines loaded from libraries (--load): a group of their own after the
  // baselines, in the order LoadedNames gives.
  std::vector<TChartBar> Loaded;
  std::vector<std::string> FailedNames;  // candidates with a failed record, in report order
};

// The records named in LoadedNames are loaded routines' (the console's JSON
// says which are).
TChartData BuildChartData(const std::vector<TBenchmarkRecord>& Records, TChartMeasure Measure,
                          const std::vector<std::string>& LoadedNames = {});

// The benchmark records of a saved report, whose lines are all that is left
// of them: each benchmark or failure line (RecordOfReportLine) gives a record
// without run times; validation and Align Check lines and any other text
// give none.
std::vector<TBenchmarkRecord> BenchmarkRecordsOfLines(const std::vector<std::string>& Lines);

// Time per call beside instructions per call: a precise run and a cost run of
// the same build matched by candidate, ordered by measured time, with the
// rank correlation that says how well the counts predict the order and the
// candidates on which the two disagree most.
#pragma once

#include <string>
#include <vector>

#include "measurement/InstructionCost.h"
#include "measurement/PreciseRun.h"

struct TCostTimePoint {
  std::string Name;
  TSubjectKind Kind = TSubjectKind::Candidate;
  double MedianNs = 0.0;  // of the run's verdict series
  TInterval IntervalNs;
  double NetInstructions = 0.0;  // per call, the harness's subtracted
  double TimeRank = 0.0;         // 1 = fastest; equal values share their average rank
  double CostRank = 0.0;         // 1 = fewest instructions
};

struct TCostTimeChart {
  int SubBench = 0;
  std::vector<TCostTimePoint> Points;  // fastest first
  double Spearman = 0.0;               // of time and instructions over the points
  // The points whose two ranks lie furthest apart, largest first: at most
  // three, one per algorithm.
  std::vector<TCostTimePoint> Disagreements;
  std::vector<std::string> TimedOnly;    // measured, not counted
  std::vector<std::string> CountedOnly;  // counted, not measured (or failed)
};

TCostTimeChart BuildCostTimeChart(const TPreciseRun& Run, const TCostRun& Cost, int SubBench);

// The alignment sweep of one algorithm: its sixteen sweep copies (entries at
// 0, 4, ..., 60 modulo 64) timed in one precise run, the curve of time per
// call against the entry offset, how far apart its fastest and slowest
// points are and whether that is more than noise, and where the algorithm's
// copies among the 73 candidates sit on the curve. The subjects to measure
// and the sweep's record; comparison/SweepComparison.h builds the record
// from a run.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "measurement/PreciseRun.h"
#include "measurement/Statistics.h"

// The subjects of one algorithm's sweep: its sweep copies by offset, then
// (WithCopies) its copies among the candidates, measured in the same rounds.
std::vector<TPreciseSubject> SweepSubjects(const std::string& Algorithm, bool WithCopies);

struct TSweepPoint {
  int Offset = 0;  // entry offset modulo 64
  std::string Name;
  TSampleSummary Summary;       // ns per call, the run's verdict series
  int Rank = 0;                 // 1 for the fastest offset of the curve
  std::optional<int> LoopHead;  // its hottest loop's head modulo 64, where known
  // Relative to the run's anchor (the sweep's first point unless asked
  // otherwise), per round.
  TSampleSummary Relative;
};

// One sub-benchmark's curve.
struct TSweepCurve {
  std::vector<TSweepPoint> Points;  // by increasing offset
  int Fastest = -1;                 // index into Points, -1 for an empty curve
  int Slowest = -1;
  double Ratio = 1.0;  // median of the slowest point / median of the fastest
  TInterval RatioInterval{1.0, 1.0};
  // The Mann-Whitney p-value of slowest against fastest, multiplied by the
  // number of pairs of points (the two were picked out of all of them).
  double PValue = 1.0;
  // The corrected p-value below the run's alpha and the ratio's interval
  // above 1.
  bool Significant = false;
};

// One of the algorithm's copies among the candidates, placed on the curve.
struct TSweepCopyPlace {
  std::string Name;
  char AlignDigit = '0';
  int Offset = 0;               // its own entry offset modulo 64
  std::optional<int> LoopHead;  // its hottest loop's head modulo 64, where known
  // Per sub-benchmark: the rank of the sweep point at its offset (0 when the
  // curve has no point there) and the copy's own figures when the run
  // measured it, and whether its interval meets the sweep point's.
  std::array<int, 2> Rank{};
  std::array<std::optional<TSampleSummary>, 2> Measured;
  std::array<bool, 2> AgreesWithSweep{};
};

// What a sweep says about the algorithm: the entry offset matters, it does
// not, or the run cannot tell (comparison/SweepComparison.h judges).
enum class TSweepVerdict { Sensitive, Insensitive, Undecided };
const char* SweepVerdictName(TSweepVerdict Verdict);  // "sensitive", ...
std::optional<TSweepVerdict> SweepVerdictFromName(const std::string& Name);

struct TSweepResult {
  std::string Algorithm;
  TPreciseRun Run;
  std::array<TSweepCurve, 2> Curves;
  std::vector<TSweepCopyPlace> Copies;
  TSweepVerdict Verdict = TSweepVerdict::Undecided;
};

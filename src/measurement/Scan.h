// A scan: every subject timed over a grid of generated inputs (the length
// of S, the length of SubStr, where the first match lies and the letter case
// of the match), each point a small workload of its own made from a seed,
// checked against the reference and then measured in a precise run of its
// own (interleaved rounds of all subjects, with intervals); and the winner
// map: the fastest subject of each point with those it cannot be told from.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "measurement/PreciseRunner.h"
#include "measurement/Statistics.h"
#include "measurement/Workload.h"

enum class TMatchPlace { None, Start, Middle, End };
enum class TMatchCase { Same, Other, Mixed };

// "none", "start", "middle", "end"; "same", "other", "mixed"; and back.
const char* MatchPlaceName(TMatchPlace Place);
const char* MatchCaseName(TMatchCase Case);
std::optional<TMatchPlace> MatchPlaceFromName(const std::string& Name);
std::optional<TMatchCase> MatchCaseFromName(const std::string& Name);

struct TScanGrid {
  std::vector<int> SLengths;
  std::vector<int> SubStrLengths;
  std::vector<TMatchPlace> Places;
  std::vector<TMatchCase> Cases;
  bool operator==(const TScanGrid&) const = default;
};

// The grid a scan takes unless told otherwise: S of 16 bytes to 64 KiB in
// powers of 4, SubStr of 4 and 16, every match place, the match in mixed
// case; 56 points, each given a share of the budget.
TScanGrid DefaultScanGrid();

struct TScanPoint {
  int SLength = 0;
  int SubStrLength = 0;
  TMatchPlace Place = TMatchPlace::None;
  TMatchCase Case = TMatchCase::Same;
  std::uint64_t Seed = 0;  // the point's cases are made from it alone
};

// "S 64 B, SubStr 4, match middle, case mixed".
std::string ScanPointName(const TScanPoint& Point);

// The grid's points in order (S length slowest, then SubStr length, place,
// case), leaving out those whose SubStr is longer than S; each point's seed
// drawn from Seed and its place in the grid.
std::vector<TScanPoint> ScanPoints(const TScanGrid& Grid, std::uint64_t Seed);

// Cases strings of the point: S of letters (about one in six upper case),
// SubStr of lower-case letters; the first match where the point says (none:
// no match at all), the case of its letters the same as SubStr's, swapped, or
// each letter at random; no earlier match. Offset 1.
TWorkload ScanPointWorkload(const TScanPoint& Point, int Cases);

// One subject's time at one point: per round, the time per call over the
// whole point (both halves' samples, weighted by their calls), its median
// and interval.
struct TScanFigure {
  bool Failed = false;
  std::string Error;  // a wrong answer before timing, or the error the run raised
  double NsPerCall = 0.0;
  TInterval Interval;
  // The interval that holds another run's median at the point (the run's
  // seconds in stretches and its processes: MeasureSpan); none where the
  // run is too short for it or a file of an older scan is read.
  std::optional<TInterval> AnotherRun;
  int Samples = 0;
  [[nodiscard]] double HalfWidthPercent() const;
  // What the winner map ties on: the interval for another run where there is one.
  [[nodiscard]] const TInterval& TieInterval() const { return AnotherRun ? *AnotherRun : Interval; }
};

struct TScanPointResult {
  TScanPoint Point;
  TWorkloadIdentity Workload;
  std::vector<TScanFigure> Figures;  // one per subject of the scan, in its order
  int Rounds = 0;
  double Seconds = 0.0;
  std::string StopReason;
  // The fastest subject (by median) and the others whose intervals overlap
  // its interval, each the interval for another run where the figure has
  // one (TieInterval): the winner of a point is what another scan finds
  // again, and within one run the fastest SIMD searches part by less than
  // they move between runs. -1 and none when no subject has a figure.
  int Winner = -1;
  std::vector<int> Tied;
};

struct TScanContext {
  std::string ProgramVersion;
  std::string Processor;
  std::string DateTime;
  std::uint64_t Seed = 0;
  int CasesPerPoint = 0;
  double TargetHalfWidthPercent = 0.0;
  double BudgetSeconds = 0.0;
  double ElapsedSeconds = 0.0;
  double Level = 0.95;
  std::array<double, 3> LoadAverageStart{};
  std::array<double, 3> LoadAverageEnd{};
};

struct TScanRun {
  TScanContext Context;
  TScanGrid Grid;
  std::vector<TPreciseSubject> Subjects;  // read back: no functions
  std::vector<TScanPointResult> Points;
  // The points where every subject with a figure reached the target.
  [[nodiscard]] int PointsWithinTarget() const;
};

// Fills Point's winner and ties from its figures.
void FindWinner(TScanPointResult& Point);

// A subject's figure at a point from its run there (both halves' verdict
// series, per round).
TScanFigure ScanFigure(const TPreciseRun& Run, const TSubjectResult& Subject);

struct TScanOptions {
  TScanGrid Grid = DefaultScanGrid();
  std::uint64_t Seed = 1;
  int CasesPerPoint = 16;
  // The whole scan's budget, shared out among the points still to come.
  double BudgetSeconds = 600.0;
  // Every point's run: the target, rounds, processes and the rest of a
  // precise run (its budget, seed and workload are the scan's).
  TPreciseOptions Run;
  // After every point with the scan so far; may raise to stop it.
  std::function<void(const TScanRun& SoFar)> AfterPoint;
};

// Runs the scan on Subjects (measured by their functions; those without one
// here only in measuring processes, opened there by Run.OpenSubjects and
// checked there against each point's cases).
TScanRun RunScan(const std::vector<TPreciseSubject>& Subjects, const TScanOptions& Options);

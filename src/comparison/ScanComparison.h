// Two scans compared point by point (a base and a head, two builds or two
// machines): at each point both hold, which subject won in each and whether
// the winner changed, and each subject's time in the head over the base with
// its interval, flagged where it moved beyond the threshold, beyond its
// intervals and beyond what another run at another time moves it by.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "comparison/RunComparison.h"
#include "measurement/Scan.h"

struct TScanComparisonRow {
  std::string Name;
  double BaseNs = 0.0;
  double HeadNs = 0.0;
  double Ratio = 1.0;  // head over base
  // The ratio's interval from the two figures' intervals (their halves in
  // logarithms, root of squares).
  TInterval RatioInterval;
  // The two figures' intervals for another run together (their halves in
  // logarithms, root of their mean square), in percent; 0 where neither has
  // one: a scan at another time moves the ratio by about that much.
  double DriftPercent = 0.0;
  bool Significant = false;  // the interval leaves out 1
  bool WithinDrift = false;  // significant and beyond the threshold, not beyond the drift
  bool Flagged = false;      // significant, beyond the threshold and beyond the drift
  // The point's subjects as a whole (the median of their ratios, with at
  // least CommonShiftMinRows of them) moved beyond the threshold: the host's
  // state changed between the scans, and no row can tell its own change from
  // that. Undecided, never flagged.
  bool MovedAsAWhole = false;
  // Not flagged, and the interval or the drift is wider than the threshold
  // (a change of the threshold's size could hide in it), or moved as a whole.
  bool Undecided = false;
};

struct TScanComparisonPoint {
  TScanPoint Point;        // the base's (its seed)
  std::string BaseWinner;  // empty: no subject measured there
  std::string HeadWinner;
  // The winners differ and neither is tied with the other in its own scan.
  bool WinnerChanged = false;
  // The winners differ, but one is tied with the other where it won.
  bool WinnerTied = false;
  // The median ratio head over base of the point's subjects, in percent from
  // 1, where at least CommonShiftMinRows subjects were compared; else 0.
  double CommonShiftPercent = 0.0;
  std::vector<TScanComparisonRow> Rows;  // subjects measured in both, in the base's order
};

struct TScanComparison {
  std::vector<TScanComparisonPoint> Points;  // in the base's order
  int PointsOnlyInBase = 0;
  int PointsOnlyInHead = 0;
  std::vector<std::string> OnlyInBase;  // subjects
  std::vector<std::string> OnlyInHead;
  int WinnersChanged = 0;
  int Faster = 0;                  // subjects flagged faster at some point (and slower at none)
  int Slower = 0;                  // flagged slower at some point
  int Mixed = 0;                   // flagged faster at one point and slower at another
  int Unchanged = 0;               // no row flagged or undecided
  int Undecided = 0;               // a row undecided and none flagged
  int MovedAsAWhole = 0;           // points whose subjects moved as a whole
  std::vector<std::string> Notes;  // e.g. the points' cases differ
};

// The points of both (by length of S and SubStr, match place and case),
// their subjects by name. Points whose cases differ (another seed or count
// of cases) measure different things: *Different (if given) gets a sentence
// naming the first such point and how many there are, and the caller
// decides; empty where every point has the same cases.
TScanComparison CompareScans(const TScanRun& Base, const TScanRun& Head, double ThresholdPercent,
                             std::string* Different = nullptr);

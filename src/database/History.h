// A subject's figures on one machine over builds, and the changes in them.
//
// The figures are the precise runs' medians in ns per call of each
// sub-benchmark with their 95% intervals: per build on a machine the latest
// precise run of it, the builds in the order they were first measured there.
//
// A change is a point in such a series after which the builds differ from
// the builds before it beyond the threshold and beyond their intervals, and
// stay so. Of the ChangeWindowBuilds builds on either side of it (back to
// the change before, and at least ChangeMinBuilds on each side): the median
// of those after it over the median of those before it lies beyond the
// threshold, the typical interval after it clears the typical interval
// before it (the median of the one side's lower ends against the median of
// the other's upper ends), and nearly all builds (ChangeAgreement) of either
// side lie on their own side of the midpoint. One noisy build, or two, is no
// change. Of neighbouring points that hold, the one that leaves the least
// absolute deviation around the medians of either side is the change.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/Database.h"

inline constexpr std::size_t ChangeMinBuilds = 3;
inline constexpr std::size_t ChangeWindowBuilds = 10;
inline constexpr double ChangeAgreement = 0.7;

struct THistoryFigure {
  double MedianNs = 0.0;
  std::optional<double> LowNs, HighNs;  // the 95% interval of the median
};

struct THistoryPoint {
  std::int64_t RunId = 0;
  std::int64_t BuildId = 0;
  std::string Build;  // "VERSION" or "VERSION, COMPILER"
  std::string DateText;
  std::array<std::optional<THistoryFigure>, 2> SubBench;  // SubBench1, SubBench2
};

struct THistorySeries {
  std::int64_t MachineId = 0;
  std::string MachineTag;
  std::string Subject;
  std::string Kind;  // "candidate", "baseline", "loaded"
  std::vector<THistoryPoint> Points;
};

struct THistoryChoice {
  std::optional<std::string> MachineTag;
  std::optional<std::string> Subject;
};

// Every series of the stored precise runs (or those of one machine or one
// subject), by machine tag and subject name.
std::vector<THistorySeries> StoredHistory(IDatabase& Database, const THistoryChoice& Choice);

// A figure of one build as the change search reads it.
struct TSeriesValue {
  double Median = 0.0;
  std::optional<double> Low, High;
};

// The indexes of the first value after each change, rising.
std::vector<std::size_t> ChangePoints(const std::vector<TSeriesValue>& Values,
                                      double ThresholdPercent);

struct THistoryChange {
  std::string MachineTag;
  std::string Subject;
  int SubBench = 1;       // 1 or 2
  std::size_t Index = 0;  // the point of the first build after the change
  THistoryPoint First;    // that build
  double BeforeNs = 0.0;  // the median of the builds before it (back to the change before)
  double AfterNs = 0.0;   // the median of the builds from it (up to the next change)
  std::size_t BuildsBefore = 0;
  std::size_t BuildsAfter = 0;
  [[nodiscard]] double Ratio() const { return BeforeNs > 0.0 ? AfterNs / BeforeNs : 1.0; }
};

// The changes of every sub-benchmark of a series, by sub-benchmark and point.
std::vector<THistoryChange> HistoryChanges(const THistorySeries& Series, double ThresholdPercent);

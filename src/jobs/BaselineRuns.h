// The baselines outside the report: their listing (`list --baselines`), and
// the baselines run after the candidates by `validate --baselines` and
// `benchmark --baselines`.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "records/Records.h"
#include "results/JobRecordsFile.h"
#include "session/SkavixCore.h"

// A baseline run after the candidates (--baselines): never part of the
// report or the results files.
struct TBaselineResult {
  std::string Name;
  bool Available = true;
  std::string Unavailable;  // why it cannot run here
  bool KeepsContract = true;
  // Its validation or benchmark record (none when it is not available).
  std::optional<TResultRecord> Record;
};

// What a run of the baselines tells while it runs: the one that runs now,
// and each result as soon as it is known.
struct TBaselineSteps {
  std::function<void(const std::string& Name)> Running;
  std::function<void(const TBaselineResult& Result)> Done;
};

// One line per baseline: name, align digit ("-" when it cannot run here),
// "available" or "not available: " and the reason, and what it is. With
// EntryOffsets, the entry offset modulo 64 and "-" (no known loop head) after
// the align digit, also for a baseline that cannot run here (its code is
// placed all the same).
std::string BaselineListText(bool EntryOffsets = false);

// Every baseline validated (Kind Validation) or benchmarked (Kind Benchmark)
// on Core as the candidates are, in the baselines' order; the ones that
// cannot run here are listed with the reason. Steps are told of each.
std::vector<TBaselineResult> RunBaselines(TSkavixCore& Core, TJobKind Kind,
                                          const TBaselineSteps& Steps = {});

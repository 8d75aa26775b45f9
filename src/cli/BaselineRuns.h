// The baselines on the console: `list --baselines`, and the baselines run
// after the candidates by `validate --baselines` and `benchmark --baselines`.
#pragma once

#include <string>
#include <vector>

#include "reporting/ConsoleView.h"
#include "reporting/ReportExport.h"
#include "session/SkavixCore.h"

// One line per baseline: name, align digit ("-" when it cannot run here),
// "available" or "not available: " and the reason, and what it is. With
// EntryOffsets, the entry offset modulo 64 and "-" (no known loop head) after
// the align digit, also for a baseline that cannot run here (its code is
// placed all the same).
std::string BaselineListText(bool EntryOffsets = false);

// Every baseline validated (Kind Validation) or benchmarked (Kind Benchmark)
// on Core as the candidates are, in the baselines' order; the ones that
// cannot run here are listed with the reason. View, when given, names each
// one as it runs and shows its row when done.
std::vector<TBaselineResult> RunBaselines(TSkavixCore& Core, TJobKind Kind,
                                          TConsoleView* View = nullptr);

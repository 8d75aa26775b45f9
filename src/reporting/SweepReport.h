// The report of the sweeps: each selected algorithm's sixteen sweep copies
// (entries at 0, 4, ..., 60 modulo 64) with the algorithm's copies among the
// candidates in the same rounds, its curve and verdict, and the summary.
#pragma once

#include <string>
#include <vector>

#include "jobs/SweepRuns.h"
#include "reporting/OutputFormat.h"

// The writers of the sweeps' document: console text, CSV and JSON.
const TReporter<std::vector<TSweepResult>>& SweepReporter();
// Sweeps through SweepReporter().
std::string FormatSweeps(const std::vector<TSweepResult>& Sweeps, TOutputFormat Format);

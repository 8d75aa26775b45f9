// skavix cost: instructions per call of every selected candidate on the
// benchmark's loop, counted under Valgrind's Callgrind.
#pragma once

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/OutputFormat.h"
#include "measurement/InstructionCost.h"
#include "results/CostFile.h"

struct TCostCommandOptions {
  bool Worker = false;  // set by the parent when it starts the counting run
};

// Adds the command's own options; --filter and the output options are the
// caller's.
CLI::App* AddCostCommand(CLI::App& App, TCostCommandOptions& Options);

// The parent's part: finds Valgrind (exit 2 with the package to install when
// it is missing), runs this program's counting run under it with Arguments
// (the words after the program name, --worker added here), and returns the
// counts. StopRequested ends the counting run early (EJobInterrupted).
TCostRun MeasureCost(const std::vector<TPreciseSubject>& Subjects,
                     const std::vector<std::string>& Arguments,
                     const std::function<bool()>& StopRequested);

// The writers of a cost run: console text, CSV and JSON (the cost file).
const IReporter<TCostRun>& CostReporter();

// Compares two cost files exactly: per candidate and sub-benchmark the ratio
// B/A and the difference of the net instructions per call, flagged where
// anything counted differs. Writes the table to Out; returns 0 when nothing
// differs, 1 otherwise; raises ECostFileError on a file of an unknown
// schema version or a malformed one.
int CompareCostDocuments(const nlohmann::json& A, const nlohmann::json& B, std::ostream& Out);

// Two cost runs compared: per subject its name, then per sub-benchmark the
// net instructions per call of A and B, B - A and B / A, then "same" or
// "differs: " and the counts that differ; a subject of one run only has its
// name and "only in A" or "only in B".
struct TCostComparison {
  std::vector<std::vector<std::string>> Rows;
  int Same = 0;
  int Differ = 0;
  int OneOnly = 0;
};
TCostComparison CompareCostRuns(const TCostRun& A, const TCostRun& B);

// The writers of a cost comparison: console text (TAB-separated fields with a
// header row; aligned columns at a terminal).
const IReporter<TCostComparison>& CostComparisonReporter();

// Thrown when Valgrind is not on PATH.
class EValgrindMissing : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Sweeps as a JSON document (`skavix sweep --format json`): the run context
// every console JSON carries, and per algorithm its verdict, a summary of
// the precise run, each sub-benchmark's curve with its slowest point over
// its fastest, the algorithm's copies placed on the curves, and the precise
// run itself with every sample.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "measurement/Sweep.h"
#include "results/JobRecordsFile.h"

class ESweepFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The document of Sweeps made in Context (ThisRunContext() for a run made
// now), as text.
std::string SweepDocumentText(const std::vector<TSweepResult>& Sweeps, const TRunContext& Context);

// Whether Document says it is a sweep.
bool IsSweepDocument(const nlohmann::json& Document);

// A sweep with its figures as written: the points' and the copies'
// summaries hold their count, median and interval only. HasRun: the
// document holds the precise run (read into Sweep.Run only when asked).
struct TSweepOfDocument {
  TSweepResult Sweep;
  bool HasRun = false;
};

struct TSweepDocument {
  std::optional<TRunContext> Context;  // where the document has one
  std::vector<TSweepOfDocument> Sweeps;
};

// Raises ESweepFileError for a document that is no sweep or one whose
// fields are missing or of the wrong type; passes on the context's
// EJobRecordsError and the precise run's EPreciseFileError.
TSweepDocument SweepDocumentFromJson(const nlohmann::json& Document, bool ReadRuns);

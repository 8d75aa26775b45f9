// A cost run as a JSON document: every count of every counted pass, the
// harness's, and the simulator with its options in the context. The per-call
// figures in it are derived from the counts and rounded to two decimals, so
// that the same counts always give the same text.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <stdexcept>

#include "measurement/InstructionCost.h"

class ECostFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Context holds what the front end says of the program and the machine; the
// simulator, its options and the passes counted are added to it.
nlohmann::json CostRunToJson(const TCostRun& Run, nlohmann::json Context);

// Whether Document says it is a cost run (of any schema version).
bool IsCostDocument(const nlohmann::json& Document);

// Raises ECostFileError for a document that is no cost run, one of another
// schema version, or one whose fields are missing or of the wrong type. The
// subjects read back have no function.
TCostRun CostRunFromJson(const nlohmann::json& Document);

// A scan as a JSON document: the grid, the subjects, and per point its seed,
// its workload's identity, its run's rounds and every subject's figure with
// its interval, the winner and the ties. The one writer and reader of it.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <stdexcept>

#include "measurement/Scan.h"

inline constexpr const char* ScanSchemaName = "skavix-scan";
inline constexpr int ScanSchemaVersion = 1;

class EScanFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

nlohmann::json ScanRunToJson(const TScanRun& Scan);

// Whether Document says it is a scan (of any version).
bool IsScanDocument(const nlohmann::json& Document);

// Raises EScanFileError for a document that is no scan, one of another
// version, or one whose fields are missing, of the wrong type or out of
// range. The subjects read back have no functions.
TScanRun ScanRunFromJson(const nlohmann::json& Document);

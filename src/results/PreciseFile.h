// A precise run as a JSON document: every sample, the context of the run and
// the summaries, with units in the field names. The document carries its
// schema and version; a run read back is analysed once from its samples,
// with what the reader asks of the analysis.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "measurement/PreciseRun.h"
#include "measurement/Workload.h"
#include "results/PreciseSamples.h"

inline constexpr const char* PreciseSchemaName = "skavix-precise-run";
// Version 3 writes each raw series packed ("samples_packed": base64 of
// results/PackedSeries.h's bytes: the counter's ticks where they give the
// samples back exactly), version 2 as the ticks in numbers, version 1 in ns;
// no normalised samples (the reader derives them). Every version is read.
inline constexpr int PreciseSchemaVersion = 3;

class EPreciseFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A workload's identity as every document of a run on it holds it
// ("workload"), and back (EPreciseFileError for a malformed one).
nlohmann::json WorkloadIdentityToJson(const TWorkloadIdentity& Identity);
TWorkloadIdentity WorkloadIdentityFromJson(const nlohmann::json& Object);

// The host's states a run's rounds ran in, as its context's "host_states"
// holds them and compare's JSON names them: each state's name, rounds,
// share and speed (derived from the samples: a reader need not read it).
nlohmann::json HostStatesToJson(const TPreciseContext& Context);

// The run's context as the document's "context" holds it.
nlohmann::json PreciseContextToJson(const TPreciseContext& Context);
nlohmann::json PreciseRunToJson(const TPreciseRun& Run);

// One series of samples packed as the file writes them, self-contained
// (the calls of one sample and the counter's rate beside the ticks, or the
// samples in ns where ticks would not give them back exactly), and back;
// the reader raises EPreciseFileError for a packing it cannot read.
nlohmann::json PackedSamples(const std::vector<double>& SamplesNs, double CallsPerSample);
std::vector<double> UnpackedSamples(const nlohmann::json& Packed, const std::string& Where);
// Whether Document says it is a precise run (of any version).
bool IsPreciseDocument(const nlohmann::json& Document);

// What a reader asks of the analysis of a run it reads (compare's
// --relative-to and --keep-slow-rounds); empty: as the run was made.
struct TPreciseReading {
  std::string RelativeTo;  // the anchor of the relative figures, a measured subject
  bool KeepSlowRounds = false;
  // The figures the document holds (each series' summary and each score, as
  // the run reported them) instead of an analysis of its samples anew: the
  // samples are read and checked, and the derived parts (relative figures,
  // spans, drift, slow rounds, copies) stay empty. For storing a run. A
  // document without them (files written before the kept samples were
  // counted) is analysed as without this.
  bool WrittenFigures = false;
};

// Raises EPreciseFileError for a document that is no precise run, one of an
// unknown schema version, or one whose fields are missing or of the wrong
// type, and for an anchor asked that the run did not measure.
TPreciseRun PreciseRunFromJson(const nlohmann::json& Document, const TPreciseReading& Reading = {});

// The JSON document in the file Path; EPreciseFileError when it cannot be
// read (no plain file, larger than MaxDocumentBytes) or is no JSON.
nlohmann::json ReadJsonDocument(const std::string& Path);

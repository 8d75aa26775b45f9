// The import's own records, between reading a source and storing it: a
// run (or a scan) as the store keeps it, made from a results file's block or
// from a JSON document (ImportSources.cpp), stored by Import.cpp. Only the
// import uses them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "database/Import.h"
#include "measurement/Scan.h"
#include "results/ChartInput.h"

struct TBuildFacts {
  std::string ProgramVersion;
  std::string Compiler;  // empty where the source does not say
  std::string Settings;
  std::string ExecutableHash;
};

struct TSubjectKey {
  std::string Name;
  std::string Kind = "candidate";
  std::optional<char> Digit;
  std::optional<int> EntryOffset;
  std::optional<int> LoopHead;
  [[nodiscard]] std::string Identity() const {
    const auto Part = [](const std::optional<int>& Value) {
      return Value ? std::to_string(*Value) : std::string("-");
    };
    return Name + '|' + Kind + '|' + (Digit ? std::string(1, *Digit) : "-") + '|' +
           Part(EntryOffset) + '|' + Part(LoopHead);
  }
};

struct TResultRow {
  std::size_t Subject = 0;  // index into TRunData::Subjects
  int SubBench = 0;         // 0: the whole (total, verdict), 1, 2
  std::string Metric;
  std::optional<double> Value, Low, High;
  std::optional<std::int64_t> Count;
  std::string Note;
};

// One subject's samples of one sub-benchmark (the packed_series table): the
// rounds as JSON text, the samples packed (database/PackedSeries.h).
struct TSeriesRow {
  std::size_t Subject = 0;
  int SubBench = 1;
  std::string Rounds;
  std::string Samples;
};

struct TRunData {
  std::string Kind;
  std::string DateText;
  std::optional<std::string> DateSort;
  std::string SourceHash;
  std::string SourceName;
  std::optional<std::int64_t> AllowedProcessors;
  TMachineFacts Machine;
  TBuildFacts Build;
  std::vector<TSubjectKey> Subjects;
  std::map<std::string, std::size_t> SubjectIndex;
  std::vector<TResultRow> Results;
  std::vector<TSeriesRow> Samples;
  // A precise run's document: its "context" as JSON text deflated, and per subject in
  // the document's order what its reader needs besides the samples, with
  // "position" its index into Subjects (empty for other kinds).
  std::string PreciseContext;
  nlohmann::json PreciseSubjects = nlohmann::json::array();
  // The user's workload the run was made on (its identity as JSON text),
  // empty for the fixed one.
  std::string Workload;

  std::size_t SubjectOf(const TSubjectKey& Key) {
    const std::string Identity = Key.Identity();
    const auto Found = SubjectIndex.find(Identity);
    if (Found != SubjectIndex.end()) return Found->second;
    Subjects.push_back(Key);
    SubjectIndex.emplace(Identity, Subjects.size() - 1);
    return Subjects.size() - 1;
  }
  void Add(std::size_t Subject, int SubBench, const char* Metric, std::optional<double> Value,
           std::optional<double> Low = std::nullopt, std::optional<double> High = std::nullopt,
           std::optional<std::int64_t> Count = std::nullopt, std::string Note = {}) {
    Results.push_back({Subject, SubBench, Metric, Value, Low, High, Count, std::move(Note)});
  }
};

// A scan as the store keeps it: its machine, build and date as a run has
// them, and the scan itself as its file's reader read it.
struct TScanData {
  std::string DateText;
  std::optional<std::string> DateSort;
  std::string SourceHash;
  std::string SourceName;
  TMachineFacts Machine;
  TBuildFacts Build;
  std::string Context;  // the document's "context" and "grid", JSON text
  std::string Grid;
  TScanRun Scan;
};

// The blocks of a results file one at a time, each handed to Take once it is
// read whole (EImportError for a file that does not read, after the blocks
// before the line to blame).
void ForEachBlockOfResultsFile(const std::string& Text, const std::string& Name,
                               const std::function<void(TResultFileBlock&&)>& Take);
// The run of one block of a results file; FileTag is the tag the file's name gives.
TRunData RunOfBlock(const TResultFileBlock& Block, const std::string& Name,
                    const std::string& FileTag);
// The runs of a JSON document; a scan goes into Scan instead (no runs).
std::vector<TRunData> RunsOfJson(const std::string& Text, const std::string& Name,
                                 std::optional<TScanData>& Scan);

// The console's JSON of a job's records (validate, benchmark, align-check,
// test-case: `--format json`): its one writer and its one reader, which the
// chart and the database import share. The run's context, which every JSON
// document of a console job carries, is written and read here too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "measurement/HostLoad.h"
#include "records/Records.h"

// A document that is not what the writer writes; the text is
// "FILE: reason" or "FILE: record N (NAME): reason".
class EJobRecordsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The longest routine name (a loaded routine's with its prefix) and the
// longest other text (a processor description, a failure text) a reader takes.
inline constexpr std::size_t MaxRecordNameBytes = 63;
inline constexpr std::size_t MaxRecordTextBytes = 65536;
// The largest score: whole numbers up to 2^53 are exact as doubles.
inline constexpr std::int64_t MaxScore = std::int64_t{1} << 53;

// Raises EJobRecordsError "its name ..." for a routine's name that is empty,
// longer than MaxRecordNameBytes or holds a control character (a report
// line could not hold it): the rule of every reader of routines' names.
void CheckRoutineName(const std::string& Name);

// What program on what machine made a run, and when.
struct TRunContext {
  std::string ProgramVersion;
  std::string Compiler;
  std::string CompilerSettings;
  std::string Processor;
  std::optional<int> AllowedProcessors;  // the processors the run could use
  std::string OperatingSystem;
  std::string InstructionSets;
  std::string DateTime;  // "YYYY-MM-DDTHH:MM:SS+ZZZZ", local time
  std::string ExecutableSha256;
};

// This program on this machine, now.
TRunContext ThisRunContext();
nlohmann::json RunContextToJson(const TRunContext& Context);
// The JSON "context" of a run made now.
nlohmann::json JobContext();
// Raises EJobRecordsError "reason" (without the file) for a context that is
// no object, a field of the wrong type, a text with a NUL or over
// MaxRecordTextBytes, a count out of range or a date of another form.
TRunContext RunContextFromJson(const nlohmann::json& Object);

// Parses Text as one JSON document, refusing what no writer of this program
// writes: a key twice in one object, a NUL in a key, a number beyond a
// double's range. Raises EJobRecordsError "FILE:LINE: reason" (or "FILE: reason").
nlohmann::json ParseJsonDocument(const std::string& Text, const std::string& FileName);

enum class TJobKind { Validation, Benchmark, AlignCheck };
// "validation", "benchmark", "align-check".
const char* JobKindName(TJobKind Kind);

// Where a record's routine comes from.
enum class TRecordSource { Candidate, Baseline, Loaded };
const char* RecordSourceName(TRecordSource Source);

// One entry of the records: a candidate's, baseline's or loaded routine's
// record, or a report line without a record (Line, Record empty).
struct TJobRecordEntry {
  TRecordSource Source = TRecordSource::Candidate;
  std::optional<std::string> Line;
  std::optional<TResultRecord> Record;
  // Without a record: the routine's name, and a loaded routine's digit.
  std::string Name;
  std::optional<char> Align;
  std::optional<int> EntryOffset;  // modulo 64
  std::optional<int> LoopHead;     // modulo 64
  // Baselines: whether it runs here (and why not), whether it keeps the contract.
  bool Available = true;
  std::string UnavailableReason;
  bool KeepsContract = true;
  // Loaded routines: the library, and why it failed or was not timed.
  std::string Library;
  std::string FailureReason;
  friend bool operator==(const TJobRecordEntry&, const TJobRecordEntry&) = default;
};

// One of a benchmark's two spread analyses (written, not read back: they
// follow from the records).
struct TJobFinding {
  double Percent = 0.0;
  std::string FirstName, SecondName;
  std::optional<double> FirstValue, SecondValue;
  std::string Verdict;
};

struct TJobRecordsDocument {
  TJobKind Job = TJobKind::Validation;
  TRunContext Context;
  std::vector<TJobRecordEntry> Records;
  std::string AlignClash;  // align check: the clashing group, or empty
  // Benchmarks: the repeat and the alignment spread (each may find nothing).
  std::optional<std::array<std::optional<TJobFinding>, 2>> Analyses;
  // Benchmarks: how busy the host was (written, not read back).
  std::optional<THostLoad> HostLoad;
};

// The document's text, indented; bytes of a text that are no UTF-8 show as U+FFFD.
std::string JobRecordsToText(const TJobRecordsDocument& Document);

// Whether Document says it is a job's records (its "job" and "records").
bool IsJobRecordsDocument(const nlohmann::json& Document);

// Reads what JobRecordsToText writes, with the rules of the results-file
// parser: scores whole numbers from 0 to MaxScore, an align digit 0 to F,
// offsets 0 to 63, names of 1 to MaxRecordNameBytes bytes, known kinds and
// verdicts, every field of its type. Raises EJobRecordsError
// "FILE: record N (NAME): reason" (or "FILE: reason").
TJobRecordsDocument JobRecordsFromJson(const nlohmann::json& Document, const std::string& FileName);

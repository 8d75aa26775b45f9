/*
 * Compares stored runs by rebuilding each precise run as the JSON document its results file would
 * hold, then handing it to the file reader and the shared comparison. Samples are gathered per
 * subject first, joined with the subject's columns, and wrapped with either the stored context or
 * a substitute built from the catalogue. Only when the two sides do not both have a precise run
 * are benchmark scores matched by name and sub-benchmark and turned into ratios. The functions
 * share no state beyond the database and the result passed along by reference.
 */
#include "database/Compare.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "measurement/SubBenchmarks.h"
#include "results/PackedSeries.h"
#include "results/PreciseFile.h"

using nlohmann::json;

namespace {

// Per stored subject: its rounds and its raw samples per sub-benchmark, in
// the order of their rounds.
struct TStoredSamples {
  // Filled from sub-benchmark 1 only, since one list of rounds stands for both series. RawNs[0]
  // holds sub-benchmark 1 and RawNs[1] holds 2.
  std::vector<int> Rounds;
  std::array<std::vector<double>, 2> RawNs;
};

// The rows of one table with a row per series (subject_id, sub_benchmark,
// rounds, samples) into Out, Decode reading a row's samples; a row that does
// not read names Damaged (JSON) or the reader's error followed by Suffix.
template <typename TDecode>
void ReadSeriesRows(IDatabase& Database, const std::string& Table, std::int64_t RunId,
                    const std::string& Where, const char* Damaged, const char* Suffix,
                    const TDecode& Decode, std::map<std::int64_t, TStoredSamples>& Out) {
  // A table name cannot be a bound parameter, so it is concatenated; the callers here pass
  // literals. The run id is bound.
  for (const TSqlRow& R : Database.Query(
           "SELECT subject_id, sub_benchmark, rounds, samples FROM " + Table + " WHERE run_id = ?",
           {RunId})) {
    const std::int64_t SubBench = AsInt(R[1]);
    // Skipped before Out is touched, so a row with another sub-benchmark number does not create an
    // empty subject.
    if (SubBench < 1 || SubBench > 2) continue;
    // The first row of a subject creates its entry and the second finds it, so both series meet in
    // one value whatever order the rows come in.
    TStoredSamples& Samples = Out[AsInt(R[0])];
    try {
      Samples.RawNs.at(static_cast<std::size_t>(SubBench - 1)) = Decode(R[3]);
      // A subject that has a row for sub-benchmark 2 only keeps an empty list of rounds.
      if (SubBench == 1) Samples.Rounds = UnpackedRounds(json::parse(AsText(R[2])), Where);
    } catch (const json::exception& Error) {
      // Code 3 marks stored data that does not read, as opposed to the 2 used where a choice or a
      // comparison cannot be met.
      throw EDatabaseError(Where + ": " + Damaged + ": " + Error.what(), 3);
    } catch (const EPreciseFileError& Error) {
      throw EDatabaseError(std::string(Error.what()) + Suffix, 3);
    }
  }
}

// Tries three storage forms in turn: packed bytes, JSON text per series, one row per sample. The
// first form that yields a subject supplies the whole run, so forms are never mixed within one
// run. A run with no samples in any of them gives an empty map, not an error.
std::map<std::int64_t, TStoredSamples> SamplesOf(IDatabase& Database, std::int64_t RunId) {
  std::map<std::int64_t, TStoredSamples> Out;
  const std::string Where = "stored run " + std::to_string(RunId);
  // One row per series, the samples as bytes.
  ReadSeriesRows(
      Database, "packed_series", RunId, Where, "rounds that do not read",
      " (the database is damaged)",
      [&Where](const TSqlValue& Samples) { return UnpackedSeries(AsBytes(Samples), Where); }, Out);
  if (!Out.empty()) return Out;
  // Runs stored before: one row per series as JSON text.
  ReadSeriesRows(
      Database, "sample_series", RunId, Where, "samples that do not read", "",
      [&Where](const TSqlValue& Samples) {
        return UnpackedSamples(json::parse(AsText(Samples)), Where);
      },
      Out);
  if (!Out.empty()) return Out;
  // The values are appended as they arrive, so the ORDER BY is what puts samples and rounds in
  // step: the n-th raw time belongs to the n-th round.
  for (const TSqlRow& R : Database.Query(
           "SELECT subject_id, sub_benchmark, round_index, raw_ns FROM sample WHERE run_id = ? "
           "ORDER BY subject_id, sub_benchmark, round_index",
           {RunId})) {
    const std::int64_t SubBench = AsInt(R[1]);
    if (SubBench < 1 || SubBench > 2) continue;
    TStoredSamples& Samples = Out[AsInt(R[0])];
    Samples.RawNs.at(static_cast<std::size_t>(SubBench - 1)).push_back(AsDouble(R[3]));
    if (SubBench == 1) Samples.Rounds.push_back(static_cast<int>(AsInt(R[2])));
  }
  return Out;
}

// A subject of the document the file's reader reads: what the subject table
// holds, with its rounds and raw samples.
json SubjectJson(const TSqlRow& Stored, const TStoredSamples& Samples) {
  // The indexes follow SubjectColumns: 1 name, 2 kind, 3 digit, 4 and 5 the two offsets. An empty
  // digit is written as "0".
  const std::string Digit = AsText(Stored[3]);
  json SubBenches = json::array();
  for (std::size_t B = 0; B < 2; ++B) {
    SubBenches.push_back({{"name", SubBenchNames[B]}, {"raw", {{"samples_ns", Samples.RawNs[B]}}}});
  }
  // A NULL offset stays null in the document because 0 is itself a valid offset modulo 64.
  // "failed" and "error" are only defaults here; StoredDocument overwrites them from the stored
  // entry.
  return {{"name", AsText(Stored[1])},
          {"kind", AsText(Stored[2])},
          {"align_digit", Digit.empty() ? std::string("0") : Digit},
          {"entry_offset_mod64", IsNull(Stored[4]) ? json(nullptr) : json(AsInt(Stored[4]))},
          {"loop_head_offset_mod64", IsNull(Stored[5]) ? json(nullptr) : json(AsInt(Stored[5]))},
          {"failed", false},
          {"error", ""},
          {"rounds", Samples.Rounds},
          {"sub_benchmarks", SubBenches}};
}

// The context of a run stored without its own: what its samples and the
// catalogue tell (raw times, every figure that needs more left unknown).
json ContextOfSamplesOnly(IDatabase& Database, std::int64_t RunId, int Rounds) {
  const std::vector<TSqlRow> Facts = Database.Query(
      "SELECT b.program_version, m.processor, r.date_text FROM run r JOIN build b ON b.id = "
      "r.build_id JOIN machine m ON m.id = r.machine_id WHERE r.id = ?",
      {RunId});
  // If the joins find no row, the three texts come out empty and the document is still built.
  const auto Text = [&Facts](std::size_t Column) {
    return Facts.empty() ? std::string() : AsText(Facts[0][Column]);
  };
  // Zeros, empty lists and null stand for figures that were not stored. The verdict series is
  // "raw" because raw times are all such a run has. Level and alpha belong together, 0.95 being 1
  // - 0.05, so change them as a pair.
  return {{"program_version", Text(0)},
          {"processor", Text(1)},
          {"date_time", Text(2)},
          {"seed", 0},
          {"rounds", Rounds},
          {"pass_divisor", 0},
          {"sub_benchmarks", json::array()},
          {"budget_seconds", 0.0},
          {"elapsed_seconds", 0.0},
          {"target_half_width_percent", 0.0},
          {"level", 0.95},
          {"alpha", 0.05},
          {"verdict_series", "raw"},
          {"stop_reason", ""},
          {"calibration", {{"iterations", 0}, {"per_round_ns", json::array()}}},
          {"load_average_start", {0.0, 0.0, 0.0}},
          {"load_average_end", {0.0, 0.0, 0.0}},
          {"pinned_cpu", nullptr},
          {"relative_to", ""}};
}

// SubjectJson reads these columns by position, so their order must not change alone. The trailing
// space lets callers append their WHERE clause directly.
const char* const SubjectColumns =
    "SELECT s.id, s.name, s.kind, s.align_digit, s.entry_offset_mod64, s.loop_head_mod64 FROM "
    "subject s ";

// A text stored deflated.
std::string StoredText(const TSqlValue& Packed, std::int64_t RunId) {
  try {
    // The run's name is passed along so that the reader's error says which stored run did not
    // unpack.
    return UnpackedText(AsBytes(Packed), "stored run " + std::to_string(RunId));
  } catch (const EPreciseFileError& Error) {
    throw EDatabaseError(std::string(Error.what()) + " (the database is damaged)", 3);
  }
}

// The document of a run stored with its context: its subjects in the file's
// order, each with its samples.
json StoredDocument(IDatabase& Database, std::int64_t RunId, const TSqlRow& Stored) {
  const std::map<std::int64_t, TStoredSamples> Samples = SamplesOf(Database, RunId);
  json Subjects = json::array();
  // Walking the stored JSON array, not the subject table, is what keeps the file's order.
  for (const json& Entry : json::parse(AsText(Stored[1]))) {
    const std::int64_t Id = Entry.at("subject_id").get<std::int64_t>();
    const std::vector<TSqlRow> Subject =
        Database.Query(std::string(SubjectColumns) + "WHERE s.id = ?", {Id});
    // Without its subject row an entry has no name or kind, so the whole run is refused instead of
    // being compared with a subject fewer.
    if (Subject.empty()) throw EDatabaseError("a stored precise run names a subject not stored", 2);
    const auto Found = Samples.find(Id);
    // A subject without samples gets empty rounds and series, so it still appears in the document.
    json Item = SubjectJson(Subject[0], Found == Samples.end() ? TStoredSamples{} : Found->second);
    Item["failed"] = Entry.value("failed", false);
    Item["error"] = Entry.value("error", std::string());
    // Copied only when present, so a subject without a library does not gain an empty one.
    if (Entry.contains("library")) Item["library"] = Entry["library"];
    Subjects.push_back(std::move(Item));
  }
  // The packed context wins whenever its column is not NULL; the plain text column is read only
  // otherwise.
  return {{"schema", PreciseSchemaName},
          {"schema_version", PreciseSchemaVersion},
          {"context",
           json::parse(IsNull(Stored[2]) ? AsText(Stored[0]) : StoredText(Stored[2], RunId))},
          {"subjects", Subjects}};
}

// The document of a run stored before its context was: its subjects by the
// order they were stored in, their raw samples.
json SamplesOnlyDocument(IDatabase& Database, std::int64_t RunId) {
  const std::map<std::int64_t, TStoredSamples> Samples = SamplesOf(Database, RunId);
  json Subjects = json::array();
  int Rounds = 0;
  for (const TSqlRow& Subject : Database.Query(
           std::string(SubjectColumns) +
               "WHERE s.id IN (SELECT DISTINCT subject_id FROM sample WHERE run_id = ?) ORDER BY "
               "s.id",
           {RunId})) {
    // Relies on SamplesOf having an entry for each subject this query lists; at() throws where
    // there is none, so the two must read the same samples.
    const TStoredSamples& Own = Samples.at(AsInt(Subject[0]));
    // Rounds were appended in ascending order, so the last is the highest. The run takes the
    // maximum over its subjects: last rounds 20 and 30 give 30.
    if (!Own.Rounds.empty()) Rounds = std::max(Rounds, Own.Rounds.back());
    Subjects.push_back(SubjectJson(Subject, Own));
  }
  return {{"schema", PreciseSchemaName},
          {"schema_version", PreciseSchemaVersion},
          {"context", ContextOfSamplesOnly(Database, RunId, Rounds)},
          {"subjects", Subjects}};
}

// The fastest score of every subject and sub-benchmark (0 the total) in a
// benchmark run: Bench Test's repeated lines give the fastest, as the chart shows.
std::map<std::pair<std::string, int>, double> Scores(IDatabase& Database, std::int64_t RunId) {
  // Lower is faster, hence MIN. Grouping is by name, not id, so subjects that share a name fold
  // into one entry, and the name is what matches the two runs later.
  std::map<std::pair<std::string, int>, double> Out;
  for (const TSqlRow& R : Database.Query(
           "SELECT s.name, r.sub_benchmark, MIN(r.value) FROM result r JOIN subject s ON s.id = "
           "r.subject_id WHERE r.run_id = ? AND r.metric = 'score' GROUP BY s.name, "
           "r.sub_benchmark",
           {RunId})) {
    Out[{AsText(R[0]), static_cast<int>(AsInt(R[1]))}] = AsDouble(R[2]);
  }
  return Out;
}

TStoredComparisonRow RowOf(const TRunComparisonRow& Row) {
  TStoredComparisonRow R;
  R.Name = Row.Name;
  // The comparison counts sub-benchmarks from 0 and the stored rows from 1, because 0 is taken by
  // the total: index 1 becomes 2.
  R.SubBench = Row.SubBench + 1;
  R.Base = Row.MedianA;
  R.Head = Row.MedianB;
  R.Ratio = Row.Ratio;
  R.Interval = Row.RatioInterval;
  R.PValue = Row.PValue;
  R.Flagged = Row.Flagged;
  R.WithinDrift = Row.WithinDrift;
  R.Undecided = Row.Undecided;
  return R;
}

void ComparePrecise(IDatabase& Database, TStoredComparison& Out, double ThresholdPercent,
                    double Alpha, bool DifferentWorkloads) {
  // Base and Head must both be set by the caller, since they are dereferenced without a test.
  Out.Samples = true;
  Out.BaseRun = StoredPreciseRun(Database, Out.Base->Id, {}, "the base", &Out.Notes);
  Out.HeadRun = StoredPreciseRun(Database, Out.Head->Id, {}, "the head", &Out.Notes);
  // Runs on different cases measure different things.
  const std::optional<TWorkloadIdentity>& OnBase = Out.BaseRun.Context.Workload;
  const std::optional<TWorkloadIdentity>& OnHead = Out.HeadRun.Context.Workload;
  // Differs when only one run names its workload, or when both do and the cases are not the same.
  // Two runs that both lack a workload pass. The first test ensures that OnHead has a value
  // wherever it is dereferenced.
  if (OnBase.has_value() != OnHead.has_value() || (OnBase && !OnBase->SameCases(*OnHead))) {
    const std::string Text = "the base ran on " + WorkloadName(OnBase) + ", the head on " +
                             WorkloadName(OnHead) + ": their figures are of different cases";
    if (!DifferentWorkloads) {
      throw EDatabaseError(Text + " (--different-workloads compares them anyway)", 2);
    }
    Out.Notes.push_back(Text);
  }
  // As compare does without --absolute: relative figures where both runs
  // have the same anchor.
  Out.Precise = CompareRuns(Out.BaseRun, Out.HeadRun, ThresholdPercent, Alpha, true);
  const TRunComparison& C = Out.Precise;
  if (C.Rows.empty()) {
    throw EDatabaseError(
        "nothing to compare: the two precise runs have no measured subject in "
        "common",
        2);
  }
  // The order of C.Rows is kept; unlike the scores, these rows are not sorted again.
  for (const TRunComparisonRow& Row : C.Rows) Out.Rows.push_back(RowOf(Row));
  Out.OnlyInBase = C.OnlyInA;
  Out.OnlyInHead = C.OnlyInB;
  Out.Faster = C.Faster;
  Out.Slower = C.Slower;
  Out.Unchanged = C.Unchanged;
  Out.Undecided = C.Undecided;
}

void CompareScores(IDatabase& Database, TStoredComparison& Out) {
  const auto BaseScores = Scores(Database, Out.Base->Id);
  const auto HeadScores = Scores(Database, Out.Head->Id);
  // Names already reported as missing, shared by both loops: a candidate with a total and two
  // sub-benchmarks on one side only is listed once, not three times.
  std::set<std::string> Names;
  std::set<std::string> Compared;
  for (const auto& [Key, Value] : BaseScores) {
    // The key is name and sub-benchmark together, so a candidate can have one figure compared and
    // still be listed for another that the head lacks.
    const auto Found = HeadScores.find(Key);
    if (Found == HeadScores.end()) {
      if (Names.insert(Key.first).second) Out.OnlyInBase.push_back(Key.first);
      continue;
    }
    TStoredComparisonRow R;
    R.Name = Key.first;
    R.SubBench = Key.second;
    R.Base = Value;
    R.Head = Found->second;
    // Below 1 the head is faster: 50 against 40 gives 0.8. A base of 0 would divide by zero, so it
    // gets the neutral 1.0.
    R.Ratio = Value > 0.0 ? R.Head / Value : 1.0;
    Out.Rows.push_back(R);
    Compared.insert(Key.first);
  }
  for (const auto& [Key, Value] : HeadScores) {
    if (!BaseScores.contains(Key) && Names.insert(Key.first).second) {
      Out.OnlyInHead.push_back(Key.first);
    }
  }
  if (Out.Rows.empty()) {
    throw EDatabaseError("nothing to compare: the two benchmark runs have no candidate in common",
                         2);
  }
  // The largest change first (either way: 0.5 as large as 2); a score's ratio has no interval, so
  // no row is decided.
  std::stable_sort(Out.Rows.begin(), Out.Rows.end(),
                   [](const TStoredComparisonRow& L, const TStoredComparisonRow& R) {
                     // The logarithm makes both directions count alike: 0.5 and 2 both give about
                     // 0.69, while 1.1 gives about 0.10 and comes after them. Rows of equal size
                     // keep the map's order, by name and then sub-benchmark, because the sort is
                     // stable.
                     return std::fabs(std::log(L.Ratio)) > std::fabs(std::log(R.Ratio));
                   });
  // Counts names, not rows: two candidates with three figures each give 2.
  Out.WithoutInterval = static_cast<int>(Compared.size());
}

}  // namespace

TPreciseRun StoredPreciseRun(IDatabase& Database, std::int64_t RunId,
                             const TPreciseReading& Reading, const std::string& Label,
                             std::vector<std::string>* Lacks) {
  const std::vector<TSqlRow> Stored = Database.Query(
      "SELECT context, subjects, packed_context FROM precise_context WHERE run_id = ?", {RunId});
  json Document;
  // Whether a precise_context row exists decides how the run is rebuilt. Both ways give a document
  // of the same shape, so the conversion below does not need to know which was taken.
  if (Stored.empty()) {
    Document = SamplesOnlyDocument(Database, RunId);
    // The sentence is added before the document is read, so a caller that catches an error below
    // may already hold it.
    if (Lacks != nullptr) {
      Lacks->push_back((Label.empty() ? "run " + std::to_string(RunId) : Label) + " (run " +
                       std::to_string(RunId) +
                       ") was stored before the database kept a precise run's context: it is "
                       "compared on its raw times as stored, without its calibration, anchor, "
                       "processes or passes per sample, so its rows may differ from those of "
                       "compare of its file");
    }
  } else {
    Document = StoredDocument(Database, RunId, Stored[0]);
  }
  // Reading can fail in two ways, by the reader's own checks or by a missing or mistyped JSON
  // value. Both become a database error that names the run.
  try {
    return PreciseRunFromJson(Document, Reading);
  } catch (const EPreciseFileError& Error) {
    throw EDatabaseError("stored precise run " + std::to_string(RunId) + ": " + Error.what(), 2);
  } catch (const json::exception& Error) {
    throw EDatabaseError("stored precise run " + std::to_string(RunId) + ": " + Error.what(), 2);
  }
}

TStoredComparison CompareStoredRuns(IDatabase& Database, const std::vector<TStoredRun>& Base,
                                    const std::vector<TStoredRun>& Head, double ThresholdPercent,
                                    double Alpha, bool DifferentWorkloads) {
  TStoredComparison Out;
  // Each side is narrowed to its latest precise run. This pair is preferred even if either side
  // also has a newer benchmark run.
  Out.Base = LatestOfKind(Base, "precise");
  Out.Head = LatestOfKind(Head, "precise");
  if (Out.Base && Out.Head) {
    ComparePrecise(Database, Out, ThresholdPercent, Alpha, DifferentWorkloads);
    return Out;
  }
  // Both sides are chosen again, so a precise run found on one side only is dropped: a base with
  // both kinds against a head with benchmarks only is compared on scores. Samples stays false,
  // which tells the reader of the result which kind it holds.
  Out.Base = LatestOfKind(Base, "benchmark");
  Out.Head = LatestOfKind(Head, "benchmark");
  if (!Out.Base || !Out.Head) {
    throw EDatabaseError(
        "nothing to compare: the two sides need a precise run each, or a benchmark run each", 2);
  }
  CompareScores(Database, Out);
  return Out;
}

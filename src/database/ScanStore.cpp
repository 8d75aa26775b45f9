/*
 * Reads stored scans back and compares them. StoredScanDocument puts the rows of a scan together
 * into the JSON document a scan file holds, and StoredScan gives that to the scan file's own
 * reader, so a stored scan passes the same reading rules as a file. CompareStoredScans picks the
 * latest scan of two lists of runs, loads both this way and compares them. LatestScanOfEachMachine
 * works on the list of stored scans alone and loads no figures.
 */
#include "database/ScanStore.h"

#include <map>
#include <nlohmann/json.hpp>

#include "results/ScanFile.h"

using nlohmann::json;

namespace {

// Parses a column that holds JSON text; text that does not parse is reported with the scan's id,
// as the parser's message alone would not say which row it came from.
json Parsed(const TSqlValue& Value, std::int64_t ScanId) {
  try {
    return json::parse(AsText(Value));
  } catch (const json::exception& Error) {
    throw EDatabaseError("stored scan " + std::to_string(ScanId) + ": " + Error.what(), 2);
  }
}

// Keeps a missing figure missing: a NULL column becomes a JSON null and not 0, which would read as
// a measured time.
json NumberOrNull(const TSqlValue& Value) {
  return IsNull(Value) ? json(nullptr) : json(AsDouble(Value));
}

// The scan's document as its file held it (the winners and ties follow from
// the figures on reading).
json StoredScanDocument(IDatabase& Database, std::int64_t ScanId) {
  const std::vector<TSqlRow> Stored =
      Database.Query("SELECT context, grid, subjects FROM scan WHERE id = ?", {ScanId});
  if (Stored.empty()) {
    throw EDatabaseError("no stored scan " + std::to_string(ScanId), 2);
  }
  std::map<std::int64_t, std::string> Names;
  json Subjects = json::array();
  // The subjects column is a JSON array of subject ids, and its order becomes the order in the
  // document. Names is filled on the way, as the figures below carry ids while the document refers
  // to subjects by name.
  for (const json& Id : Parsed(Stored[0][2], ScanId)) {
    const std::vector<TSqlRow> Subject = Database.Query(
        "SELECT name, kind, align_digit FROM subject WHERE id = ?", {Id.get<std::int64_t>()});
    if (Subject.empty()) {
      throw EDatabaseError("stored scan " + std::to_string(ScanId) + " names a subject not stored",
                           2);
    }
    // A subject stored without a digit is written with "0".
    const std::string Digit = AsText(Subject[0][2]);
    Names[Id.get<std::int64_t>()] = AsText(Subject[0][0]);
    Subjects.push_back({{"name", AsText(Subject[0][0])},
                        {"kind", AsText(Subject[0][1])},
                        {"align", Digit.empty() ? std::string("0") : Digit}});
  }
  std::map<std::int64_t, json> Figures;
  // Figures are gathered by point index first, so their rows may come in any order of points, and
  // the points need no query of their own for them.
  for (const TSqlRow& R : Database.Query(
           "SELECT point_index, subject_id, failed, error, ns_per_call, interval_low, "
           "interval_high, another_run_low, another_run_high, sample_count FROM scan_figure "
           "WHERE scan_id = ?",
           {ScanId})) {
    json Figure = {{"subject", Names[AsInt(R[1])]}, {"failed", AsInt(R[2]) != 0}};
    // A failed figure carries its error and no times, a measured one its times and no error.
    if (AsInt(R[2]) != 0) {
      Figure["error"] = AsText(R[3]);
    } else {
      Figure["ns_per_call"] = NumberOrNull(R[4]);
      Figure["ci_low_ns"] = NumberOrNull(R[5]);
      Figure["ci_high_ns"] = NumberOrNull(R[6]);
      Figure["another_run_low_ns"] = NumberOrNull(R[7]);
      Figure["another_run_high_ns"] = NumberOrNull(R[8]);
      Figure["samples_count"] = AsInt(R[9]);
    }
    // try_emplace makes the empty array at a point's first figure and returns the one already
    // there for later figures.
    auto [At, Fresh] = Figures.try_emplace(AsInt(R[0]), json::array());
    At->second.push_back(std::move(Figure));
  }
  json Points = json::array();
  for (const TSqlRow& R : Database.Query(
           "SELECT point_index, s_length, substr_length, match_place, match_case, seed, workload, "
           "rounds, seconds, stop_reason FROM scan_point WHERE scan_id = ? ORDER BY point_index",
           {ScanId})) {
    std::uint64_t Seed = 0;
    try {
      // The seed is read from text, as an unsigned 64-bit number can exceed what a signed 64-bit
      // integer holds (9223372036854775807). stoull throws on text without a number and on one too
      // large.
      Seed = std::stoull(AsText(R[5]));
    } catch (const std::exception&) {
      throw EDatabaseError(
          "stored scan " + std::to_string(ScanId) + ": a point's seed is no number", 2);
    }
    const auto Found = Figures.find(AsInt(R[0]));
    // A point for which no figures are stored is still listed, with an empty array.
    Points.push_back({{"s_length_bytes", AsInt(R[1])},
                      {"substr_length_bytes", AsInt(R[2])},
                      {"match", AsText(R[3])},
                      {"match_case", AsText(R[4])},
                      {"seed", Seed},
                      {"workload", Parsed(R[6], ScanId)},
                      {"rounds", AsInt(R[7])},
                      {"seconds", AsDouble(R[8])},
                      {"stop_reason", AsText(R[9])},
                      {"winner", nullptr},
                      {"tied", json::array()},
                      {"figures", Found == Figures.end() ? json::array() : Found->second}});
  }
  // The schema name and version are the current constants, not stored values: the document is
  // built in today's form and must match what ScanRunFromJson accepts.
  return {{"schema", ScanSchemaName},
          {"schema_version", ScanSchemaVersion},
          {"job", "scan"},
          {"context", Parsed(Stored[0][0], ScanId)},
          {"grid", Parsed(Stored[0][1], ScanId)},
          {"subjects", Subjects},
          {"points", Points}};
}

std::optional<TStoredRun> Latest(const std::vector<TStoredRun>& Runs) {
  return LatestOfKind(Runs, "scan");
}

}  // namespace

TScanRun StoredScan(IDatabase& Database, std::int64_t ScanId) {
  const json Document = StoredScanDocument(Database, ScanId);
  try {
    return ScanRunFromJson(Document);
  } catch (const EScanFileError& Error) {
    throw EDatabaseError("stored scan " + std::to_string(ScanId) + ": " + Error.what(), 2);
  }
}

// Compares the latest scan among Base with the latest among Head. Runs of other kinds in the lists
// are passed over, so a side may hold runs and still have nothing to compare.
TStoredScanComparison CompareStoredScans(IDatabase& Database, const std::vector<TStoredRun>& Base,
                                         const std::vector<TStoredRun>& Head,
                                         double ThresholdPercent, bool DifferentWorkloads) {
  const std::optional<TStoredRun> OnBase = Latest(Base);
  const std::optional<TStoredRun> OnHead = Latest(Head);
  if (!OnBase || !OnHead) {
    throw EDatabaseError("nothing to compare: the two sides need a scan each", 2);
  }
  TStoredScanComparison Out{
      *OnBase, *OnHead, StoredScan(Database, OnBase->Id), StoredScan(Database, OnHead->Id), {}};
  std::string Different;
  Out.Comparison = CompareScans(Out.BaseScan, Out.HeadScan, ThresholdPercent, &Different);
  if (!Different.empty()) {
    const std::string Text = "scan " + std::to_string(OnBase->Id) + " and scan " +
                             std::to_string(OnHead->Id) + ": " + Different +
                             ": their figures are of different cases";
    // Different names what sets the two scans' cases apart. Without DifferentWorkloads that ends
    // the comparison; with it the same text becomes a note, so the result still says that the
    // cases differ.
    if (!DifferentWorkloads) {
      throw EDatabaseError(Text + " (--different-workloads compares them anyway)", 2);
    }
    Out.Comparison.Notes.push_back(Text);
  }
  // Points can be present without rows, so a count of points would not show whether anything was
  // compared.
  bool AnyRow = false;
  for (const TScanComparisonPoint& Point : Out.Comparison.Points)
    AnyRow = AnyRow || !Point.Rows.empty();
  if (!AnyRow) {
    throw EDatabaseError(
        "nothing to compare: the two scans have no point with a subject measured in both", 2);
  }
  return Out;
}

std::vector<TStoredRun> LatestScanOfEachMachine(IDatabase& Database) {
  // The key holds the machine's id beside its tag, so two machines with the same tag stay apart.
  // The map's order also gives the result's order: by tag, then by id.
  std::map<std::pair<std::string, std::int64_t>, TStoredRun> Latest;
  for (const TStoredRun& Scan : StoredScans(Database, std::nullopt)) {
    const auto Key = std::make_pair(Scan.MachineTag, Scan.MachineId);
    const auto Found = Latest.find(Key);
    // A scan replaces the kept one only if IsLater says so, hence the order in which StoredScans
    // lists them does not matter between an earlier and a later one.
    if (Found == Latest.end() || IsLater(Scan, Found->second)) Latest[Key] = Scan;
  }
  std::vector<TStoredRun> Out;
  Out.reserve(Latest.size());
  for (auto& [Key, Scan] : Latest) Out.push_back(std::move(Scan));
  return Out;
}

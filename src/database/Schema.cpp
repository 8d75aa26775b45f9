#include "database/Schema.h"

#include <array>
#include <string_view>
#include <utility>

namespace {

// Each step takes the database from the version before it to its own; "{key}"
// is the backend's generated integer key, "{bytes}" its column of bytes. Steps are never changed
// once released: a new table or column is a new step.
constexpr std::array<std::string_view, 5> Steps = {
    R"sql(
CREATE TABLE schema_version (version BIGINT NOT NULL);
CREATE TABLE machine (
  id {key},
  tag TEXT NOT NULL,
  fingerprint TEXT NOT NULL UNIQUE,
  processor_fingerprint TEXT NOT NULL,
  vendor TEXT NOT NULL,
  processor TEXT NOT NULL,
  family BIGINT,
  model BIGINT,
  stepping BIGINT,
  clock_mhz DOUBLE PRECISION,
  logical_cpus BIGINT,
  cores BIGINT,
  packages BIGINT,
  operating_system TEXT NOT NULL,
  instruction_sets TEXT NOT NULL);
CREATE TABLE build (
  id {key},
  fingerprint TEXT NOT NULL UNIQUE,
  program_version TEXT NOT NULL,
  compiler TEXT NOT NULL,
  compiler_settings TEXT NOT NULL,
  executable_hash TEXT NOT NULL);
CREATE TABLE run (
  id {key},
  kind TEXT NOT NULL CHECK (kind IN ('validation', 'benchmark', 'precise', 'sweep', 'cost')),
  date_text TEXT NOT NULL,
  date_sort TEXT,
  machine_id BIGINT NOT NULL REFERENCES machine (id),
  build_id BIGINT NOT NULL REFERENCES build (id),
  source_hash TEXT NOT NULL UNIQUE,
  source_name TEXT NOT NULL,
  allowed_processors BIGINT,
  imported_at TEXT NOT NULL);
CREATE INDEX run_by_machine ON run (machine_id, build_id, kind);
CREATE TABLE subject (
  id {key},
  identity TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('candidate', 'baseline', 'loaded', 'sweep')),
  align_digit TEXT,
  entry_offset_mod64 BIGINT,
  loop_head_mod64 BIGINT);
CREATE TABLE result (
  run_id BIGINT NOT NULL REFERENCES run (id),
  subject_id BIGINT NOT NULL REFERENCES subject (id),
  sub_benchmark BIGINT NOT NULL,
  metric TEXT NOT NULL,
  value DOUBLE PRECISION,
  interval_low DOUBLE PRECISION,
  interval_high DOUBLE PRECISION,
  sample_count BIGINT,
  note TEXT);
CREATE INDEX result_by_run ON result (run_id, subject_id);
CREATE TABLE sample (
  run_id BIGINT NOT NULL REFERENCES run (id),
  subject_id BIGINT NOT NULL REFERENCES subject (id),
  sub_benchmark BIGINT NOT NULL,
  round_index BIGINT NOT NULL,
  raw_ns DOUBLE PRECISION NOT NULL,
  normalised_ns DOUBLE PRECISION);
CREATE INDEX sample_by_run ON sample (run_id, subject_id);
INSERT INTO schema_version (version) VALUES (0);
)sql",
    // What a precise run's results file holds besides its samples, so that a
    // stored run is read back through the file's own reader: the document's
    // "context" (calibration, anchor, processes, slow rounds, what was
    // asked) and its subjects in their order (the sample table's subject,
    // failed, error, library), both as JSON text.
    R"sql(
CREATE TABLE precise_context (
  run_id BIGINT NOT NULL UNIQUE REFERENCES run (id),
  context TEXT NOT NULL,
  subjects TEXT NOT NULL);
)sql",
    // A precise run's samples packed, one row per subject and sub-benchmark
    // (results' PackedSamples as JSON text: the counter's ticks over the
    // series' fewest, or ns), with the rounds they were taken in (ranges of
    // consecutive rounds, PackedRounds); the sample
    // table keeps the rows of runs stored before.
    R"sql(
CREATE TABLE sample_series (
  run_id BIGINT NOT NULL REFERENCES run (id),
  subject_id BIGINT NOT NULL REFERENCES subject (id),
  sub_benchmark BIGINT NOT NULL,
  rounds TEXT NOT NULL,
  samples TEXT NOT NULL);
CREATE INDEX sample_series_by_run ON sample_series (run_id, subject_id);
)sql",
    // The samples as bytes (results/PackedSeries.h: ticks as variable-length
    // integers, deflated), one row per subject and sub-benchmark with its
    // rounds as ranges; and a precise run's context deflated (its text column
    // then empty). sample_series keeps the rows of runs stored before.
    R"sql(
CREATE TABLE packed_series (
  run_id BIGINT NOT NULL REFERENCES run (id),
  subject_id BIGINT NOT NULL REFERENCES subject (id),
  sub_benchmark BIGINT NOT NULL,
  rounds TEXT NOT NULL,
  samples {bytes} NOT NULL);
CREATE INDEX packed_series_by_run ON packed_series (run_id, subject_id);
ALTER TABLE precise_context ADD COLUMN packed_context {bytes};
)sql",
    // The user's own workload a precise or cost run was made on (the
    // identity as the run's document holds it, JSON text; no row: the fixed
    // workload). And scans: each with its machine and build as a run has
    // them, its document's context and grid as JSON text and its subjects'
    // ids in their order; a row per point (the seed as decimal text, being
    // unsigned 64-bit) and per subject and point.
    R"sql(
CREATE TABLE run_workload (
  run_id BIGINT NOT NULL UNIQUE REFERENCES run (id),
  workload TEXT NOT NULL);
CREATE TABLE scan (
  id {key},
  date_text TEXT NOT NULL,
  date_sort TEXT,
  machine_id BIGINT NOT NULL REFERENCES machine (id),
  build_id BIGINT NOT NULL REFERENCES build (id),
  source_hash TEXT NOT NULL UNIQUE,
  source_name TEXT NOT NULL,
  imported_at TEXT NOT NULL,
  context TEXT NOT NULL,
  grid TEXT NOT NULL,
  subjects TEXT NOT NULL);
CREATE INDEX scan_by_machine ON scan (machine_id, build_id);
CREATE TABLE scan_point (
  scan_id BIGINT NOT NULL REFERENCES scan (id),
  point_index BIGINT NOT NULL,
  s_length BIGINT NOT NULL,
  substr_length BIGINT NOT NULL,
  match_place TEXT NOT NULL,
  match_case TEXT NOT NULL,
  seed TEXT NOT NULL,
  workload TEXT NOT NULL,
  rounds BIGINT NOT NULL,
  seconds DOUBLE PRECISION NOT NULL,
  stop_reason TEXT NOT NULL,
  winner_id BIGINT REFERENCES subject (id),
  UNIQUE (scan_id, point_index));
CREATE TABLE scan_figure (
  scan_id BIGINT NOT NULL REFERENCES scan (id),
  point_index BIGINT NOT NULL,
  subject_id BIGINT NOT NULL REFERENCES subject (id),
  failed BIGINT NOT NULL,
  error TEXT,
  ns_per_call DOUBLE PRECISION,
  interval_low DOUBLE PRECISION,
  interval_high DOUBLE PRECISION,
  another_run_low DOUBLE PRECISION,
  another_run_high DOUBLE PRECISION,
  sample_count BIGINT);
CREATE INDEX scan_figure_by_scan ON scan_figure (scan_id, point_index);
)sql",
};

// The migration loop indexes Steps by version, so a new step needs the array size and
// SchemaVersion raised together; otherwise the build stops here.
static_assert(Steps.size() == SchemaVersion, "one step per schema version");

// The statements of a step, split at their semicolons (no step puts one
// inside a literal).
std::vector<std::string> Statements(std::string_view Step, const std::string& Key,
                                    const std::string& Bytes) {
  std::vector<std::string> Out;
  std::size_t Start = 0;
  while (Start < Step.size()) {
    std::size_t End = Step.find(';', Start);
    if (End == std::string_view::npos) End = Step.size();
    std::string Statement(Step.substr(Start, End - Start));
    Start = End + 1;
    if (Statement.find_first_not_of(" \n\t") == std::string::npos) continue;
    for (std::size_t At = Statement.find("{key}"); At != std::string::npos;
         At = Statement.find("{key}")) {
      Statement.replace(At, 5, Key);
    }
    for (std::size_t At = Statement.find("{bytes}"); At != std::string::npos;
         At = Statement.find("{bytes}")) {
      Statement.replace(At, 7, Bytes);
    }
    Out.push_back(Statement);
  }
  return Out;
}

// Asks the catalogue rather than the table, since selecting from a missing table is an error, and
// in PostgreSQL an error makes the rest of the transaction unusable. to_regclass gives one row in
// either case, NULL when the name is unknown.
bool HasVersionTable(IDatabase& Database) {
  if (Database.Backend() == "sqlite") {
    return !Database
                .Query("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?",
                       {std::string("schema_version")})
                .empty();
  }
  return !IsNull(
      Database.Query("SELECT to_regclass(?)", {std::string("schema_version")}).at(0).at(0));
}

// The tables of this program's schema that the database holds, and (SQLite:
// a file is one program's) the count of every table in it.
std::pair<int, int> TablesPresent(IDatabase& Database) {
  int Own = 0;
  for (const char* Table : {"machine", "build", "run", "subject", "result", "sample"}) {
    const bool Present =
        Database.Backend() == "sqlite"
            ? !Database
                   .Query("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?",
                          {std::string(Table)})
                   .empty()
            : !IsNull(Database.Query("SELECT to_regclass(?)", {std::string(Table)}).at(0).at(0));
    Own += Present ? 1 : 0;
  }
  const int All = Database.Backend() == "sqlite"
                      ? static_cast<int>(AsInt(
                            Database
                                .Query("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' "
                                       "AND name NOT LIKE 'sqlite_%'")
                                .at(0)
                                .at(0)))
                      : Own;
  return {Own, All};
}

}  // namespace

// A database without the version table counts as version 0, so the migration starts with the first
// step.
int StoredSchemaVersion(IDatabase& Database) {
  if (!HasVersionTable(Database)) return 0;
  const std::vector<TSqlRow> Rows = Database.Query("SELECT MAX(version) FROM schema_version");
  return Rows.empty() ? 0 : static_cast<int>(AsInt(Rows.front().at(0)));
}

void MigrateSchema(IDatabase& Database, const std::string& Url) {
  if (Database.ReadOnly()) {
    // Read as it is: it must already be of this program's version.
    const int Stored = StoredSchemaVersion(Database);
    if (Stored != SchemaVersion) {
      throw EDatabaseError(
          MaskedUrl(Url) + ": the database may only be read, and has schema version " +
              std::to_string(Stored) + " where this program reads version " +
              std::to_string(SchemaVersion) +
              (Stored < SchemaVersion
                   ? "; open it once with write access (skavix db import) to bring it up to date"
                   : "; use a newer skavix"),
          2);
    }
    return;
  }
  TTransaction Transaction(Database);
  Database.LockSchema();
  const int Stored = StoredSchemaVersion(Database);
  if (Stored > SchemaVersion) {
    throw EDatabaseError(MaskedUrl(Url) + ": the database has schema version " +
                             std::to_string(Stored) + ", newer than this program's (" +
                             std::to_string(SchemaVersion) + "); use a newer skavix",
                         2);
  }
  if (Stored == SchemaVersion) return;  // nothing to do: the transaction rolls back
  if (Stored == 0 && !HasVersionTable(Database)) {
    // Tables without the version: another program's file, or a schema that
    // lost its version. Either is left as it is.
    const auto [Own, All] = TablesPresent(Database);
    if (Own > 0 || All > 0) {
      throw EDatabaseError(MaskedUrl(Url) + ": " +
                               (Own == 6 ? "a damaged skavix results database (its tables "
                                           "without their schema_version)"
                                         : "not a skavix results database (the database of "
                                           "another program)") +
                               "; left as it is",
                           2);
    }
  }
  for (int Version = Stored + 1; Version <= SchemaVersion; ++Version) {
    for (const std::string& Statement :
         Statements(Steps.at(static_cast<std::size_t>(Version - 1)), Database.KeyColumnType(),
                    Database.BytesColumnType())) {
      Database.Execute(Statement);
    }
    Database.Execute("UPDATE schema_version SET version = ?", {std::int64_t{Version}});
  }
  Transaction.Commit();
}

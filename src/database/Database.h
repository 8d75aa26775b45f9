// One small interface over the two stores of results: an SQLite file and a
// PostgreSQL server. Statements are constant texts with "?" for every value;
// the values always travel as bound parameters, never inside the text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "records/JobInterrupted.h"

// Why a database could not be used, with the exit code it ends a command with:
// 2 for what the user gave (a file that is no database, a schema newer than
// this program's), 3 for what went wrong on the way (unreachable, refused
// login, a failed statement).
class EDatabaseError : public std::runtime_error {
 public:
  EDatabaseError(const std::string& Message, int Code)
      : std::runtime_error(Message), ExitCode(Code) {}
  int ExitCode;
};

// Bytes stored as they are (an SQLite BLOB, a PostgreSQL bytea): packed
// samples, compressed documents.
struct TSqlBytes {
  std::string Bytes;
};
using TSqlValue = std::variant<std::monostate, std::int64_t, double, std::string, TSqlBytes>;
using TSqlRow = std::vector<TSqlValue>;
using TSqlParams = std::vector<TSqlValue>;

// Readers of a column; NULL gives the default (or nothing).
std::int64_t AsInt(const TSqlValue& Value);
double AsDouble(const TSqlValue& Value);
std::string AsText(const TSqlValue& Value);
// The bytes of a BLOB or bytea column (a text column's text; NULL: none).
std::string AsBytes(const TSqlValue& Value);
std::optional<double> AsOptionalDouble(const TSqlValue& Value);
std::optional<std::int64_t> AsOptionalInt(const TSqlValue& Value);
bool IsNull(const TSqlValue& Value);

class IDatabase {
 public:
  virtual ~IDatabase() = default;
  // "sqlite" or "postgresql".
  [[nodiscard]] virtual std::string Backend() const = 0;
  // Whether the database is only read (an SQLite file a reader may not write).
  [[nodiscard]] virtual bool ReadOnly() const { return false; }
  // Runs one statement; rows it returns are dropped.
  void Execute(const std::string& Sql, const TSqlParams& Params = {}) {
    StopIfAsked();
    Run(Sql, Params, nullptr);
  }
  std::vector<TSqlRow> Query(const std::string& Sql, const TSqlParams& Params = {}) {
    StopIfAsked();
    std::vector<TSqlRow> Rows;
    Run(Sql, Params, &Rows);
    return Rows;
  }
  // Asked before every statement and while a lock is waited for (the
  // console's Ctrl-C, SIGTERM, SIGHUP): once it says stop, no statement runs
  // and EJobInterrupted is raised; an open transaction rolls back, so what
  // was committed before stays whole and nothing of the rest is stored.
  void StopWhen(std::function<bool()> Asked) { StopAsked = std::move(Asked); }
  [[nodiscard]] bool StopRequested() const { return StopAsked && StopAsked(); }
  // A transaction that takes the write lock at once (SQLite: BEGIN IMMEDIATE),
  // so that two writers queue instead of failing halfway.
  virtual void Begin() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  // Serialises schema changes between processes inside the open transaction.
  virtual void LockSchema() = 0;
  // The column type of a generated integer key.
  [[nodiscard]] virtual std::string KeyColumnType() const = 0;
  // The column type of bytes (TSqlBytes).
  [[nodiscard]] virtual std::string BytesColumnType() const = 0;

 protected:
  // One statement with its parameters bound; its rows into Rows unless null.
  virtual void Run(const std::string& Sql, const TSqlParams& Params,
                   std::vector<TSqlRow>* Rows) = 0;
  // Raises EJobInterrupted when StopWhen's check says stop.
  void StopIfAsked() const {
    if (StopRequested()) throw EJobInterrupted();
  }

 private:
  std::function<bool()> StopAsked;
};

// Rolls back on destruction unless committed.
class TTransaction {
 public:
  explicit TTransaction(IDatabase& Db) : Database(Db) { Database.Begin(); }
  ~TTransaction();
  TTransaction(const TTransaction&) = delete;
  TTransaction& operator=(const TTransaction&) = delete;
  void Commit();

 private:
  IDatabase& Database;
  bool Done = false;
};

// What --db names: "sqlite:PATH", "postgresql://..." (or "postgres://..."),
// anything else without a scheme a path of an SQLite file. ParseDatabaseUrl
// raises EDatabaseError (exit 2) naming these forms for an empty name, a
// scheme of another kind ("mysql://") and an in-memory database
// (":memory:"), which would lose what is stored in it.
struct TDatabaseUrl {
  enum class TKind { Sqlite, Postgresql } Kind = TKind::Sqlite;
  std::string Target;  // the file's path, or the connection URI
};
inline constexpr const char* DefaultDatabasePath = "skavix-results.sqlite";
inline constexpr const char* DatabaseUrlForms =
    "give sqlite:PATH or the path of an SQLite file, or postgresql://USER@HOST/NAME "
    "(postgres://... too)";
TDatabaseUrl ParseDatabaseUrl(const std::string& Url);
// The URL as it may be shown: a password in it becomes "***".
std::string MaskedUrl(const std::string& Url);

enum class TOpenMode {
  Create,     // a missing SQLite file is made (imports, jobs)
  MustExist,  // a missing SQLite file is an error (readers); one that may not be
              // written is read as it is
};

// Opens the database and brings its schema to this program's version;
// raises EDatabaseError. StopAsked, if given, is the database's StopWhen
// from the start (the wait for another writer's lock included).
std::unique_ptr<IDatabase> OpenDatabase(const std::string& Url, TOpenMode Mode,
                                        const std::function<bool()>& StopAsked = {});

// The backends alone, schema untouched (OpenDatabase uses them).
std::unique_ptr<IDatabase> OpenSqlite(const std::string& Path, TOpenMode Mode);
std::unique_ptr<IDatabase> OpenPostgresql(const std::string& Uri);

// The SQLite backend: one file, written ahead in WAL mode so that readers
// never wait, with a busy timeout so that two writers queue for the lock.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "database/Database.h"

namespace {

// How long a statement waits for another connection's lock before SQLITE_BUSY reaches Fail.
constexpr int BusyTimeoutMs = 60000;

std::string FolderOf(const std::string& Path) {
  const std::size_t Slash = Path.rfind('/');
  if (Slash == std::string::npos) return ".";
  return Slash == 0 ? "/" : Path.substr(0, Slash);
}

// The path as the path of a "file:" URI: the characters that end or escape
// a path there percent-encoded.
std::string UriPath(const std::string& Path) {
  std::string Out;
  for (const char C : Path) {
    if (C == '%' || C == '?' || C == '#') {
      static constexpr char Hex[] = "0123456789ABCDEF";
      const auto U = static_cast<unsigned char>(C);
      Out += {'%', Hex[U >> 4U], Hex[U & 0xFU]};
    } else {
      Out += C;
    }
  }
  return Out;
}

class TSqliteDatabase final : public IDatabase {
 public:
  TSqliteDatabase(const std::string& FilePath, TOpenMode Mode) : Path(FilePath) {
    struct stat Info {};
    const bool Exists = ::stat(Path.c_str(), &Info) == 0;
    if (!Exists && Mode == TOpenMode::MustExist) {
      throw EDatabaseError(Path + ": no such database (skavix db import creates it)", 3);
    }
    if (Exists && !S_ISREG(Info.st_mode)) {
      throw EDatabaseError(Path + ": not a plain file, so not an SQLite database", 2);
    }
    // A reader of a file it may not write (or in a folder it may not write,
    // where the WAL's index cannot be made) reads it as it is: no lock, no
    // journal, nothing written.
    ReadOnlyFile = Mode == TOpenMode::MustExist &&
                   (access(Path.c_str(), W_OK) != 0 || access(FolderOf(Path).c_str(), W_OK) != 0);
    const int Flags = ReadOnlyFile ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW
                                   : SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW |
                                         (Mode == TOpenMode::Create ? SQLITE_OPEN_CREATE : 0);
    // Without a write-ahead log left beside it, the file is all there is: it
    // is read as it stands, without the log's index (which could not be made).
    const bool Whole = ::access((Path + "-wal").c_str(), F_OK) != 0;
    const std::string Name =
        ReadOnlyFile ? "file:" + UriPath(Path) + (Whole ? "?mode=ro&immutable=1" : "?mode=ro")
                     : Path;
    const int Code = sqlite3_open_v2(Name.c_str(), &Handle, Flags, nullptr);
    if (Code != SQLITE_OK) {
      const std::string Reason = Handle != nullptr ? sqlite3_errmsg(Handle) : sqlite3_errstr(Code);
      sqlite3_close(Handle);
      Handle = nullptr;
      throw EDatabaseError(Path + ": cannot open the database: " + Reason, 3);
    }
    sqlite3_extended_result_codes(Handle, 1);
    sqlite3_busy_handler(Handle, &TSqliteDatabase::WaitForLock, this);
    try {
      // The first read of the file: a file that is no database is refused
      // here, before anything is written to it.
      const std::vector<TSqlRow> Tables = Query(
          "SELECT COUNT(*), SUM(name = 'schema_version') FROM sqlite_master WHERE type = 'table'",
          {});
      // Tables without the schema's version: no file of this program's, which
      // the schema's check refuses; until then nothing is written to it.
      const bool Foreign = AsInt(Tables.at(0).at(0)) > 0 && AsInt(Tables.at(0).at(1)) == 0;
      if (!ReadOnlyFile && !Foreign) {
        Execute("PRAGMA journal_mode = WAL", {});
        Execute("PRAGMA synchronous = NORMAL", {});
      }
      Execute("PRAGMA foreign_keys = ON", {});
    } catch (...) {
      Close();
      throw;
    }
  }
  ~TSqliteDatabase() override { Close(); }
  TSqliteDatabase(const TSqliteDatabase&) = delete;
  TSqliteDatabase& operator=(const TSqliteDatabase&) = delete;

  [[nodiscard]] std::string Backend() const override { return "sqlite"; }
  [[nodiscard]] bool ReadOnly() const override { return ReadOnlyFile; }
  [[nodiscard]] std::string KeyColumnType() const override { return "INTEGER PRIMARY KEY"; }
  [[nodiscard]] std::string BytesColumnType() const override { return "BLOB"; }

  void Begin() override { Execute("BEGIN IMMEDIATE", {}); }
  void Commit() override { Execute("COMMIT", {}); }
  void Rollback() override {
    // Run even when a stop was asked: the rollback is how the job stops.
    if (sqlite3_get_autocommit(Handle) == 0) Run("ROLLBACK", {}, nullptr);
  }
  void LockSchema() override {}  // BEGIN IMMEDIATE holds the only write lock

 private:
  // Another writer holds the lock: wait for it in short steps, up to
  // BusyTimeoutMs, unless a stop is asked meanwhile.
  static int WaitForLock(void* Self, int Calls) {
    constexpr int StepMs = 5;
    if (static_cast<TSqliteDatabase*>(Self)->StopRequested()) return 0;
    if (Calls * StepMs >= BusyTimeoutMs) return 0;
    sqlite3_sleep(StepMs);
    return 1;
  }

  void Close() {
    // Statements go first: sqlite3_close refuses with SQLITE_BUSY while one is left and keeps the
    // connection open.
    for (auto& [Sql, Statement] : Statements) sqlite3_finalize(Statement);
    Statements.clear();
    if (Handle != nullptr) sqlite3_close(Handle);
    Handle = nullptr;
  }

  [[noreturn]] void Fail(int Code) const {
    const int Primary = Code & 0xFF;
    if (Primary == SQLITE_BUSY) StopIfAsked();  // the wait for the lock ended by a stop
    if (Primary == SQLITE_NOTADB) {
      throw EDatabaseError(Path + ": not an SQLite database (file is left as it is)", 2);
    }
    if (Primary == SQLITE_CORRUPT) throw EDatabaseError(Path + ": the database is damaged", 2);
    throw EDatabaseError(Path + ": " + sqlite3_errmsg(Handle), 3);
  }

  // Compiles each SQL text once and keeps it until Close, so values belong in Params: text with
  // values built in would add an entry for each value. A text that fails to compile is not kept.
  sqlite3_stmt* Prepared(const std::string& Sql) {
    const auto Found = Statements.find(Sql);
    if (Found != Statements.end()) return Found->second;
    sqlite3_stmt* Statement = nullptr;
    const int Code =
        sqlite3_prepare_v2(Handle, Sql.c_str(), static_cast<int>(Sql.size()), &Statement, nullptr);
    if (Code != SQLITE_OK) Fail(Code);
    Statements.emplace(Sql, Statement);
    return Statement;
  }

  void Bind(sqlite3_stmt* Statement, const TSqlParams& Params) {
    for (std::size_t I = 0; I < Params.size(); ++I) {
      const int At = static_cast<int>(I) + 1;
      const TSqlValue& Value = Params[I];
      int Code = SQLITE_OK;
      if (const auto* Int = std::get_if<std::int64_t>(&Value)) {
        Code = sqlite3_bind_int64(Statement, At, *Int);
      } else if (const auto* Real = std::get_if<double>(&Value)) {
        Code = sqlite3_bind_double(Statement, At, *Real);
      } else if (const auto* Text = std::get_if<std::string>(&Value)) {
        Code = sqlite3_bind_text(Statement, At, Text->data(), static_cast<int>(Text->size()),
                                 SQLITE_TRANSIENT);
      } else if (const auto* Bytes = std::get_if<TSqlBytes>(&Value)) {
        Code = sqlite3_bind_blob64(Statement, At, Bytes->Bytes.data(), Bytes->Bytes.size(),
                                   SQLITE_TRANSIENT);
      } else {
        Code = sqlite3_bind_null(Statement, At);
      }
      if (Code != SQLITE_OK) Fail(Code);
    }
  }

  void Run(const std::string& Sql, const TSqlParams& Params, std::vector<TSqlRow>* Rows) override {
    sqlite3_stmt* Statement = Prepared(Sql);
    sqlite3_reset(Statement);
    sqlite3_clear_bindings(Statement);
    Bind(Statement, Params);
    int Waits = 0;
    for (;;) {
      const int Code = sqlite3_step(Statement);
      if (Code == SQLITE_DONE) break;
      if ((Code & 0xFF) == SQLITE_BUSY && sqlite3_get_autocommit(Handle) != 0 &&
          (Rows == nullptr || Rows->empty()) && WaitForLock(this, Waits++) != 0) {
        // A statement outside a transaction that met another writer's lock
        // where SQLite calls no busy handler (a new file that another
        // process is making, the switch to WAL): it changed nothing, so it
        // is run again once the lock may be free.
        sqlite3_reset(Statement);
        continue;
      }
      if (Code != SQLITE_ROW) {
        sqlite3_reset(Statement);
        Fail(Code);
      }
      if (Rows == nullptr) continue;
      TSqlRow Row;
      const int Columns = sqlite3_column_count(Statement);
      for (int C = 0; C < Columns; ++C) {
        switch (sqlite3_column_type(Statement, C)) {
          case SQLITE_INTEGER:
            Row.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(Statement, C)));
            break;
          case SQLITE_FLOAT:
            Row.emplace_back(sqlite3_column_double(Statement, C));
            break;
          case SQLITE_NULL:
            Row.emplace_back(std::monostate{});
            break;
          case SQLITE_BLOB: {
            const auto* Bytes = static_cast<const char*>(sqlite3_column_blob(Statement, C));
            const auto Size = static_cast<std::size_t>(sqlite3_column_bytes(Statement, C));
            Row.emplace_back(TSqlBytes{Size == 0 ? std::string() : std::string(Bytes, Size)});
            break;
          }
          default: {
            const auto* Text = sqlite3_column_text(Statement, C);
            Row.emplace_back(
                std::string(reinterpret_cast<const char*>(Text),
                            static_cast<std::size_t>(sqlite3_column_bytes(Statement, C))));
          }
        }
      }
      Rows->push_back(std::move(Row));
    }
    sqlite3_reset(Statement);
  }

  std::string Path;
  bool ReadOnlyFile = false;
  sqlite3* Handle = nullptr;
  std::map<std::string, sqlite3_stmt*> Statements;
};

}  // namespace

std::unique_ptr<IDatabase> OpenSqlite(const std::string& Path, TOpenMode Mode) {
  return std::make_unique<TSqliteDatabase>(Path, Mode);
}

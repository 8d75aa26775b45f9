// An empty database of each test's own on either backend: an SQLite file in
// a scratch folder, or a fresh database on the server
// SKAVIX_TEST_POSTGRES_URL names (skipped without one, failed under CI=true).
// The parameter is the backend: "sqlite" or "postgresql".
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>

#include "database/Database.h"
#include "measurement/Workload.h"
#include "support/TestFiles.h"

namespace database_test {

// The folder of the database tests' files, and the file Name in it.
inline const std::string Fixtures = SKAVIX_DB_FIXTURES;
inline std::string Fixture(const std::string& Name) {
  return Fixtures + '/' + Name;
}

inline bool Under(const char* Variable, const char* Value) {
  const char* Set = std::getenv(Variable);
  return Set != nullptr && std::string(Set) == Value;
}

class TBackendDatabase : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    // The import puts precise medians on the benchmark's scale, which the
    // workload's pairs give (skavix builds it at its start).
    if (BenchSubStrings.empty()) BuildBenchmarkWorkload();
    if (GetParam() == "sqlite") {
      Url = Folder.Path() + "/results.sqlite";
      return;
    }
    const char* Server = std::getenv("SKAVIX_TEST_POSTGRES_URL");
    if (Server == nullptr || *Server == '\0') {
      if (Under("CI", "true")) {
        FAIL() << "CI=true but SKAVIX_TEST_POSTGRES_URL is not set: run the tests under "
                  "scripts/with-postgres.sh";
      }
      GTEST_SKIP() << "no PostgreSQL server: SKAVIX_TEST_POSTGRES_URL is not set "
                      "(scripts/with-postgres.sh COMMAND starts one)";
    }
    ServerUrl = Server;
    static std::atomic<int> Serial{0};
    // A name made from the process id: no outside text reaches the statement.
    Name = "skavix_test_" + std::to_string(::getpid()) + "_" + std::to_string(++Serial);
    const std::unique_ptr<IDatabase> Admin = OpenPostgresql(ServerUrl);
    Admin->Execute("DROP DATABASE IF EXISTS " + Name, {});
    Admin->Execute("CREATE DATABASE " + Name, {});
    Url = std::regex_replace(ServerUrl, std::regex("@/postgres\\?"), "@/" + Name + "?");
  }
  void TearDown() override {
    if (Name.empty()) return;
    const std::unique_ptr<IDatabase> Admin = OpenPostgresql(ServerUrl);
    Admin->Execute("DROP DATABASE IF EXISTS " + Name + " WITH (FORCE)", {});
  }
  std::unique_ptr<IDatabase> Open() { return OpenDatabase(Url, TOpenMode::Create); }

  TTempDir Folder;
  std::string Url;
  std::string ServerUrl;
  std::string Name;
};

// The backends' names as the tests' names end.
inline std::string BackendName(const testing::TestParamInfo<std::string>& Info) {
  return Info.param;
}

}  // namespace database_test

/*
 * Reads column values across the types the two stores deliver, ends transactions, and turns what
 * the user named into an open database. The readers take the expected alternative first, then
 * convert the others they know, and fall back to a default. OpenDatabase parses the name, opens
 * the backend it points to, installs the stop check and migrates the schema, in that order.
 */
#include "database/Database.h"

#include <charconv>

#include "database/Schema.h"

namespace {

// A number stored as text (PostgreSQL's numbers all arrive so); text that is
// no number means a damaged database.
template <typename T>
T NumberOfText(const std::string& Text) {
  // Empty text counts as zero, not as damage; from_chars would report an error for it.
  if (Text.empty()) return T{};
  T Value{};
  const char* End = Text.data() + Text.size();
  const auto [Ptr, Error] = std::from_chars(Text.data(), End, Value);
  // The whole text must be the number: "12ab" parses as 12 but stops at the "a", and "3.5" read as
  // an integer stops at the point, so both are refused.
  if (Error != std::errc() || Ptr != End) {
    throw EDatabaseError(
        "the database is damaged: a stored number reads \"" + Text.substr(0, 40) + '"', 2);
  }
  return Value;
}

}  // namespace

std::int64_t AsInt(const TSqlValue& Value) {
  if (const auto* I = std::get_if<std::int64_t>(&Value)) return *I;
  // Truncates towards zero: 2.9 gives 2 and -2.9 gives -2.
  if (const auto* D = std::get_if<double>(&Value)) return static_cast<std::int64_t>(*D);
  if (const auto* S = std::get_if<std::string>(&Value)) return NumberOfText<std::int64_t>(*S);
  return 0;
}

double AsDouble(const TSqlValue& Value) {
  if (const auto* D = std::get_if<double>(&Value)) return *D;
  if (const auto* I = std::get_if<std::int64_t>(&Value)) return static_cast<double>(*I);
  if (const auto* S = std::get_if<std::string>(&Value)) return NumberOfText<double>(*S);
  return 0.0;
}

std::string AsText(const TSqlValue& Value) {
  if (const auto* S = std::get_if<std::string>(&Value)) return *S;
  if (const auto* I = std::get_if<std::int64_t>(&Value)) return std::to_string(*I);
  if (const auto* D = std::get_if<double>(&Value)) return std::to_string(*D);
  return {};
}

std::string AsBytes(const TSqlValue& Value) {
  // Must come before AsText, which gives an empty string for TSqlBytes.
  if (const auto* B = std::get_if<TSqlBytes>(&Value)) return B->Bytes;
  return AsText(Value);
}

bool IsNull(const TSqlValue& Value) {
  return std::holds_alternative<std::monostate>(Value);
}

std::optional<double> AsOptionalDouble(const TSqlValue& Value) {
  if (IsNull(Value)) return std::nullopt;
  return AsDouble(Value);
}

std::optional<std::int64_t> AsOptionalInt(const TSqlValue& Value) {
  if (IsNull(Value)) return std::nullopt;
  return AsInt(Value);
}

TTransaction::~TTransaction() {
  if (Done) return;
  try {
    // An exception leaving a destructor would terminate the program, so a failed rollback ends
    // here.
    Database.Rollback();
  } catch (const EDatabaseError&) {  // the connection is gone: nothing was committed
  }
}

void TTransaction::Commit() {
  Database.Commit();
  // Set only once the commit has returned: if it throws, the destructor still rolls back.
  Done = true;
}

namespace {

bool StartsWith(const std::string& Text, const std::string& Prefix) {
  return Text.compare(0, Prefix.size(), Prefix) == 0;
}

}  // namespace

TDatabaseUrl ParseDatabaseUrl(const std::string& Url) {
  const auto Refuse = [&Url](const std::string& Why) {
    // Always throws, so the code after a call to Refuse runs only for names not refused. The URL
    // is masked because the message may be shown.
    throw EDatabaseError('"' + MaskedUrl(Url) + "\": " + Why + "; " + DatabaseUrlForms, 2);
  };
  if (StartsWith(Url, "postgresql://") || StartsWith(Url, "postgres://")) {
    return {TDatabaseUrl::TKind::Postgresql, Url};
  }
  std::string Path = Url;
  if (StartsWith(Url, "sqlite:")) {
    Path = Url.substr(7);
    if (StartsWith(Path, "//")) Path = Path.substr(2);  // sqlite:///abs/path
  } else {
    // "mysql://...", "http://...": a scheme this program does not know, not a file's name.
    const std::size_t Scheme = Url.find("://");
    if (Scheme != std::string::npos && Scheme > 0 &&
        Url.find_first_not_of(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+.-") == Scheme) {
      Refuse("an unknown kind of database \"" + Url.substr(0, Scheme) + "\"");
    }
  }
  if (Path.empty()) Refuse("no database named");
  // Tested after the prefix is cut, so "sqlite::memory:" is refused too.
  if (Path == ":memory:" || StartsWith(Path, "file::memory:")) {
    Refuse("an in-memory database keeps nothing once the command ends: name a file");
  }
  return {TDatabaseUrl::TKind::Sqlite, Path};
}

std::string MaskedUrl(const std::string& Url) {
  std::string Out = Url;
  const std::size_t Scheme = Out.find("://");
  if (Scheme != std::string::npos) {
    const std::size_t Start = Scheme + 3;
    const std::size_t At = Out.find('@', Start);
    const std::size_t Slash = Out.find('/', Start);
    // An "@" after the first slash belongs to the path or parameters, not to the login.
    if (At != std::string::npos && (Slash == std::string::npos || At < Slash)) {
      const std::size_t Colon = Out.find(':', Start);
      if (Colon != std::string::npos && Colon < At) Out.replace(Colon + 1, At - Colon - 1, "***");
    }
  }
  // A password given as a parameter of the URI.
  for (std::size_t At = Out.find("password="); At != std::string::npos;
       At = Out.find("password=", At + 1)) {
    // 9 is the length of "password="; "password=abc&x=1" becomes "password=***&x=1".
    const std::size_t Start = At + 9;
    const std::size_t End = Out.find('&', Start);
    Out.replace(Start, (End == std::string::npos ? Out.size() : End) - Start, "***");
  }
  return Out;
}

std::unique_ptr<IDatabase> OpenDatabase(const std::string& Url, TOpenMode Mode,
                                        const std::function<bool()>& StopAsked) {
  const TDatabaseUrl Parsed = ParseDatabaseUrl(Url);
  std::unique_ptr<IDatabase> Database = Parsed.Kind == TDatabaseUrl::TKind::Postgresql
                                            ? OpenPostgresql(Parsed.Target)
                                            : OpenSqlite(Parsed.Target, Mode);
  // Set before the migration, so that its statements and lock waits can already be stopped.
  Database->StopWhen(StopAsked);
  MigrateSchema(*Database, Url);
  return Database;
}

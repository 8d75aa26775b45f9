// skavix db: the results database. import stores results files and the
// console's JSON; machines and runs list what is stored; compare sets two
// choices of runs side by side; report writes the HTML page.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "cli/ParserDeclarations.h"
#include "database/Database.h"
#include "reporting/OutputFormat.h"

// A table of the database's: a header of field names and rows of as many
// fields, CSV with its header row or JSON objects, one per row; and what the
// console shows of it, for a reader: headings over columns fitted to a
// terminal's width, where a row of one cell is a line under the row before
// it ("  from ...").
struct TDbTable {
  std::vector<std::string> Header;
  std::vector<std::vector<std::string>> Rows;
  std::vector<std::string> ConsoleHeader;  // empty: the header, the rows as they are
  std::vector<std::vector<std::string>> ConsoleRows;
  std::vector<bool> RightAligned;  // of the console's columns
};
const TReporter<TDbTable>& DbTableReporter();

struct TDbCommandOptions {
  std::string Url;  // --db; empty: the default file in the current folder
  std::vector<std::string> Files;
  std::string Machine;
  std::string Base;
  std::string Head;
  double ThresholdPercent = 2.0;
  double Alpha = 0.05;
  bool DifferentWorkloads = false;  // db compare --different-workloads
  bool Scans = false;               // db compare --scans
  TOutputFormat Format = TOutputFormat::Console;
  std::string Output;
  std::string Subject;                 // db history --subject
  bool Changes = false;                // db history --changes
  std::string CheckBase = "previous";  // db check --base, --head
  std::string CheckHead = "latest";
  CLI::App* Import = nullptr;
  CLI::App* Machines = nullptr;
  CLI::App* Runs = nullptr;
  CLI::App* Compare = nullptr;
  CLI::App* Report = nullptr;
  CLI::App* History = nullptr;
  CLI::App* Check = nullptr;
};

// db history (cli/DbHistoryCommand.cpp): the command under Db, and its run.
CLI::App* AddDbHistoryCommand(CLI::App& Db, TDbCommandOptions& Options);
int RunDbHistory(const TDbCommandOptions& Options, std::ostream& Out);
// db check (cli/DbCheckCommand.cpp).
CLI::App* AddDbCheckCommand(CLI::App& Db, TDbCommandOptions& Options);
int RunDbCheck(const TDbCommandOptions& Options, std::ostream& Out);
// Value in fixed notation with Decimals digits after the point, for the tables.
std::string Number(double Value, int Decimals);
// The database's URL the options name (the default file where none is given).
std::string DatabaseUrlOf(const TDbCommandOptions& Options);

// The --db option of a command (the database's URL; see --help).
void AddDatabaseOption(CLI::App& Command, std::string& Url);
CLI::App* AddDbCommand(CLI::App& App, TDbCommandOptions& Options);
// Exit code: 0 done; import 2 when a file was refused (the others stored);
// compare 1 when a difference was flagged, else 4 when a row cannot tell; 2 a usage error, a
// database of a newer schema or a file that is no database; 3 a database that cannot be reached or
// written.
int RunDbCommand(const TDbCommandOptions& Options, std::ostream& Out, std::ostream& Err);

// The database a job's result also goes to (--db URL of validate,
// benchmark, precise, sweep and cost): opened, and its schema brought up to
// date, before the job measures anything, so that a database that cannot be
// used stops the job at once (EDatabaseError). An interrupted job never
// reaches Save: nothing of it is stored.
class TJobStore {
 public:
  explicit TJobStore(const std::string& DatabaseUrl);
  // Stores the job's JSON document as one run, in one transaction, and says
  // so on standard error.
  void Save(const std::string& Json, const std::string& Job);

 private:
  std::string Url;
  std::unique_ptr<IDatabase> Database;
};

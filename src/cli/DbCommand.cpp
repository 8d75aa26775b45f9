/*
 * Declares the db command with its subcommands, runs the chosen one against the results database
 * and stores the results of other jobs there. AddDbCommand binds the options and subcommand
 * pointers into one TDbCommandOptions; RunDbCommand later asks those pointers which subcommand was
 * parsed, so both need the same object. The listings fill a TDbTable that a shared reporter writes
 * as console text, CSV or JSON, while comparisons of precise runs and scans use their own
 * reporters. Errors travel as exceptions up to RunDbCommand, where they become messages and exit
 * codes. TJobStore opens its database on construction and imports a job's JSON when asked to save.
 */
#include "cli/DbCommand.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/Command.h"
#include "cli/CompareCommand.h"
#include "cli/FormatOption.h"
#include "cli/OptionChecks.h"
#include "cli/OptionParser.h"
#include "cli/ScanComparisonReporter.h"
#include "database/Catalogue.h"
#include "database/Compare.h"
#include "database/HtmlReport.h"
#include "database/Import.h"
#include "database/ScanStore.h"
#include "reporting/ConsoleTable.h"
#include "reporting/ConsoleView.h"
#include "reporting/ReportExport.h"
#include "results/ResultFiles.h"
#include "results/TextFile.h"

using nlohmann::json;

namespace {

const char* const UrlHelp =
    "the results database: sqlite:PATH or a path (default skavix-results.sqlite here), or "
    "postgresql://USER@HOST/NAME (a password is better kept in ~/.pgpass or PGPASSWORD)";

// An empty URL means that --db was not given, and the default path is used. Messages about the
// database call this too, so they name the one really opened.
std::string Url(const TDbCommandOptions& Options) {
  return Options.Url.empty() ? std::string(DefaultDatabasePath) : Options.Url;
}

// An unknown value becomes an empty cell, so it is not mistaken for a stored 0.
std::string Opt(const std::optional<std::int64_t>& Value) {
  return Value ? std::to_string(*Value) : std::string();
}

}  // namespace

// Fixed notation with the given number of decimals: Number(3.14159, 2) gives "3.14". snprintf
// stays within the buffer and ends the text with a null, so a value needing more than 63
// characters is cut rather than written past the end.
std::string Number(double Value, int Decimals) {
  std::array<char, 64> Buffer{};
  std::snprintf(Buffer.data(), Buffer.size(), "%.*f", Decimals, Value);
  return Buffer.data();
}

namespace {

using TTable = TDbTable;

// CSV's fields with a header row.
std::string CsvText(const TTable& Table) {
  std::ostringstream Out;
  const auto Line = [&Out](const std::vector<std::string>& Fields) {
    for (std::size_t I = 0; I < Fields.size(); ++I)
      Out << (I == 0 ? "" : ",") << CsvField(Fields[I]);
    Out << '\n';
  };
  Line(Table.Header);
  for (const auto& Row : Table.Rows) Line(Row);
  return Out.str();
}

// Rows whose every cell is shown escaped: what the database holds came from
// files, and a control character in it must not reach the terminal.
std::vector<std::vector<std::string>> Printable(std::vector<std::vector<std::string>> Rows) {
  // Rows is a copy, so the escaping stays on the console path and the table's own cells keep their
  // stored text for the other formats.
  for (std::vector<std::string>& Row : Rows) {
    for (std::string& Cell : Row) Cell = PrintableText(Cell);
  }
  return Rows;
}

// A table comes in one of two shapes. With a ConsoleHeader, the console shows ConsoleHeader and
// ConsoleRows; without one, it shows the full Header and Rows, with underscores turned into
// spaces, as in "sub benchmark" for "sub_benchmark". RightAligned refers to the columns of
// whichever shape is shown.
std::string ConsoleText(const TTable& Table) {
  TTableLayout Layout;
  Layout.RightAligned = Table.RightAligned;
  if (Table.ConsoleHeader.empty()) {
    std::vector<std::string> Header = Table.Header;
    for (std::string& Name : Header) std::replace(Name.begin(), Name.end(), '_', ' ');
    return FitTable(Header, Printable(Table.Rows), Layout, ConsoleWidth());
  }
  return FitTable(Table.ConsoleHeader, Printable(Table.ConsoleRows), Layout, ConsoleWidth());
}

// A JSON array of objects, one per row.
std::string JsonText(const TTable& Table) {
  json List = json::array();
  for (const auto& Row : Table.Rows) {
    json Object = json::object();
    // Each cell is stored under its column's name as a string, numbers included. A row shorter
    // than the header makes at() throw instead of yielding an incomplete object.
    for (std::size_t I = 0; I < Table.Header.size(); ++I) Object[Table.Header[I]] = Row.at(I);
    List.push_back(Object);
  }
  return List.dump(2) + '\n';
}

// The last slot, Markdown, is empty. CompareScores tests for such a missing writer before it
// writes.
const TReporter<TTable> TableReporter({&ConsoleText, &CsvText, &JsonText, nullptr});

}  // namespace

// Gives the other db sources these writers; the gate uses them for its console table and its CSV.
const TReporter<TDbTable>& DbTableReporter() {
  return TableReporter;
}

// Makes the default path rule of Url available outside this file, so that db check opens the same
// database as the subcommands here.
std::string DatabaseUrlOf(const TDbCommandOptions& Options) {
  return Url(Options);
}

namespace {

// Opened for a command that Ctrl-C, SIGTERM and SIGHUP stop between two statements.
std::unique_ptr<IDatabase> OpenStoppable(const TDbCommandOptions& Options, TOpenMode Mode) {
  // The callback is asked by the database whether to stop. Import and Report open this way because
  // they can run long; the listings and comparisons open without it.
  return OpenDatabase(Url(Options), Mode, [] { return TConsoleView::InterruptSignal() != 0; });
}

// Files are imported one by one and a refused file does not stop the rest. With three files of
// which one is refused, the other two stay stored and the exit code is 2. Lines about stored files
// go to Out, refusals and the closing count to Err.
int Import(const TDbCommandOptions& Options, std::ostream& Out, std::ostream& Err) {
  const std::unique_ptr<IDatabase> Database = OpenStoppable(Options, TOpenMode::Create);
  TImporter Importer(*Database);
  int Refused = 0;
  std::size_t Imported = 0;
  TImportCount Total;
  for (const std::string& File : Options.Files) {
    try {
      // Catches a stop that arrives between two files. Throwing the same exception as an import
      // that is cut short leads both cases to one handler and one message.
      if (Database->StopRequested()) throw EJobInterrupted();
      const TImportCount Count = Importer.ImportFile(File);
      // Counted after ImportFile has returned, so neither a refused nor an interrupted file is
      // included.
      ++Imported;
      Total.RunsAdded += Count.RunsAdded;
      Total.RunsPresent += Count.RunsPresent;
      Out << File << ": " << Count.RunsAdded << " runs added, " << Count.RunsPresent
          << " already stored\n";
    } catch (const EImportError& Error) {
      ++Refused;
      Err << "skavix: " << Error.what() << " (nothing of it stored)\n";
    } catch (const EJobInterrupted&) {
      // The message below says "named above". Out and Err may be buffered differently, so Out is
      // flushed first to keep that order.
      Out.flush();
      Err << "\nskavix: interrupted at " << File << ", nothing of it stored; " << Imported << " of "
          << Options.Files.size() << " files imported before it, each whole (named above), "
          << Total.RunsAdded << " runs added, in " << MaskedUrl(Url(Options)) << '\n';
      return ExitInterrupted;
    }
  }
  // The URL may carry a password, which is why it is masked here and wherever else it is printed.
  Err << "db import: " << Options.Files.size() << " files, " << Refused << " refused; "
      << Total.RunsAdded << " runs added, " << Total.RunsPresent << " already stored, in "
      << MaskedUrl(Url(Options)) << '\n';
  return Refused > 0 ? 2 : 0;
}

int Machines(const TDbCommandOptions& Options, std::ostream& Out) {
  const std::unique_ptr<IDatabase> Database = OpenDatabase(Url(Options), TOpenMode::MustExist);
  // Thirteen columns for CSV and JSON, seven for the console. The five lists are header, rows,
  // console header, console rows and the right-aligned flags, which count the console's columns.
  TTable Table{{"tag", "machine", "runs", "vendor", "family", "model", "stepping", "clock_mhz",
                "logical_cpus", "cores", "processor", "operating_system", "instruction_sets"},
               {},
               {"tag", "machine", "runs", "vendor", "clock MHz", "logical CPUs", "cores"},
               {},
               {false, true, true, false, true, true, true}};
  for (const TStoredMachine& M : StoredMachines(*Database)) {
    const std::string Clock = M.ClockMhz ? Number(*M.ClockMhz, 1) : "";
    Table.Rows.push_back({M.Tag, std::to_string(M.Id), std::to_string(M.Runs), M.Vendor,
                          Opt(M.Family), Opt(M.Model), Opt(M.Stepping), Clock, Opt(M.LogicalCpus),
                          Opt(M.Cores), M.Processor, M.OperatingSystem, M.InstructionSets});
    Table.ConsoleRows.push_back({M.Tag, std::to_string(M.Id), std::to_string(M.Runs), M.Vendor,
                                 Clock, Opt(M.LogicalCpus), Opt(M.Cores)});
    // The long texts follow their machine as indented rows of a single cell instead of taking
    // columns of their own.
    Table.ConsoleRows.push_back({"  processor: " + M.Processor});
    Table.ConsoleRows.push_back({"  operating system: " + M.OperatingSystem});
    Table.ConsoleRows.push_back({"  instruction sets: " + M.InstructionSets});
  }
  Out << TableReporter.Write(Table, Options.Format);
  return 0;
}

int Runs(const TDbCommandOptions& Options, std::ostream& Out) {
  const std::unique_ptr<IDatabase> Database = OpenDatabase(Url(Options), TOpenMode::MustExist);
  // Without --machine the tag is absent rather than empty, so the query is not narrowed to a
  // machine whose tag is "".
  const std::optional<std::string> Tag =
      Options.Machine.empty() ? std::nullopt : std::optional<std::string>(Options.Machine);
  TTable Table{{"run", "kind", "date", "machine", "version", "compiler", "compiler_settings",
                "results", "source"},
               {},
               {"run", "kind", "date", "machine", "version", "results"},
               {},
               {true, false, false, false, false, true}};
  std::vector<TStoredRun> Listed = StoredRuns(*Database, Tag);
  // The scans after the runs, each named as db compare chooses it.
  const std::vector<TStoredRun> Scans = StoredScans(*Database, Tag);
  Listed.insert(Listed.end(), Scans.begin(), Scans.end());
  for (const TStoredRun& R : Listed) {
    const std::string Date = IsoDateOf(R);
    // Runs and scans are numbered apart, so a scan is listed with its prefix: scan 7 appears as
    // "scan:7", which can be passed to db compare as it stands, while run 7 appears as "7".
    const std::string Id = R.Kind == "scan" ? "scan:" + std::to_string(R.Id) : std::to_string(R.Id);
    Table.Rows.push_back({Id, R.Kind, Date, R.MachineTag, R.ProgramVersion, R.Compiler,
                          R.CompilerSettings, std::to_string(R.Results), R.SourceName});
    Table.ConsoleRows.push_back(
        {Id, R.Kind, Date, R.MachineTag, R.ProgramVersion, std::to_string(R.Results)});
    // Each part brings its own trailing space, so the line reads well whichever is missing:
    // compiler "X" with settings "Y" gives "X (Y) from FILE", and neither gives just "from FILE".
    std::string Build = R.Compiler.empty() ? "" : R.Compiler + " ";
    if (!R.CompilerSettings.empty()) Build += "(" + R.CompilerSettings + ") ";
    Table.ConsoleRows.push_back({"  " + Build + "from " + R.SourceName});
  }
  Out << TableReporter.Write(Table, Options.Format);
  return 0;
}

// Names one side of a comparison. The text is escaped here because callers print it directly,
// without the table's Printable step. A scan reads "scan 7", any other kind its own name and "run
// 7".
std::string SideText(const std::optional<TStoredRun>& Run) {
  if (!Run) return "-";
  const std::string Name = Run->Kind == "scan" ? "scan " : Run->Kind + " run ";
  return PrintableText(Name + std::to_string(Run->Id) + " (" + Run->MachineTag + ", version " +
                       Run->ProgramVersion + ", " + IsoDateOf(*Run) + ")");
}

// The rows of a comparison of scores for the table's CSV and JSON: a ratio
// that carries no interval.
std::vector<std::vector<std::string>> StoredRows(const TStoredComparison& C) {
  std::vector<std::vector<std::string>> Rows;
  for (const TStoredComparisonRow& R : C.Rows) {
    // Nine cells in the order of StoredHeader; CompareScores also picks some by index, so the
    // order must not change alone. Times get two decimals, scores none. The flag cell takes the
    // first case that fits: no interval, "*" flagged, "?" undecided, "~" within the drift,
    // otherwise empty.
    Rows.push_back({R.Name, R.SubBench == 0 ? "Total" : "SubBench" + std::to_string(R.SubBench),
                    Number(R.Base, C.Samples ? 2 : 0), Number(R.Head, C.Samples ? 2 : 0),
                    Number(R.Ratio, 4), R.Interval ? Number(R.Interval->Low, 4) : "",
                    R.Interval ? Number(R.Interval->High, 4) : "",
                    R.PValue ? Number(*R.PValue, 4) : "",
                    !R.Interval ? "no interval"
                    : R.Flagged ? "*"
                                : (R.Undecided ? "?" : (R.WithinDrift ? "~" : ""))});
  }
  return Rows;
}

// Column names for the cells built by StoredRows, matched by position.
const std::vector<std::string> StoredHeader = {
    "name", "sub_benchmark", "base", "head", "ratio", "ratio_low", "ratio_high", "p_holm", "flag"};

// Two precise runs as compare writes their files in every format (A the
// base, B the head); on the console after the stored runs' names and what
// they lacked.
int ComparePreciseRuns(const TStoredComparison& C, const TDbCommandOptions& Options,
                       std::ostream& Out) {
  // The threshold and alpha are handed on so that the report states the values the comparison was
  // made with.
  TCompareOptions Compare;
  Compare.ThresholdPercent = Options.ThresholdPercent;
  Compare.Alpha = Options.Alpha;
  if (Options.Format != TOutputFormat::Console) {
    // compare's own document, what a stored run lacked among its notes.
    TRunComparison WithNotes = C.Precise;
    // The notes on the stored runs go before those of the comparison. They are added to a copy, as
    // C is constant, and do not touch the exit code, which is taken from C.Precise.
    WithNotes.Notes.insert(WithNotes.Notes.begin(), C.Notes.begin(), C.Notes.end());
    Out << CompareReporter().Write({&WithNotes, &C.BaseRun, &C.HeadRun, &Compare}, Options.Format);
    return RunComparisonExitCode(C.Precise);
  }
  // On the console the stored notes are printed here, so the report below gets C.Precise without
  // them; passing the merged copy would show them twice.
  Out << "A, the base: " << SideText(C.Base) << "\nB, the head: " << SideText(C.Head) << '\n';
  for (const std::string& Note : C.Notes) Out << "Note: " << PrintableText(Note) << '\n';
  Out << CompareReporter().Write({&C.Precise, &C.BaseRun, &C.HeadRun, &Compare},
                                 TOutputFormat::Console);
  return RunComparisonExitCode(C.Precise);
}

// Two benchmark runs: the ratios of their scores, the largest change first.
// A score carries no interval: no row is decided, and the exit code says
// undecided.
int CompareScores(const TStoredComparison& C, const TDbCommandOptions& Options, std::ostream& Out) {
  const std::vector<std::vector<std::string>> Rows = StoredRows(C);
  // The --format option of db compare accepts every format the scan reporter has, before it is
  // known which kind of runs was chosen. A format the table lacks is therefore refused here,
  // before any output, with exit code 2.
  if (TableReporter.Writer(Options.Format) == nullptr) {
    throw EDatabaseError(std::string("two benchmark runs are not written as ") +
                             FormatName(Options.Format) + "; give console, csv or json",
                         2);
  }
  if (Options.Format != TOutputFormat::Console) {
    // Header and rows alone are set; the console fields stay empty, as they play no part in CSV or
    // JSON.
    Out << TableReporter.Write({StoredHeader, Rows}, Options.Format);
    return CompareUndecidedExitCode;
  }
  Out << "base: " << SideText(C.Base) << "\nhead: " << SideText(C.Head) << '\n';
  Out << FitProse(
      "Ratio head/base of the benchmark scores (the fastest of the run, lower is faster), the "
      "largest change first. A score carries no interval, so no test decides a row: none is "
      "counted faster, slower or unchanged (store precise runs of both sides for a decision)\n\n",
      ConsoleWidth());
  std::vector<std::vector<std::string>> Cells;
  Cells.reserve(Rows.size());
  for (const std::vector<std::string>& Row : Rows) {
    // Cells 5 to 7, the interval's ends and the p-value, are left out because scores have none.
    // Cell 8 is the flag, shown under "Interval".
    Cells.push_back({Row[0], Row[1], Row[2], Row[3], Row[4], Row[8]});
  }
  TTableLayout Layout;
  Layout.RightAligned = {false, false, true, true, true};
  Layout.NamePrefix = "Skavix_";
  Out << FitTable({"Name", "Sub", "Base score", "Head score", "Ratio head/base", "Interval"},
                  Printable(Cells), Layout, ConsoleWidth());
  // The three zeros are fixed text: without intervals no row can be decided, so there is nothing
  // to count.
  Out << "\n0 faster, 0 slower, 0 unchanged, " << C.WithoutInterval
      << " compared on scores without an interval, none decided";
  if (!C.OnlyInBase.empty()) Out << "; " << C.OnlyInBase.size() << " only in base";
  if (!C.OnlyInHead.empty()) Out << "; " << C.OnlyInHead.size() << " only in head";
  Out << '\n';
  return CompareUndecidedExitCode;
}

// Whether a choice names a scan ("scan:ID" among its parts).
bool NamesAScan(const std::string& Choice) {
  // The prefix counts at the start or straight after a comma. "machine:T,scan:7" names a scan,
  // while "build:xscan:7" does not, since there the word is part of a value.
  return Choice.starts_with("scan:") || Choice.find(",scan:") != std::string::npos;
}

// The latest scans of the two sides point by point.
int CompareScans(IDatabase& Database, const TDbCommandOptions& Options, std::ostream& Out) {
  // Takes the threshold but not alpha: the points of scans are compared without a significance
  // level here.
  const TStoredScanComparison C = CompareStoredScans(
      Database, ChooseScans(Database, Options.Base), ChooseScans(Database, Options.Head),
      Options.ThresholdPercent, Options.DifferentWorkloads);
  Out << ScanComparisonReporter().Write(
      {&C.Comparison, SideText(C.Base), SideText(C.Head), Options.ThresholdPercent},
      Options.Format);
  return ScanComparisonExitCode(C.Comparison);
}

int Compare(const TDbCommandOptions& Options, std::ostream& Out) {
  // The parser demands both options; this also refuses one given as an empty string, before the
  // database is opened.
  if (Options.Base.empty() || Options.Head.empty()) {
    throw EDatabaseError("db compare needs --base and --head", 2);
  }
  const std::unique_ptr<IDatabase> Database = OpenDatabase(Url(Options), TOpenMode::MustExist);
  // One side naming a scan is enough to treat both sides as scans, so a run is not compared with a
  // scan.
  if (Options.Scans || NamesAScan(Options.Base) || NamesAScan(Options.Head)) {
    return CompareScans(*Database, Options, Out);
  }
  const TStoredComparison C = CompareStoredRuns(
      *Database, ChooseRuns(*Database, Options.Base), ChooseRuns(*Database, Options.Head),
      Options.ThresholdPercent, Options.Alpha, Options.DifferentWorkloads);
  // Samples decides between the two reports: precise runs can end in a decision, scores end in the
  // undecided exit code.
  return C.Samples ? ComparePreciseRuns(C, Options, Out) : CompareScores(C, Options, Out);
}

// The page is built whole in memory before anything is written, so an interruption leaves neither
// half a page on Out nor a damaged file. The closing message goes to Err, which keeps a page sent
// to standard output free of it.
int Report(const TDbCommandOptions& Options, std::ostream& Out, std::ostream& Err) {
  const std::unique_ptr<IDatabase> Database = OpenStoppable(Options, TOpenMode::MustExist);
  std::string Html;
  try {
    Html = HtmlReport(*Database);
    // A stop that came too late for the page's last query is noticed here, before the target file
    // is touched.
    if (Database->StopRequested()) throw EJobInterrupted();
  } catch (const EJobInterrupted&) {
    // The file is mentioned only if one was to be written; for standard output, an empty name or
    // "-", there is nothing that could have been left as it was.
    Err << "\nskavix: interrupted; no report written"
        << (Options.Output.empty() || Options.Output == "-"
                ? std::string()
                : ", " + Options.Output + " left as it was")
        << '\n';
    return ExitInterrupted;
  }
  if (Options.Output.empty() || Options.Output == "-") {
    Out << Html;
    return 0;
  }
  // Replaced whole or not at all.
  ReplaceFileContent(Options.Output, Html, TLinkRule::Follow);
  Err << "db report: " << Options.Output << " written (" << Html.size() << " bytes)\n";
  return 0;
}

}  // namespace

// Url is bound by reference and must live until the parsing is done. The check makes a malformed
// URL fail as a usage error at the command line, before any subcommand starts.
void AddDatabaseOption(CLI::App& Command, std::string& Url) {
  Command.add_option("--db", Url, UrlHelp)
      ->type_name("URL")
      ->check(CLI::Validator(
          [](const std::string& Given) {
            try {
              // The parsed result is dropped; what counts is whether parsing throws. By CLI11's
              // convention a validator returns an empty string to accept a value and an error text
              // to refuse it.
              static_cast<void>(ParseDatabaseUrl(Given));
            } catch (const EDatabaseError& Error) {
              return std::string(Error.what());
            }
            return std::string();
          },
          "URL"));
}

// Fills Options in two ways: the subcommand pointers that RunDbCommand tests later, and the fields
// that the options write into. Subcommands share fields such as Machine and Format, which is sound
// because exactly one of them is parsed per call.
CLI::App* AddDbCommand(CLI::App& App, TDbCommandOptions& Options) {
  CLI::App* Db = AddSubcommand(App, "db", "the results database of many machines and builds");
  Db->require_subcommand(1);
  AddDatabaseOption(*Db, Options.Url);
  // Used for the listings that TableReporter writes. Compare adds its format option itself, with a
  // longer list of formats.
  const auto Format = [&Options](CLI::App* Command) {
    AddFormatOption(*Command, Options.Format, TableReporter.Formats());
  };
  Options.Import = AddSubcommand(
      *Db, "import",
      "store results files and the JSON of benchmark, validation, precise, sweep, cost, scan");
  Options.Import->add_option("files", Options.Files, "the files")->required()->type_name("FILE");
  Options.Machines = AddSubcommand(*Db, "machines", "the machines stored, one line each");
  Format(Options.Machines);
  Options.Runs = AddSubcommand(*Db, "runs", "the runs stored, one line each");
  Options.Runs->add_option("--machine", Options.Machine, "only the runs of this machine tag")
      ->type_name("TAG");
  Format(Options.Runs);
  Options.Compare =
      AddSubcommand(*Db, "compare",
                    "head against base per candidate and sub-benchmark (runs chosen by "
                    "machine:TAG, build:VERSION or run:ID, joined by commas), two precise "
                    "runs as compare compares their files, two scans (--scans or scan:ID) "
                    "point by point; exit 0 the same, 1 "
                    "differences, 2 nothing to compare or bad input, 4 undecided (scores "
                    "alone, without intervals, decide nothing)");
  Options.Compare->add_option("--base", Options.Base, "the runs to compare against")
      ->required()
      ->type_name("CHOICE");
  Options.Compare->add_option("--head", Options.Head, "the runs compared")
      ->required()
      ->type_name("CHOICE");
  Options.Compare
      ->add_option("--threshold", Options.ThresholdPercent,
                   "flag only differences beyond PERCENT (default 2)")
      ->type_name("PERCENT")
      ->check(ThresholdPercent);
  Options.Compare->add_option("--alpha", Options.Alpha, "significance level (default 0.05)")
      ->type_name("P")
      ->check(SignificanceLevel);
  Options.Compare->add_flag("--different-workloads", Options.DifferentWorkloads,
                            "compare precise runs made on different workloads, or scans whose "
                            "points were made of other cases (refused otherwise)");
  Options.Compare->add_flag("--scans", Options.Scans,
                            "compare the latest scan of each side point by point: which points "
                            "changed winner, which subjects moved");
  // Scans and precise runs are written in every format, benchmark scores in
  // the table's.
  AddFormatOption(*Options.Compare, Options.Format, ScanComparisonReporter().Formats());
  Options.Report = AddSubcommand(*Db, "report", "one self-contained HTML page of every machine");
  Options.Report->add_option("--output", Options.Output, "the HTML file (default: standard output)")
      ->type_name("FILE");
  Options.History = AddDbHistoryCommand(*Db, Options);
  Options.Check = AddDbCheckCommand(*Db, Options);
  // With --db on the parent and on each subcommand, it may stand before or after the subcommand's
  // name. All of them write to the same Options.Url. A new subcommand has to join this list to
  // accept it in the second place.
  for (CLI::App* Command : {Options.Import, Options.Machines, Options.Runs, Options.Compare,
                            Options.Report, Options.History, Options.Check}) {
    AddDatabaseOption(*Command, Options.Url);
  }
  return Db;
}

// Runs the subcommand that was parsed and is the one place where errors become exit codes. A
// database error brings its own code, such as 2 for a comparison without a base; a file error
// gives 3. Interruptions during an import or a report are handled there, with a message on what
// was kept.
int RunDbCommand(const TDbCommandOptions& Options, std::ostream& Out, std::ostream& Err) {
  try {
    if (Options.Import->parsed()) return Import(Options, Out, Err);
    if (Options.Machines->parsed()) return Machines(Options, Out);
    if (Options.Runs->parsed()) return Runs(Options, Out);
    if (Options.Compare->parsed()) return Compare(Options, Out);
    if (Options.Report->parsed()) return Report(Options, Out, Err);
    if (Options.History->parsed()) return RunDbHistory(Options, Out);
    if (Options.Check->parsed()) return RunDbCheck(Options, Out);
  } catch (const EDatabaseError& Error) {
    Err << "skavix: " << Error.what() << '\n';
    return Error.ExitCode;
  } catch (const EFileError& Error) {
    Err << "skavix: " << Error.what() << '\n';
    return 3;
  } catch (const EJobInterrupted&) {
    // Before the command began (waiting for another writer's lock).
    Err << "\nskavix: interrupted before anything was stored or written\n";
    return ExitInterrupted;
  }
  // Reached when no subcommand was parsed, which require_subcommand(1) already refuses at the
  // command line.
  return 2;
}

namespace {

// Adds to the message that no measurement was lost, and keeps the original exit code for the
// caller.
std::unique_ptr<IDatabase> OpenBeforeTheJob(const std::string& Url) {
  try {
    return OpenDatabase(Url, TOpenMode::Create);
  } catch (const EDatabaseError& Error) {
    throw EDatabaseError(std::string(Error.what()) + "; nothing measured", Error.ExitCode);
  }
}

}  // namespace

// Opening in the constructor lets a wrong URL or an unreachable database fail before the job is
// run, rather than after its results are in. The store must therefore be made before the measuring
// starts, and it keeps the database open until Save.
TJobStore::TJobStore(const std::string& DatabaseUrl)
    : Url(DatabaseUrl), Database(OpenBeforeTheJob(DatabaseUrl)) {}

// Goes through the same importer as db import, with "skavix" and the job's name as the source and
// the tag of the machine running now. Nothing added means that the run was there before, which is
// reported and not treated as an error.
void TJobStore::Save(const std::string& Json, const std::string& Job) {
  TImporter Importer(*Database);
  const TImportCount Count =
      Importer.ImportText(Json, "skavix " + Job, MachineTag(ProcessorTarget, ProcessorInfo));
  // Written to the error stream, so the job's own output on standard output stays unmixed.
  std::cerr << "database: " << (Count.RunsAdded > 0 ? "run stored in " : "run already stored in ")
            << MaskedUrl(Url) << '\n';
}

namespace {

// Owns the options that Add binds the parser to and Run reads, so the object has to stay alive
// from Add until Run has returned.
class TDbCommand final : public ICommand {
 public:
  CLI::App* Add(CLI::App& App) override { return AddDbCommand(App, Options); }
  int Run(char** /*Argv*/) override { return RunDbCommand(Options, std::cout, std::cerr); }

 private:
  TDbCommandOptions Options;
};

}  // namespace

std::unique_ptr<ICommand> MakeDbCommand() {
  return std::make_unique<TDbCommand>();
}

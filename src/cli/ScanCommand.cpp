// skavix scan: every subject over a grid of generated inputs, each point
// checked against the reference and measured in interleaved rounds, with the
// winner map.
#include "cli/ScanCommand.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/Command.h"
#include "cli/DbCommand.h"
#include "cli/LoadOptions.h"
#include "cli/OptionParser.h"
#include "cli/PreciseCommand.h"
#include "jobs/LoadedRoutines.h"
#include "jobs/NameFilter.h"
#include "jobs/ScanRuns.h"
#include "records/JobInterrupted.h"
#include "reporting/CheckedOutput.h"
#include "reporting/ConsoleTable.h"
#include "reporting/ConsoleView.h"
#include "reporting/FigureText.h"
#include "reporting/PlainProgress.h"
#include "reporting/ReportExport.h"
#include "results/JobRecordsFile.h"
#include "results/ScanFile.h"
#include "sysinfo/SystemInfoUnit.h"

// The format is picked from the unrounded value, so a time just under a limit keeps the finer
// form: 99.9996 prints as "100.000" while 100.0 prints as "100.0". The scan comparison uses the
// same function, so a time reads alike in both reports.
std::string ScanFigure(double Value) {
  return Value >= 100.0 ? Printf("%.1f", Value)
         : Value >= 1.0 ? Printf("%.3f", Value)
                        : Printf("%.4f", Value);
}

namespace {

// The separator goes in only once Text holds something, so an empty list gives an empty string and
// a leading empty word gets no separator after it: {"", "a"} gives "a".
std::string Joined(const std::vector<std::string>& Words, const char* Between) {
  std::string Text;
  for (const std::string& Word : Words) Text += (Text.empty() ? "" : Between) + Word;
  return Text;
}

// Lists the axes of the grid, not its points. Points whose SubStr is longer than S are left out of
// the scan, so the product of the list sizes can exceed the point count printed on the line
// before.
std::string GridText(const TScanGrid& Grid) {
  std::vector<std::string> S;
  for (const int Length : Grid.SLengths) S.push_back(std::to_string(Length));
  std::vector<std::string> Sub;
  for (const int Length : Grid.SubStrLengths) Sub.push_back(std::to_string(Length));
  std::vector<std::string> Places;
  for (const TMatchPlace Place : Grid.Places) Places.emplace_back(MatchPlaceName(Place));
  std::vector<std::string> Cases;
  for (const TMatchCase Case : Grid.Cases) Cases.emplace_back(MatchCaseName(Case));
  return "S " + Joined(S, ", ") + " bytes; SubStr " + Joined(Sub, ", ") + " bytes; match " +
         Joined(Places, ", ") + "; case " + Joined(Cases, ", ");
}

// Shared by the console and markdown writers, which add the wrapping or the bullets, so the lines
// carry no layout of their own. Level is a fraction and is scaled for print: 0.95 becomes "95%".
std::vector<std::string> ContextLines(const TScanRun& Scan) {
  const TScanContext& C = Scan.Context;
  return {
      Printf("Scan: %zu subjects at %zu points, %d generated cases per point, seed %llu (--seed "
             "repeats the cases); %.0f s of a %.0f s budget",
             Scan.Subjects.size(), Scan.Points.size(), C.CasesPerPoint,
             static_cast<unsigned long long>(C.Seed), C.ElapsedSeconds, C.BudgetSeconds),
      "Grid: " + GridText(Scan.Grid),
      Printf("Every subject within +-%.2g%% (%.0f%% interval of its median ns per call over the "
             "point's cases) at %d of %zu points; load average %.2f at start, %.2f at end",
             C.TargetHalfWidthPercent, C.Level * 100.0, Scan.PointsWithinTarget(),
             Scan.Points.size(), C.LoadAverageStart[0], C.LoadAverageEnd[0]),
      "Winner map: the fastest subject of each point by its median; tied: every other subject "
      "whose interval for another run overlaps the winner's (another scan may find either "
      "fastest there)"};
}

// Both tables begin with these four cells, so their order has to match the first four names in
// WinnerHeader and in FigureHeader.
std::vector<std::string> PointCells(const TScanPointResult& Point) {
  return {std::to_string(Point.Point.SLength), std::to_string(Point.Point.SubStrLength),
          MatchPlaceName(Point.Point.Place), MatchCaseName(Point.Point.Case)};
}

// Tied holds indices into Scan.Subjects, not names, so the subjects must not be reordered between
// the scan and its report.
std::vector<std::string> TiedNames(const TScanRun& Scan, const TScanPointResult& Point) {
  std::vector<std::string> Names;
  for (const int K : Point.Tied) Names.push_back(Scan.Subjects[static_cast<std::size_t>(K)].Name);
  return Names;
}

// One row per point: the point, the winner, its figures and the ties.
std::vector<std::vector<std::string>> WinnerRows(const TScanRun& Scan) {
  std::vector<std::vector<std::string>> Rows;
  for (const TScanPointResult& Point : Scan.Points) {
    std::vector<std::string> Row = PointCells(Point);
    // A negative Winner means the point has none and must not be used as an index. The five cells
    // put in here keep the row at the nine columns of WinnerHeader.
    if (Point.Winner < 0) {
      Row.insert(Row.end(), {"-", "", "", "", ""});
    } else {
      // The same index picks the figure here and the name below: Figures of a point and Subjects
      // of the scan run in the same order.
      const TScanFigure& Best = Point.Figures[static_cast<std::size_t>(Point.Winner)];
      // The time per byte is taken over the length of S alone, whatever SubStr's length: 512 ns at
      // an S of 1024 bytes gives 0.5000. NumberList takes no length below 1, so a length from the
      // command line cannot make this a division by zero.
      Row.insert(Row.end(),
                 {Scan.Subjects[static_cast<std::size_t>(Point.Winner)].Name,
                  ScanFigure(Best.NsPerCall), ScanFigure(Best.NsPerCall / Point.Point.SLength),
                  Printf("%.2f", Best.HalfWidthPercent()),
                  Point.Tied.empty() ? "-" : Joined(TiedNames(Scan, Point), " ")});
    }
    Rows.push_back(std::move(Row));
  }
  return Rows;
}

// Every subject's figure at every point, fastest first within a point.
std::vector<std::vector<std::string>> FigureRows(const TScanRun& Scan) {
  std::vector<std::vector<std::string>> Rows;
  for (const TScanPointResult& Point : Scan.Points) {
    // Indices are sorted instead of the figures, because the position of a figure is its only link
    // to the subject's name.
    std::vector<std::size_t> Order;
    for (std::size_t K = 0; K < Point.Figures.size(); ++K) Order.push_back(K);
    // The stable sort leaves subjects with equal times in the order of the scan, so the same
    // result gives the same table each time.
    std::stable_sort(Order.begin(), Order.end(), [&Point](std::size_t A, std::size_t B) {
      const TScanFigure& X = Point.Figures[A];
      const TScanFigure& Y = Point.Figures[B];
      // Where just one of the two failed, X goes first exactly when Y is the failed one. This puts
      // failed subjects at the end of their point, whatever time their figure holds.
      if (X.Failed != Y.Failed) return Y.Failed;
      return X.NsPerCall < Y.NsPerCall;
    });
    for (const std::size_t K : Order) {
      const TScanFigure& F = Point.Figures[K];
      std::vector<std::string> Row = PointCells(Point);
      Row.push_back(Scan.Subjects[K].Name);
      // The error text takes the place of the time, and three blanks fill the rest, so both
      // branches add four cells and the row keeps nine columns.
      if (F.Failed) {
        Row.insert(Row.end(), {"failed: " + F.Error, "", "", ""});
      } else {
        Row.insert(Row.end(), {ScanFigure(F.NsPerCall),
                               ScanFigure(F.Interval.Low) + ", " + ScanFigure(F.Interval.High),
                               ScanFigure(F.NsPerCall / Point.Point.SLength),
                               Printf("%.2f", F.HalfWidthPercent())});
      }
      Rows.push_back(std::move(Row));
    }
  }
  return Rows;
}

// Columns are matched by position only: a change here needs the same change in WinnerRows and in
// the alignment flags of ConsoleText.
const std::vector<std::string> WinnerHeader = {"S bytes", "SubStr",  "match", "case", "winner",
                                               "ns/call", "ns/byte", "+-%",   "tied"};
// Bound by position to FigureRows and to the second set of alignment flags in ConsoleText.
const std::vector<std::string> FigureHeader = {
    "S bytes", "SubStr", "match", "case", "subject", "ns/call", "95% interval", "ns/byte", "+-%"};

std::string ConsoleText(const TScanRun& Scan) {
  const int Width = ConsoleWidth();
  std::ostringstream Out;
  for (const std::string& Line : ContextLines(Scan)) Out << FitProse(Line, Width) << '\n';
  TTableLayout Layout;
  // One flag per column of WinnerHeader: lengths and figures to the right, words to the left.
  Layout.RightAligned = {true, true, false, false, false, true, true, true, false};
  Out << '\n' << FitTable(WinnerHeader, WinnerRows(Scan), Layout, Width) << '\n';
  // The layout is used again for a table with other columns, so its flags must be replaced before
  // the second FitTable call. The interval is a pair of numbers in one cell and stays on the left.
  Layout.RightAligned = {true, true, false, false, false, true, false, true, true};
  Out << "Every subject at every point, fastest first:\n"
      << FitTable(FigureHeader, FigureRows(Scan), Layout, Width);
  return Out.str();
}

// Takes the same lines and rows as the console text but fits nothing to a width, so the result
// does not depend on the terminal.
std::string MarkdownText(const TScanRun& Scan) {
  std::string Text = "# Scan\n\n";
  for (const std::string& Line : ContextLines(Scan)) Text += "- " + Line + '\n';
  Text += "\n## Winner map\n\n" + MarkdownTableOf(WinnerHeader, WinnerRows(Scan));
  Text += "\n## Every subject at every point\n\n" + MarkdownTableOf(FigureHeader, FigureRows(Scan));
  return Text;
}

std::string CsvText(const TScanRun& Scan) {
  std::ostringstream Out;
  // Seventeen columns. The branches below must write the same number of separators whether or not
  // a subject has figures, or the later columns shift.
  Out << "s_length_bytes,substr_length_bytes,match,match_case,point_seed,subject,kind,failed,"
         "ns_per_call,ci_low_ns,ci_high_ns,ns_per_byte,half_width_percent,winner,tied,another_run_"
         "low_ns,another_run_high_ns\n";
  for (const TScanPointResult& Point : Scan.Points) {
    for (std::size_t K = 0; K < Point.Figures.size(); ++K) {
      const TScanFigure& F = Point.Figures[K];
      // Tied holds int indices while K is a std::size_t, hence the cast.
      const bool Tied =
          std::find(Point.Tied.begin(), Point.Tied.end(), static_cast<int>(K)) != Point.Tied.end();
      Out << Point.Point.SLength << ',' << Point.Point.SubStrLength << ','
          << MatchPlaceName(Point.Point.Place) << ',' << MatchCaseName(Point.Point.Case) << ','
          << Point.Point.Seed << ',' << CsvField(Scan.Subjects[K].Name) << ','
          << SubjectKindName(Scan.Subjects[K].Kind) << ',' << (F.Failed ? "yes" : "no") << ',';
      if (F.Failed) {
        // Four commas part five empty fields, ns_per_call to half_width_percent. The comma before
        // the winner field is written after the branch for both cases.
        Out << ",,,,";
      } else {
        Out << Printf("%.6g,%.6g,%.6g,%.6g,%.4g", F.NsPerCall, F.Interval.Low, F.Interval.High,
                      F.NsPerCall / Point.Point.SLength, F.HalfWidthPercent());
      }
      Out << ',' << (Point.Winner == static_cast<int>(K) ? "yes" : "no") << ','
          << (Tied ? "yes" : "no") << ',';
      // The interval for another run is optional. Without it, or for a failed subject, the single
      // comma leaves both of the last columns empty.
      if (!F.Failed && F.AnotherRun) {
        Out << Printf("%.6g,%.6g", F.AnotherRun->Low, F.AnotherRun->High);
      } else {
        Out << ',';
      }
      Out << '\n';
    }
  }
  return Out.str();
}

// Run also calls for this form when it saves to the database, whatever format the user chose for
// the output. The argument 1 indents by one space a level.
std::string JsonText(const TScanRun& Scan) {
  return ScanRunToJson(Scan).dump(1) + '\n';
}

// "1,2,4" as numbers, each in Low .. High.
std::vector<int> NumberList(const std::string& Text, const std::string& Option, int Low, int High) {
  // Values keep their order and duplicates stay: "4,4" gives two entries. A trailing comma adds
  // nothing, as std::getline finds no further word after it, but "1,,2" is refused for its empty
  // word.
  std::vector<int> Numbers;
  std::stringstream Words(Text);
  std::string Word;
  while (std::getline(Words, Word, ',')) {
    std::size_t End = 0;
    int Value = 0;
    try {
      Value = std::stoi(Word, &End);
    } catch (const std::exception&) {
      // std::stoi throws for an empty word before it sets End, which would then still equal the
      // word's size of 0. The value npos makes the size test below fail for sure.
      End = std::string::npos;
    }
    // End is where std::stoi stopped reading, so a number with something after it is refused:
    // "12x" stops at 2 while the word has 3 characters.
    if (End != Word.size() || Value < Low || Value > High) {
      throw CLI::ValidationError(Option, "\"" + Word.substr(0, 40) + "\" is no number from " +
                                             std::to_string(Low) + " to " + std::to_string(High));
    }
    Numbers.push_back(Value);
  }
  // Only an empty Text gets here, as it yields no word at all. A lone "," has already failed above
  // on its empty first word.
  if (Numbers.empty()) throw CLI::ValidationError(Option, "names no value");
  return Numbers;
}

// Splits like NumberList, but leaves the meaning of each word to FromName, which returns no value
// for an unknown name. Names serves only the error message, so it must be kept in step with what
// FromName accepts.
template <typename T>
std::vector<T> NameList(const std::string& Text, const std::string& Option,
                        std::optional<T> (*FromName)(const std::string&), const char* Names) {
  std::vector<T> Values;
  std::stringstream Words(Text);
  std::string Word;
  while (std::getline(Words, Word, ',')) {
    const std::optional<T> Value = FromName(Word);
    if (!Value) {
      throw CLI::ValidationError(Option, "\"" + Word.substr(0, 40) + "\" is none of " + Names);
    }
    Values.push_back(*Value);
  }
  if (Values.empty()) throw CLI::ValidationError(Option, "names no value");
  return Values;
}

// The parser writes straight into these fields, so the object must outlive the parsing. An empty
// text for one of the four axes means that the axis was not given and keeps its default.
struct TScanCommandOptions {
  std::string Filter;
  bool Baselines = false;
  std::string SLengths;
  std::string SubStrLengths;
  std::string Places;
  std::string Cases;
  TScanOptions Scan;
  std::optional<std::uint64_t> Seed;
  std::string AddressRandomisation = "off";
  TOutputOptions Out;
  std::string Db;
  TLoadOptions Load;  // --load: routines from shared libraries
};

// Each axis is replaced as a whole or left at its default: "--s-lengths 64" alone scans one length
// of S with the default SubStr lengths, places and cases.
TScanGrid GridOf(const TScanCommandOptions& Options) {
  TScanGrid Grid = DefaultScanGrid();
  if (!Options.SLengths.empty()) {
    Grid.SLengths = NumberList(Options.SLengths, "--s-lengths", 1, MaxScanLength);
  }
  if (!Options.SubStrLengths.empty()) {
    Grid.SubStrLengths = NumberList(Options.SubStrLengths, "--substr-lengths", 1, MaxScanLength);
  }
  if (!Options.Places.empty()) {
    Grid.Places = NameList<TMatchPlace>(Options.Places, "--match", &MatchPlaceFromName,
                                        "none, start, middle, end");
  }
  if (!Options.Cases.empty()) {
    Grid.Cases =
        NameList<TMatchCase>(Options.Cases, "--case", &MatchCaseFromName, "same, other, mixed");
  }
  // Lengths can be valid one by one and still leave no point, as with an S of 16 and a SubStr of
  // 64. Only emptiness matters here, so any seed will do; Run builds the points again with the
  // real one.
  if (ScanPoints(Grid, 0).empty()) {
    throw CLI::ValidationError("--substr-lengths", "every SubStr is longer than every S");
  }
  return Grid;
}

// Add binds the fields of Options to the parser, and Load and Run read them, so both need the
// arguments to have been parsed first. The object must stay alive and in place from Add on, as the
// parser holds references into it.
class TScanCommand final : public ICommand {
 public:
  CLI::App* Add(CLI::App& App) override {
    CLI::App* Command = AddSubcommand(
        App, "scan",
        "time every candidate over a grid of generated inputs (lengths of S and SubStr, where "
        "the match lies, its letter case) and map which one wins where");
    Command->add_option("--filter", Options.Filter, "only the candidates whose names match REGEX");
    Command->add_flag("--baselines", Options.Baselines, "the baselines too, after the candidates");
    Command->add_option("--s-lengths", Options.SLengths,
                        "lengths of S in bytes, comma-separated (default 16,64,256,1024,4096,"
                        "16384,65536)");
    Command->add_option("--substr-lengths", Options.SubStrLengths,
                        "lengths of SubStr in bytes, comma-separated (default 4,16); points "
                        "whose SubStr is longer than S are left out");
    Command->add_option("--match", Options.Places,
                        "where the first match lies: none, start, middle, end, comma-separated "
                        "(default all four)");
    Command->add_option("--case", Options.Cases,
                        "the match's letter case against SubStr: same, other, mixed, "
                        "comma-separated (default mixed)");
    // The lower limit of 2 leaves at least one case for each half.
    Command
        ->add_option("--cases", Options.Scan.CasesPerPoint,
                     "generated cases per point (default 16), half of them in each sample's pass")
        ->check(CLI::Range(2, 4096));
    Command->add_option("--seed", Options.Seed, "the seed of the cases and rounds (default 1)");
    Command
        ->add_option("--budget", Options.Scan.BudgetSeconds,
                     "the whole scan within SECONDS, shared out among the points (600)")
        ->check(CLI::Range(1.0, 7.0 * 86400.0));
    // Set before the option is bound, so this is the target when --target is absent; a value from
    // the command line overwrites it.
    Options.Scan.Run.TargetHalfWidthPercent = 1.0;
    Command
        ->add_option("--target", Options.Scan.Run.TargetHalfWidthPercent,
                     "a point is done when every subject's interval is this narrow (1)")
        ->check(CLI::Range(0.01, 50.0));
    Command
        ->add_option("--min-rounds", Options.Scan.Run.MinRounds,
                     "measure every point at least N rounds (12)")
        ->check(CLI::Range(1, 1000000));
    Command
        ->add_option("--max-rounds", Options.Scan.Run.MaxRounds,
                     "measure every point at most N rounds (0: no limit)")
        ->check(CLI::Range(0, 100000000));
    AddProcessesOption(*Command, Options.Scan.Run.Processes);
    AddLoadOptions(*Command, Options.Load, true);
    AddAddressRandomisationOption(*Command, Options.AddressRandomisation);
    AddOutputOptions(*Command, Options.Out, ScanReporter());
    AddDatabaseOption(*Command, Options.Db);
    return Command;
  }

  [[nodiscard]] std::string OutputFile() const override { return Options.Out.Output; }
  void Load() override { LoadLibraries(Options.Load); }

  // Whatever can be refused early is handled before RunScan, so a bad list, output file or
  // database ends the command before the time budget is spent.
  int Run(char** Argv) override {
    TScanOptions& Scan = Options.Scan;
    Scan.Grid = GridOf(Options);
    // Seed is optional so that only an absent option falls back to 1; an explicit "--seed 0" stays
    // 0.
    Scan.Seed = Options.Seed.value_or(1);
    if (!Options.Out.Output.empty()) CheckOutputFile(Options.Out.Output);
    ApplyAddressRandomisation(Options.AddressRandomisation, Argv);
    std::unique_ptr<TJobStore> Store;
    if (!Options.Db.empty()) Store = std::make_unique<TJobStore>(Options.Db);
    if (BenchSubStrings.empty()) BuildBenchmarkWorkload();
    const std::vector<TLoadedRoutine> Matching =
        MatchingLoaded(Options.Load.Routines, Options.Filter);
    std::vector<TPreciseSubject> Subjects =
        ScanSubjects(Options.Filter, Options.Baselines, Matching);
    // Loaded routines that pass validation (each in a child) are measured
    // only by the measuring processes, confined, which open their libraries
    // and check them against every point's cases; this process never does.
    int LoadedFailed = 0;
    const std::vector<TPreciseSubject> Loaded =
        ValidatedLoadedSubjects(Options.Load, Matching, "scan", LoadedFailed);
    // Loaded routines go after the built-in subjects. Winner, Tied and the figures refer to
    // subjects by position, so the list must be complete before RunScan gets it.
    Subjects.insert(Subjects.end(), Loaded.begin(), Loaded.end());
    // Declared outside the branch because its descriptor is handed to the scan and its content is
    // read after RunScan: it has to live through both.
    const TCapturedOutput LoadedOutput;
    if (!Loaded.empty()) {
      const TLoadOptions& Libraries = Options.Load;
      // The reference is to a member of this command, not to a local of the branch, so it is still
      // valid when RunScan calls this later.
      Scan.Run.OpenSubjects = [&Libraries](std::vector<TPreciseSubject>& Opened) {
        OpenLoadedSubjects(Libraries, Opened);
      };
      // Shifting by 20 turns MiB into bytes: 512 becomes 536870912.
      Scan.Run.MemoryLimitBytes = Libraries.MemoryLimitMiB << 20U;
      Scan.Run.OutputFd = LoadedOutput.Fd();
      Scan.Run.ItemTimeoutSeconds = Libraries.TimeoutSeconds;
    }
    // Tested only after the loaded routines are added, so a filter that matches nothing but loaded
    // routines still gives a scan.
    if (Subjects.empty()) {
      throw CLI::ValidationError("--filter", "no subject is left to scan");
    }
    const std::string Processor = ProcessorDescription();
    const std::size_t Points = ScanPoints(Scan.Grid, Scan.Seed).size();
    std::fprintf(stderr, "skavix: scan of %zu subjects at %zu points, seed %llu, budget %.0f s\n",
                 Subjects.size(), Points, static_cast<unsigned long long>(Scan.Seed),
                 Scan.BudgetSeconds);
    TPlainProgress Progress("scan");
    const bool Terminal = isatty(STDERR_FILENO) == 1;
    // An interrupt is looked for between rounds and becomes an exception there, so a round under
    // way is not cut short by this check.
    Scan.Run.AfterRound = [](const TPreciseRun& /*SoFar*/) {
      if (TConsoleView::InterruptRequested()) throw EJobInterrupted();
    };
    // Progress is a local held by reference, while the callback is stored in the member
    // Options.Scan: it may be called only as long as this Run lasts.
    Scan.AfterPoint = [&Progress, Terminal, Points](const TScanRun& SoFar) {
      const std::string Text =
          Printf("point %zu of %zu, %.0f s of %.0f, %d within +-%.2g%%", SoFar.Points.size(),
                 Points, SoFar.Context.ElapsedSeconds, SoFar.Context.BudgetSeconds,
                 SoFar.PointsWithinTarget(), SoFar.Context.TargetHalfWidthPercent);
      // On a terminal one line is rewritten in place: \r goes back to its start and \033[K clears
      // it, so a shorter text leaves no remains of a longer one. Elsewhere such codes would end up
      // in a log, so the progress object takes the text.
      if (Terminal) {
        std::fprintf(stderr, "\r\033[Kscan: %s", Text.c_str());
      } else {
        Progress.Update(Text);
      }
    };
    TScanRun Result = RunScan(Subjects, Scan);
    if (Terminal) std::fputs("\r\033[K", stderr);
    if (!Loaded.empty()) TellLoadedOutput(LoadedOutput, "its measuring processes");
    // These context fields must be filled before the report is written below, since both the
    // output and the database entry are made from Result.
    Result.Context.ProgramVersion = ProgramVersionText();
    Result.Context.Processor = Processor;
    Result.Context.DateTime = JobContext()["date_time"].get<std::string>();
    WriteText(Options.Out, ScanReporter().Write(Result, Options.Out.Format));
    // Saved as JSON even when the output is a table or CSV, so that entries of this command in the
    // database share one form.
    if (Store) Store->Save(ScanReporter().Write(Result, TOutputFormat::Json), "scan");
    Progress.Close(TPlainProgress::WrittenText(Options.Out.Output, FormatName(Options.Out.Format)));
    for (const TScanPointResult& Point : Result.Points) {
      for (std::size_t K = 0; K < Point.Figures.size(); ++K) {
        const TScanFigure& F = Point.Figures[K];
        // Only loaded routines get a message of their own here. A failure of another subject shows
        // in the report's rows and in the exit code.
        if (F.Failed && Result.Subjects[K].Kind == TSubjectKind::Loaded) {
          std::cerr << "skavix: " << Result.Subjects[K].Name << " failed at "
                    << ScanPointName(Point.Point) << ": " << PrintableText(F.Error) << '\n';
        }
      }
    }
    // A failed figure of any kind of subject at any point decides the exit code, although the
    // report has been written in full by now.
    for (const TScanPointResult& Point : Result.Points) {
      for (const TScanFigure& F : Point.Figures) {
        if (F.Failed) return ExitCandidateFailed;
      }
    }
    // Loaded routines that failed validation were never measured and have no figure in Result, so
    // only this count can still report them.
    return LoadedFailed > 0 ? ExitCandidateFailed : ExitOk;
  }

 private:
  TScanCommandOptions Options;
};

}  // namespace

const TReporter<TScanRun>& ScanReporter() {
  // Built on the first call and shared by later ones, which makes the returned reference valid for
  // the rest of the program. The writers are told apart by position only.
  static const TReporter<TScanRun> Reporter({&ConsoleText, &CsvText, &JsonText, &MarkdownText});
  return Reporter;
}

std::unique_ptr<ICommand> MakeScanCommand() {
  return std::make_unique<TScanCommand>();
}

#include "cli/CostCommand.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

#include "cli/Command.h"
#include "cli/DbCommand.h"
#include "cli/LoadOptions.h"
#include "cli/OptionParser.h"
#include "jobs/LoadedRoutines.h"
#include "jobs/NameFilter.h"
#include "jobs/SearchInput.h"
#include "reporting/CheckedOutput.h"
#include "reporting/ConsoleTable.h"
#include "reporting/ConsoleView.h"
#include "reporting/PlainProgress.h"
#include "reporting/ReportExport.h"
#include "results/CostFile.h"

namespace {

using nlohmann::json;

// Per-call figures are quotients of exact counts: two decimals show them
// the same way on every run.
std::string Fixed(double Value) {
  std::ostringstream Out;
  Out << std::fixed << std::setprecision(2) << Value;
  return Out.str();
}

// The console heading and its width serve the wide table, the CSV name the file. The fitted table
// takes only the heading and works out its own widths.
struct TColumn {
  const char* Heading;
  const char* CsvName;
  int Width;
};

// The columns of one sub-benchmark, console heading and CSV name.
const std::array<TColumn, 6> SubBenchColumns = {{
    {"instr/pass", "instructions_per_pass", 12},
    {"instr/call", "instructions_per_call", 11},
    {"net/call", "net_instructions_per_call", 10},
    {"sim br/call", "simulated_conditional_branches_per_call", 12},
    {"sim mispr/call", "simulated_conditional_mispredicts_per_call", 15},
    {"sim L1D miss/call", "simulated_l1_data_misses_per_call", 18},
}};

std::array<std::string, 6> SubBenchCells(const TCostCounts& C, const TCostCounts& Harness,
                                         int Calls) {
  // The order must match SubBenchColumns, since headings and figures are paired by position only.
  // The first figure is the raw count of a whole pass; the other five are per call.
  return {std::to_string(C.Instructions),
          Fixed(PerCall(C.Instructions, Calls)),
          Fixed(NetPerCall(C, Harness, Calls)),
          Fixed(PerCall(C.ConditionalBranches, Calls)),
          Fixed(PerCall(C.ConditionalMispredicts, Calls)),
          Fixed(PerCall(C.L1DataMisses(), Calls))};
}

// The table for a terminal too narrow for the one below: one line per
// sub-benchmark, the headings over two lines where they are wider than the
// figures.
std::string FittedConsoleTable(const TCostRun& Run, const std::string& Intro, int Width) {
  std::vector<std::string> Header = {"name", "align", "sub"};
  for (const TColumn& C : SubBenchColumns) Header.emplace_back(C.Heading);
  std::vector<std::vector<std::string>> Rows;
  // Two rows per candidate; the second leaves name and align blank, so that the pair reads as one
  // entry.
  for (const TCostRecord& R : Run.Records) {
    for (std::size_t Sub = 0; Sub < 2; ++Sub) {
      std::vector<std::string> Row = {Sub == 0 ? R.Subject.Name : "",
                                      Sub == 0 ? std::string(1, R.Subject.AlignDigit) : "",
                                      Sub == 0 ? "SubBench1" : "SubBench2"};
      for (const std::string& Cell :
           SubBenchCells(R.PerPass[Sub], Run.HarnessPerPass[Sub], Run.CallsPerPass[Sub])) {
        Row.push_back(Cell);
      }
      Rows.push_back(Row);
    }
  }
  TTableLayout Layout;
  // Three text columns and then the six of SubBenchColumns; a column added there needs a flag here
  // too.
  Layout.RightAligned = {false, false, false, true, true, true, true, true, true};
  Layout.NamePrefix = "Skavix_";
  return FitProse(Intro, Width) + FitTable(Header, Rows, Layout, Width);
}

std::string ConsoleTable(const TCostRun& Run) {
  std::ostringstream Out;
  std::ostringstream Intro;
  Intro << "Instructions per call on the benchmark loop, counted by Callgrind (" << Run.Creator
        << "); branch and L1 data figures are simulated.\n";
  Intro << "Harness (the loop with an empty candidate), subtracted in net/call: SubBench1 "
        << Fixed(PerCall(Run.HarnessPerPass[0].Instructions, Run.CallsPerPass[0]))
        << " instructions/call (" << Run.CallsPerPass[0] << " calls/pass), SubBench2 "
        << Fixed(PerCall(Run.HarnessPerPass[1].Instructions, Run.CallsPerPass[1]))
        << " instructions/call (" << Run.CallsPerPass[1] << " calls/pass).\n";
  if (Run.Workload) Intro << WorkloadNote(*Run.Workload) << '\n';
  Out << Intro.str();
  std::size_t NameWidth = 4;
  for (const TCostRecord& R : Run.Records) NameWidth = std::max(NameWidth, R.Subject.Name.size());
  NameWidth += 2;
  Out << PadRight("", NameWidth) << "      ";
  for (const char* Sub : {"SubBench1", "SubBench2"}) {
    int Width = 0;
    for (const TColumn& C : SubBenchColumns) Width += C.Width;
    Out << "| " << PadRight(Sub, static_cast<std::size_t>(Width));
  }
  Out << '\n' << PadRight("name", NameWidth) << "align ";
  for (int Sub = 0; Sub < 2; ++Sub) {
    Out << "|";
    for (const TColumn& C : SubBenchColumns)
      Out << PadLeft(C.Heading, static_cast<std::size_t>(C.Width));
    Out << " ";
  }
  Out << '\n';
  for (const TCostRecord& R : Run.Records) {
    Out << PadRight(R.Subject.Name, NameWidth) << PadRight(std::string(1, R.Subject.AlignDigit), 6);
    for (std::size_t Sub = 0; Sub < 2; ++Sub) {
      Out << "|";
      const std::array<std::string, 6> Cells =
          SubBenchCells(R.PerPass[Sub], Run.HarnessPerPass[Sub], Run.CallsPerPass[Sub]);
      for (std::size_t K = 0; K < Cells.size(); ++K) {
        // A figure as wide as its column still keeps a blank before it.
        Out << PadLeft(" " + Cells[K], static_cast<std::size_t>(SubBenchColumns[K].Width));
      }
      Out << " ";
    }
    Out << '\n';
  }
  // No trailing blanks: the cells are padded on their left.
  std::string Text = Out.str();
  std::string Trimmed;
  std::size_t Longest = 0;
  std::size_t LineStart = 0;
  for (const char C : Text) {
    if (C == '\n') {
      while (!Trimmed.empty() && Trimmed.back() == ' ') Trimmed.pop_back();
      Longest = std::max(Longest, Trimmed.size() - LineStart);
      LineStart = Trimmed.size() + 1;
    }
    Trimmed += C;
  }
  const int Width = ConsoleWidth();
  if (Width > 0 && Longest > static_cast<std::size_t>(Width)) {
    return FittedConsoleTable(Run, Intro.str(), Width);
  }
  return Trimmed;
}

std::string CsvTable(const TCostRun& Run) {
  std::ostringstream Out;
  Out << "name,kind,align,entry_offset_mod64";
  for (const char* Sub : {"subbench1", "subbench2"}) {
    // Each sub-benchmark contributes these two fields and the six of SubBenchColumns, so a line
    // has 4 + 2 * 8 = 20 fields. The rows below must write them in the same order.
    Out << ',' << Sub << "_calls_per_pass," << Sub << "_harness_instructions_per_call";
    for (const TColumn& C : SubBenchColumns) Out << ',' << Sub << '_' << C.CsvName;
  }
  Out << '\n';
  for (const TCostRecord& R : Run.Records) {
    // An entry offset that is not known becomes an empty field, which keeps the later fields in
    // their columns.
    Out << CsvField(R.Subject.Name) << ',' << SubjectKindName(R.Subject.Kind) << ','
        << R.Subject.AlignDigit << ','
        << (R.Subject.EntryOffsetMod64 ? std::to_string(*R.Subject.EntryOffsetMod64) : "");
    for (std::size_t Sub = 0; Sub < 2; ++Sub) {
      Out << ',' << Run.CallsPerPass[Sub] << ','
          << Fixed(PerCall(Run.HarnessPerPass[Sub].Instructions, Run.CallsPerPass[Sub]));
      for (const std::string& Cell :
           SubBenchCells(R.PerPass[Sub], Run.HarnessPerPass[Sub], Run.CallsPerPass[Sub])) {
        Out << ',' << Cell;
      }
    }
    Out << '\n';
  }
  return Out.str();
}

}  // namespace

namespace {

std::string JsonText(const TCostRun& Run) {
  return CostRunToJson(Run, JobContext()).dump(2) + "\n";
}

}  // namespace

const TReporter<TCostRun>& CostReporter() {
  static const TReporter<TCostRun> Reporter({&ConsoleTable, &CsvTable, &JsonText, nullptr});
  return Reporter;
}

namespace {

// The counts of A and B that differ, by name: "SubBench2 conditional
// mispredictions (sim)", "harness SubBench1 instructions", "calls per pass".

}  // namespace

namespace {

// A row's fields: name, per sub-benchmark the net instructions per call of
// A and B, B - A and B / A, then "same" or "differs: " and the counts that
// differ; a subject of one run only: its name and "only in A" or "only in B".
std::vector<std::string> CostComparisonCells(const TCostComparisonRow& Row) {
  using TSide = TCostComparisonRow::TSide;
  if (Row.Side != TSide::Both)
    return {Row.Name, Row.Side == TSide::OnlyInA ? "only in A" : "only in B"};
  std::vector<std::string> Cells = {Row.Name};
  for (std::size_t Sub = 0; Sub < 2; ++Sub) {
    const double NA = Row.NetA[Sub];
    const double NB = Row.NetB[Sub];
    Cells.insert(Cells.end(), {Fixed(NA), Fixed(NB), Fixed(NB - NA),
                               NA != 0.0 ? Fixed(NB / NA) : std::string("-")});
  }
  std::string Counts;
  for (const std::string& Name : Row.Differing) Counts += (Counts.empty() ? "" : ", ") + Name;
  Cells.push_back(Row.Differs ? "differs: " + Counts : "same");
  return Cells;
}

std::string CostComparisonConsoleText(const TCostComparison& Comparison) {
  const std::string Header =
      "name\tsubbench1_net_a\tsubbench1_net_b\tsubbench1_diff\tsubbench1_ratio"
      "\tsubbench2_net_a\tsubbench2_net_b\tsubbench2_diff\tsubbench2_ratio\tcounts\n";
  std::ostringstream Summary;
  Summary << Comparison.Same << " the same, " << Comparison.Differ << " different, "
          << Comparison.OneOnly
          << " in one file only (net instructions per call; any difference in any count is "
             "flagged and named)\n";
  const int Width = ConsoleWidth();
  std::ostringstream Out;
  if (Width <= 0) {
    Out << Header;
    for (const TCostComparisonRow& Compared : Comparison.Rows) {
      const std::vector<std::string> Row = CostComparisonCells(Compared);
      for (std::size_t F = 0; F < Row.size(); ++F) Out << (F > 0 ? "\t" : "") << Row[F];
      Out << '\n';
    }
    Out << Summary.str();
    return Out.str();
  }
  // At a terminal: the same fields as aligned columns, the counts that
  // differ on a line of their own under the row.
  TTableLayout Layout;
  Layout.RightAligned = {false, true, true, true, true, true, true, true, true};
  Layout.NamePrefix = "Skavix_";
  std::vector<std::vector<std::string>> Table;
  for (const TCostComparisonRow& Compared : Comparison.Rows) {
    std::vector<std::string> Cells = CostComparisonCells(Compared);
    if (Cells.size() == 10) {
      const std::string Counts = Cells.back();
      Cells.back() = Counts.starts_with("differs") ? "differs" : Counts;
      Table.push_back(Cells);
      if (Counts.starts_with("differs: ")) Table.push_back({"  " + Counts.substr(9)});
    } else {
      Table.push_back(Cells);
    }
  }
  Out << "Net instructions per call of A and B, their difference B - A and ratio B / A:\n"
      << FitTable({"name", "SB1 A", "SB1 B", "diff", "ratio", "SB2 A", "SB2 B", "diff", "ratio",
                   "counts"},
                  Table, Layout, Width)
      << FitProse(Summary.str(), Width);
  return Out.str();
}

}  // namespace

const TReporter<TCostComparison>& CostComparisonReporter() {
  static const TReporter<TCostComparison> Reporter(
      {&CostComparisonConsoleText, nullptr, nullptr, nullptr});
  return Reporter;
}

int CompareCostDocuments(const json& DocA, const json& DocB, std::ostream& Out) {
  const TCostComparison Comparison = CompareCostRuns(CostRunFromJson(DocA), CostRunFromJson(DocB));
  Out << CostComparisonReporter().Write(Comparison, TOutputFormat::Console);
  // 0 only when both runs hold the same names with identical counts, otherwise 1, so a script can
  // test the exit code.
  return Comparison.Differ + Comparison.OneOnly == 0 ? 0 : 1;
}

namespace {

struct TCostCommandOptions {
  bool Worker = false;  // set by the parent when it starts the counting run
};

// Adds the command's own options; --filter and the output options are the
// caller's.
CLI::App* AddCostCommand(CLI::App& App, TCostCommandOptions& Options) {
  CLI::App* Command = AddSubcommand(
      App, "cost",
      "count the instructions per call of every candidate on the benchmark loop, under Valgrind");
  // The counting run that the command starts under Valgrind; not for users.
  Command->add_flag("--worker", Options.Worker)->group("");
  return Command;
}

// The selected candidates in index order (and the baselines after them),
// counted under Valgrind: this process starts the counting run and formats
// what it counted; the counting run (--worker) only counts.
class TCostCommand final : public ICommand {
 public:
  CLI::App* Add(CLI::App& App) override {
    CLI::App* Command = AddCostCommand(App, Options);
    Command->add_option("--filter", Filter, "only the candidates whose names match REGEX")
        ->type_name("REGEX");
    AddOutputOptions(*Command, Out, CostReporter());
    Command->add_flag("--baselines", Baselines, "count the baselines too, after the candidates");
    Command
        ->add_option("--workload", WorkloadFile,
                     "count on the cases of FILE (see examples/workload.txt): its two halves in "
                     "place of the sub-benchmarks")
        ->type_name("FILE");
    AddDatabaseOption(*Command, Db);
    AddLoadOptions(*Command, LoadOptions, true);
    Command->add_option("--loaded-subject", LoadedSubjects)->group("");
    Command->add_flag("--unvalidated", Unvalidated,
                      "count the loaded routines without validating them first (for a routine "
                      "that does not search, such as an empty one: the harness's own cost)");
    return Command;
  }

  [[nodiscard]] std::string OutputFile() const override { return Out.Output; }
  // The counting run is the child that opens the libraries.
  void Load() override {
    if (Options.Worker) {
      OpenLibrariesHere(LoadOptions);
    } else {
      LoadLibraries(LoadOptions);
    }
  }

  int Run(char** /*Argv*/) override {
    // The file the result goes to is checked before the counting.
    // A bad workload file ends the job before anything is counted.
    std::optional<TWorkload> Workload;
    if (!WorkloadFile.empty()) Workload = ReadWorkload(WorkloadFile);
    const TWorkload* const Cases = Workload ? &*Workload : nullptr;
    if (!Out.Output.empty() && !Options.Worker) CheckOutputFile(Out.Output);
    // The database the result also goes to, reached before the counting.
    std::unique_ptr<TJobStore> Store;
    if (!Options.Worker && !Db.empty()) Store = std::make_unique<TJobStore>(Db);
    const std::vector<TLoadedRoutine> Loaded = MatchingLoaded(LoadOptions.Routines, Filter);
    const std::vector<int> Indexes = CostCandidates(Filter, Loaded);
    std::vector<TPreciseSubject> Subjects = CostSubjects(Indexes, Baselines);
    if (Options.Worker) {
      // The counting run ends at once when its parent stops it.
      TConsoleView::ReleaseInterrupts();
      CountInCountingRun(Subjects, Loaded, LoadedSubjects, Cases);
      return ExitOk;
    }
    // Loaded routines are counted only when they pass validation (each in a
    // child process, before the counting run).
    // The counting run is a child process of its own, so --unvalidated may
    // count a routine that does not search at all (the harness's own cost).
    int LoadedFailed = 0;
    // The loaded routines without a count, and why: in the document too.
    std::vector<std::pair<std::string, std::string>> Uncounted;
    std::vector<TPreciseSubject> Validated;
    if (Unvalidated) {
      for (const TLoadedRoutine& Routine : Loaded) {
        std::cerr << "skavix: " << Routine.Name
                  << " is counted without validation (--unvalidated)\n";
        Validated.push_back(LoadedSubject(Routine));
      }
    } else {
      Validated = ValidatedLoadedSubjects(LoadOptions, Loaded, "count", LoadedFailed, &Uncounted);
    }
    std::vector<std::string> Arguments{"cost"};
    if (!Filter.empty()) Arguments.insert(Arguments.end(), {"--filter", Filter});
    if (Baselines) Arguments.emplace_back("--baselines");
    if (Workload) Arguments.insert(Arguments.end(), {"--workload", WorkloadFile});
    std::cerr << "skavix: counting the instructions of " << Indexes.size()
              << (Indexes.size() == 1 ? " candidate" : " candidates")
              << (Baselines ? " and the baselines" : "")
              << (Validated.empty() ? "" : " and " + std::to_string(Validated.size()) + " loaded")
              << " under valgrind (callgrind)\n";
    TPlainProgress Progress("cost");
    TCostRun Run;
    if (!Subjects.empty()) {
      Run = MeasureCost(
          Subjects, Arguments,
          [&Progress, &Indexes] {
            Progress.Update("counting " + std::to_string(Indexes.size()) + " under valgrind");
            return TConsoleView::InterruptRequested();
          },
          Cases);
    }
    // Each loaded routine in a counting run of its own, within --timeout:
    // one that crashes or hangs there loses only its own count.
    for (const TPreciseSubject& Subject : Validated) {
      if (!CountLoaded(Subject, Loaded, Cases, Progress, Subjects.empty(), Run, Uncounted)) {
        ++LoadedFailed;
      }
    }
    for (const auto& [Name, Reason] : Uncounted) {
      Run.Uncounted.push_back({Name, TSubjectKind::Loaded, Reason});
    }
    WriteText(Out, CostReporter().Write(Run, Out.Format));
    if (Store) Store->Save(CostReporter().Write(Run, TOutputFormat::Json), "cost");
    Progress.Close(TPlainProgress::WrittenText(Out.Output, FormatName(Out.Format)));
    return LoadedFailed > 0 ? ExitCandidateFailed : ExitOk;
  }

  // Counts one loaded routine in a counting run of its own, within
  // --timeout, into Run (as the whole run where it is Alone); false, with
  // the reason in Uncounted, where it has no count.
  bool CountLoaded(const TPreciseSubject& Subject, const std::vector<TLoadedRoutine>& Loaded,
                   const TWorkload* Cases, TPlainProgress& Progress, bool Alone, TCostRun& Run,
                   std::vector<std::pair<std::string, std::string>>& Uncounted) const {
    const auto Routine = std::ranges::find(Loaded, Subject.Name, &TLoadedRoutine::Name);
    std::vector<std::string> Own{"cost",      "--filter",        "^" + Subject.Name + "$",
                                 "--load",    Routine->Argument, "--loaded-subject",
                                 Subject.Name};
    if (Cases != nullptr) Own.insert(Own.end(), {"--workload", WorkloadFile});
    const auto Deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(LoadOptions.TimeoutSeconds));
    bool Late = false;
    try {
      TCostRun One = MeasureCost(
          {Subject}, Own,
          [&Progress, &Subject, &Deadline, &Late] {
            Progress.Update("counting " + Subject.Name + " under valgrind");
            Late = std::chrono::steady_clock::now() >= Deadline;
            return TConsoleView::InterruptRequested() || Late;
          },
          Cases);
      if (Run.Records.empty() && Alone) {
        Run = std::move(One);
      } else {
        Run.Records.insert(Run.Records.end(), One.Records.begin(), One.Records.end());
      }
    } catch (const EJobInterrupted&) {
      if (!Late) throw;
      std::ostringstream Reason;
      Reason << "no answer within " << LoadOptions.TimeoutSeconds << " s (--timeout)";
      Uncounted.emplace_back(Subject.Name, Reason.str());
      std::cerr << "skavix: " << Subject.Name << " has no count: " << Reason.str() << '\n';
      return false;
    } catch (const std::runtime_error& Error) {
      Uncounted.emplace_back(Subject.Name, Error.what());
      std::cerr << "skavix: " << Subject.Name << " has no count: " << Error.what() << '\n';
      return false;
    }
    return true;
  }

 private:
  TCostCommandOptions Options;
  std::string Filter;
  TOutputOptions Out;
  bool Baselines = false;
  std::string WorkloadFile;
  // Empty means that the result is not stored in a database.
  std::string Db;
  TLoadOptions LoadOptions;  // --load: routines from shared libraries
  // The loaded routines the parent validated, for the counting run.
  std::vector<std::string> LoadedSubjects;
  // Count the loaded routines without validating them first.
  bool Unvalidated = false;
};

}  // namespace

std::unique_ptr<ICommand> MakeCostCommand() {
  return std::make_unique<TCostCommand>();
}

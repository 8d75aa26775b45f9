/*
 * Turns two JSON result files, or one file compared within itself, into a report and an exit code.
 * AddCompareCommand binds the options; RunCompareCommand then reads file A, handles --pair and
 * --halves, which need no second file, and otherwise looks for the row of ComparableKinds that
 * both documents match. The helpers rethrow failures as EPreciseFileError, because that is the
 * type RunCompareCommand turns into a message and exit code 2.
 */
#include "cli/CompareCommand.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "cli/Command.h"
#include "cli/CostCommand.h"
#include "cli/FormatOption.h"
#include "cli/OptionChecks.h"
#include "cli/OptionParser.h"
#include "cli/ScanComparisonReporter.h"
#include "reporting/ConsoleTable.h"
#include "reporting/FigureText.h"
#include "results/PreciseFile.h"
#include "results/ScanFile.h"

namespace {

using nlohmann::json;

// A run read from a file, with the series the options ask the verdicts to use.
TPreciseRun ReadRun(const json& Document, const TCompareOptions& Options, const std::string& File) {
  TPreciseRun Run;
  try {
    Run = PreciseRunFromJson(Document, {Options.RelativeTo, Options.KeepSlowRounds});
  } catch (const EPreciseFileError& Error) {
    throw EPreciseFileError(File + ": " + Error.what());  // which of the two files
  }
  // Without --verdicts the series the run was read with stays. The parser admits only raw and
  // normalised, so whatever is not normalised here means raw.
  if (!Options.Verdicts.empty()) {
    Run.Context.Verdicts =
        Options.Verdicts == "normalised" ? TVerdictSeries::Normalised : TVerdictSeries::Raw;
  }
  return Run;
}

// Runs on different cases measure different things: refused (exit 2) unless
// --different-workloads asks for the comparison anyway, which then says so.
void CheckSameWorkload(const std::optional<TWorkloadIdentity>& A,
                       const std::optional<TWorkloadIdentity>& B, const TCompareOptions& Options) {
  // Passes when neither run names a workload or both name the same cases. A workload on one side
  // only counts as different: true == false fails, and the function goes on to refuse or note it.
  // SameCases is reached only when both hold a value, so the dereference of B is valid.
  if (A.has_value() == B.has_value() && (!A || A->SameCases(*B))) return;
  const std::string Text = "A ran on " + WorkloadName(A) + ", B on " + WorkloadName(B) +
                           ": their figures are of different cases";
  if (!Options.DifferentWorkloads) {
    throw EPreciseFileError(Text + " (--different-workloads compares them anyway)");
  }
  // The note goes to standard error, which keeps the report on standard output readable by a
  // program.
  std::cerr << "skavix: compare: note: " << Text << '\n';
}

// The last argument is the inverse of --absolute: relative figures are used unless it is given. A
// comparison without rows has to be an error, because its counts would all be zero and
// RunComparisonExitCode would answer 0, the code for no difference.
TRunComparison CompareChecked(const TPreciseRun& A, const TPreciseRun& B,
                              const TCompareOptions& Options) {
  TRunComparison Comparison =
      CompareRuns(A, B, Options.ThresholdPercent, Options.Alpha, !Options.Absolute);
  if (Comparison.Rows.empty()) {
    throw EPreciseFileError("the two runs have no measured subject in common");
  }
  return Comparison;
}

// Both runs are read before the workloads are compared, since the workload is part of the context
// ReadRun returns. Different cases are refused before the comparison is worked out.
int ComparePreciseDocuments(const json& DocA, const json& DocB, const TCompareOptions& Options,
                            std::ostream& Out) {
  const TPreciseRun A = ReadRun(DocA, Options, Options.FileA);
  const TPreciseRun B = ReadRun(DocB, Options, Options.FileB);
  CheckSameWorkload(A.Context.Workload, B.Context.Workload, Options);
  const TRunComparison Comparison = CompareChecked(A, B, Options);
  // The reporter gets pointers to these locals and the options, so the text has to be finished
  // before this function returns.
  Out << CompareReporter().Write({&Comparison, &A, &B, &Options}, Options.Format);
  return RunComparisonExitCode(Comparison);
}

// The document's kind is checked here because --pair does not go through ComparableKinds.
int CompareAPair(const json& Document, const TCompareOptions& Options, std::ostream& Out) {
  if (!IsPreciseDocument(Document)) {
    throw EPreciseFileError(Options.FileA + " is not a precise run");
  }
  const TPreciseRun Run = ReadRun(Document, Options, Options.FileA);
  TPairComparison Pair;
  try {
    // The parser takes exactly two names for --pair, so a Pair that is not empty has both
    // elements.
    Pair =
        ComparePair(Run, Options.Pair[0], Options.Pair[1], Options.ThresholdPercent, Options.Alpha);
  } catch (const std::invalid_argument& Error) {
    // RunCompareCommand has no handler for std::invalid_argument, so the error is changed into the
    // type it does handle, with the file's name in front.
    throw EPreciseFileError(Options.FileA + ": " + Error.what());
  }
  Out << PairReporter().Write({&Pair, &Run, &Options}, Options.Format);
  return PairExitCode(Pair.Verdict);
}

int CompareCostFiles(const json& DocA, const json& DocB, const TCompareOptions& Options,
                     std::ostream& Out) {
  try {
    // The parser offers the formats of the precise reporter for every kind of file, so the ones
    // cost files lack are refused here, before anything is written.
    if (Options.Format != TOutputFormat::Console) {
      throw EPreciseFileError("two cost files are compared in console text only (--format " +
                              std::string(FormatName(Options.Format)) + ")");
    }
    // The two cost runs are built only for their workloads; the comparison itself takes the JSON
    // documents.
    CheckSameWorkload(CostRunFromJson(DocA).Workload, CostRunFromJson(DocB).Workload, Options);
    return CompareCostDocuments(DocA, DocB, Out);
  } catch (const std::runtime_error& Error) {
    throw EPreciseFileError(Error.what());
  }
}

// Adds the file's name to a scan error, as ReadRun does for a precise run, so that the message
// tells which of the two files is meant.
TScanRun ScanOf(const json& Document, const std::string& File) {
  try {
    return ScanRunFromJson(Document);
  } catch (const EScanFileError& Error) {
    throw EPreciseFileError(File + ": " + Error.what());
  }
}

// Two scans point by point, as db compare compares two stored ones.
int CompareScanFiles(const json& DocA, const json& DocB, const TCompareOptions& Options,
                     std::ostream& Out) {
  const TScanRun A = ScanOf(DocA, Options.FileA);
  const TScanRun B = ScanOf(DocB, Options.FileB);
  std::string Different;
  TScanComparison Comparison = CompareScans(A, B, Options.ThresholdPercent, &Different);
  // Different stays empty when the cases agree. Under --different-workloads the mismatch joins the
  // comparison's notes and so reaches the reporter, unlike the note of CheckSameWorkload, which
  // goes to standard error.
  if (!Different.empty()) {
    const std::string Text = Different + ": their figures are of different cases";
    if (!Options.DifferentWorkloads) {
      throw EPreciseFileError(Text + " (--different-workloads compares them anyway)");
    }
    Comparison.Notes.push_back(Text);
  }
  // A point can be present without a row, so a count of the points would not do: one point with
  // one row is enough to go on. With no points at all none_of is true as well, and the comparison
  // is refused.
  if (std::ranges::none_of(Comparison.Points,
                           [](const TScanComparisonPoint& P) { return !P.Rows.empty(); })) {
    throw EPreciseFileError(
        "nothing to compare: the two scans have no point with a subject "
        "measured in both");
  }
  // Labels one side of the report with its file, program version and date, so that two scans of
  // similar file names can be told apart.
  const auto Name = [](const std::string& File, const TScanRun& Scan) {
    return File + " (scan, version " + Scan.Context.ProgramVersion + ", " + Scan.Context.DateTime +
           ")";
  };
  Out << ScanComparisonReporter().Write(
      {&Comparison, Name(Options.FileA, A), Name(Options.FileB, B), Options.ThresholdPercent},
      Options.Format);
  return ScanComparisonExitCode(Comparison);
}

// One kind of file that compare accepts: Is recognises a document, Compare handles two of them and
// returns the exit code, and Name completes the message for a mismatched pair.
struct TComparableKind {
  const char* Name;
  bool (*Is)(const json&);
  int (*Compare)(const json&, const json&, const TCompareOptions&, std::ostream&);
};

// The first row that matches either document decides. With a cost file as A and a scan as B, the
// cost row matches A alone, so B is reported as not a cost file and the scan row is not tried.
const std::array<TComparableKind, 3> ComparableKinds = {
    TComparableKind{"precise run", &IsPreciseDocument, &ComparePreciseDocuments},
    TComparableKind{"cost file", &IsCostDocument, &CompareCostFiles},
    TComparableKind{"scan", &IsScanDocument, &CompareScanFiles}};

}  // namespace

// A difference outranks an undecided row: one faster and five undecided give 1, while none faster
// or slower and five undecided give 4.
int RunComparisonExitCode(const TRunComparison& Comparison) {
  if (Comparison.Faster + Comparison.Slower > 0) return 1;
  return Comparison.Undecided > 0 ? CompareUndecidedExitCode : 0;
}

int PairExitCode(TPairVerdict Verdict) {
  // Without a default label a compiler can warn about a verdict that has no case. Faster and
  // Slower leave the switch and share the 1 below it.
  switch (Verdict) {
    case TPairVerdict::Same:
      return 0;
    case TPairVerdict::Undecided:
      return CompareUndecidedExitCode;
    case TPairVerdict::Faster:
    case TPairVerdict::Slower:
      break;
  }
  return 1;
}

// The parser keeps references to the fields of Options and fills them while parsing, so Options
// has to outlive the parser's use of this command.
CLI::App* AddCompareCommand(CLI::App& App, TCompareOptions& Options) {
  CLI::App* Command = AddSubcommand(
      App, "compare",
      "compare two precise runs (or two cost files, or two scans point by point): B against A; "
      "exit 0 the same, 1 differences, 2 bad input, 4 undecided");
  Command->footer(
      "Each subject and sub-benchmark is a row: the ratio B/A of the medians with its\n"
      "95% interval and a Mann-Whitney p-value (Holm-corrected). A row is flagged (*)\n"
      "only when it is significant at --alpha and beyond --threshold and beyond the\n"
      "drift either run shows for that subject (~: drifted, not flagged). A row that\n"
      "is not flagged while either run drifted by more than the threshold, or whose\n"
      "samples the two runs took differently, is undecided (?). Runs relative to one\n"
      "anchor compare their relative figures (--absolute: their times).");
  Command->add_option("A", Options.FileA, "the first file (the reference)")->required();
  // B is not marked as required, because --halves and --pair stand in for it; the callback below
  // demands one of the three.
  CLI::Option* Second = Command->add_option("B", Options.FileB, "the second file");
  CLI::Option* Halves = Command->add_flag(
      "--halves", Options.Halves, "compare the odd rounds of the precise run A with its even ones");
  CLI::Option* Pair = Command
                          ->add_option("--pair", Options.Pair,
                                       "compare subject B with subject A in the same rounds of "
                                       "the precise run A")
                          ->expected(2)
                          ->type_name("A B");
  // These three calls bar each pairing of B, --halves and --pair once, which is enough because the
  // parser applies an exclusion in both directions.
  Second->excludes(Halves);
  Pair->excludes(Second);
  Pair->excludes(Halves);
  // The exclusions stop two choices together but not the lack of one, so a lone file A is caught
  // here, once parsing has filled the counts. The captured options belong to the command that
  // holds this callback, so the pointers stay valid as long as it does.
  Command->callback([Second, Halves, Pair] {
    if (Second->count() == 0 && Halves->count() == 0 && Pair->count() == 0) {
      throw CLI::RequiredError("B (or --halves, or --pair)");
    }
  });
  Command
      ->add_option("--threshold", Options.ThresholdPercent,
                   "flag differences larger than PERCENT only (2)")
      ->check(ThresholdPercent);
  Command->add_option("--alpha", Options.Alpha, "significance level, Holm-corrected (0.05)")
      ->check(SignificanceLevel);
  Command->add_flag("--absolute", Options.Absolute,
                    "compare times even where both runs give relative figures to one anchor");
  Command->add_option("--relative-to", Options.RelativeTo,
                      "take the relative figures of both runs to NAME (default: each run's own)");
  Command->add_flag("--different-workloads", Options.DifferentWorkloads,
                    "compare runs made on different workloads (refused otherwise)");
  Command->add_flag("--keep-slow-rounds", Options.KeepSlowRounds,
                    "keep the rounds that ran slow in both runs");
  Command
      ->add_option("--verdicts", Options.Verdicts,
                   "compare raw or normalised times (default: what both files used)")
      ->check(CLI::IsMember({"raw", "normalised"}));
  // Every format both comparisons of precise runs are written in (two cost
  // files: console text only).
  AddFormatOption(*Command, Options.Format, CompareReporter().Formats());
  return Command;
}

int RunCompareCommand(const TCompareOptions& Options, std::ostream& Out, std::ostream& Err) {
  try {
    const json A = ReadJsonDocument(Options.FileA);
    // Both one-file modes come before B is read, since FileB is empty in them. --pair is asked
    // first, though the parser lets only one of the two through.
    if (!Options.Pair.empty()) return CompareAPair(A, Options, Out);
    if (Options.Halves) {
      if (!IsPreciseDocument(A)) throw EPreciseFileError(Options.FileA + " is not a precise run");
      // The run is read with the options and then split, so both halves carry the same series and
      // anchor. Their workload is not compared, as they come from one run.
      const auto [Odd, Even] = SplitRunByRoundParity(ReadRun(A, Options, Options.FileA));
      const TRunComparison Comparison = CompareChecked(Odd, Even, Options);
      // The extra line is for console text alone; in front of JSON it would make the output
      // unreadable to a parser.
      if (Options.Format == TOutputFormat::Console) {
        Out << "A: the odd rounds, B: the even rounds of " << Options.FileA << '\n';
      }
      Out << CompareReporter().Write({&Comparison, &Odd, &Even, &Options}, Options.Format);
      return RunComparisonExitCode(Comparison);
    }
    const json B = ReadJsonDocument(Options.FileB);
    // The loop goes on to the next kind only while neither document matches. Two matches compare,
    // and a single match names the file that does not fit.
    for (const TComparableKind& Kind : ComparableKinds) {
      const bool IsA = Kind.Is(A);
      const bool IsB = Kind.Is(B);
      if (IsA && IsB) return Kind.Compare(A, B, Options, Out);
      if (IsA || IsB) {
        throw EPreciseFileError((IsA ? Options.FileB : Options.FileA) + " is not a " + Kind.Name +
                                " like " + (IsA ? Options.FileA : Options.FileB));
      }
    }
    // Reached when no kind matched either document; the message names A, the reference.
    throw EPreciseFileError(Options.FileA +
                            " is neither a precise run (skavix precise --format "
                            "json), a cost file (skavix cost --format json) nor a scan (skavix "
                            "scan --format json)");
  } catch (const EPreciseFileError& Error) {
    // Other exception types are not caught here and leave the function.
    Err << "skavix: compare: " << Error.what() << '\n';
    return 2;
  }
}

namespace {

class TCompareCommand final : public ICommand {
 public:
  CLI::App* Add(CLI::App& App) override { return AddCompareCommand(App, Options); }
  int Run(char** /*Argv*/) override { return RunCompareCommand(Options, std::cout, std::cerr); }

 private:
  // The parser writes into this field between Add and Run, so one command object has to serve both
  // calls.
  TCompareOptions Options;
};

}  // namespace

std::unique_ptr<ICommand> MakeCompareCommand() {
  return std::make_unique<TCompareCommand>();
}

// skavix db check: a gate for CI, one stored run against a base, the exit
// code saying whether it regressed; in every format, markdown for a
// pull-request comment.
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/DbCommand.h"
#include "cli/FormatOption.h"
#include "cli/OptionChecks.h"
#include "cli/OptionParser.h"
#include "database/Gate.h"

namespace {

// An absent side is shown as "-". The date is appended with its own comma only where DateText is
// set, so a run without one ends cleanly after the build. The text is plain: MarkdownText passes
// it through MarkdownCell before use.
std::string GateSideText(const std::optional<TStoredRun>& Run) {
  if (!Run) return "-";
  return Run->Kind + " run " + std::to_string(Run->Id) + " (machine " + Run->MachineTag +
         ", build " + Run->ProgramVersion + (Run->DateText.empty() ? "" : ", " + IsoDateOf(*Run)) +
         ")";
}

// Sub-benchmark 0 stands for the total over the others' numbering: 0 gives "Total", 3 gives
// "SubBench3".
std::string SubBenchName(const TStoredComparisonRow& R) {
  return R.SubBench == 0 ? "Total" : "SubBench" + std::to_string(R.SubBench);
}

// The order of the tests matters. A flagged row is decided, and since the ratio is head/base a
// value above 1.0 means the head is slower: flagged at 1.05 is "slower", at 0.95 "faster". A
// missing interval is named before Undecided is looked at, so a row of plain scores reads "no
// interval" rather than "cannot tell".
std::string Verdict(const TStoredComparisonRow& R) {
  if (R.Flagged) return R.Ratio > 1.0 ? "slower" : "faster";
  if (!R.Interval) return "no interval";
  if (R.Undecided) return "cannot tell";
  return "unchanged";
}

// The ratio as a signed percentage: 1.034 gives "+3.4%", 0.95 gives "-5.0%". The plus is added by
// hand because Number writes a sign for negative values alone.
std::string Change(const TStoredComparisonRow& R) {
  return (R.Ratio >= 1.0 ? "+" : "") + Number(100.0 * (R.Ratio - 1.0), 1) + "%";
}

std::string IntervalText(const TStoredComparisonRow& R) {
  return R.Interval ? "[" + Number(R.Interval->Low, 4) + ", " + Number(R.Interval->High, 4) + "]"
                    : std::string("-");
}

// Samples tells a comparison of precise runs, in time per call, from one of benchmark scores. Rule
// chooses its sentence by the same field, so unit and explanation agree.
std::string Unit(const TGate& G) {
  return G.Comparison.Samples ? "ns/call" : "points";
}

// The sentence that tells a reader how rows were decided, with the threshold and alpha of this
// very gate filled in. It ends without a full stop; ConsoleText and MarkdownText add it.
std::string Rule(const TGate& G) {
  return G.Comparison.Samples
             ? "The ratio head/base of the median " + Unit(G) +
                   " with its 95% interval; a row is slower or faster where Mann-Whitney U, "
                   "Holm-corrected over every row, is significant at " +
                   Number(G.Alpha, 2) + " and the change lies beyond " +
                   Number(G.ThresholdPercent, 1) + "% and the drift within either run"
             : "The ratio head/base of Benchmark All scores, which carry no interval: no row "
               "can tell (store precise runs of both sides)";
}

// One table serves console and CSV. The cells are matched to Header by position, so a new column
// must go into both lists at the same place. The console fields of the table stay empty, which
// makes its console writer derive the headings from Header.
TDbTable TableOf(const TGate& G) {
  TDbTable Table;
  Table.Header = {"name",  "sub_benchmark", "base",       "head",   "unit",
                  "ratio", "ratio_low",     "ratio_high", "p_holm", "verdict"};
  // Order holds indices into Comparison.Rows, so the rows are shown in the gate's order while the
  // comparison itself stays as it was. MarkdownText and JsonText walk the same list.
  for (const std::size_t I : G.Order) {
    const TStoredComparisonRow& R = G.Comparison.Rows[I];
    Table.Rows.push_back({R.Name, SubBenchName(R), Number(R.Base, 2), Number(R.Head, 2), Unit(G),
                          Number(R.Ratio, 4), R.Interval ? Number(R.Interval->Low, 4) : "",
                          R.Interval ? Number(R.Interval->High, 4) : "",
                          R.PValue ? Number(*R.PValue, 4) : "", Verdict(R)});
  }
  return Table;
}

std::string Summary(const TGate& G) {
  return std::to_string(G.Regressions) + " slower, " + std::to_string(G.Improvements) +
         " faster, " + std::to_string(G.Unchanged) + " unchanged, " + std::to_string(G.Undecided) +
         " cannot tell";
}

// Both sides and the rule come first, then the notes, the table and the verdict. The last line
// repeats the exit code, so a CI log shows why the step passed or failed.
std::string ConsoleText(const TGate& G) {
  std::string Out = "base: " + GateSideText(G.Comparison.Base) +
                    "\nhead: " + GateSideText(G.Comparison.Head) + "\n" + Rule(G) + ".\n";
  // The prefix maps the letters A and B to base and head, the words used by the rest of this
  // output.
  for (const std::string& Note : G.Comparison.Notes)
    Out += "Note (A: base, B: head): " + Note + '\n';
  Out += DbTableReporter().Write(TableOf(G), TOutputFormat::Console);
  return Out + "db check: " + G.Verdict + " (" + Summary(G) + "); exit " +
         std::to_string(G.ExitCode) + '\n';
}

// A bare '|' would end a Markdown table cell early and shift the columns after it, so "a|b" is
// written as "a\|b". Text outside the table goes through here too.
std::string MarkdownCell(const std::string& Text) {
  std::string Out;
  for (const char C : Text) {
    if (C == '|') Out += '\\';
    Out += C;
  }
  return Out;
}

std::string MarkdownText(const TGate& G) {
  // The heading follows the exit code rather than the row counts, so it cannot disagree with the
  // result of the process. Any code other than the two tested here reads "No regression".
  const std::string Mark = G.ExitCode == GateRegression  ? "Regression"
                           : G.ExitCode == GateUndecided ? "Undecided"
                                                         : "No regression";
  std::string Out = "### skavix db check: " + Mark + "\n\n**" + MarkdownCell(G.Verdict) + "** (" +
                    Summary(G) + ")\n\n- base: " + MarkdownCell(GateSideText(G.Comparison.Base)) +
                    "\n- head: " + MarkdownCell(GateSideText(G.Comparison.Head)) + "\n\n" +
                    MarkdownCell(Rule(G)) + ".\n";
  for (const std::string& Note : G.Comparison.Notes) Out += "\n> " + MarkdownCell(Note) + '\n';
  // One table line of eight cells, in the order of Head below. A flagged verdict is set in bold to
  // stand out.
  const auto Row = [&](const TStoredComparisonRow& R) {
    return "| " + MarkdownCell(R.Name) + " | " + SubBenchName(R) + " | " + Number(R.Base, 2) +
           " | " + Number(R.Head, 2) + " | " + Change(R) + " | " + IntervalText(R) + " | " +
           (R.PValue ? Number(*R.PValue, 4) : std::string("-")) + " | " +
           (R.Flagged ? "**" + Verdict(R) + "**" : Verdict(R)) + " |\n";
  };
  // The colons in the second line align the number columns to the right. The text is kept apart
  // because both tables below start with it.
  const std::string Head = "| subject | sub-benchmark | base (" + Unit(G) + ") | head (" + Unit(G) +
                           ") | change | head/base 95% | p | verdict |\n"
                           "|---|---|---:|---:|---:|---|---:|---|\n";
  std::string Decided;
  std::string Rest;
  int RestCount = 0;
  for (const std::size_t I : G.Order) {
    const TStoredComparisonRow& R = G.Comparison.Rows[I];
    // Rows that need a reader's eye stay in the open table: flagged, undecided or without an
    // interval. What is left is exactly what Verdict calls "unchanged", so RestCount can be
    // labelled that way. Both groups keep the gate's order.
    if (R.Flagged || R.Undecided || !R.Interval) {
      Decided += Row(R);
    } else {
      Rest += Row(R);
      ++RestCount;
    }
  }
  if (!Decided.empty()) Out += '\n' + Head + Decided;
  if (!Rest.empty()) {
    // The empty line after the summary is needed: Markdown inside an HTML block is rendered as a
    // table only once a blank line has ended that block.
    Out += "\n<details><summary>" + std::to_string(RestCount) + " unchanged</summary>\n\n" + Head +
           Rest + "\n</details>\n";
  }
  // Subjects found on one side have no ratio and so no row; their number is given here so that a
  // shrunken comparison is noticed.
  if (!G.Comparison.OnlyInBase.empty() || !G.Comparison.OnlyInHead.empty()) {
    Out += "\nOnly in base: " + std::to_string(G.Comparison.OnlyInBase.size()) +
           "; only in head: " + std::to_string(G.Comparison.OnlyInHead.size()) + ".\n";
  }
  return Out;
}

// Numbers go out unrounded, unlike the CSV, which cuts ratios to four decimals. A missing interval
// or p-value becomes null, so a reader of the JSON can tell it from a zero.
std::string JsonText(const TGate& G) {
  nlohmann::json Rows = nlohmann::json::array();
  for (const std::size_t I : G.Order) {
    const TStoredComparisonRow& R = G.Comparison.Rows[I];
    Rows.push_back({{"name", R.Name},
                    {"sub_benchmark", SubBenchName(R)},
                    {"base", R.Base},
                    {"head", R.Head},
                    {"unit", Unit(G)},
                    {"ratio", R.Ratio},
                    {"ratio_low", R.Interval ? nlohmann::json(R.Interval->Low) : nullptr},
                    {"ratio_high", R.Interval ? nlohmann::json(R.Interval->High) : nullptr},
                    {"p_holm", R.PValue ? nlohmann::json(*R.PValue) : nullptr},
                    {"verdict", Verdict(R)}});
  }
  // A side without a run becomes null instead of an object with empty fields.
  const auto Side = [](const std::optional<TStoredRun>& Run) {
    return Run ? nlohmann::json{{"run", Run->Id},
                                {"kind", Run->Kind},
                                {"machine", Run->MachineTag},
                                {"version", Run->ProgramVersion},
                                {"date", IsoDateOf(*Run)}}
               : nlohmann::json(nullptr);
  };
  return nlohmann::json{{"verdict", G.Verdict},
                        {"exit_code", G.ExitCode},
                        {"base", Side(G.Comparison.Base)},
                        {"head", Side(G.Comparison.Head)},
                        {"threshold_percent", G.ThresholdPercent},
                        {"alpha", G.Alpha},
                        {"slower", G.Regressions},
                        {"faster", G.Improvements},
                        {"unchanged", G.Unchanged},
                        {"cannot_tell", G.Undecided},
                        {"notes", G.Comparison.Notes},
                        {"rows", Rows}}
             .dump(2) +
         '\n';
}

// The writers stand in the order console, CSV, JSON, Markdown. The CSV lambda asks for
// DbTableReporter when it is called, not while this constant is built, so it does not depend on
// which source file's constants are initialized first.
const TReporter<TGate> GateReporter({&ConsoleText,
                                     [](const TGate& G) {
                                       return DbTableReporter().Write(TableOf(G),
                                                                      TOutputFormat::Csv);
                                     },
                                     &JsonText, &MarkdownText});

}  // namespace

// The options are bound by reference to Options, which must outlive the parsing. Machine,
// ThresholdPercent and Alpha are the same fields that other db subcommands fill, which works
// because one subcommand runs per call. The formats offered are taken from GateReporter, so the
// help lists what it can write.
CLI::App* AddDbCheckCommand(CLI::App& Db, TDbCommandOptions& Options) {
  CLI::App* Check = AddSubcommand(
      Db, "check",
      "a gate for CI: the head run against its base; exit 0 no regression, 1 a regression, 4 "
      "undecided (a row cannot tell, or scores without intervals), 2 nothing to compare");
  Check
      ->add_option("--base", Options.CheckBase,
                   "run:ID, build:VERSION, or previous: the last build before the head's on its "
                   "machine (default previous)")
      ->type_name("REF");
  Check
      ->add_option("--head", Options.CheckHead,
                   "run:ID, build:VERSION, or latest: the latest run stored (default latest)")
      ->type_name("REF");
  Check->add_option("--machine", Options.Machine, "both sides on this machine tag")
      ->type_name("TAG");
  Check
      ->add_option("--threshold", Options.ThresholdPercent,
                   "a regression is slower by more than PERCENT (default 2)")
      ->type_name("PERCENT")
      ->check(ThresholdPercent);
  Check->add_option("--alpha", Options.Alpha, "significance level (default 0.05)")
      ->type_name("P")
      ->check(SignificanceLevel);
  AddFormatOption(*Check, Options.Format, GateReporter.Formats());
  return Check;
}

// The database must exist already: a mistyped path ends in an error instead of a new, empty
// database. Errors are not caught here but go up to RunDbCommand, which turns them into an exit
// code. Otherwise the gate's own code is returned, after the report is written.
int RunDbCheck(const TDbCommandOptions& Options, std::ostream& Out) {
  const std::unique_ptr<IDatabase> Database =
      OpenDatabase(DatabaseUrlOf(Options), TOpenMode::MustExist);
  const TGate Gate = CheckStoredRuns(*Database, Options.CheckBase, Options.CheckHead,
                                     Options.Machine, Options.ThresholdPercent, Options.Alpha);
  Out << GateReporter.Write(Gate, Options.Format);
  return Gate.ExitCode;
}

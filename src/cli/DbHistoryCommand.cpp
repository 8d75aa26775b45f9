// skavix db history: a subject's figures on a machine over builds, and with
// --changes the changes found in them.
#include <array>
#include <cstdio>
#include <memory>
#include <ostream>

#include "cli/DbCommand.h"
#include "cli/FormatOption.h"
#include "cli/OptionChecks.h"
#include "cli/OptionParser.h"
#include "database/History.h"
#include "reporting/ConsoleTable.h"

namespace {

// A figure without an interval gives an empty cell, not a missing one, so that its row keeps as
// many fields as the header.
std::string Optional(const std::optional<double>& Value, int Decimals) {
  return Value ? Number(*Value, Decimals) : std::string();
}

// What one run of the command writes. RunDbHistory fills it once; TableOf and ConsoleText only
// read it. Found mixes the changes of all the series, so a change is matched to its series by
// machine tag and subject.
struct THistoryDocument {
  bool Changes = false;  // the changes alone
  double ThresholdPercent = 2.0;
  std::vector<THistorySeries> Series;
  std::vector<THistoryChange> Found;
};

// The distance of a ratio from 1 in percent: 1.05 gives "+5.0%" and 0.9 gives "-10.0%". The minus
// comes with the number, so only the plus is added here.
std::string Signed(double Ratio) {
  return (Ratio >= 1.0 ? "+" : "") + Number(100.0 * (Ratio - 1.0), 1) + "%";
}

// Builds one of two tables with different columns. The cells are matched to the header by position
// alone, so a column added to a header needs its cell at the same place in every row. The
// console's own header and rows stay empty, which makes the console show these rows as they are.
TDbTable TableOf(const THistoryDocument& D) {
  TDbTable Table;
  if (D.Changes) {
    Table.Header = {"machine", "subject", "sub_benchmark", "build",
                    "date",    "run",     "before_ns",     "after_ns",
                    "ratio",   "change",  "builds_before", "builds_after"};
    for (const THistoryChange& C : D.Found) {
      Table.Rows.push_back({C.MachineTag, C.Subject, "SubBench" + std::to_string(C.SubBench),
                            C.First.Build, C.First.DateText, std::to_string(C.First.RunId),
                            Number(C.BeforeNs, 2), Number(C.AfterNs, 2), Number(C.Ratio(), 4),
                            Signed(C.Ratio()), std::to_string(C.BuildsBefore),
                            std::to_string(C.BuildsAfter)});
    }
    return Table;
  }
  Table.Header = {"machine",       "subject",       "build",       "date",
                  "run",           "sb1_median_ns", "sb1_low_ns",  "sb1_high_ns",
                  "sb2_median_ns", "sb2_low_ns",    "sb2_high_ns", "change"};
  for (const THistorySeries& S : D.Series) {
    // The index is needed beside the point itself, because a change names the build it starts at
    // by its place in the series.
    for (std::size_t I = 0; I < S.Points.size(); ++I) {
      const THistoryPoint& P = S.Points[I];
      std::vector<std::string> Row = {S.MachineTag, S.Subject, P.Build, P.DateText,
                                      std::to_string(P.RunId)};
      // Each sub-benchmark adds exactly three cells, even where it has no figure; otherwise the
      // cells after it would slide under the wrong headings.
      for (const auto& Figure : P.SubBench) {
        Row.push_back(Figure ? Number(Figure->MedianNs, 2) : "");
        Row.push_back(Figure ? Optional(Figure->LowNs, 2) : "");
        Row.push_back(Figure ? Optional(Figure->HighNs, 2) : "");
      }
      std::string Mark;
      // A change belongs to this row only if machine, subject and index all agree. Both
      // sub-benchmarks can change at the same build, so the marks are joined: "SubBench1 +5.0%
      // SubBench2 -3.0%".
      for (const THistoryChange& C : D.Found) {
        if (C.MachineTag != S.MachineTag || C.Subject != S.Subject || C.Index != I) continue;
        // The inner parentheses make a std::string first; without them two plain character
        // pointers would be added, which does not compile.
        Mark += (Mark.empty() ? "" : " ") + ("SubBench" + std::to_string(C.SubBench) + " ") +
                Signed(C.Ratio());
      }
      Row.push_back(Mark);
      Table.Rows.push_back(std::move(Row));
    }
  }
  return Table;
}

// The console's text: an explanation fitted to the terminal's width, the table, and with --changes
// a closing count.
std::string ConsoleText(const THistoryDocument& D) {
  const std::string Rule =
      "a change: the builds from it on differ from those before it by more than " +
      Number(D.ThresholdPercent, 1) +
      "% and beyond their intervals, in most of them (one noisy build is none)";
  std::string Head =
      D.Changes
          ? "Changes per machine and subject in the median ns per call of the precise runs, one "
            "per build (its latest run); " +
                Rule + ". before_ns, after_ns: the medians of the builds on either side.\n"
          : "The median ns per call of each sub-benchmark with its 95% interval, per build on "
            "each machine (its latest precise run), in the order the builds were first "
            "measured; " +
                Rule + ".\n";
  // The series counted include those without a change, so a search that finds nothing still says
  // over how much it looked: "0 changes in 5 series".
  std::string Tail = D.Changes ? std::to_string(D.Found.size()) + " changes in " +
                                     std::to_string(D.Series.size()) + " series\n"
                               : std::string();
  return FitProse(Head, ConsoleWidth()) +
         DbTableReporter().Write(TableOf(D), TOutputFormat::Console) + Tail;
}

// All three writers go through TableOf, so the columns agree between the formats. The fourth slot
// has no writer.
const TReporter<THistoryDocument> HistoryReporter({&ConsoleText,
                                                   [](const THistoryDocument& D) {
                                                     return DbTableReporter().Write(
                                                         TableOf(D), TOutputFormat::Csv);
                                                   },
                                                   [](const THistoryDocument& D) {
                                                     return DbTableReporter().Write(
                                                         TableOf(D), TOutputFormat::Json);
                                                   },
                                                   nullptr});

}  // namespace

// The options write straight into Options, which must therefore still exist when the command line
// is parsed.
CLI::App* AddDbHistoryCommand(CLI::App& Db, TDbCommandOptions& Options) {
  CLI::App* History = AddSubcommand(
      Db, "history",
      "a subject's precise figures on a machine over builds and dates, with their intervals; "
      "--changes lists the changes found (exit 0; 2 when no precise run matches)");
  History->add_option("--machine", Options.Machine, "only this machine tag")->type_name("TAG");
  History->add_option("--subject", Options.Subject, "only this subject")->type_name("NAME");
  History->add_flag("--changes", Options.Changes, "list the changes found, not the figures");
  History
      ->add_option("--threshold", Options.ThresholdPercent,
                   "a change is larger than PERCENT (default 2)")
      ->type_name("PERCENT")
      ->check(ThresholdPercent);
  // The accepted names come from the reporter, so they follow its writers. The call also sets
  // Options.Format to the first of them.
  AddFormatOption(*History, Options.Format, HistoryReporter.Formats());
  return History;
}

int RunDbHistory(const TDbCommandOptions& Options, std::ostream& Out) {
  const std::unique_ptr<IDatabase> Database =
      OpenDatabase(DatabaseUrlOf(Options), TOpenMode::MustExist);
  THistoryChoice Choice;
  // An empty option means it was not given: the choice then stays unset, and the message below
  // leaves that part out.
  if (!Options.Machine.empty()) Choice.MachineTag = Options.Machine;
  if (!Options.Subject.empty()) Choice.Subject = Options.Subject;
  THistoryDocument D;
  D.Changes = Options.Changes;
  D.ThresholdPercent = Options.ThresholdPercent;
  D.Series = StoredHistory(*Database, Choice);
  // Nothing has been written to Out yet when this is thrown; the 2 is the exit code that the
  // command's help promises.
  if (D.Series.empty()) {
    throw EDatabaseError("no precise run stored" +
                             (Choice.MachineTag ? " of machine " + *Choice.MachineTag : "") +
                             (Choice.Subject ? " with subject " + *Choice.Subject : ""),
                         2);
  }
  // The changes are searched for without --changes too, since the last column of the full table
  // marks them.
  for (const THistorySeries& S : D.Series) {
    for (THistoryChange& C : HistoryChanges(S, Options.ThresholdPercent))
      D.Found.push_back(std::move(C));
  }
  Out << HistoryReporter.Write(D, Options.Format);
  return 0;
}

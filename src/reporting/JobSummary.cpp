/*
 * Turns what a finished job left behind into its closing console text. ReadSpreadAnalyses copies
 * the core's spread results into plain strings, which SpreadAnalysesText then words without
 * needing the core, while JobSummaryText works from the figures in TJobSummary alone. The
 * functions keep no state and write to no stream; the caller gets the text and prints it.
 */
#include "reporting/JobSummary.h"

#include <cstdio>
#include <utility>

#include "reporting/ConsoleView.h"
#include "session/Analysis.h"

namespace {

// An unset grade and a colour outside the three both give an empty verdict, which FindingText then
// leaves out together with its parentheses.
std::string VerdictOf(const std::optional<TColor>& Color) {
  if (!Color) return {};
  if (*Color == GreenColor) return "green";
  if (*Color == YellowColor) return "yellow";
  if (*Color == RedColor) return "red";
  return {};
}

std::string FindingText(const TSpreadFinding& Finding) {
  std::string Text = Finding.PercentText + " %";
  if (!Finding.Verdict.empty()) Text += " (" + Finding.Verdict + ")";
  Text += ", " + Finding.FirstName + ' ' + Finding.FirstValue + " against ";
  if (Finding.SecondName != Finding.FirstName) Text += Finding.SecondName + ' ';
  return Text + Finding.SecondValue;
}

}  // namespace

TSpreadAnalyses ReadSpreadAnalyses(const TSkavixCore& Core) {
  const auto Finding = [](const std::optional<TSpreadResult>& Result,
                          std::string Verdict) -> std::optional<TSpreadFinding> {
    if (!Result) return std::nullopt;
    // A percentage that does not parse as a number becomes 0.0 in Percent, while PercentText keeps
    // the text as it came.
    return TSpreadFinding{Result->FirstName,   Result->SecondName,
                          Result->FirstValue,  Result->SecondValue,
                          Result->PercentText, TextToFloat(Result->PercentText).value_or(0.0),
                          std::move(Verdict)};
  };
  TSpreadAnalyses Analyses;
  // Finding's own test for an empty result would come too late here, because its second argument
  // already reads Grade through the optional.
  if (Core.State().RepeatSpread()) {
    Analyses.Repeat =
        Finding(Core.State().RepeatSpread(), VerdictOf(Core.State().RepeatSpread()->Grade));
  }
  Analyses.Align = Finding(Core.State().AlignSpread(), {});
  return Analyses;
}

std::string SpreadAnalysesText(const TSpreadAnalyses& Analyses) {
  std::string Text = "largest repeat spread: ";
  Text += Analyses.Repeat ? FindingText(*Analyses.Repeat)
                          : "none (no candidate ran twice; --repetitions 2 compares runs)";
  Text += "\nlargest alignment spread: ";
  Text += Analyses.Align ? FindingText(*Analyses.Align)
                         : "none (no two copies of one algorithm ran, or their totals were equal)";
  return Text + '\n';
}

// Failed covers candidates and loaded routines together, so the passed count comes from their sum:
// 73 candidates, 2 loaded and 3 failed give 72 passed.
std::string JobSummaryText(const TJobSummary& Summary) {
  char Seconds[32];
  std::snprintf(Seconds, sizeof Seconds, "%.1f", Summary.Seconds);
  // Align Check checks no candidate: it lists them and says what it found.
  const std::string Outcome =
      Summary.AlignClash
          ? " listed, in "
          : ", " + std::to_string(Summary.Candidates + Summary.Loaded - Summary.Failed) +
                (Summary.Benchmark ? " with scores, " : " passed, ") +
                std::to_string(Summary.Failed) + " failed, in ";
  std::string Text =
      Summary.Job + ": " + std::to_string(Summary.Candidates) +
      (Summary.Candidates == 1 ? " candidate" : " candidates") +
      (Summary.Loaded == 0 ? ""
                           : " and " + std::to_string(Summary.Loaded) +
                                 (Summary.Loaded == 1 ? " loaded routine" : " loaded routines")) +
      Outcome + TConsoleView::Duration(Summary.Seconds) + " (" + Seconds + " s)";
  // AlignClash has three states: unset adds nothing, empty reports that no clash was found, and a
  // name reports the clash.
  if (Summary.AlignClash) {
    Text += Summary.AlignClash->empty()
                ? "; found no alignment clash (the copies of every algorithm differ in their "
                  "align digits)"
                : "; found an alignment clash: copies of " + *Summary.AlignClash +
                      " share an align digit";
  }
  Text += '\n';
  // NoResultsReason is used in both branches: beside a results file it tells why the blocks
  // stopped, without one why nothing was written.
  if (!Summary.ResultsFile.empty()) {
    Text +=
        "results file: " +
        (Summary.Blocks > 1 ? std::to_string(Summary.Blocks) + " blocks" : std::string("block")) +
        " appended to " + Summary.ResultsFile + '\n';
    // A repeated run that stopped after some of its blocks.
    if (!Summary.NoResultsReason.empty()) {
      Text += "results file: no further block (" + Summary.NoResultsReason + ")\n";
    }
  } else {
    Text += "results file: none written (" + Summary.NoResultsReason + ")\n";
  }
  return Text;
}

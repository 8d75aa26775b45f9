/*
 * Picks a head run and the runs it is measured against, has CompareStoredRuns judge them, and
 * condenses the rows into counts, a display order, a verdict and an exit code. The head is settled
 * first, because the base "previous" is found from its machine, kind and build. Where no head, no
 * earlier build or no common row is found, an EDatabaseError carries GateNothingToCompare instead
 * of a result.
 */
#include "database/Gate.h"

#include <algorithm>
#include <cmath>

namespace {

// "run:7" with the tag "ci" becomes "run:7,machine:ci"; an empty tag adds no restriction.
std::string WithMachine(const std::string& Choice, const std::string& MachineTag) {
  return MachineTag.empty() ? Choice : Choice + ",machine:" + MachineTag;
}

// The run the head names: the latest precise run among the runs chosen (else
// their latest benchmark run).
TStoredRun HeadRun(IDatabase& Database, const std::string& Head, const std::string& MachineTag) {
  std::vector<TStoredRun> Runs;
  if (Head == "latest") {
    Runs = StoredRuns(Database,
                      MachineTag.empty() ? std::nullopt : std::optional<std::string>(MachineTag));
  } else {
    Runs = ChooseRuns(Database, WithMachine(Head, MachineTag));
  }
  // The kinds are tried in turn over the whole list, so an older precise run wins over a newer
  // benchmark run.
  for (const char* Kind : {"precise", "benchmark"}) {
    if (const auto Found = LatestOfKind(Runs, Kind)) return *Found;
  }
  throw EDatabaseError("nothing to compare: no precise or benchmark run stored" +
                           (Head == "latest" ? std::string() : " for \"" + Head + '"') +
                           (MachineTag.empty() ? std::string() : " on machine " + MachineTag),
                       GateNothingToCompare);
}

// The runs of the last build before the head's on its machine.
std::vector<TStoredRun> PreviousBuild(IDatabase& Database, const TStoredRun& Head) {
  std::vector<TStoredRun> Runs = StoredRuns(Database, Head.MachineTag);
  std::optional<TStoredRun> Last;
  for (const TStoredRun& Run : Runs) {
    // Only a run of the head's own kind, from another build and made before the head, can mark the
    // previous build.
    if (Run.MachineId != Head.MachineId || Run.Kind != Head.Kind || Run.BuildId == Head.BuildId ||
        !IsLater(Head, Run)) {
      continue;
    }
    if (!Last || IsLater(Run, *Last)) Last = Run;
  }
  if (!Last) {
    throw EDatabaseError("nothing to compare: no " + Head.Kind + " run of another build before " +
                             Head.Kind + " run " + std::to_string(Head.Id) + " (build " +
                             Head.ProgramVersion + ") on machine " + Head.MachineTag,
                         GateNothingToCompare);
  }
  // Keeps that build's runs up to Last, whatever their kind. If build A made runs 1, 2 and 4 and
  // the head is run 3 of build B, all of one kind, Last is run 2: runs 1 and 2 stay, run 4 goes.
  std::erase_if(Runs, [&Last](const TStoredRun& Run) {
    return Run.MachineId != Last->MachineId || Run.BuildId != Last->BuildId || IsLater(Run, *Last);
  });
  return Runs;
}

std::string Counted(int Count, const char* One, const char* Many) {
  return std::to_string(Count) + " " + (Count == 1 ? One : Many);
}

}  // namespace

TGate CheckStoredRuns(IDatabase& Database, const std::string& Base, const std::string& Head,
                      const std::string& MachineTag, double ThresholdPercent, double Alpha) {
  const TStoredRun HeadOne = HeadRun(Database, Head, MachineTag);
  const std::vector<TStoredRun> BaseRuns =
      Base == "previous" ? PreviousBuild(Database, HeadOne)
                         : ChooseRuns(Database, WithMachine(Base, MachineTag));
  TGate Gate;
  Gate.ThresholdPercent = ThresholdPercent;
  Gate.Alpha = Alpha;
  Gate.Comparison = CompareStoredRuns(Database, BaseRuns, {HeadOne}, ThresholdPercent, Alpha);
  const std::vector<TStoredComparisonRow>& Rows = Gate.Comparison.Rows;
  if (Rows.empty()) {
    throw EDatabaseError("nothing to compare: the base and the head have no subject in common",
                         GateNothingToCompare);
  }
  // Lower ranks are shown first: a flagged row with ratio 1.05 gets 0, one with 0.95 gets 2.
  const auto Rank = [](const TStoredComparisonRow& R) {
    if (R.Flagged) return R.Ratio > 1.0 ? 0 : 2;
    return R.Undecided ? 1 : 3;
  };
  for (std::size_t I = 0; I < Rows.size(); ++I) {
    Gate.Order.push_back(I);
    const TStoredComparisonRow& R = Rows[I];
    if (R.Flagged && R.Ratio > 1.0) {
      ++Gate.Regressions;
    } else if (R.Flagged) {
      ++Gate.Improvements;
    } else if (R.Undecided || !R.Interval) {
      // A row without an interval proves nothing either way, so it must not count as unchanged.
      ++Gate.Undecided;
    } else {
      ++Gate.Unchanged;
    }
  }
  // Sorts indexes, so Comparison.Rows keeps its own order; rows that tie stay in that order.
  std::ranges::stable_sort(Gate.Order, [&](std::size_t A, std::size_t B) {
    if (Rank(Rows[A]) != Rank(Rows[B])) return Rank(Rows[A]) < Rank(Rows[B]);
    // The logarithm weighs both directions alike: ratios 2.0 and 0.5 both give 0.693.
    return std::fabs(std::log(Rows[A].Ratio)) > std::fabs(std::log(Rows[B].Ratio));
  });
  // A regression outweighs undecided rows, and improvements never offset it.
  if (Gate.Regressions > 0) {
    Gate.ExitCode = GateRegression;
    Gate.Verdict = Counted(Gate.Regressions, "regression", "regressions");
  } else if (Gate.Undecided > 0) {
    Gate.ExitCode = GateUndecided;
    Gate.Verdict = "undecided: " + Counted(Gate.Undecided, "row cannot tell", "rows cannot tell");
  } else {
    Gate.ExitCode = GateNoRegression;
    Gate.Verdict = "no regression";
  }
  return Gate;
}

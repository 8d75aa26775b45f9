/*
 * Walks the baseline table in its order, either to print it as tab-separated lines or to validate
 * or benchmark each entry through the core's jobs.
 */
#include "jobs/BaselineRuns.h"

#include <sstream>

#include "baselines/Baselines.h"
#include "measurement/Registry.h"

std::string BaselineListText(bool EntryOffsets) {
  std::ostringstream Out;
  for (const TBaselineEntry& Entry : BaselineTable()) {
    Out << Entry.Name << '\t'
        << (Entry.Available() ? std::string(1, AlignDigit(Entry.Function)) : std::string("-"));
    // Widens a row from four columns to six, so availability moves from the third column to the
    // fifth.
    if (EntryOffsets) Out << '\t' << EntryOffset64(Entry.Code) << "\t-";
    Out << '\t' << (Entry.Available() ? "available" : "not available: " + Entry.Unavailable) << '\t'
        << Entry.Description << (Entry.KeepsContract ? "" : " (does not keep the contract)")
        << '\n';
  }
  return Out.str();
}

// A Kind other than Validation or Benchmark runs nothing and, as for an unavailable baseline,
// leaves Record empty; Running and Done are still called and the result is still returned.
std::vector<TBaselineResult> RunBaselines(TSkavixCore& Core, TJobKind Kind,
                                          const TBaselineSteps& Steps) {
  std::vector<TBaselineResult> Results;
  for (const TBaselineEntry& Entry : BaselineTable()) {
    TBaselineResult Result;
    Result.Name = Entry.Name;
    Result.Available = Entry.Available();
    Result.Unavailable = Entry.Unavailable;
    Result.KeepsContract = Entry.KeepsContract;
    if (Steps.Running) Steps.Running(Entry.Name);
    if (Entry.Available() && Kind == TJobKind::Validation) {
      Result.Record = Core.Jobs().ValidateFunction(Entry.Name, Entry.Function);
    } else if (Entry.Available() && Kind == TJobKind::Benchmark) {
      Result.Record =
          Core.Jobs().BenchmarkFunction(Entry.Name, Entry.Function, Entry.KeepsContract);
    }
    // Called before the push, since the move there leaves Result's strings unspecified; the
    // reference ends with this pass of the loop.
    if (Steps.Done) Steps.Done(Result);
    Results.push_back(std::move(Result));
  }
  return Results;
}

/*
 * Matches the subjects of two cost runs by name and gives each match one row: A's subjects first,
 * in A's order, then those found only in B. Shared subjects are compared without tolerance, and
 * the unequal counts are named only once a difference is known. Each row raises exactly one of the
 * three tallies.
 */
#include "comparison/CostComparison.h"

#include <cstdint>
#include <map>
#include <utility>

namespace {

// Harness counts and calls per pass belong to the run, not to a subject, so a difference in them
// is named again in the row of every shared subject.
std::vector<std::string> DifferingCounts(const TCostRecord& RA, const TCostRecord& RB,
                                         const TCostRun& A, const TCostRun& B) {
  std::vector<std::string> Names;
  const auto Compare = [&Names](const TCostCounts& X, const TCostCounts& Y,
                                const std::string& Where) {
    const std::pair<std::uint64_t TCostCounts::*, const char*> Fields[] = {
        {&TCostCounts::Instructions, "instructions"},
        {&TCostCounts::ConditionalBranches, "conditional branches (sim)"},
        {&TCostCounts::ConditionalMispredicts, "conditional mispredictions (sim)"},
        {&TCostCounts::IndirectBranches, "indirect branches (sim)"},
        {&TCostCounts::IndirectMispredicts, "indirect mispredictions (sim)"},
        {&TCostCounts::L1DataReadMisses, "L1 data read misses (sim)"},
        {&TCostCounts::L1DataWriteMisses, "L1 data write misses (sim)"},
    };
    for (const auto& [Field, Name] : Fields) {
      if (X.*Field != Y.*Field) Names.push_back(Where + Name);
    }
  };
  for (std::size_t Sub = 0; Sub < 2; ++Sub) {
    // The trailing space joins the label to the field name: unequal Instructions at Sub 1 give
    // "SubBench2 instructions", or "harness SubBench2 instructions" for the harness.
    const std::string Label = std::string(Sub == 0 ? "SubBench1" : "SubBench2") + " ";
    Compare(RA.PerPass[Sub], RB.PerPass[Sub], Label);
    Compare(A.HarnessPerPass[Sub], B.HarnessPerPass[Sub], "harness " + Label);
  }
  if (A.CallsPerPass != B.CallsPerPass) Names.emplace_back("calls per pass");
  return Names;
}

}  // namespace

TCostComparison CompareCostRuns(const TCostRun& A, const TCostRun& B) {
  std::map<std::string, const TCostRecord*> InB;
  // Holds pointers into B.Records, which B keeps alive during the call; of two records with one
  // name the later wins.
  for (const TCostRecord& R : B.Records) InB[R.Subject.Name] = &R;
  std::map<std::string, bool> InA;
  TCostComparison Comparison;
  for (const TCostRecord& RA : A.Records) {
    InA[RA.Subject.Name] = true;
    TCostComparisonRow Row;
    Row.Name = RA.Subject.Name;
    const auto Found = InB.find(RA.Subject.Name);
    if (Found == InB.end()) {
      // NetA and NetB stay zero in a one-sided row, so Side has to be read before them.
      Row.Side = TCostComparisonRow::TSide::OnlyInA;
      Comparison.Rows.push_back(Row);
      ++Comparison.OneOnly;
      continue;
    }
    const TCostRecord& RB = *Found->second;
    // Exact: any count of any pass, the harness's included, or a different
    // number of calls per pass makes a difference.
    Row.Differs = RA.PerPass != RB.PerPass || A.HarnessPerPass != B.HarnessPerPass ||
                  A.CallsPerPass != B.CallsPerPass;
    for (int Sub = 0; Sub < 2; ++Sub) {
      Row.NetA.at(static_cast<std::size_t>(Sub)) = A.NetInstructionsPerCall(RA, Sub);
      Row.NetB.at(static_cast<std::size_t>(Sub)) = B.NetInstructionsPerCall(RB, Sub);
    }
    if (Row.Differs) Row.Differing = DifferingCounts(RA, RB, A, B);
    Comparison.Rows.push_back(Row);
    ++(Row.Differs ? Comparison.Differ : Comparison.Same);
  }
  // InA now holds every name of A, so a shared subject gets no second row here.
  for (const TCostRecord& RB : B.Records) {
    if (!InA.contains(RB.Subject.Name)) {
      TCostComparisonRow Row;
      Row.Name = RB.Subject.Name;
      Row.Side = TCostComparisonRow::TSide::OnlyInB;
      Comparison.Rows.push_back(Row);
      ++Comparison.OneOnly;
    }
  }
  return Comparison;
}

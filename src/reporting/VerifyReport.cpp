/*
 * Turns the verdicts of a run into text: console rows, CSV rows, a JSON document and a closing
 * summary line. Console and CSV rows both take their verdict word and detail from VerdictParts,
 * while JSON and the summary read the verdict's fields themselves; all of them test ChildFailure
 * before Result. TVerdictRows remembers which headings it has written, so one object serves one
 * run, with Header taken before the first Next. RowsText drives that same class for a whole run,
 * and VerifyReporter bundles the whole-run forms.
 */
#include "reporting/VerifyReport.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>

#include "reporting/ConsoleTable.h"
#include "reporting/ReportExport.h"
#include "results/PreciseFile.h"

namespace {

using nlohmann::json;

// "Passed\t..." or "Failed\t..." of the core, split at the tab: the verdict
// and what follows it.
std::pair<std::string, std::string> VerdictParts(const TVerifyVerdict& Verdict,
                                                 const TVerifyOptions& Options) {
  // A child failure comes first: such a verdict reads Failed even when Result is empty, and the
  // failure text becomes the detail.
  if (!Verdict.ChildFailure.empty()) return {"Failed", Verdict.ChildFailure};
  if (!Verdict.Result) return {"not available", Verdict.Subject.Unavailable};
  const std::string Text = VerifyResultText(*Verdict.Result, Options);
  // Text without a tab is all verdict: substr up to npos takes the whole of it and the detail
  // stays empty. "Passed\t12 calls" gives "Passed" and "12 calls".
  const std::size_t Tab = Text.find('\t');
  return {Text.substr(0, Tab), Tab == std::string::npos ? "" : Text.substr(Tab + 1)};
}

// Needs a Result: a child failure that left none gets no note, whatever the subject's contract.
std::string ExpectedNote(const TVerifyVerdict& Verdict) {
  return Verdict.Result && !Verdict.Result->Passed() && !Verdict.Subject.KeepsContract
             ? " (expected: it does not keep the contract)"
             : "";
}

// Empty for a subject that cannot be checked; the console then drops the column, CSV leaves the
// field empty and JSON writes null.
std::string AlignText(const TVerifyVerdict& Verdict) {
  return IsCheckable(Verdict.Subject) ? std::string(1, Verdict.Subject.Placed.AlignDigit) : "";
}

}  // namespace

std::string VerdictConsoleLine(const TVerifyVerdict& Verdict, const TVerifyOptions& Options) {
  const auto [VerdictText, Detail] = VerdictParts(Verdict, Options);
  std::string Line = Verdict.Subject.Placed.Name + '\t';
  // The tab goes together with the digit, so an uncheckable subject's line has one column fewer,
  // not a blank one.
  if (IsCheckable(Verdict.Subject)) Line += AlignText(Verdict) + '\t';
  return Line + VerdictText + '\t' + PrintableText(Detail) + ExpectedNote(Verdict);
}

std::string TVerdictRows::Header() const {
  return Csv ? "name,align,kind,verdict,calls,random_cases,seed,detail\n" : "";
}

// Not const, because console rows change the heading flags; a CSV row depends on the verdict and
// the options alone.
std::string TVerdictRows::Next(const TVerifyVerdict& Verdict) {
  return Csv ? CsvRow(Verdict) : ConsoleRows(Verdict);
}

// A heading is written with the first verdict of its kind and not again by this object, so the
// subjects must come grouped by kind. Candidate, baseline, baseline, loaded puts headings before
// the second and the fourth line.
std::string TVerdictRows::ConsoleRows(const TVerifyVerdict& Verdict) {
  std::string Text;
  if (Verdict.Subject.Placed.Kind == TSubjectKind::Baseline && !BaselinesBegun) {
    Text += "Baselines (not candidates):\n";
    BaselinesBegun = true;
  }
  if (Verdict.Subject.Placed.Kind == TSubjectKind::Loaded && !LoadedBegun) {
    Text += "Loaded routines:\n";
    LoadedBegun = true;
  }
  return Text + VerdictConsoleLine(Verdict, Options) + '\n';
}

std::string TVerdictRows::CsvRow(const TVerifyVerdict& Verdict) const {
  const auto [VerdictText, Detail] = VerdictParts(Verdict, Options);
  std::string Text = CsvField(Verdict.Subject.Placed.Name) + ',' + AlignText(Verdict) + ',' +
                     SubjectKindName(Verdict.Subject.Placed.Kind) + ',' + CsvField(VerdictText) +
                     ',';
  if (Verdict.Result) {
    Text += std::to_string(Verdict.Result->Calls) + ',' +
            std::to_string(Verdict.Result->RandomCases) + ',';
  } else {
    // The text already ends in the comma after the verdict; these two close the empty calls and
    // random_cases fields, so the seed stays in the seventh column.
    Text += ",,";
  }
  // Detail and note are joined before CsvField sees them, so they form one field.
  return Text + std::to_string(Options.Seed) + ',' +
         CsvField(PrintableText(Detail) + ExpectedNote(Verdict)) + '\n';
}

namespace {

// The console lines or the CSV of a whole run.
std::string RowsText(const std::vector<TVerifyVerdict>& Verdicts, const TVerifyOptions& Options,
                     bool Csv) {
  // A fresh object for each call, so the headings start anew with each report.
  TVerdictRows Rows(Options, Csv);
  std::string Text = Rows.Header();
  for (const TVerifyVerdict& Verdict : Verdicts) Text += Rows.Next(Verdict);
  return Text;
}

// Got alone passes through PrintableText; the other fields go in as stored.
json FailureJson(const TVerifyFailure& Failure) {
  return {{"stage", Failure.Stage},       {"placement", Failure.Placement},
          {"call", Failure.Call},         {"substr_hex", Failure.SubStrHex},
          {"s_hex", Failure.SHex},        {"offset", Failure.Offset},
          {"expected", Failure.Expected}, {"got", PrintableText(Failure.Got)}};
}

std::string JsonText(const std::vector<TVerifyVerdict>& Verdicts, const TVerifyOptions& Options) {
  // An explicit array, so that a run without verdicts writes [] and not null.
  json Records = json::array();
  for (const TVerifyVerdict& Verdict : Verdicts) {
    const TVerifySubject& Subject = Verdict.Subject;
    json Record = {
        {"name", Subject.Placed.Name},
        {"kind", SubjectKindName(Subject.Placed.Kind)},
        {"available", Verdict.Result.has_value()},
        {"unavailable_reason", Verdict.Result ? json(nullptr) : json(Subject.Unavailable)},
        {"keeps_contract", Subject.KeepsContract}};
    Record["align"] = IsCheckable(Subject) ? json(AlignText(Verdict)) : json(nullptr);
    if (Subject.Placed.Kind == TSubjectKind::Loaded) Record["library"] = Subject.Placed.Library;
    // Such a record has failure_reason but no calls, random_cases or failure, so a reader of the
    // JSON must take those keys as optional. It also sets available again, which was filled from
    // Result alone above.
    if (!Verdict.ChildFailure.empty()) {
      Record["available"] = true;
      Record["verdict"] = "Failed";
      Record["failure_reason"] = Verdict.ChildFailure;
    } else if (Verdict.Result) {
      const TVerifyResult& Result = *Verdict.Result;
      Record["verdict"] = Result.Passed() ? "Passed" : "Failed";
      Record["calls"] = Result.Calls;
      Record["random_cases"] = Result.RandomCases;
      if (Options.Workload != nullptr) Record["workload_cases"] = Result.WorkloadCases;
      Record["failure"] = Result.Failure ? FailureJson(*Result.Failure) : json(nullptr);
      Record["expected_failure"] = !Result.Passed() && !Subject.KeepsContract;
    } else {
      Record["verdict"] = "not available";
    }
    Records.push_back(std::move(Record));
  }
  // With a workload the document carries the workload's identity in place of seed, cases and
  // budget_seconds.
  if (Options.Workload != nullptr) {
    // validate --workload calls each case once as read, verify places it.
    const json Document = {{"job", Options.Placed ? "verify" : "validate"},
                           {"context", JobContext()},
                           {"workload", WorkloadIdentityToJson(Options.Workload->Id())},
                           {"records", std::move(Records)}};
    return Document.dump(2) + '\n';
  }
  // One of cases and budget_seconds is null: a budget of 2.5 gives cases null and budget_seconds
  // 2.5.
  const json Document = {
      {"job", "verify"},
      {"context", JobContext()},
      {"seed", Options.Seed},
      {"cases", Options.BudgetSeconds ? json(nullptr) : json(Options.Cases)},
      {"budget_seconds", Options.BudgetSeconds ? json(*Options.BudgetSeconds) : json(nullptr)},
      {"records", std::move(Records)}};
  return Document.dump(2) + '\n';
}

}  // namespace

std::string VerifySummaryText(const std::vector<TVerifyVerdict>& Verdicts,
                              const TVerifyOptions& Options) {
  int Candidates = 0;
  int Baselines = 0;
  int Loaded = 0;
  int Passed = 0;
  int Failed = 0;
  int Expected = 0;
  int Missing = 0;
  for (const TVerifyVerdict& Verdict : Verdicts) {
    const TSubjectKind Kind = Verdict.Subject.Placed.Kind;
    // The conditional yields the counter itself, which is then incremented; a kind that is neither
    // Baseline nor Loaded counts as a candidate.
    ++(Kind == TSubjectKind::Baseline ? Baselines
       : Kind == TSubjectKind::Loaded ? Loaded
                                      : Candidates);
    // Each verdict lands in exactly one of Passed, Failed and Missing, so the three add up to the
    // number of verdicts.
    if (!Verdict.ChildFailure.empty()) {
      ++Failed;
    } else if (!Verdict.Result) {
      ++Missing;
    } else if (Verdict.Result->Passed()) {
      ++Passed;
    } else {
      ++Failed;
      // Expected failures stay in Failed too, hence "3 failed (1 of them expected)". A child
      // failure is not counted as expected.
      if (!Verdict.FailsTheRun()) ++Expected;
    }
  }
  std::ostringstream Text;
  Text << (Options.Workload != nullptr && !Options.Placed ? "validate: " : "verify: ") << Candidates
       << (Candidates == 1 ? " candidate" : " candidates");
  // Candidates are named even when there are none; baselines and loaded routines are left out at
  // zero.
  if (Baselines > 0) Text << " and " << Baselines << (Baselines == 1 ? " baseline" : " baselines");
  if (Loaded > 0) Text << " and " << Loaded << " loaded";
  Text << ", " << Passed << " passed, " << Failed << " failed";
  if (Expected > 0) Text << " (" << Expected << " of them expected)";
  if (Missing > 0) Text << ", " << Missing << " not available";
  if (Options.Workload != nullptr) {
    const TWorkloadIdentity& Id = Options.Workload->Id();
    Text << "; workload " << Id.Name << " (" << Id.Cases << " cases, " << Id.Hash << ")\n";
    return Text.str();
  }
  Text << "; seed " << Options.Seed << ", ";
  if (Options.BudgetSeconds) {
    char Budget[32];
    // %g drops trailing zeros: 2.0 prints as 2 and 0.5 as 0.5.
    std::snprintf(Budget, sizeof Budget, "%g", *Options.BudgetSeconds);
    Text << "random cases for " << Budget << " s each";
  } else {
    Text << Options.Cases << " random cases each";
  }
  Text << '\n';
  return Text.str();
}

// Built at the first call and shared by later ones. The writers dereference both pointers of the
// report without a test, so Verdicts and Options must be set and outlive the call.
const TReporter<TVerifyReport>& VerifyReporter() {
  static const TReporter<TVerifyReport> Reporter(
      {[](const TVerifyReport& R) {
         return FitProse(RowsText(*R.Verdicts, *R.Options, false), ConsoleWidth(), 4);
       },
       [](const TVerifyReport& R) { return RowsText(*R.Verdicts, *R.Options, true); },
       [](const TVerifyReport& R) { return JsonText(*R.Verdicts, *R.Options); }, nullptr});
  return Reporter;
}

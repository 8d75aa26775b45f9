#include "cli/VerifyCommand.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "cli/Command.h"
#include "cli/FormatOption.h"
#include "cli/LoadOptions.h"
#include "cli/OptionChecks.h"
#include "cli/OptionParser.h"
#include "jobs/LoadedRoutines.h"
#include "jobs/SearchInput.h"
#include "reporting/CheckedOutput.h"
#include "reporting/ConsoleTable.h"
#include "reporting/ConsoleView.h"
#include "reporting/PlainProgress.h"
#include "reporting/ReportExport.h"
#include "results/PreciseFile.h"

namespace {

using nlohmann::json;

// "Passed\t..." or "Failed\t..." of the core, split at the tab: the verdict
// and what follows it.
std::pair<std::string, std::string> VerdictParts(const TVerifyVerdict& Verdict,
                                                 const TVerifyOptions& Options) {
  if (!Verdict.ChildFailure.empty()) return {"Failed", Verdict.ChildFailure};
  if (!Verdict.Result) return {"not available", Verdict.Subject.Unavailable};
  const std::string Text = VerifyResultText(*Verdict.Result, Options);
  const std::size_t Tab = Text.find('\t');
  return {Text.substr(0, Tab), Tab == std::string::npos ? "" : Text.substr(Tab + 1)};
}

std::string ExpectedNote(const TVerifyVerdict& Verdict) {
  return Verdict.Result && !Verdict.Result->Passed() && !Verdict.Subject.KeepsContract
             ? " (expected: it does not keep the contract)"
             : "";
}

std::string AlignText(const TVerifyVerdict& Verdict) {
  return IsCheckable(Verdict.Subject) ? std::string(1, Verdict.Subject.Placed.AlignDigit) : "";
}

// "NAME<TAB>ALIGN<TAB>Passed<TAB>...", "NAME<TAB>not available<TAB>REASON".
std::string ConsoleLine(const TVerifyVerdict& Verdict, const TVerifyOptions& Options) {
  const auto [VerdictText, Detail] = VerdictParts(Verdict, Options);
  std::string Line = Verdict.Subject.Placed.Name + '\t';
  if (IsCheckable(Verdict.Subject)) Line += AlignText(Verdict) + '\t';
  return Line + VerdictText + '\t' + PrintableText(Detail) + ExpectedNote(Verdict);
}

// The console lines or the CSV rows a verdict at a time, in the order the
// subjects are checked: Header before the first (the CSV's header row), Next
// for each verdict (in the console a heading where the baselines or the
// loaded routines begin, then its line).
class TVerdictRows {
 public:
  TVerdictRows(const TVerifyOptions& Options, bool Csv) : Options(Options), Csv(Csv) {}

  [[nodiscard]] std::string Header() const {
    return Csv ? "name,align,kind,verdict,calls,random_cases,seed,detail\n" : "";
  }
  std::string Next(const TVerifyVerdict& Verdict) {
    return Csv ? CsvRow(Verdict) : ConsoleRows(Verdict);
  }

 private:
  std::string ConsoleRows(const TVerifyVerdict& Verdict) {
    std::string Text;
    if (Verdict.Subject.Placed.Kind == TSubjectKind::Baseline && !BaselinesBegun) {
      Text += "Baselines (not candidates):\n";
      BaselinesBegun = true;
    }
    if (Verdict.Subject.Placed.Kind == TSubjectKind::Loaded && !LoadedBegun) {
      Text += "Loaded routines:\n";
      LoadedBegun = true;
    }
    return Text + ConsoleLine(Verdict, Options) + '\n';
  }
  [[nodiscard]] std::string CsvRow(const TVerifyVerdict& Verdict) const {
    const auto [VerdictText, Detail] = VerdictParts(Verdict, Options);
    std::string Text = CsvField(Verdict.Subject.Placed.Name) + ',' + AlignText(Verdict) + ',' +
                       SubjectKindName(Verdict.Subject.Placed.Kind) + ',' + CsvField(VerdictText) +
                       ',';
    if (Verdict.Result) {
      Text += std::to_string(Verdict.Result->Calls) + ',' +
              std::to_string(Verdict.Result->RandomCases) + ',';
    } else {
      Text += ",,";
    }
    return Text + std::to_string(Options.Seed) + ',' +
           CsvField(PrintableText(Detail) + ExpectedNote(Verdict)) + '\n';
  }

  const TVerifyOptions& Options;
  bool Csv;
  bool BaselinesBegun = false;
  bool LoadedBegun = false;
};

// The console lines or the CSV of a whole run.
std::string RowsText(const std::vector<TVerifyVerdict>& Verdicts, const TVerifyOptions& Options,
                     bool Csv) {
  TVerdictRows Rows(Options, Csv);
  std::string Text = Rows.Header();
  for (const TVerifyVerdict& Verdict : Verdicts) Text += Rows.Next(Verdict);
  return Text;
}

json FailureJson(const TVerifyFailure& Failure) {
  return {{"stage", Failure.Stage},       {"placement", Failure.Placement},
          {"call", Failure.Call},         {"substr_hex", Failure.SubStrHex},
          {"s_hex", Failure.SHex},        {"offset", Failure.Offset},
          {"expected", Failure.Expected}, {"got", PrintableText(Failure.Got)}};
}

std::string JsonText(const std::vector<TVerifyVerdict>& Verdicts, const TVerifyOptions& Options) {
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
  if (Options.Workload != nullptr) {
    // validate --workload calls each case once as read, verify places it.
    const json Document = {{"job", Options.Placed ? "verify" : "validate"},
                           {"context", JobContext()},
                           {"workload", WorkloadIdentityToJson(Options.Workload->Id())},
                           {"records", std::move(Records)}};
    return Document.dump(2) + '\n';
  }
  const json Document = {
      {"job", "verify"},
      {"context", JobContext()},
      {"seed", Options.Seed},
      {"cases", Options.BudgetSeconds ? json(nullptr) : json(Options.Cases)},
      {"budget_seconds", Options.BudgetSeconds ? json(*Options.BudgetSeconds) : json(nullptr)},
      {"records", std::move(Records)}};
  return Document.dump(2) + '\n';
}

// "verify: 2 candidates and 4 baselines, 4 passed, 1 failed (1 of them
// expected), 1 not available; seed 1, 500000 random cases each".
std::string SummaryText(const std::vector<TVerifyVerdict>& Verdicts,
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
    ++(Kind == TSubjectKind::Baseline ? Baselines
       : Kind == TSubjectKind::Loaded ? Loaded
                                      : Candidates);
    if (!Verdict.ChildFailure.empty()) {
      ++Failed;
    } else if (!Verdict.Result) {
      ++Missing;
    } else if (Verdict.Result->Passed()) {
      ++Passed;
    } else {
      ++Failed;
      if (!Verdict.FailsTheRun()) ++Expected;
    }
  }
  std::ostringstream Text;
  Text << (Options.Workload != nullptr && !Options.Placed ? "validate: " : "verify: ") << Candidates
       << (Candidates == 1 ? " candidate" : " candidates");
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
    std::snprintf(Budget, sizeof Budget, "%g", *Options.BudgetSeconds);
    Text << "random cases for " << Budget << " s each";
  } else {
    Text << Options.Cases << " random cases each";
  }
  Text << '\n';
  return Text.str();
}

}  // namespace

CLI::App* AddVerifyCommand(CLI::App& App, TVerifyCommandOptions& Options) {
  CLI::App* Command =
      AddSubcommand(App, "verify",
                    "check candidates harder than validation: edge cases, every byte in every "
                    "position, random cases, against guard pages");
  Command->add_option("--filter", Options.Filter, "only the candidates whose names match REGEX");
  CLI::Option* Cases =
      Command
          ->add_option("--cases", Options.Cases,
                       "random cases per candidate (default " + std::to_string(DefaultVerifyCases) +
                           "; one seed, the same cases)")
          ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{1} << 40));
  Command
      ->add_option("--budget", Options.BudgetSeconds,
                   "random cases for SECONDS per candidate instead of a count (how many depends "
                   "on the machine and its load)")
      ->check(FiniteNumber & CLI::Range(0.001, 86400.0))
      ->excludes(Cases);
  Command->add_option("--seed", Options.Seed, "seed of the random cases (default 1)");
  Command
      ->add_option("--workload", Options.Workload,
                   "check the cases of FILE instead (see examples/workload.txt), each against "
                   "guard pages")
      ->type_name("FILE")
      ->excludes(Cases)
      ->excludes("--budget");
  Command->add_flag("--baselines", Options.Baselines,
                    "the baselines too, after the candidates (the filter picks candidates only)");
  AddFormatOption(*Command, Options.Format, VerifyReporter().Formats());
  Command->add_option("--output", Options.Output, "write the verdicts to FILE");
  return Command;
}

const TReporter<TVerifyReport>& VerifyReporter() {
  static const TReporter<TVerifyReport> Reporter(
      {[](const TVerifyReport& R) {
         return FitProse(RowsText(*R.Verdicts, *R.Options, false), ConsoleWidth(), 4);
       },
       [](const TVerifyReport& R) { return RowsText(*R.Verdicts, *R.Options, true); },
       [](const TVerifyReport& R) { return JsonText(*R.Verdicts, *R.Options); }, nullptr});
  return Reporter;
}

int RunVerifyCommand(const TVerifyCommandOptions& Options, const TLoadOptions& Load) {
  TVerifyOptions Verify;
  std::optional<TWorkload> Workload;
  if (!Options.Workload.empty()) {
    if (!Load.Routines.empty()) {
      throw CLI::ValidationError("--workload", "takes no loaded routines (--load)");
    }
    Workload = ReadWorkload(Options.Workload);
    Verify.Workload = &*Workload;
    Verify.Placed = !Options.AsGiven;
  }
  Verify.Seed = Options.Seed;
  Verify.Cases = Options.Cases;
  if (Options.BudgetSeconds > 0) Verify.BudgetSeconds = Options.BudgetSeconds;
  const std::vector<TVerifySubject> Subjects =
      VerifySubjects(Options.Filter, Options.Baselines, Load.Routines);
  if (!Options.Output.empty()) CheckOutputFile(Options.Output);

  TConsoleView View(false, isatty(STDERR_FILENO) == 1 ? TConsoleView::TProgressMode::Terminal
                                                      : TConsoleView::TProgressMode::Lines);
  const char* const Job = Options.AsGiven ? "validate" : "verify";
  TPlainProgress Plain(Job);
  // Into a pipe the lines go out as each verdict is known, so that a reader
  // that has gone (`skavix verify | head -1`) stops the job at the next line
  // nobody takes; a terminal or a file gets them at the end, and JSON is one
  // document.
  std::optional<TVerdictRows> Streamed;
  if (Options.Output.empty() && Options.Format != TOutputFormat::Json && StandardOutputIsPipe()) {
    Streamed.emplace(Verify, Options.Format == TOutputFormat::Csv);
  }
  const auto Stream = [&View](const std::string& Text) {
    if (WriteNow(Text)) return;
    View.EndJob();
    throw EOutputError("standard output failed");
  };
  if (Streamed) Stream(Streamed->Header());
  View.StartJob(Job, static_cast<int>(Subjects.size()));
  TVerifySteps Steps;
  Steps.Stage = [&View, &Plain](const TVerifySubject& Subject, std::size_t Done, std::size_t Count,
                                const std::string& Stage) {
    View.ShowRunning(Subject.Placed.Name, Stage);
    Plain.Update(std::to_string(Done) + " of " + std::to_string(Count) + " done, now " +
                 Subject.Placed.Name + ", " + Stage);
  };
  Steps.Known = [&View, &Verify, &Streamed, &Stream](const TVerifyVerdict& Verdict) {
    View.AddRow(ConsoleLine(Verdict, Verify), Verdict.FailsTheRun());
    if (Streamed) Stream(Streamed->Next(Verdict));
  };
  Steps.CheckLoaded = [&Load, &Verify](const TVerifySubject& Subject, TVerifyVerdict& Verdict) {
    const TLoadedVerify Child = VerifyLoadedInChild(Load, Subject.Placed.Name, Verify);
    Verdict.Result = Child.Result;
    Verdict.ChildFailure = Child.Reason;
  };
  const std::vector<TVerifyVerdict> Verdicts = RunVerify(Subjects, Verify, Steps);
  View.EndJob();

  if (!Streamed) {
    const std::string Text = VerifyReporter().Write({&Verdicts, &Verify}, Options.Format);
    if (Options.Output.empty()) {
      std::cout << Text << std::flush;
    } else {
      WriteOutputFile(Options.Output, Text);
    }
  }
  std::fputs(SummaryText(Verdicts, Verify).c_str(), stderr);
  Plain.Close(TPlainProgress::WrittenText(Options.Output, FormatName(Options.Format)));
  for (const TVerifyVerdict& Verdict : Verdicts) {
    if (Verdict.FailsTheRun()) return 1;
  }
  return 0;
}

namespace {

class TVerifyCommand final : public ICommand {
 public:
  CLI::App* Add(CLI::App& App) override {
    CLI::App* Command = AddVerifyCommand(App, Options);
    AddLoadOptions(*Command, LoadOptions, true);
    return Command;
  }
  void Load() override { LoadLibraries(LoadOptions); }
  int Run(char** /*Argv*/) override { return RunVerifyCommand(Options, LoadOptions); }

 private:
  TVerifyCommandOptions Options;
  TLoadOptions LoadOptions;
};

}  // namespace

std::unique_ptr<ICommand> MakeVerifyCommand() {
  return std::make_unique<TVerifyCommand>();
}

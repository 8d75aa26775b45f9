/*
 * Runs the jobs of the core from a terminal and turns their outcome into a report, a closing
 * summary and an exit code. A job method starts the progress view with a total, runs the core's
 * job and ends in Finish, which adds baselines and loaded routines, writes the result, saves it
 * when there is a store and prints the summary. AppendBlock records the blocks written, or why
 * there is none, in fields that Summary and Finish read later. Nothing resets those fields, so one
 * object serves one job.
 */
#include "cli/ConsoleJob.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "baselines/Baselines.h"
#include "cli/OptionParser.h"
#include "jobs/BaselineRuns.h"
#include "jobs/Listing.h"
#include "jobs/NameFilter.h"
#include "platform/AccessFaultGuard.h"
#include "records/JobInterrupted.h"
#include "reporting/CheckedOutput.h"
#include "reporting/ConsoleTable.h"
#include "results/ResultFiles.h"
#include "sysinfo/QuillmorCPUID.h"
#include "sysinfo/SystemInfoUnit.h"

namespace {

// The window's column labels over the report lines in Text, each over its
// column: the name column ends at the tab stop after the longest name.
std::string BenchmarkHeading(const std::string& Text) {
  // The label has 13 characters, so a tab after it lands on column 16, the least the name column
  // can be.
  std::size_t Stop = 16;  // after "Function Name"
  std::istringstream Lines(Text);
  std::string Line;
  while (std::getline(Lines, Line)) {
    const std::size_t Tab = Line.find('\t');
    // A tab moves to the next multiple of 8 even from a multiple of 8: a name 20 wide gives (20 /
    // 8 + 1) * 8 = 24, and so does one exactly 16 wide. Lines without a tab have no name column
    // and are passed over.
    if (Tab != std::string::npos)
      Stop = std::max(Stop, (DisplayWidth(Line.substr(0, Tab)) / 8 + 1) * 8);
  }
  // One tab reaches column 16 and each further 8 columns need one more: a stop of 24 gives (24 -
  // 16) / 8 + 1 = 2 tabs.
  return "Function Name" + std::string((Stop - 16) / 8 + 1, '\t') +
         "Align\tSubBench1\tSubBench2\tBench\n";
}

void WriteResult(const TOutputOptions& Out, const TJobResult& Result) {
  std::string Text = JobReporter().Write(Result, Out.Format);
  // A person reading a benchmark table gets the window's column labels over
  // it; a pipe or a file gets the report lines alone.
  if (Result.Kind == TJobKind::Benchmark && Out.Format == TOutputFormat::Console &&
      Out.Output.empty() && isatty(STDOUT_FILENO) == 1) {
    // The heading is measured from the report lines before it is put in front of them.
    Text.insert(0, BenchmarkHeading(Text));
  }
  // At a terminal a long line (a baseline's or loaded routine's failure)
  // continues, indented, on the next; the report lines are far shorter.
  if (Out.Format == TOutputFormat::Console && Out.Output.empty()) {
    Text = FitProse(Text, ConsoleWidth(), 4);
  }
  WriteText(Out, Text);
}

int ExitFor(const TJobResult& Result) {
  return HasFailure(Result) ? ExitCandidateFailed : ExitOk;
}

}  // namespace

void AddOffsetsOption(CLI::App& Command, bool& EntryOffsets) {
  Command.add_flag("--offsets", EntryOffsets,
                   "show each candidate's entry offset modulo 64 after its align digit, and "
                   "where its hottest loop begins modulo 64 (- where unknown)");
}

void AddRunOptions(CLI::App& Command, TJobOptions& Options) {
  Command
      .add_option("--filter", Options.Filter,
                  "only the candidates whose names match REGEX, one after another")
      ->type_name("REGEX");
  Command.add_flag("--no-file", Options.NoFile, "append no block to the results file");
  Command.add_flag("--clear", Options.Clear, "delete both results files first");
  AddOutputOptions(Command, Options.Out, JobReporter());
  AddOffsetsOption(Command, Options.EntryOffsets);
  AddDatabaseOption(Command, Options.Db);
}

TConsoleJob::TConsoleJob(const TJobOptions& Opts)
    : Options(Opts),
      View(Opts.ShowErrors, isatty(STDERR_FILENO) == 1 ? TConsoleView::TProgressMode::Terminal
                                                       : TConsoleView::TProgressMode::Lines),
      Core(View) {
  // Each of the two needs the other: the core takes the view in its constructor, so the view can
  // be given the core only once both exist. It has it before FormCreate runs.
  View.Attach(Core);
  Core.FormCreate();
}

int TConsoleJob::Validate() {
  Prepare();
  // One job is the serial run of the buttons; more run the candidates'
  // cases on worker threads with the same results, the reference results
  // of the fixed cases worked out once.
  const int Workers = Options.Jobs > 0 ? Options.Jobs : AllowedProcessorCount();
  // With Jobs at 0 and 8 processors allowed this is {8, true}; with Jobs at 1 it is {1, false},
  // the serial run.
  const TSkavixJobs::TValidateOptions Run{Workers, Workers > 1};
  if (Options.Filter.empty()) {
    // The total already includes the baselines and loaded routines, though they run only in
    // Finish, so the progress does not look complete while they are still to come.
    View.StartJob("validate", ListedCandidateCount() + OtherSubjects());
    RunWritingBlock(Core.State().ValidationFileName(), TResultBlockKind::Validation,
                    [this, &Run] { Core.Jobs().ValidateAll(Run, ShowVerdict()); });
  } else {
    // A filtered run shows its verdicts but appends no block, so the results file gets blocks of
    // full runs only.
    const std::vector<int> Indexes = MatchingCandidates(Options.Filter, Loaded());
    View.StartJob("validate", static_cast<int>(Indexes.size()) + OtherSubjects());
    Core.Jobs().ValidateEach(Indexes, Run, ShowVerdict());
  }
  return Finish(TJobKind::Validation);
}

int TConsoleJob::Benchmark() {
  Prepare();
  // The load is read before the first timing, so the job's own work is not part of it; Finish
  // completes the same record at the end.
  HostLoad = HostLoadAtStart(AllowedProcessorCount());
  if (Options.Filter.empty()) {
    // Bench Test with as many runs as asked, each run ending in its own block.
    View.StartJob("benchmark", (ListedCandidateCount() + OtherSubjects()) * Options.Repetitions);
    const std::string& FileName = Core.State().BenchmarkFileName();
    RunStoppingWithSummary([this, &FileName] {
      // The steps handed over check that the results file can be written, show a record and append
      // a block. Three repetitions that all append leave Blocks at 3.
      Core.Jobs().BenchTest(
          {[this, &FileName](int /*Run*/) { Core.Jobs().CheckResultFileWritable(FileName); },
           [this](TBenchmarkRecord Record) { Core.Jobs().ShowBenchmarkOfRun(std::move(Record)); },
           [this, &FileName](const TSkavixJobs::TBenchTestRun& /*Run*/) {
             AppendBlock(FileName, TResultBlockKind::Benchmark);
           }},
          Options.Repetitions);
    });
  } else {
    const std::vector<int> Indexes = MatchingCandidates(Options.Filter, Loaded());
    const int Count = static_cast<int>(Indexes.size());
    // Each repetition counts in full: 5 matching candidates, 2 other subjects and 3 repetitions
    // make a total of 21.
    View.StartJob("benchmark", (Count + OtherSubjects()) * Options.Repetitions);
    // A repetition goes through all the matching candidates before the next one starts, and no
    // block is appended.
    for (int R = 0; R < Options.Repetitions; ++R) {
      Core.Jobs().BenchmarkEach(Indexes, [this](TBenchmarkRecord Record) {
        Core.Jobs().ShowBenchmarkAsButton(std::move(Record));
      });
    }
  }
  return Finish(TJobKind::Benchmark);
}

int TConsoleJob::AlignCheck() {
  // Prepare is not called, because this job appends no block that --clear or --no-file could
  // concern; only the output file is checked.
  if (!Options.Out.Output.empty()) CheckOutputFile(Options.Out.Output);
  View.StartJob("align-check", ListedCandidateCount(), false);
  Core.Jobs().ShowAlignCheck(Core.Jobs().AlignCheck());
  const int Code = Finish(TJobKind::AlignCheck);
  // Failed candidates do not decide the result of this job, so 1 becomes 0, while any other code
  // passes unchanged.
  return Code == ExitCandidateFailed ? ExitOk : Code;
}

int TConsoleJob::TestCase() {
  if (!Options.Out.Output.empty()) CheckOutputFile(Options.Out.Output);
  View.StartJob("test-case", 8);
  Core.Jobs().TestCase(
      [this](TBenchmarkRecord Record) { Core.Jobs().ShowBenchmarkOfRun(std::move(Record)); });
  // Finishing as a benchmark sends the records through the same report, spread analyses and store
  // as a timed run.
  return Finish(TJobKind::Benchmark);
}

// Needs neither a started job nor Finish: the lines are gathered in a string first, so that
// FitProse can wrap them to the console's width in one go.
int TConsoleJob::SystemInfo() const {
  std::ostringstream Out;
  Out << "Caption: " << Core.State().Caption() << '\n'
      << "Compiler: " << CompilerNameText() << '\n'
      << "Compiler settings: " << CompilerSettingsText() << '\n'
      << "Program version: " << ProgramVersionText() << '\n'
      << "Processor target: " << TargetName(ProcessorTarget) << '\n'
      << "Processor: " << ProcessorDescription() << '\n'
      << "Processors allowed: " << AllowedProcessorCount() << '\n'
      << "Operating system: " << WindowsVersionText() << '\n'
      << "Instruction sets: " << InstructionSetText() << '\n'
      << "Validation file: " << Core.State().ValidationFileName() << '\n'
      << "Benchmark file: " << Core.State().BenchmarkFileName() << '\n'
      << "Results file: " << Core.State().ResultsFileName() << '\n';
  std::cout << FitProse(Out.str(), ConsoleWidth(), 4);
  return ExitOk;
}

// The filter narrows the loaded routines but not the baselines: with --baselines the whole table
// counts, whatever the filter.
int TConsoleJob::OtherSubjects() const {
  const std::size_t Baselines = Options.Baselines ? BaselineTable().size() : 0;
  return static_cast<int>(Baselines + Loaded().size());
}

void TConsoleJob::Prepare() {
  Core.Jobs().SetResultFilesEnabled(!Options.NoFile);
  if (Options.Clear) Core.Jobs().DeleteResultFiles();
  // Checked before the job starts, so that a file that cannot be written is found out before the
  // work and not after it.
  if (!Options.Out.Output.empty()) CheckOutputFile(Options.Out.Output);
}

// The returned function holds a pointer to this job and must not be called after the job is gone.
TSkavixJobs::TVerdictSink TConsoleJob::ShowVerdict() {
  return [this](TValidationRecord Record) { Core.Jobs().ShowVerdict(std::move(Record)); };
}

// The check, the job and the append run inside one guarded call, so an error in any of them gets
// the summary. Checking first avoids doing the whole job for a file that cannot take its block.
template <typename TJob>
void TConsoleJob::RunWritingBlock(const std::string& FileName, TResultBlockKind Kind,
                                  const TJob& Job) {
  RunStoppingWithSummary([&] {
    Core.Jobs().CheckResultFileWritable(FileName);
    Job();
    AppendBlock(FileName, Kind);
  });
}

template <typename TJob>
void TConsoleJob::RunStoppingWithSummary(const TJob& Job) {
  try {
    Job();
  } catch (const EJobInterrupted&) {
    // Interrupts are caught ahead of the general handler, so they leave without a summary that
    // calls the job stopped by an error.
    throw;
  } catch (const std::exception& Error) {
    // The reason has to be set before Summary reads it. Finish has not run at this point, so the
    // counts come from the view as they stand.
    NoBlockReason = std::string("the job stopped: ") + Error.what();
    View.EndJob();
    View.WriteLine(JobSummaryText(Summary(false)));
    throw;
  }
}

void TConsoleJob::AppendBlock(const std::string& FileName, TResultBlockKind Kind) {
  try {
    Core.Jobs().AppendResultBlock(Kind, FileName);
  } catch (const EResultBlockError& Error) {
    // The work is done: its report is still given, the error told after it.
    BlockError =
        "the block was not written to the results file \"" + Error.FileName + "\": " + Error.what();
    NoBlockReason = BlockError;
    return;
  }
  // With --no-file the append has returned without an error but there is no block to name, so the
  // summary gets the reason in place of a path.
  if (Options.NoFile) {
    NoBlockReason = "--no-file";
  } else {
    // The full path tells where the file is even when the configured name is relative. Only an
    // append that succeeded is counted.
    BlockFile = std::filesystem::absolute(FileName).string();
    ++Blocks;
  }
}

TJobSummary TConsoleJob::Summary(bool Benchmark) const {
  TJobSummary Result;
  Result.Job = View.JobName();
  // Once Finish has stored the candidates' counts, those are used, because the view goes on
  // counting rows of baselines and loaded routines. Until then the view's own counts stand.
  Result.Candidates = CandidatesDone >= 0 ? CandidatesDone : View.Finished();
  Result.Failed = CandidatesDone >= 0 ? CandidatesFailed : View.FailedCount();
  Result.Seconds = View.ElapsedSeconds();
  Result.Benchmark = Benchmark;
  Result.ResultsFile = BlockFile;
  Result.Blocks = Blocks;
  Result.NoResultsReason = NoBlockReason;
  // Neither a block nor a reason was recorded, so the job was one that appends nothing: a filtered
  // run, or a kind that has no results file.
  if (Result.ResultsFile.empty() && Result.NoResultsReason.empty()) {
    Result.NoResultsReason = Options.Filter.empty() ? Result.Job + " writes no results file"
                                                    : "a run over --filter writes none";
  }
  return Result;
}

int TConsoleJob::Finish(TJobKind Kind) {
  View.EndJob();
  // Has to happen before the baselines and loaded routines add their rows to the view, or the
  // summary would count them as candidates.
  CandidatesDone = View.Finished();
  CandidatesFailed = View.FailedCount();
  TJobResult Result = JobResultOf(Kind, Core.State().Report());
  // The baselines as often as the candidates ran (once for a validation).
  const int BaselineRounds = Kind == TJobKind::Benchmark ? Options.Repetitions : 1;
  const TBaselineSteps BaselineSteps{
      [this](const std::string& Name) { View.ShowRunning(Name, ""); },
      [this](const TBaselineResult& Baseline) {
        // A baseline without a record is not shown as a failure here, whereas a loaded routine
        // without one adds to the failures below.
        View.AddRow(BaselineConsoleLine(Baseline), Baseline.Record && IsFailure(*Baseline.Record));
      }};
  // The condition holds the --baselines test, so without the flag no round runs. Three repetitions
  // put three rounds one after another into the result.
  for (int R = 0; Options.Baselines && R < BaselineRounds; ++R) {
    std::vector<TBaselineResult> Round = RunBaselines(Core, Kind, BaselineSteps);
    Result.Baselines.insert(Result.Baselines.end(), Round.begin(), Round.end());
  }
  // Loaded routines: validated each in a child process; timed, each run in
  // a child of its own, only when they passed.
  const TLoadedSteps LoadedSteps{[this](const std::string& Name, const std::string& Status) {
                                   View.ShowRunning(Name, Status);
                                 },
                                 [this](const TLoadedResult& Loaded) {
                                   View.AddRow(LoadedConsoleLine(Loaded, false),
                                               LoadedFailed(Loaded));
                                 },
                                 [this](const std::string& FailureText) {
                                   if (View.ShowErrorDialogChecked())
                                     View.MessageBox("Error", FailureText);
                                 },
                                 [this](const std::string& Line) { View.WriteLine(Line); }};
  // The two kinds exclude each other, and an align check runs no loaded routine, so Loaded then
  // stays empty.
  if (Kind == TJobKind::Validation) {
    Result.Loaded = ValidateLoaded(Options.Load, Loaded(), LoadedSteps);
  }
  if (Kind == TJobKind::Benchmark) {
    Result.Loaded = BenchmarkLoaded(Options.Load, Loaded(), Options.Repetitions, LoadedSteps);
  }
  // The bar goes before the table: standard output and error may be one terminal.
  View.EndJob();
  if (Kind == TJobKind::AlignCheck) Result.AlignClash = Core.State().AlignClash();
  Result.EntryOffsets = Options.EntryOffsets;
  if (Kind == TJobKind::Benchmark) Result.Analyses = ReadSpreadAnalyses(Core);
  // Only Benchmark sets the load at the start; for the other jobs the report and the summary leave
  // it out.
  if (HostLoad) Result.HostLoad = HostLoad = HostLoadAtEnd(*HostLoad);
  WriteResult(Options.Out, Result);
  // The store gets JSON whatever --format says, and only after the report is out, so a failure to
  // save does not cost the user the result. An align check is not stored.
  if (Store != nullptr && Kind != TJobKind::AlignCheck) {
    Store->Save(JobReporter().Write(Result, TOutputFormat::Json),
                Kind == TJobKind::Validation ? "validate" : "benchmark");
  }
  // The table first, the summary after it: on a terminal the summary stays in view.
  std::cout.flush();
  TJobSummary Closed = Summary(Kind == TJobKind::Benchmark);
  // Failures of loaded routines are added to those of the candidates: one failed candidate and two
  // routines, one of them without a record, give Loaded 2 and Failed 2.
  for (const TLoadedResult& Routine : Result.Loaded) {
    ++Closed.Loaded;
    if (!Routine.Record || IsFailure(*Routine.Record)) ++Closed.Failed;
  }
  if (Kind == TJobKind::AlignCheck) Closed.AlignClash = Result.AlignClash;
  std::string Closing = JobSummaryText(Closed);
  if (Result.Analyses) Closing += SpreadAnalysesText(*Result.Analyses);
  if (Result.HostLoad) Closing += HostLoadText(*Result.HostLoad);
  // pop_back is undefined on an empty string, so this relies on the summary text having at least
  // one character.
  Closing.pop_back();
  View.WriteLine(Closing);
  // A block that could not be written outranks failed candidates: the code is 3 even where ExitFor
  // would give 1. A later repetition that does append leaves the error in place.
  if (!BlockError.empty()) {
    std::cerr << "skavix: error: " << BlockError << '\n';
    return ExitJobError;
  }
  return ExitFor(Result);
}

// Worked out anew at each call from the same filter as the candidates, so the progress total and
// the runs in Finish refer to the same routines.
std::vector<TLoadedRoutine> TConsoleJob::Loaded() const {
  return MatchingLoaded(Options.Load.Routines, Options.Filter);
}

// The jobs the window's buttons run (validate, benchmark, align-check,
// test-case, and sysinfo, which reads the same start-up), on one core with
// the console's view: each ends with its result on standard output (or in
// --output) and its summary on standard error.
#pragma once

#include <memory>
#include <string>

#include "cli/Command.h"
#include "cli/DbCommand.h"
#include "cli/ParserDeclarations.h"
#include "jobs/LoadedRoutines.h"
#include "reporting/ConsoleView.h"
#include "reporting/JobSummary.h"
#include "reporting/ReportExport.h"
#include "session/SkavixCore.h"

struct TJobOptions {
  std::string Filter;
  int Repetitions = 1;
  bool NoFile = false;
  bool Clear = false;
  bool ShowErrors = false;
  int Jobs = 0;  // validate: worker threads, 0 for every processor the process may use
  bool EntryOffsets = false;
  bool Baselines = false;  // the baselines after the candidates
  TOutputOptions Out;
  std::string Db;  // --db: the database the result also goes to
  // --load: routines from shared libraries, after the candidates and baselines
  TLoadOptions Load;
};

// --offsets: the entry and loop-head offsets modulo 64 after the align digit.
void AddOffsetsOption(CLI::App& Command, bool& EntryOffsets);
// --filter, --no-file, --clear, the output options, --offsets and --db.
void AddRunOptions(CLI::App& Command, TJobOptions& Options);

class TConsoleJob {
 public:
  explicit TConsoleJob(const TJobOptions& Opts);

  int Validate();
  int Benchmark();
  int AlignCheck();
  int TestCase();
  int SystemInfo() const;

  // The database the job's result also goes to, if any.
  void StoreIn(TJobStore* Database) { Store = Database; }

 private:
  void Prepare();
  // A job that ends by appending its block to FileName; an error on the way
  // still gets its summary, saying that no block was written.
  template <typename TJob>
  void RunWritingBlock(const std::string& FileName, TResultBlockKind Kind, const TJob& Job);
  // Runs Job; an error that stops it (an interruption aside) gets the
  // summary first, saying that no further block was written.
  template <typename TJob>
  void RunStoppingWithSummary(const TJob& Job);
  // Appends the block; an error writing it is told after the job's report.
  void AppendBlock(const std::string& FileName, TResultBlockKind Kind);
  TSkavixJobs::TVerdictSink ShowVerdict();
  [[nodiscard]] TJobSummary Summary(bool Benchmark) const;
  int Finish(TJobKind Kind);
  [[nodiscard]] std::vector<TLoadedRoutine> Loaded() const;
  // The baselines (with --baselines) and loaded routines a validation or
  // benchmark runs after the candidates, each time.
  [[nodiscard]] int OtherSubjects() const;

  const TJobOptions& Options;
  TConsoleView View;
  TSkavixCore Core;
  std::string BlockError;
  std::string BlockFile;
  int Blocks = 0;
  std::string NoBlockReason;
  // The candidates' rows and failures once they are done; the view's count
  // goes on with the baselines and the loaded routines.
  int CandidatesDone = -1;
  std::optional<THostLoad> HostLoad;  // benchmarks: how busy the host was
  int CandidatesFailed = 0;
  TJobStore* Store = nullptr;
};

// A command that runs one of the window's jobs over the candidates, with
// --load and --db: the options, the libraries loaded first, the database
// reached before the job starts.
class TStoredJobCommand : public ICommand {
 public:
  [[nodiscard]] std::string OutputFile() const override { return Options.Out.Output; }
  void Load() override { LoadLibraries(Options.Load); }
  int Run(char** /*Argv*/) override {
    TConsoleJob Job(Options);
    std::unique_ptr<TJobStore> Store;
    if (!Options.Db.empty()) Store = std::make_unique<TJobStore>(Options.Db);
    Job.StoreIn(Store.get());
    return RunJob(Job);
  }

 protected:
  virtual int RunJob(TConsoleJob& Job) = 0;
  TJobOptions Options;
};

// One subcommand of skavix: its options, declared on the parser, and its run.
// main.cpp holds the table of commands; a new subcommand is one file of this
// folder that defines its maker, and one row of that table.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cli/FormatOption.h"
#include "cli/ParserDeclarations.h"
#include "reporting/ReportExport.h"

enum TExitCode : int {
  ExitOk = 0,
  ExitCandidateFailed = 1,
  ExitUsage = 2,
  ExitJobError = 3,
  ExitInterrupted = 130,
};

class ICommand {
 public:
  ICommand() = default;
  ICommand(const ICommand&) = delete;
  ICommand& operator=(const ICommand&) = delete;
  ICommand(ICommand&&) = delete;
  ICommand& operator=(ICommand&&) = delete;
  virtual ~ICommand() = default;

  // Adds the subcommand and its options to App; the options land in the
  // command's own fields.
  virtual CLI::App* Add(CLI::App& App) = 0;
  // A command that runs on its own, before any library is loaded and
  // without the jobs' handling of errors and interrupts, returns its exit
  // code here; every other command returns none.
  virtual std::optional<int> RunAlone() { return std::nullopt; }
  // Before the run: loads and checks the libraries its --load names
  // (ELoadError for one that does not load).
  virtual void Load() {}
  // Runs the parsed command and returns the exit code. Argv is the
  // program's command line (for the commands that start themselves again).
  virtual int Run(char** Argv) = 0;
  // Tells on standard error that a signal ended the run, and returns the
  // exit code for it.
  virtual int Interrupted() const;
  // The file --output names, for the commands that write their result
  // there; empty: standard output, whose tables fit a terminal's width.
  [[nodiscard]] virtual std::string OutputFile() const { return {}; }
};

// --format and --output of the commands that write a result.
struct TOutputOptions {
  TOutputFormat Format = TOutputFormat::Console;
  std::string Output;
};
// --output FILE.
void AddOutputFileOption(CLI::App& Command, TOutputOptions& Options);
// --format for the formats Reporter writes, and --output.
template <typename TDocument>
void AddOutputOptions(CLI::App& Command, TOutputOptions& Options,
                      const TReporter<TDocument>& Reporter) {
  AddFormatOption(Command, Options.Format, Reporter.Formats());
  AddOutputFileOption(Command, Options);
}
// Text to standard output, or to the --output file.
void WriteText(const TOutputOptions& Options, const std::string& Text);

// skavix: the console front end. Every job runs on the same core as the
// window; each subcommand is one file of this folder (cli/Command.h), and
// this file is their table: it reads the command line, runs the command
// given and turns what escapes it into an exit code.
#include <CLI/CLI.hpp>
#include <array>
#include <iostream>
#include <memory>
#include <string>

#include "cli/Command.h"
#include "cli/HelpTexts.h"
#include "cli/OptionChecks.h"
#include "database/Database.h"
#include "jobs/CostRuns.h"
#include "jobs/LoadedRoutines.h"
#include "jobs/SearchInput.h"
#include "jobs/UsageError.h"
#include "records/JobInterrupted.h"
#include "reporting/CheckedOutput.h"
#include "reporting/ConsoleTable.h"
#include "reporting/ConsoleView.h"
#include "sysinfo/VersionBanner.h"

// The subcommands in the order --help lists them; X(Name) is the command
// that the file NameCommand.cpp makes with MakeNameCommand().
#define SKAVIX_COMMANDS(X) \
  X(List)                  \
  X(Validate)              \
  X(Benchmark)             \
  X(AlignCheck)            \
  X(TestCase)              \
  X(Sysinfo)               \
  X(Search)                \
  X(Verify)                \
  X(Sweep)                 \
  X(Cost)                  \
  X(Precise)               \
  X(Scan)                  \
  X(CheckLoaded)           \
  X(Compare)               \
  X(Db)                    \
  X(Completion)

#define SKAVIX_DECLARE_COMMAND(Name) std::unique_ptr<ICommand> Make##Name##Command();
SKAVIX_COMMANDS(SKAVIX_DECLARE_COMMAND)
#undef SKAVIX_DECLARE_COMMAND

namespace {

using TCommandMaker = std::unique_ptr<ICommand> (*)();

#define SKAVIX_COMMAND_MAKER(Name) &Make##Name##Command,
constexpr std::array CommandMakers{SKAVIX_COMMANDS(SKAVIX_COMMAND_MAKER)};
#undef SKAVIX_COMMAND_MAKER

int Run(int argc, char** argv) {
  CLI::App App{"skavix: validate and benchmark the Skavix candidates from the console"};
  App.require_subcommand(1);
  std::string Banner = VersionBanner("skavix");
  Banner.pop_back();  // the parser ends it with its own newline
  App.set_version_flag("--version", Banner, "print the version and the build, then end");

  struct TEntry {
    std::unique_ptr<ICommand> Command;
    CLI::App* Parsed = nullptr;
  };
  std::vector<TEntry> Commands;
  for (const TCommandMaker Make : CommandMakers) {
    TEntry Entry{Make()};
    Entry.Parsed = Entry.Command->Add(App);
    Commands.push_back(std::move(Entry));
  }

  ApplyHelpStyle(App);
  ApplyOptionChecks(App);
  if (const std::optional<std::string> Unknown = UnknownCommandMessage(App, argc, argv)) {
    std::cerr << *Unknown;
    return ExitUsage;
  }
  try {
    App.parse(argc, argv);
  } catch (const CLI::ParseError& Error) {
    const int Code = App.exit(Error);
    return Code == 0 ? ExitOk : ExitUsage;
  }

  for (const TEntry& Entry : Commands) {
    if (!Entry.Parsed->parsed()) continue;
    try {
      // A loaded routine's check in a child process: nothing of the job's own.
      if (const std::optional<int> Code = Entry.Command->RunAlone()) return *Code;
      // Every library is loaded and checked before anything runs, each in a
      // child that a signal ends as it ends the job.
      TConsoleView::CatchInterrupts();
      Entry.Command->Load();
    } catch (const EJobInterrupted&) {
      return Entry.Command->Interrupted();
    } catch (const ELoadError& Error) {
      std::cerr << "skavix: " << Error.what() << '\n';
      return ExitUsage;
    } catch (const CLI::Error& Error) {
      std::cerr << "skavix: " << Error.what() << '\n';
      return ExitUsage;
    } catch (const EUsageError& Error) {
      std::cerr << "skavix: " << Error.what() << '\n';
      return ExitUsage;
    } catch (const std::exception& Error) {
      std::cerr << "skavix: error: " << Error.what() << '\n';
      return ExitJobError;
    }
    // Tables for a person at a terminal fit its width; a file or a pipe gets them whole.
    if (Entry.Command->OutputFile().empty()) SetConsoleWidth(StandardOutputColumns());
    try {
      return Entry.Command->Run(argv);
    } catch (const CLI::Error& Error) {
      std::cerr << "skavix: " << Error.what() << '\n';
      return ExitUsage;
    } catch (const EUsageError& Error) {
      std::cerr << "skavix: " << Error.what() << '\n';
      return ExitUsage;
    } catch (const EDatabaseError& Error) {
      std::cerr << "skavix: " << Error.what() << '\n';
      return Error.ExitCode;
    } catch (const EValgrindMissing& Error) {
      std::cerr << "skavix: " << Error.what() << '\n';
      return ExitUsage;
    } catch (const EInputError& Error) {
      std::cerr << "skavix: " << Error.what() << '\n';
      return ExitUsage;
    } catch (const EJobInterrupted&) {
      if (TConsoleView::InterruptSignal() == 0) {
        // Standard output lost its reader: the cause is told at the end.
        std::cerr << "skavix: the job stopped: nobody reads standard output any more; no "
                     "results were written\n";
        return ExitJobError;
      }
      return Entry.Command->Interrupted();
    } catch (const std::exception& Error) {
      // A failed standard output is told once, with its cause, at the end.
      if (!StandardOutputFailed()) std::cerr << "skavix: error: " << Error.what() << '\n';
      return ExitJobError;
    }
  }
  return ExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  InstallCheckedStandardOutput();
  int Code = ExitJobError;
  try {
    Code = Run(argc, argv);
  } catch (const std::exception& Error) {
    std::cerr << "skavix: error: " << Error.what() << '\n';
  } catch (...) {
    std::cerr << "skavix: unknown error\n";
  }
  const std::string OutputError = FinishStandardOutput();
  // After a signal the output's fate (a hung-up terminal fails every write)
  // does not change what ended the program.
  if (OutputError.empty() || TConsoleView::InterruptSignal() != 0) return Code;
  std::cerr << "skavix: error: standard output not written: " << OutputError << '\n';
  return ExitJobError;
}

// skavix search: calls candidates directly on one case or on a batch of
// cases, one column per candidate.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/LoadOptions.h"
#include "cli/OptionParser.h"
#include "jobs/LoadedRoutines.h"
#include "jobs/NameFilter.h"
#include "jobs/SearchInput.h"
#include "jobs/SearchRoutines.h"
#include "platform/AccessFaultGuard.h"
#include "records/JobInterrupted.h"
#include "reporting/CheckedOutput.h"
#include "reporting/ConsoleView.h"

namespace {

struct TSearchOptions {
  std::string Filter;
  std::vector<std::string> Candidates;
  bool Hex = false;
  std::string Batch;
  std::string Workload;  // --workload: a workload file, read whole within its bounds
  std::vector<std::string> Case;
  TLoadOptions Load;  // --load: routines from shared libraries
};

// One call of a routine; an error inside it (an access fault included) is
// reported instead of a position.
std::string CallCandidate(const TSearchRoutine& Routine, const TSearchCase& Case, bool& Failed) {
  try {
    if (Routine.Host) return std::to_string(Routine.Host->Call(Case.SubStr, Case.S, Case.Offset));
    const TString Sub(Case.SubStr);
    const TString Str(Case.S);
    return std::to_string(GuardedCall(Routine.Function, Sub.Value(), Str.Value(), Case.Offset));
  } catch (const EWorkerWait& Error) {
    if (Error.Stopped()) throw EJobInterrupted();
    Failed = true;
    std::cerr << "skavix: " << Routine.Name << ": " << Error.what() << '\n';
    return "error";
  } catch (const std::exception& Error) {
    Failed = true;
    std::cerr << "skavix: " << Routine.Name << ": " << Error.what() << '\n';
    return "error";
  }
}

// Between calls and while the batch is read, SIGINT, SIGTERM and SIGHUP end
// the search (exit 128 + the signal).
void StopWhenAsked() {
  if (TConsoleView::InterruptRequested()) throw EJobInterrupted();
  if (StandardOutputFailed()) throw EOutputError("standard output failed");
}

// Runs Each on every case of the batch (a file, or - for standard input) as
// its line is read; what Each printed goes out before every read that may wait.
void ForEachBatchCase(const std::string& Batch,
                      const std::function<void(const TSearchCase&)>& Each) {
  const auto Poll = [] {
    std::cout.flush();
    StopWhenAsked();
  };
  if (Batch == "-") {
    ReadBatchCases(STDIN_FILENO, "standard input", Each, Poll);
    return;
  }
  int Fd = -1;
  do {
    Fd = open(Batch.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);  // a FIFO waits for its writer
    StopWhenAsked();
  } while (Fd < 0 && errno == EINTR);
  if (Fd < 0) throw EInputError("cannot read batch file " + Batch + ": " + std::strerror(errno));
  try {
    ReadBatchCases(Fd, Batch, Each, Poll);
    close(Fd);
  } catch (...) {
    close(Fd);
    throw;
  }
}

// One output line per case, printed as the batch is read: memory stays
// bounded on an endless input, and a bad line stops the search there (the
// lines before it are answered). The header comes with the first answer,
// so a batch whose first case is bad prints nothing.
bool SearchBatch(const std::function<void(const std::function<void(const TSearchCase&)>&)>& ForEach,
                 const std::vector<TSearchRoutine>& Routines) {
  bool Failed = false;
  bool HeaderShown = false;
  const auto Header = [&] {
    if (HeaderShown) return;
    HeaderShown = true;
    std::cout << "line";
    for (const TSearchRoutine& Routine : Routines) std::cout << '\t' << Routine.Name;
    std::cout << '\n';
  };
  ForEach([&](const TSearchCase& Case) {
    StopWhenAsked();
    Header();
    std::cout << Case.LineNumber;
    for (const TSearchRoutine& Routine : Routines) {
      std::cout << '\t' << CallCandidate(Routine, Case, Failed);
    }
    std::cout << '\n';
  });
  Header();
  return Failed;
}

// What the loaded routines wrote to their output, on standard error.
void TellHostOutput(const std::vector<TSearchRoutine>& Routines) {
  for (const TSearchRoutine& Routine : Routines) {
    if (!Routine.Host) continue;
    const std::string Output = Routine.Host->OutputExcerpt();
    if (!Output.empty()) {
      std::cerr << "skavix: " << Routine.Name << " wrote to its output in its process: " << Output
                << '\n';
    }
  }
}

int Search(const TSearchOptions& Options) {
  const std::vector<TSearchRoutine> Routines =
      SearchRoutines(Options.Candidates, Options.Filter, Options.Load);
  const auto Told = [&Routines](int Code) {
    TellHostOutput(Routines);
    return Code;
  };
  if (!Options.Batch.empty() || !Options.Workload.empty()) {
    if (!Options.Case.empty() || (!Options.Batch.empty() && !Options.Workload.empty())) {
      throw CLI::ValidationError("search",
                                 "give one of --batch, --workload or SUBSTR STRING OFFSET");
    }
    if (!Options.Workload.empty()) {
      const std::vector<TSearchCase> Cases = ReadWorkloadCases(Options.Workload);
      const auto Each = [&Cases](const std::function<void(const TSearchCase&)>& Take) {
        for (const TSearchCase& Case : Cases) Take(Case);
      };
      return Told(SearchBatch(Each, Routines) ? ExitCandidateFailed : ExitOk);
    }
    const auto Each = [&Options](const std::function<void(const TSearchCase&)>& Take) {
      ForEachBatchCase(Options.Batch, Take);
    };
    return Told(SearchBatch(Each, Routines) ? ExitCandidateFailed : ExitOk);
  }
  if (Options.Case.size() != 3) {
    throw CLI::ValidationError("search", "expected SUBSTR STRING OFFSET");
  }
  TSearchCase Case;
  Case.SubStr = Options.Hex ? ParseHexBytes(Options.Case[0], "substring") : Options.Case[0];
  Case.S = Options.Hex ? ParseHexBytes(Options.Case[1], "string") : Options.Case[1];
  Case.Offset = ParseOffset(Options.Case[2], "argument");
  bool Failed = false;
  for (const TSearchRoutine& Routine : Routines) {
    std::cout << Routine.Name << '\t' << CallCandidate(Routine, Case, Failed) << '\n';
  }
  return Told(Failed ? ExitCandidateFailed : ExitOk);
}

class TSearchCommand final : public ICommand {
 public:
  CLI::App* Add(CLI::App& App) override {
    CLI::App* Command = AddSubcommand(App, "search", "call candidates on one or more cases");
    Command->add_option("--candidate", Options.Candidates, "a candidate by name (repeatable)")
        ->type_name("NAME")
        ->allow_extra_args(false);
    Command->add_option("--filter", Options.Filter, "the candidates whose names match REGEX")
        ->type_name("REGEX");
    Command->add_flag("--hex", Options.Hex, "SUBSTR and STRING are hexadecimal bytes");
    Command
        ->add_option("--batch", Options.Batch,
                     "FILE (or - for standard input) of lines \"HEXSUB HEXSTRING OFFSET\" or "
                     "\"text<TAB>SUBSTR<TAB>STRING<TAB>OFFSET\"")
        ->type_name("FILE");
    Command
        ->add_option("--workload", Options.Workload,
                     "the cases of a workload FILE (the lines of --batch, read whole within the "
                     "bounds of every --workload)")
        ->type_name("FILE");
    Command->add_option("case", Options.Case, "SUBSTR STRING OFFSET")->type_name("TEXT");
    AddLoadOptions(*Command, Options.Load, true);
    return Command;
  }

  void Load() override { LoadLibraries(Options.Load); }
  int Run(char** /*Argv*/) override { return Search(Options); }

  // The search ends as a signal asks: 128 + its number.
  int Interrupted() const override {
    std::cerr << "skavix: interrupted\n";
    return 128 + TConsoleView::InterruptSignal();
  }

 private:
  TSearchOptions Options;
};

}  // namespace

std::unique_ptr<ICommand> MakeSearchCommand() {
  return std::make_unique<TSearchCommand>();
}

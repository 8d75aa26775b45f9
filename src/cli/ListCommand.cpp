// skavix list: index, name and align digit of every candidate (or the
// baselines).
#include <iostream>
#include <optional>

#include "cli/Command.h"
#include "cli/ConsoleJob.h"
#include "cli/LoadOptions.h"
#include "cli/OptionParser.h"
#include "jobs/BaselineRuns.h"
#include "jobs/Listing.h"
#include "jobs/LoadedRoutines.h"
#include "reporting/ConsoleTable.h"

namespace {

// Add binds the fields to the options, so the object must outlive the parsing. Load then fills
// LoadOptions.Routines, which Run reads, so it has to come before Run.
class TListCommand final : public ICommand {
 public:
  CLI::App* Add(CLI::App& App) override {
    CLI::App* Command =
        AddSubcommand(App, "list", "index, name and align digit of every candidate");
    AddOffsetsOption(*Command, EntryOffsets);
    AddLoadOptions(*Command, LoadOptions, true);
    Command->add_flag("--baselines", Baselines, "list the baselines instead of the candidates");
    return Command;
  }

  void Load() override { LoadLibraries(LoadOptions); }

  int Run(char** /*Argv*/) override {
    // The baselines replace the candidates, but the loaded routines follow either list.
    if (Baselines) {
      std::cout << FitProse(BaselineListText(EntryOffsets), ConsoleWidth(), 4);
      if (!LoadOptions.Routines.empty()) std::cout << LoadedListText(LoadOptions.Routines);
      return ExitOk;
    }
    for (const TListedCandidate& Entry : ListedCandidates(EntryOffsets)) {
      std::cout << Entry.Index << '\t' << Entry.Name << '\t' << Entry.Align;
      // --offsets adds two columns; a candidate without a loop head shows "-", so that each line
      // keeps five fields.
      if (EntryOffsets) {
        std::cout << '\t' << Entry.EntryOffset << '\t'
                  << (Entry.LoopHead ? std::to_string(*Entry.LoopHead) : "-");
      }
      std::cout << '\n';
    }
    // The test keeps the heading of LoadedListText from appearing over an empty list.
    if (!LoadOptions.Routines.empty()) std::cout << LoadedListText(LoadOptions.Routines);
    return ExitOk;
  }

 private:
  bool EntryOffsets = false;
  bool Baselines = false;
  TLoadOptions LoadOptions;
};

}  // namespace

std::unique_ptr<ICommand> MakeListCommand() {
  return std::make_unique<TListCommand>();
}

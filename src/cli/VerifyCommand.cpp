#include "cli/VerifyCommand.h"

#include <iostream>

#include "cli/ConsoleView.h"
#include "cli/NameFilter.h"
#include "measurement/Registry.h"
#include "validation/Verify.h"
#include "view/JobInterrupted.h"

CLI::App* AddVerifyCommand(CLI::App& App, TVerifyCommandOptions& Options) {
  CLI::App* Command =
      App.add_subcommand("verify",
                         "check candidates harder than validation: edge cases, every byte in every "
                         "position, random cases, against guard pages");
  Command->add_option("--filter", Options.Filter, "only the candidates whose names match REGEX");
  Command
      ->add_option("--cases", Options.Cases,
                   "random cases per candidate (default: about one second's worth)")
      ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{1} << 40));
  Command->add_option("--seed", Options.Seed, "seed of the random cases (default 1)");
  return Command;
}

int RunVerifyCommand(const TVerifyCommandOptions& Options) {
  TVerifyOptions Verify;
  Verify.Seed = Options.Seed;
  if (Options.Cases > 0) Verify.Cases = Options.Cases;
  const auto Poll = [] {
    if (TConsoleView::InterruptRequested()) throw EJobInterrupted();
  };
  bool AnyFailed = false;
  for (const int Index : MatchingIndexes(Options.Filter)) {
    const TCandidateEntry& Entry = CandidateTable[static_cast<std::size_t>(Index)];
    const TVerifyResult Result = VerifyCandidate(Entry.Function, Verify, Poll);
    AnyFailed = AnyFailed || !Result.Passed();
    std::cout << Entry.Name << '\t' << AlignDigit(Entry.Function) << '\t'
              << VerifyResultText(Result, Verify) << std::endl;
  }
  return AnyFailed ? 1 : 0;
}

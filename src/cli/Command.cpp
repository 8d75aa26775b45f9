/*
 * Holds what the subcommands share: the message and exit code after an interruption, the --output
 * option, and the choice between that file and std::cout, which an empty name selects.
 */
#include "cli/Command.h"

#include <iostream>

#include "cli/CheckedOutput.h"

int ICommand::Interrupted() const {
  std::cerr << "\nskavix: interrupted; no results were written\n";
  return ExitInterrupted;
}

void AddOutputFileOption(CLI::App& Command, TOutputOptions& Options) {
  Command.add_option("--output", Options.Output, "write the formatted result to FILE")
      ->type_name("FILE");
}

void WriteText(const TOutputOptions& Options, const std::string& Text) {
  if (Options.Output.empty()) {
    std::cout << Text;
    return;
  }
  WriteOutputFile(Options.Output, Text);
}

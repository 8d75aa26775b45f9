/*
 * Gives the commands their shared pieces: subcommands and --output are declared on the parser
 * first, and after the run WriteText sends the finished text to standard output or the named file.
 */
#include "cli/Command.h"

#include <CLI/CLI.hpp>
#include <iostream>

#include "cli/OptionParser.h"
#include "reporting/CheckedOutput.h"

int ICommand::Interrupted() const {
  std::cerr << "\nskavix: interrupted; no results were written\n";
  return ExitInterrupted;
}

void AddOutputFileOption(CLI::App& Command, TOutputOptions& Options) {
  Command.add_option("--output", Options.Output, "write the formatted result to FILE")
      ->type_name("FILE");
}

void WriteText(const TOutputOptions& Options, const std::string& Text) {
  // An empty name is no error; it selects standard output.
  if (Options.Output.empty()) {
    std::cout << Text;
    return;
  }
  WriteOutputFile(Options.Output, Text);
}

CLI::App* AddSubcommand(CLI::App& App, const std::string& Name, const std::string& Description) {
  return App.add_subcommand(Name, Description);
}

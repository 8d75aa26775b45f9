#include "cli/Command.h"

#include <iostream>

#include "cli/CheckedOutput.h"

int ICommand::Interrupted() const {
  std::cerr << "\nskavix: interrupted; no results were written\n";
  return ExitInterrupted;
}

void AddOutputOptions(CLI::App& Command, TOutputOptions& Options) {
  Command.add_option("--format", Options.Format, "console (the default), csv or json")
      ->type_name("FORMAT")
      ->check(CLI::IsMember({"console", "csv", "json"}));
  Command.add_option("--output", Options.Output, "write the formatted result to FILE")
      ->type_name("FILE");
}

TOutputFormat FormatOf(const std::string& Name) {
  if (Name == "csv") return TOutputFormat::Csv;
  if (Name == "json") return TOutputFormat::Json;
  return TOutputFormat::Console;
}

void WriteText(const TOutputOptions& Options, const std::string& Text) {
  if (Options.Output.empty()) {
    std::cout << Text;
    return;
  }
  WriteOutputFile(Options.Output, Text);
}

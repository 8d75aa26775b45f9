// --format of a command: the one parser of its value and the option that
// takes it, for the formats the command's reporter writes.
#pragma once

#include <string>
#include <vector>

#include "cli/ParserDeclarations.h"
#include "reporting/OutputFormat.h"

// The one parser of --format: the format called Name if it is one of
// Accepted (the formats Command writes). Any other name, a known format the
// command does not write included, raises CLI::ValidationError with the
// accepted names (a usage error, exit 2).
TOutputFormat ParseFormat(const std::string& Name, const std::vector<TOutputFormat>& Accepted,
                          const std::string& Command);

// --format of Command, for the formats Accepted (the first the default);
// Format holds the one parsed. MarkDefault: the help says which is the
// default.
void AddFormatOption(CLI::App& Command, TOutputFormat& Format,
                     const std::vector<TOutputFormat>& Accepted, bool MarkDefault = true);

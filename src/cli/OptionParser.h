// The parser's commands and options (CLI11's App without its help formatter
// and its configuration reader, which the units that format the help
// compile) for the units that declare options. A subcommand is made with
// AddSubcommand, never App::add_subcommand: making an App here would compile
// the formatter and the reader into every command's unit again.
#pragma once

#include <CLI/App.hpp>
#include <string>

// App's new subcommand Name, described so in the help.
CLI::App* AddSubcommand(CLI::App& App, const std::string& Name, const std::string& Description);

// The help of skavix in one style, kept in one place: every option's value
// named by what it is (REGEX, FILE, FORMAT, N, SECONDS, PERCENT, ...), its
// default said, one example per command, and a clear word on a command that
// does not exist.
#pragma once

#include <optional>
#include <string>

#include "cli/ParserDeclarations.h"

// Gives every option of App and its commands its value's name and default in
// the help, and every command its example. Call once, after every command
// and option is added.
void ApplyHelpStyle(CLI::App& App);

// The message for a first word that is no command of App ("skavix
// frobnicate"), or none when the first word is a command or an option.
[[nodiscard]] std::optional<std::string> UnknownCommandMessage(const CLI::App& App, int Argc,
                                                               char** Argv);

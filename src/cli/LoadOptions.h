// --load and its limits, for every command that runs the user's routines.
#pragma once

#include "cli/ParserDeclarations.h"
#include "jobs/LoadedRoutines.h"

// --load LIB.so (repeatable), and with Limits --timeout SECONDS and
// --memory-limit MIB. A child's run stops when the console is interrupted.
void AddLoadOptions(CLI::App& Command, TLoadOptions& Options, bool Limits);

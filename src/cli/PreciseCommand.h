// skavix precise: the candidates measured in interleaved rounds with
// confidence intervals.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/OptionChecks.h"
#include "cli/ParserDeclarations.h"
#include "jobs/LoadedRoutines.h"
#include "jobs/PreciseRuns.h"
#include "reporting/PlainProgress.h"
#include "reporting/PreciseReport.h"

// --address-randomisation off|on of the commands that measure.
void AddAddressRandomisationOption(CLI::App& Command, std::string& Choice);

// --processes N of the commands that measure in precise rounds.
void AddProcessesOption(CLI::App& Command, int& Processes);

// With Choice "off", starts the program again with address randomisation off
// unless it already is; returns only if it is off or cannot be, with the
// reason why not (also told on standard error), empty otherwise.
std::string ApplyAddressRandomisation(const std::string& Choice, char** Argv);

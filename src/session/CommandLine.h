// The command-line switches of the unattended runs.
#pragma once

#include <string>
#include <vector>

// True when one of Arguments is "-" or "/" followed by the letter Switch alone,
// in either case: -b, /B and -B all stand for B, while B, -Bench and --B do not.
[[nodiscard]] bool FindCmdLineSwitch(const std::vector<std::string>& Arguments, char Switch);

// The built skavix run as a user runs it, for the console tests: the
// arguments, and where and how long it runs.
#pragma once

#include <string>
#include <vector>

#include "support/RunProgram.h"

// The database tests' files, which the console's tests read too.
inline const std::string Fixtures = SKAVIX_DB_FIXTURES;

// skavix with Arguments, as Options say.
inline TProgramRun Skavix(const std::vector<std::string>& Arguments,
                          const TProgramOptions& Options) {
  return RunProgram(SKAVIX_CLI_PATH, Arguments, Options);
}

// skavix with Arguments under LC_ALL=C in Folder (the test's own when
// empty), sent SIGINT after InterruptAfterMs when that is above 0.
inline TProgramRun Skavix(const std::vector<std::string>& Arguments, const std::string& Folder = "",
                          int InterruptAfterMs = 0) {
  TProgramOptions Options{"", Folder, {"LC_ALL=C"}, 600};
  Options.InterruptAfterMs = InterruptAfterMs;
  return Skavix(Arguments, Options);
}

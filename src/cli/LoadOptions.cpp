/*
 * Registers --load and, where Limits asks for them, the limits of the child processes, all bound
 * to the caller's TLoadOptions, which must outlive the parsing.
 */
#include "cli/LoadOptions.h"

#include "cli/OptionChecks.h"
#include "cli/OptionParser.h"
#include "reporting/ConsoleView.h"

void AddLoadOptions(CLI::App& Command, TLoadOptions& Options, bool Limits) {
  Options.StopRequested = &TConsoleView::InterruptRequested;
  // Each --load takes one value, so a word after it is not swallowed as a second library.
  Command
      .add_option("--load", Options.Libraries,
                  "load the routines of a shared library built against skavix/routine.h "
                  "(repeatable; PREFIX=LIB.so puts PREFIX_ before their names)")
      ->type_name("LIB.so")
      ->allow_extra_args(false);
  if (Limits) {
    Command
        .add_option("--timeout", Options.TimeoutSeconds,
                    "seconds a loaded routine's check in its child process may take (default 60)")
        ->type_name("SECONDS")
        ->check(FiniteNumber & CLI::Range(0.1, 86400.0));
    // The upper end, 1 << 24 MiB, is 16 TiB.
    Command
        .add_option("--memory-limit", Options.MemoryLimitMiB,
                    "MiB of address space each child process that opens a library may use "
                    "(default 4096)")
        ->type_name("MIB")
        ->check(CLI::Range(64, 1 << 24));
  }
}

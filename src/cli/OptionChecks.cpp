/*
 * Builds the checks CLI11 runs on an option's text as it parses: each gives back an empty string
 * to accept the value, or the message of the usage error. ApplyOptionChecks walks the finished
 * command tree and attaches the pattern and seed checks by option name, while the number checks
 * are constants that commands attach themselves. The two bounded ones go through WithinBounds,
 * which asks FiniteNumber first.
 */
#include "cli/OptionChecks.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <limits>
#include <string>

#include "cli/OptionParser.h"

CLI::Validator NonEmptyPattern() {
  return {[](const std::string& Text) -> std::string {
            return Text.empty() ? "an empty pattern would pick every name: leave the option out "
                                  "to take them all"
                                : "";
          },
          ""};
}

CLI::Validator SeedNumber() {
  return {[](const std::string& Text) -> std::string {
            std::string Rule = "a seed is a whole number from 0 to " +
                               std::to_string(std::numeric_limits<unsigned long long>::max()) +
                               ", not " + Text;
            // The largest seed has 20 digits, so longer text is refused, even if only zeros pad
            // it. The digit test stops signs and spaces, which strtoull would take.
            if (Text.empty() || Text.size() > 20 ||
                Text.find_first_not_of("0123456789") != std::string::npos) {
              return Rule;
            }
            // strtoull sets errno on overflow but does not clear it, so an old ERANGE would refuse
            // a good seed.
            errno = 0;
            (void)std::strtoull(Text.c_str(), nullptr, 10);
            return errno == ERANGE ? Rule : "";
          },
          ""};
}

void ApplyOptionChecks(CLI::App& App) {
  for (CLI::Option* Option : App.get_options()) {
    if (Option->get_name() == "--filter") Option->check(NonEmptyPattern());
    if (Option->get_name() == "--seed") Option->check(SeedNumber());
  }
  // Without a filter, get_subcommands gives only the commands already parsed.
  for (CLI::App* Command : App.get_subcommands([](const CLI::App*) { return true; })) {
    ApplyOptionChecks(*Command);
  }
}

const CLI::Validator FiniteNumber(
    [](const std::string& Text) -> std::string {
      try {
        std::size_t End = 0;
        const double Value = std::stod(Text, &End);
        // stod stops at the first character it cannot use (5x ends at 1 of 2) and reads nan and
        // inf as numbers.
        if (End == Text.size() && std::isfinite(Value)) return {};
      } catch (const std::exception&) {
      }
      return "a finite number is needed, not " + Text.substr(0, 80);
    },
    "NUMBER");

namespace {

// The option's text as a finite number within [Low, High], or the reason it is none.
std::string WithinBounds(const std::string& Text, double Low, double High, bool Open,
                         const char* Bounds) {
  std::string Why = FiniteNumber(Text);
  if (!Why.empty()) return Why;
  const double Value = std::stod(Text);
  // Open leaves the bounds themselves out: 1 fails as a significance level, while 1000 passes as a
  // threshold.
  const bool Inside = Open ? Value > Low && Value < High : Value >= Low && Value <= High;
  return Inside ? std::string() : std::string(Bounds) + ", not " + Text.substr(0, 80);
}

}  // namespace

const CLI::Validator ThresholdPercent(
    [](const std::string& Text) {
      return WithinBounds(Text, 0.0, 1000.0, false, "a percentage from 0 to 1000 is needed");
    },
    "PERCENT");

const CLI::Validator SignificanceLevel(
    [](const std::string& Text) {
      return WithinBounds(Text, 0.0, 1.0, true,
                          "a significance level above 0 and below 1 is needed");
    },
    "P");

// Checks that turn an option's nonsense into a usage error (exit code 2)
// with a message before any work, where the parser would take it silently;
// kept in one place and given to every command that has the option.
#pragma once

#include "cli/ParserDeclarations.h"

// --filter: an empty pattern would match every name, the same as no filter,
// which is never what was meant.
[[nodiscard]] CLI::Validator NonEmptyPattern();

// --seed: a whole number from 0 to 18446744073709551615 in decimal digits.
// The parser would wrap -1 to the largest and cut 2^70 down to it.
[[nodiscard]] CLI::Validator SeedNumber();

// A number that is finite (NaN and infinities refused), for options that
// take one.
extern const CLI::Validator FiniteNumber;

// --threshold of the comparisons (compare, db compare, db check, db
// history): a finite percentage from 0 to 1000.
extern const CLI::Validator ThresholdPercent;
// --alpha of the comparisons: a significance level above 0 and below 1.
extern const CLI::Validator SignificanceLevel;

// Gives every --filter and --seed of App's commands (their commands too) its
// check. Call once, after every command and option is added.
void ApplyOptionChecks(CLI::App& App);

// The --filter option of every subcommand: a regular expression that picks
// names. Patterns are bounded in length and nesting and run on a linear-time
// engine (RE2 syntax), so no pattern can hang or crash the program.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "jobs/UsageError.h"
#include "loaded/RoutineLibrary.h"

namespace re2 {
class RE2;
}

class TNameFilter {
 public:
  static constexpr std::size_t MaxPatternLength = 1024;
  static constexpr int MaxNestingDepth = 32;

  // Raises EUsageError("--filter", ...) for a pattern that is too
  // long, nested too deeply or no regular expression.
  explicit TNameFilter(const std::string& Pattern);
  ~TNameFilter();
  TNameFilter(const TNameFilter&) = delete;
  TNameFilter& operator=(const TNameFilter&) = delete;

  // Whether the pattern matches anywhere in Name.
  [[nodiscard]] bool Matches(std::string_view Name) const;

 private:
  std::unique_ptr<re2::RE2> Expression;
};

// The positions in Names of the names that Filter matches, in the order of
// Names. Raises EUsageError("--filter", "no candidate matches ...")
// when none does.
[[nodiscard]] std::vector<std::size_t> MatchingNames(const std::string& Filter,
                                                     const std::vector<std::string_view>& Names);

// The candidate indexes whose names match Filter, in the window's order (72
// down to 0); the same errors.
[[nodiscard]] std::vector<int> MatchingIndexes(const std::string& Filter);

// The loaded routines whose names Filter matches (all for an empty one).
[[nodiscard]] std::vector<TLoadedRoutine> MatchingLoaded(
    const std::vector<TLoadedRoutine>& Routines, const std::string& Filter);

// The candidate indexes Filter picks (MatchingIndexes), or none when it picks
// none of them but Loaded is not empty; a filter that picks nothing at all
// is the usual error.
[[nodiscard]] std::vector<int> MatchingCandidates(const std::string& Filter,
                                                  const std::vector<TLoadedRoutine>& Loaded);

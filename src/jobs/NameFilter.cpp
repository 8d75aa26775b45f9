/*
 * Compiles a user's regular expression behind two cheap checks and applies it to lists of names.
 * Length is tested first, then nesting, and only a pattern within both bounds reaches RE2; each
 * refusal is an EUsageError that names --filter. The list functions differ in what they do when
 * nothing matches: MatchingNames throws, MatchingLoaded returns an empty list, and
 * MatchingCandidates does one or the other depending on whether there are loaded routines.
 */
#include "jobs/NameFilter.h"

#include <re2/re2.h>

#include "jobs/UsageError.h"
#include "measurement/Registry.h"

namespace {

// The pattern as a message quotes it: at most 80 characters.
std::string ShortenedPattern(const std::string& Pattern) {
  constexpr std::size_t Shown = 80;
  if (Pattern.size() <= Shown) return Pattern;
  return Pattern.substr(0, Shown) + "... (" + std::to_string(Pattern.size()) + " characters)";
}

// The deepest nesting of groups, escapes and bracket expressions skipped.
int NestingDepth(const std::string& Pattern) {
  // For "(a(b))" Depth runs 1, 2, 1, 0 and Deepest ends at 2, while "\(" and "[(]" leave both at
  // 0.
  int Depth = 0;
  int Deepest = 0;
  bool InClass = false;
  for (std::size_t I = 0; I < Pattern.size(); ++I) {
    const char C = Pattern[I];
    if (C == '\\') {
      ++I;
    } else if (InClass) {
      if (C == ']') InClass = false;
    } else if (C == '[') {
      InClass = true;
      // The ^ is stepped over first, so that in "[^]a]" the ] after it still counts as leading and
      // does not close the class.
      if (I + 1 < Pattern.size() && Pattern[I + 1] == '^') ++I;
      if (I + 1 < Pattern.size() && Pattern[I + 1] == ']') ++I;  // a leading ] is a member
    } else if (C == '(') {
      Deepest = std::max(Deepest, ++Depth);
    } else if (C == ')' && Depth > 0) {
      --Depth;
    }
  }
  return Deepest;
}

}  // namespace

TNameFilter::TNameFilter(const std::string& Pattern) {
  if (Pattern.size() > MaxPatternLength) {
    throw EUsageError("--filter", "longer than " + std::to_string(MaxPatternLength) +
                                      " characters: " + ShortenedPattern(Pattern));
  }
  if (NestingDepth(Pattern) > MaxNestingDepth) {
    throw EUsageError("--filter", "groups nested more than " + std::to_string(MaxNestingDepth) +
                                      " deep: " + ShortenedPattern(Pattern));
  }
  RE2::Options Options;
  // RE2 would otherwise log a bad pattern itself, besides the exception thrown below.
  Options.set_log_errors(false);
  Expression = std::make_unique<re2::RE2>(Pattern, Options);
  if (!Expression->ok()) {
    throw EUsageError("--filter", "not a regular expression: " + ShortenedPattern(Pattern) + " (" +
                                      Expression->error() + ")");
  }
}

// Defined here because the header only declares re2::RE2, and unique_ptr needs the complete type
// to delete it.
TNameFilter::~TNameFilter() = default;

bool TNameFilter::Matches(std::string_view Name) const {
  return RE2::PartialMatch(re2::StringPiece(Name.data(), Name.size()), *Expression);
}

std::vector<std::size_t> MatchingNames(const std::string& Filter,
                                       const std::vector<std::string_view>& Names) {
  const TNameFilter Pattern(Filter);
  std::vector<std::size_t> Matches;
  for (std::size_t I = 0; I < Names.size(); ++I) {
    if (Pattern.Matches(Names[I])) Matches.push_back(I);
  }
  if (Matches.empty()) {
    throw EUsageError("--filter", "no candidate matches " + ShortenedPattern(Filter));
  }
  return Matches;
}

std::vector<int> MatchingIndexes(const std::string& Filter) {
  std::vector<std::string_view> Names;
  for (int I = CandidateCount - 1; I >= 0; --I) {
    Names.emplace_back(CandidateTable[static_cast<std::size_t>(I)].Name);
  }
  std::vector<int> Indexes;
  for (const std::size_t Position : MatchingNames(Filter, Names)) {
    // Names was filled from the last candidate down, so a position is turned back into an index:
    // with 73 candidates, position 0 is index 72 and position 72 is index 0.
    Indexes.push_back(CandidateCount - 1 - static_cast<int>(Position));
  }
  return Indexes;
}

std::vector<TLoadedRoutine> MatchingLoaded(const std::vector<TLoadedRoutine>& Routines,
                                           const std::string& Filter) {
  if (Filter.empty()) return Routines;
  const TNameFilter Pattern(Filter);
  std::vector<TLoadedRoutine> Matches;
  for (const TLoadedRoutine& Routine : Routines) {
    if (Pattern.Matches(Routine.Name)) Matches.push_back(Routine);
  }
  return Matches;
}

std::vector<int> MatchingCandidates(const std::string& Filter,
                                    const std::vector<TLoadedRoutine>& Loaded) {
  try {
    return MatchingIndexes(Filter);
  } catch (const EUsageError&) {
    // A bad pattern and a filter without matches arrive as the same exception type. With nothing
    // loaded either one is passed on; otherwise building the filter again throws for the bad
    // pattern only, and the lack of matches becomes an empty list.
    if (Loaded.empty()) throw;
    const TNameFilter Pattern(Filter);  // a bad pattern is still refused
    return {};
  }
}

/*
 * Finds where a copy's loop begins by looking up its routine in the program's symbols and
 * collecting the loop-head labels inside that routine. The symbols are read once, on first use,
 * into an index that later searches share. A search that fails part-way returns what it has filled
 * in so far.
 */
#include "measurement/LoopHeadOffsets.h"

#include <algorithm>
#include <map>

#include "candidates/LoopHeadMarks.h"
#include "platform/ElfFile.h"

namespace {

struct TRoutineSpan {
  std::uint64_t Address;
  std::uint64_t Size;
};

struct TSymbolIndex {
  // A multimap keeps functions of the same name apart, so that FindLoopHeads can refuse an
  // ambiguous name instead of picking one.
  std::multimap<std::string, TRoutineSpan, std::less<>> Routines;
  std::vector<std::uint64_t> Labels;  // sorted
};

const TSymbolIndex& SymbolIndex() {
  static const TSymbolIndex Index = [] {
    TSymbolIndex Result;
    const std::string_view Prefix = LoopHeadLabelPrefix;
    for (const TProgramSymbol& Symbol : ProgramSymbols()) {
      if (Symbol.IsFunction) {
        Result.Routines.emplace(Symbol.Name, TRoutineSpan{Symbol.Address, Symbol.Size});
      } else if (std::string_view(Symbol.Name).substr(0, Prefix.size()) == Prefix) {
        Result.Labels.push_back(Symbol.Address);
      }
    }
    // FindLoopHeads searches the labels by bisection, which needs them in ascending order.
    std::sort(Result.Labels.begin(), Result.Labels.end());
    return Result;
  }();
  return Index;
}

}  // namespace

TLoopHeadSearch FindLoopHeads(std::string_view CopyName) {
  TLoopHeadSearch Search;
  const std::size_t Cut = CopyName.rfind('_');
  if (Cut == std::string_view::npos) return Search;
  const std::string_view Algorithm = CopyName.substr(0, Cut);
  const auto* const Place =
      std::find_if(LoopHeadPlaces.begin(), LoopHeadPlaces.end(),
                   [&](const TLoopHeadPlace& P) { return Algorithm == P.Algorithm; });
  if (Place == LoopHeadPlaces.end()) return Search;
  // Cut points at the underscore, so the suffix keeps it: copy "Foo_b" with inner routine "Bar" is
  // looked up as "Bar_b".
  Search.Routine = Place->Routine == nullptr
                       ? std::string(CopyName)
                       : std::string(Place->Routine) + std::string(CopyName.substr(Cut));
  const TSymbolIndex& Index = SymbolIndex();
  if (Index.Routines.count(Search.Routine) != 1) return Search;
  const TRoutineSpan Span = Index.Routines.find(Search.Routine)->second;
  Search.RoutineAddress = Span.Address;
  const auto First = std::lower_bound(Index.Labels.begin(), Index.Labels.end(), Span.Address);
  // The range excludes its end: at address 4096 with size 100, a label at 4196 belongs to whatever
  // follows.
  const auto End = std::lower_bound(First, Index.Labels.end(), Span.Address + Span.Size);
  Search.Labels.assign(First, End);
  return Search;
}

std::optional<int> LoopHeadOffset64(std::string_view CopyName) {
  const TLoopHeadSearch Search = FindLoopHeads(CopyName);
  if (Search.Labels.size() != 1) return std::nullopt;
  return static_cast<int>(Search.Labels.front() % 64);
}

// What the benchmark programs share: the view that shows nothing
// (TQuietView) and the candidates named on the command line.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "measurement/Registry.h"
#include "session/SkavixCore.h"
#include "view/MainView.h"

// The registry indexes of the names argv[First] .. argv[argc - 1]; nothing
// (after a message) when one names no candidate.
inline std::optional<std::vector<int>> NamedCandidates(int First, int argc, char** argv) {
  std::vector<int> Indexes;
  for (int Arg = First; Arg < argc; ++Arg) {
    const int Index = CandidateIndexOf(argv[Arg]);
    if (Index < 0) {
      std::fprintf(stderr, "unknown candidate %s\n", argv[Arg]);
      return std::nullopt;
    }
    Indexes.push_back(Index);
  }
  return Indexes;
}

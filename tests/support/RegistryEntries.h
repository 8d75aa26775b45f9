// The candidate registry as test parameters: the indexes of entries picked
// by name, and each entry's name as the name of its test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "measurement/Registry.h"

// The indexes of the entries whose names contain Part, in radio order.
inline std::vector<int> EntriesNamed(const std::string& Part) {
  std::vector<int> Indexes;
  for (int I = 0; I < CandidateCount; ++I) {
    if (std::string(CandidateTable[static_cast<std::size_t>(I)].Name).find(Part) !=
        std::string::npos) {
      Indexes.push_back(I);
    }
  }
  return Indexes;
}

// Test names for parameters that are registry indexes.
inline std::string EntryName(const testing::TestParamInfo<int>& Info) {
  return CandidateTable[static_cast<std::size_t>(Info.param)].Name;
}

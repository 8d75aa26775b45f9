// A subject of a precise run: a routine of the CandidateFunction signature
// (a candidate, a baseline, a sweep copy, a loaded routine) with its name,
// its kind and where it lies in the program.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "contract/Candidate.h"

enum class TSubjectKind { Candidate, Baseline, Sweep, Loaded };

// "candidate", "baseline", "sweep", "loaded"; and back (nothing for an unknown text).
const char* SubjectKindName(TSubjectKind Kind);
std::optional<TSubjectKind> SubjectKindFromName(const std::string& Name);

struct TPreciseSubject {
  std::string Name;
  TSubjectKind Kind = TSubjectKind::Candidate;
  char AlignDigit = '0';                // entry address modulo 16, one hexadecimal digit
  std::optional<int> EntryOffsetMod64;  // entry address modulo 64, where known
  CandidateFunction Function = nullptr;
  std::optional<int> LoopHeadOffsetMod64;  // head of the hottest loop modulo 64, where known
  std::string Library{};                   // kind loaded: the shared library it came from, as given
  bool KeepsContract = true;  // false: its timed answers are not held to the reference's
};

// A routine as a subject: its align digit, entry offset and loop head
// (where one is known) from where it lies in this program.
TPreciseSubject PlacedSubject(std::string Name, TSubjectKind Kind, CandidateFunction Function);

// The candidate table's entries 0 .. 72 as subjects (digit and offset from
// their entry addresses).
std::vector<TPreciseSubject> CandidateSubjects(const std::vector<int>& Indexes);

// Name without its copy suffix "_a" .. "_d", or the whole name.
std::string CopyGroupName(const std::string& Name);

// Loading routines from shared libraries built against skavix/routine.h.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "contract/Candidate.h"

// A library that cannot be used: the message names the library and the cause.
class ELoadError : public std::runtime_error {
 public:
  explicit ELoadError(const std::string& Message) : std::runtime_error(Message) {}
};

// One --load argument: a library path, and the prefix its routines' names
// get ("PREFIX=PATH"; none for a plain path).
struct TLoadRequest {
  std::string Path;
  std::string Prefix;
};

// "PATH" or "PREFIX=PATH" (PREFIX 1 to 31 of [A-Za-z0-9_]; anything else
// before a "=" is part of the path).
TLoadRequest ParseLoadRequest(const std::string& Argument);
// The argument again, as ParseLoadRequest reads it.
std::string LoadArgument(const TLoadRequest& Request);

struct TLoadedRoutine {
  std::string Name;     // with the prefix, if one was asked for
  std::string Library;  // the path as given
  // Only in a process that opened the library: this program's own process
  // never does (a child opens it, and says where the routine lies).
  CandidateFunction Function = nullptr;
  std::string Argument;             // the --load argument of its library
  std::uint32_t Entry = 0;          // its place in its library's table, from 1
  std::uint32_t Entries = 0;        // the table's count
  std::uintptr_t EntryAddress = 0;  // where it lay in the process that opened it
};

// Text in double quotes as a line can show it: at most Most bytes, bytes
// outside printable ASCII (and \ and ") as \xNN, "..." after a cut.
std::string QuotedText(std::string_view Text, std::size_t Most = 80);

// Whether Name is a routine name: 1 to 63 characters of [A-Za-z0-9_].
bool IsRoutineName(std::string_view Name);

// What a name is taken by ("candidate", "baseline"), or nothing.
using TNameOwner = std::function<std::optional<std::string>(std::string_view Name)>;

// Loads the libraries in order and returns their routines in table order.
// The libraries stay loaded for the life of the process. Raises ELoadError
// for a missing file, a file that is no shared library for this machine, a
// library that fails to load, no table, an unknown interface version, an
// empty table, a null entry, name or function, a bad name, or a name that
// Owner says is taken or that an earlier loaded routine has.
std::vector<TLoadedRoutine> LoadRoutineLibraries(const std::vector<TLoadRequest>& Requests,
                                                 const TNameOwner& Owner);

// Refuses Request (ELoadError, as LoadRoutineLibraries does) for the first
// of its routines Added whose name a routine of Earlier has.
void RefuseTakenNames(const std::vector<TLoadedRoutine>& Earlier, const TLoadRequest& Request,
                      const std::vector<TLoadedRoutine>& Added);

// Loading routines from shared libraries built against skavix/routine.h.
#pragma once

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
  CandidateFunction Function = nullptr;
};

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

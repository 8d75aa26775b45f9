// Routines loaded from shared libraries (--load) as subjects of the jobs,
// kind "loaded", beside the candidates and the baselines.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "loaded/RoutineLibrary.h"
#include "measurement/PreciseSubject.h"

// What a built-in name belongs to: "candidate", "baseline" or "sweep copy";
// nothing for a free name.
std::optional<std::string> BuiltInNameOwner(std::string_view Name);

// Loads the --load arguments in order, refusing names the program's own
// routines have (ELoadError).
std::vector<TLoadedRoutine> LoadRoutines(const std::vector<std::string>& Arguments);

TPreciseSubject LoadedSubject(const TLoadedRoutine& Routine);

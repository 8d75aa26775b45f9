// The scan's subjects: the candidates a filter picks (every one when it is
// empty), in the window's order, and with Baselines every baseline that runs
// here after them. A filter that picks only loaded routines (Loaded, those
// it matches) picks no candidate; one that picks nothing is a usage error.
#pragma once

#include <string>
#include <vector>

#include "loaded/RoutineLibrary.h"
#include "measurement/PreciseSubject.h"

std::vector<TPreciseSubject> ScanSubjects(const std::string& Filter, bool Baselines,
                                          const std::vector<TLoadedRoutine>& Loaded = {});

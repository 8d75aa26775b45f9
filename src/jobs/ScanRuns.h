// The scan's subjects: the candidates a filter picks (every one when it is
// empty), in the window's order, and with Baselines every baseline that runs
// here after them.
#pragma once

#include <string>
#include <vector>

#include "measurement/PreciseSubject.h"

std::vector<TPreciseSubject> ScanSubjects(const std::string& Filter, bool Baselines);

// The baselines that run on this machine as subjects of a precise run or an
// instruction count, after the candidates and marked as baselines.
#pragma once

#include <vector>

#include "measurement/PreciseSubject.h"

std::vector<TPreciseSubject> BaselineSubjects();

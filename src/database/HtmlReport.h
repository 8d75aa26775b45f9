// The results database as one self-contained HTML page: a heat map of
// subjects by machine (each cell the time over the best on that machine,
// its figures in a tooltip), the winner and the fastest copy per machine,
// how much placement moves the times, instructions per call where a cost
// run is stored, and every machine's description. Per machine it shows the
// runs of its latest build, the latest run of each kind.
#pragma once

#include <string>

#include "database/Database.h"

std::string HtmlReport(IDatabase& Database);

// The results database as one self-contained HTML page (no script, nothing
// fetched): each measure in views of its own, never mixed: the precise runs'
// medians and Benchmark All's fastest-of-ten scores, each a heat map of
// subjects by machine, every cell the subject's time over the best
// candidate's on that machine (baselines below as references), its figures
// with their units in a tooltip; per machine a trend chart of each
// algorithm over its builds (inline SVG) with the changes found marked and
// listed; the winner and the fastest copy per machine, the sweeps,
// instructions per call where a cost run is stored, every machine and
// every run, linked from the views.
#pragma once

#include <string>

#include "database/Database.h"

std::string HtmlReport(IDatabase& Database);

// The report of a precise run: its context (the machine, the rounds, the
// host's steadiness), the table of every subject's figures, the pairs and
// the copies' effects, as console text, CSV, JSON (the results file) and
// markdown.
#pragma once

#include "measurement/PreciseRun.h"
#include "reporting/OutputFormat.h"

// The writers of a precise run: console text, CSV, JSON (the results file)
// and markdown.
const TReporter<TPreciseRun>& PreciseReporter();

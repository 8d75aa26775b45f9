// skavix scan: every subject over a grid of generated inputs, with the
// winner map.
#pragma once

#include <string>

#include "reporting/OutputFormat.h"
#include "results/ScanFile.h"

// The longest S or SubStr a scan's grid takes, in bytes.
inline constexpr int MaxScanLength = 1 << 24;

// A scan's time: one decimal from 100 up, three from 1, else four.
std::string ScanFigure(double Value);

// The writers of a scan: console text, CSV (one row per subject and point),
// JSON (the scan file) and markdown.
const TReporter<TScanRun>& ScanReporter();

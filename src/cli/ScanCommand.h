// skavix scan: every subject over a grid of generated inputs, with the
// winner map.
#pragma once

#include "measurement/Scan.h"
#include "reporting/OutputFormat.h"

// The longest S or SubStr a scan's grid takes, in bytes.
inline constexpr int MaxScanLength = 1 << 24;

// The writers of a scan: console text, CSV (one row per subject and point),
// JSON (the scan file) and markdown.
const TReporter<TScanRun>& ScanReporter();

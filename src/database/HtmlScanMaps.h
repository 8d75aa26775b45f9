// The HTML report's winner maps: for each machine its latest scan, per
// length of SubStr and letter case a table of match places by lengths of S,
// each cell the fastest subject there in its colour, outlined where others
// tie with it, its figures shown when the mouse is over it (no script).
#pragma once

#include <string>
#include <vector>

#include "database/Catalogue.h"

// Appends the section of the scans Latest (LatestScanOfEachMachine);
// nothing where there is none.
void ScanMapsSection(std::string& H, IDatabase& Database, const std::vector<TStoredRun>& Latest);

// Writes the history fixture's precise runs into a folder, one JSON file
// each, for the report's test in the browser:  skavix_history_fixture FOLDER
#include <fstream>
#include <iostream>

#include "database/HistoryFixture.h"

int main(int Argc, char** Argv) {
  if (Argc != 2) {
    std::cerr << "usage: skavix_history_fixture FOLDER\n";
    return 2;
  }
  for (const THistoryFixtureRun& Run : HistoryFixture()) {
    std::ofstream File(std::string(Argv[1]) + '/' + Run.Name, std::ios::binary);
    File << Run.Json;
    if (!File.flush()) {
      std::cerr << "skavix_history_fixture: cannot write " << Run.Name << '\n';
      return 3;
    }
  }
  return 0;
}

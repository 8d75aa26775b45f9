// The command-line job: started once the window is shown, it deletes the old
// results files (C), runs Benchmark All (B) or else Validate All (V) and then
// asks for the end of the program.
#include "session/CommandLine.h"

#include <algorithm>
#include <cctype>

#include "session/SkavixCore.h"

bool FindCmdLineSwitch(const std::vector<std::string>& Arguments, char Switch) {
  // Single letters compare alike under every locale's case rules, so the C
  // library's locale-aware upper-casing of one byte is enough.
  const int Wanted = std::toupper(static_cast<unsigned char>(Switch));
  return std::ranges::any_of(Arguments, [Wanted](const std::string& Argument) {
    return Argument.size() == 2 && (Argument[0] == '-' || Argument[0] == '/') &&
           std::toupper(static_cast<unsigned char>(Argument[1])) == Wanted;
  });
}

std::optional<int> TSkavixCore::RunCommandLine() {
  if (FindCmdLineSwitch(Data.Arguments, 'C')) JobRunner.DeleteResultFiles();
  const bool Benchmark = FindCmdLineSwitch(Data.Arguments, 'B');
  if (!Benchmark && !FindCmdLineSwitch(Data.Arguments, 'V')) return std::nullopt;

  Data.MainView.PrepareUnattendedRun();
  if (Benchmark) {
    RunAllBenchmarksButtonClick();
  } else {
    ValidateAllButtonClick();
  }
  // An error of the job has left through the handler above and the program
  // stays open; here the results file is written and closed.
  return 0;
}

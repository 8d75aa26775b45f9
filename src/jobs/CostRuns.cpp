#include "jobs/CostRuns.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "jobs/NameFilter.h"
#include "jobs/UsageError.h"
#include "measurement/BaselineSubjects.h"
#include "measurement/LoadedSubjects.h"
#include "measurement/Registry.h"
#include "measurement/Workload.h"
#include "platform/ChildProcess.h"
#include "platform/InstructionCounting.h"
#include "platform/ProgramFile.h"
#include "records/JobInterrupted.h"

namespace {

constexpr std::string_view Prefix = "skavix-cost-";

// A scratch folder for the dump files, removed with everything in it. Its
// name carries this process's id, so that the next run can remove the
// folder of one that was killed before it could (kill -9).
class TDumpFolder {
 public:
  TDumpFolder() {
    const char* Tmp = std::getenv("TMPDIR");
    const std::string Parent = Tmp != nullptr && *Tmp != '\0' ? Tmp : "/tmp";
    RemoveAbandoned(Parent);
    std::string Template =
        Parent + "/" + std::string(Prefix) + std::to_string(getpid()) + "-XXXXXX";
    if (mkdtemp(Template.data()) == nullptr) {
      throw std::runtime_error("cannot make a folder for the counts in " + Template);
    }
    Folder = Template;
  }
  ~TDumpFolder() {
    for (const std::string& Name : Files()) std::remove((Folder + "/" + Name).c_str());
    rmdir(Folder.c_str());
  }
  TDumpFolder(const TDumpFolder&) = delete;
  TDumpFolder& operator=(const TDumpFolder&) = delete;

  [[nodiscard]] const std::string& Path() const { return Folder; }

  // The folders of this user's runs that have ended ("skavix-cost-PID-XXXXXX").
  static void RemoveAbandoned(const std::string& Parent) {
    std::error_code Error;
    for (const std::filesystem::directory_entry& Entry :
         std::filesystem::directory_iterator(Parent, Error)) {
      const std::string Name = Entry.path().filename().string();
      if (Name.rfind(Prefix, 0) != 0) continue;
      const std::size_t Dash = Name.find('-', Prefix.size());
      const std::string Digits = Name.substr(Prefix.size(), Dash - Prefix.size());
      struct stat Status {};
      if (Dash == std::string::npos || Digits.empty() || Digits.size() > 9 ||
          Digits.find_first_not_of("0123456789") != std::string::npos ||
          lstat(Entry.path().c_str(), &Status) != 0 || !S_ISDIR(Status.st_mode) ||
          Status.st_uid != geteuid() || !ProcessHasEnded(std::stol(Digits))) {
        continue;
      }
      std::filesystem::remove_all(Entry.path(), Error);
    }
  }
  [[nodiscard]] std::vector<std::string> Files() const {
    std::vector<std::string> Names;
    DIR* Dir = opendir(Folder.c_str());
    if (Dir == nullptr) return Names;
    while (const dirent* Entry = readdir(Dir)) {
      const std::string Name = Entry->d_name;
      if (Name != "." && Name != "..") Names.push_back(Name);
    }
    closedir(Dir);
    return Names;
  }

 private:
  std::string Folder;
};

// Valgrind's lines in Log, on standard error, without its note about the
// machine's own last-level cache (the simulated one is the --LL asked for).
void PassOnValgrindMessages(const std::string& Log) {
  std::ifstream In(Log);
  std::string Line;
  while (std::getline(In, Line)) {
    if (Line.find("cache found, using its data for the LL simulation") != std::string::npos ||
        Line.find("warning: specified LL cache") != std::string::npos ||
        Line.find("Using LL cache") != std::string::npos) {
      continue;
    }
    std::fprintf(stderr, "%s\n", Line.c_str());
  }
}

std::string ReadWholeFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  if (!In) throw std::runtime_error("cannot read " + Path);
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

}  // namespace

TCostRun MeasureCost(const std::vector<TPreciseSubject>& Subjects,
                     const std::vector<std::string>& Arguments,
                     const std::function<bool()>& StopRequested, const TWorkload* Workload) {
  const std::optional<std::string> Valgrind = FindOnPath("valgrind");
  if (!Valgrind) {
    throw EValgrindMissing(
        "cost counts instructions under Valgrind, and no valgrind is on PATH: install the "
        "Debian package valgrind (apt-get install valgrind)");
  }
  const TDumpFolder Dumps;
  std::vector<std::string> Words = CallgrindOptions(Dumps.Path() + "/cost.out");
  const std::vector<std::string> Options = Words;
  Words.push_back(ProgramFilePath());
  Words.insert(Words.end(), Arguments.begin(), Arguments.end());
  Words.emplace_back("--worker");
  // Valgrind's own messages go to a file of the scratch folder: its note that
  // it found the machine's L3 cache is printed before --LL replaces that
  // cache, and says nothing about the simulation. Anything else it says is
  // passed on.
  const std::string Log = Dumps.Path() + "/valgrind.log";
  Words.insert(Words.begin() + 1, "--log-file=" + Log);
  const int Code = RunChildProcess(*Valgrind, Words, StopRequested);
  PassOnValgrindMessages(Log);
  std::remove(Log.c_str());
  if (StopRequested && StopRequested()) throw EJobInterrupted();
  if (Code != 0) {
    throw std::runtime_error("the counting run under valgrind ended with exit code " +
                             std::to_string(Code));
  }
  std::vector<TCallgrindDump> Parsed;
  for (const std::string& Name : Dumps.Files()) {
    Parsed.push_back(ParseCallgrindDump(ReadWholeFile(Dumps.Path() + "/" + Name)));
  }
  BuildBenchmarkWorkload();  // the calls per pass follow from the workload's tables
  TCostRun Run = AssembleCostRun(Parsed, Subjects, Workload);
  Run.Options = Options;
  Run.Options.pop_back();  // the dump folder changes from run to run
  return Run;
}

std::vector<TPreciseSubject> CostSubjects(const std::vector<int>& Indexes, bool Baselines) {
  std::vector<TPreciseSubject> Subjects = CandidateSubjects(Indexes);
  if (Baselines) {
    const std::vector<TPreciseSubject> Found = BaselineSubjects();
    Subjects.insert(Subjects.end(), Found.begin(), Found.end());
  }
  return Subjects;
}

std::vector<int> CostCandidates(const std::string& Filter,
                                const std::vector<TLoadedRoutine>& Loaded) {
  std::vector<int> Indexes;
  if (Filter.empty()) {
    for (int I = 0; I < CandidateCount; ++I) Indexes.push_back(I);
  } else {
    Indexes = MatchingCandidates(Filter, Loaded);
    std::sort(Indexes.begin(), Indexes.end());
  }
  return Indexes;
}

void CountInCountingRun(std::vector<TPreciseSubject> Subjects,
                        const std::vector<TLoadedRoutine>& Loaded,
                        const std::vector<std::string>& LoadedNames, const TWorkload* Workload) {
  if (!RunningUnderValgrind()) {
    throw EUsageError("--worker", "is the counting run, which runs only under valgrind");
  }
  // The loaded routines the parent validated, in its order.
  for (const std::string& Name : LoadedNames) {
    const auto Routine = std::ranges::find(Loaded, Name, &TLoadedRoutine::Name);
    if (Routine != Loaded.end()) Subjects.push_back(LoadedSubject(*Routine));
  }
  CountSubjectsInSimulator(Subjects, Workload);
}

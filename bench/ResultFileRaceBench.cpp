// Results files under concurrency and kill -9, as figures:
//   ResultFileRaceBench races N     N races of two processes appending one
//                                   block each to one file: blocks lost
//   ResultFileRaceBench kills N     N writers killed (SIGKILL) at random
//                                   moments: torn files, temporary files left
//                                   and, after one more write, still left
// Each run works in a fresh folder under the current one.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "results/TextFile.h"
#include "sysinfo/SystemInfoUnit.h"

namespace {

namespace fs = std::filesystem;
using Kind = TSkavixJobs::TResultBlockKind;
constexpr const char* FileName = "race.txt";

// Blocks in the file: their first header lines.
int BlockCount() {
  if (!fs::exists(FileName)) return 0;
  const std::vector<std::string> Lines = LoadLinesFromFile(FileName);
  return static_cast<int>(std::count_if(Lines.begin(), Lines.end(), [](const std::string& L) {
    return L.find("] Running \"") != std::string::npos;
  }));
}

// A whole file: every block is two header lines, its report line and the
// empty line, and the bytes end with CR LF CR LF.
bool Whole() {
  if (!fs::exists(FileName)) return true;
  const std::vector<std::string> Lines = LoadLinesFromFile(FileName);
  if (Lines.size() % 4 != 0) return false;
  for (std::size_t I = 0; I < Lines.size(); I += 4) {
    if (Lines[I].find("] Running \"") == std::string::npos || Lines[I + 1].rfind("OS: ", 0) != 0 ||
        Lines[I + 2].rfind("writer\t", 0) != 0 || !Lines[I + 3].empty()) {
      return false;
    }
  }
  return true;
}

int TemporaryFiles() {
  int Count = 0;
  for (const auto& Entry : fs::directory_iterator(".")) {
    if (Entry.path().filename().string().rfind(std::string(".") + FileName + ".", 0) == 0) ++Count;
  }
  return Count;
}

[[noreturn]] void Writer(int StartFd, int ReadyFd, bool Forever) {
  TQuietView View;
  TSkavixCore Core(View);
  Core.FormCreate();
  Core.Jobs().Report().Add("writer\t" + std::to_string(getpid()));
  if (ReadyFd >= 0) {
    static_cast<void>(ProcessorDescription());  // the clock is measured before the kills
    if (write(ReadyFd, "r", 1) != 1) _exit(2);
  }
  char Go = 0;
  if (StartFd >= 0 && read(StartFd, &Go, 1) != 1) _exit(2);
  // A writer that runs Forever ends only by the signal that kills it.
  do {  // NOLINT(bugprone-infinite-loop)
    Core.Jobs().AppendResultBlock(Kind::Benchmark, FileName);
  } while (Forever);
  _exit(0);
}

pid_t StartWriter(int StartFd, bool Forever, int ReadyFd = -1) {
  const pid_t Pid = fork();
  if (Pid == 0) Writer(StartFd, ReadyFd, Forever);
  return Pid;
}

int Races(int Count) {
  int Lost = 0;
  for (int Race = 0; Race < Count; ++Race) {
    fs::remove(FileName);
    int Start[2];
    if (pipe(Start) != 0) return 2;
    const pid_t A = StartWriter(Start[0], false);
    const pid_t B = StartWriter(Start[0], false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // both ready
    if (write(Start[1], "go", 2) != 2) return 2;                  // and off together
    close(Start[0]);
    close(Start[1]);
    waitpid(A, nullptr, 0);
    waitpid(B, nullptr, 0);
    Lost += 2 - BlockCount();
  }
  std::printf("races %d: blocks lost %d of %d\n", Count, Lost, 2 * Count);
  return Lost == 0 ? 0 : 1;
}

int Kills(int Count) {
  std::mt19937 Generator(12345);
  std::uniform_int_distribution<int> Delay(0, 60000);  // microseconds of writing
  int Torn = 0;
  int MostTemporaries = 0;
  for (int Kill = 0; Kill < Count; ++Kill) {
    int Ready[2];
    if (pipe(Ready) != 0) return 2;
    const pid_t Pid = StartWriter(-1, true, Ready[1]);
    char Byte = 0;
    if (read(Ready[0], &Byte, 1) != 1) return 2;
    close(Ready[0]);
    close(Ready[1]);
    std::this_thread::sleep_for(std::chrono::microseconds(Delay(Generator)));
    kill(Pid, SIGKILL);
    waitpid(Pid, nullptr, 0);
    if (!Whole()) ++Torn;
    MostTemporaries = std::max(MostTemporaries, TemporaryFiles());
  }
  const int BlocksBefore = BlockCount();
  const pid_t Last = StartWriter(-1, false);
  waitpid(Last, nullptr, 0);
  const bool Grew = BlockCount() == BlocksBefore + 1;
  std::printf(
      "kills %d: torn files %d, temporary files at most %d after a kill, %d after the next "
      "write; %d blocks, next write appended %s\n",
      Count, Torn, MostTemporaries, TemporaryFiles(), BlockCount(), Grew ? "one" : "NOT one");
  return Torn == 0 && TemporaryFiles() == 0 && Grew ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s races|kills N\n", argv[0]);
    return 2;
  }
  const std::string Mode = argv[1];
  const int Count = std::atoi(argv[2]);
  const fs::path Folder = fs::absolute("race-" + Mode + "-" + std::to_string(getpid()));
  fs::create_directory(Folder);
  fs::current_path(Folder);
  setenv("LC_ALL", "C", 1);
  const int Code = Mode == "races" ? Races(Count) : Kills(Count);
  fs::current_path(Folder.parent_path());
  fs::remove_all(Folder);
  return Code;
}

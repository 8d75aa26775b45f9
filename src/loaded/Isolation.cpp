/*
 * Runs a program as a confined child and turns the way it ended into one TEnd case and a readable
 * reason. RunIsolated uses two temporary files: a named one, whose path the child gets for its
 * answer, and a nameless one that takes its output. Both are read once the child is done and go
 * when the function returns. The functions that word a result work from the TIsolatedRun alone.
 */
#include "loaded/Isolation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "loaded/ReadOnlyArguments.h"
#include "loaded/RoutineLibrary.h"
#include "platform/ChildProcess.h"
#include "platform/OSError.h"

namespace {

// A new empty file in the temporary folder, removed when this goes.
class TAnswerFile {
 public:
  TAnswerFile() {
    std::string Pattern =
        (std::filesystem::temp_directory_path() / "skavix-answer-XXXXXX").string();
    // mkstemp replaces the six X in place, so Pattern holds the new file's real path afterwards.
    const int Fd = mkstemp(Pattern.data());
    if (Fd < 0) RaiseLastOSError();
    // Only the path is needed from here on: the child is given the name, and Read opens the file
    // anew.
    close(Fd);
    Path = Pattern;
  }
  ~TAnswerFile() { std::remove(Path.c_str()); }
  TAnswerFile(const TAnswerFile&) = delete;
  TAnswerFile& operator=(const TAnswerFile&) = delete;

  [[nodiscard]] std::string Read() const {
    std::ifstream File(Path, std::ios::binary);
    std::ostringstream Text;
    Text << File.rdbuf();
    return Text.str();
  }

  std::string Path;
};

}  // namespace

TIsolatedRun RunIsolated(const std::string& Program, const std::vector<std::string>& Arguments,
                         double TimeoutSeconds, std::uint64_t MemoryLimitBytes,
                         const std::function<bool()>& StopRequested) {
  const TAnswerFile File;
  const TCapturedOutput Output;
  TConfinement Confinement;
  Confinement.MemoryLimitBytes = MemoryLimitBytes;
  Confinement.OutputFd = Output.Fd();
  Confinement.FileLimitBytes = ChildFileLimitBytes;
  std::vector<std::string> Words = Arguments;
  Words.insert(Words.end(), {"--answer-file", File.Path});
  using TClock = std::chrono::steady_clock;
  const TClock::time_point Start = TClock::now();
  const auto Deadline = Start + std::chrono::duration_cast<TClock::duration>(
                                    std::chrono::duration<double>(TimeoutSeconds));
  bool TimedOut = false;
  TIsolatedRun Run;
  Run.ExitCode = RunConfinedProcess(Program, Words, Confinement, [&] {
    // A requested stop ends the child without setting TimedOut, so such a run is sorted by its
    // exit code below.
    if (StopRequested && StopRequested()) return true;
    TimedOut = TClock::now() >= Deadline;
    return TimedOut;
  });
  Run.Seconds = std::chrono::duration<double>(TClock::now() - Start).count();
  Run.Answer = File.Read();
  Output.ReadInto(Run.Output, Run.OutputBytes);
  // The order matters. A child ended at the deadline has an exit code that says nothing about the
  // routine, so the time comes first. A write report also fills Answer with a nonzero code, so it
  // must precede EndedAfterAnswer. Code 139 (128 + signal 11) is EndedAfterAnswer with an answer
  // and Crashed without one; code 0 without an answer is Failed.
  if (TimedOut) {
    Run.End = TIsolatedRun::TEnd::TimedOut;
  } else if (Run.ExitCode == WroteIntoArgumentsExitCode) {
    Run.End = TIsolatedRun::TEnd::WroteIntoArguments;
  } else if (Run.ExitCode != 0 && !Run.Answer.empty()) {
    Run.End = TIsolatedRun::TEnd::EndedAfterAnswer;
  } else if (Run.ExitCode > 128) {
    Run.End = TIsolatedRun::TEnd::Crashed;
  } else if (Run.ExitCode == 0 && !Run.Answer.empty()) {
    Run.End = TIsolatedRun::TEnd::Answered;
  } else {
    Run.End = TIsolatedRun::TEnd::Failed;
  }
  return Run;
}

std::string ChildEndText(const TIsolatedRun& Run) {
  if (Run.ExitCode <= 128) return "ended with exit code " + std::to_string(Run.ExitCode);
  return "crashed (" + SignalText(Run.ExitCode - 128) + ")";
}

std::string IsolatedFailureReason(const TIsolatedRun& Run, double TimeoutSeconds) {
  switch (Run.End) {
    case TIsolatedRun::TEnd::Answered:
      return "";
    case TIsolatedRun::TEnd::WroteIntoArguments: {
      // The report ends in a newline, which is cut so that the reason stays on one line.
      std::string Text = Run.Answer;
      while (!Text.empty() && Text.back() == '\n') Text.pop_back();
      return Text.empty() ? "wrote into its arguments" : Text;
    }
    case TIsolatedRun::TEnd::Crashed:
      return ChildEndText(Run);
    case TIsolatedRun::TEnd::EndedAfterAnswer:
      return "its process " + ChildEndText(Run) + " after the check, when its library was closed";
    case TIsolatedRun::TEnd::TimedOut: {
      char Text[64];
      std::snprintf(Text, sizeof Text, "no answer within %g s (--timeout)", TimeoutSeconds);
      return Text;
    }
    case TIsolatedRun::TEnd::Failed:
      break;
  }
  std::string Text = Run.Answer;
  while (!Text.empty() && Text.back() == '\n') Text.pop_back();
  return "the check ended with exit code " + std::to_string(Run.ExitCode) +
         (Text.empty() ? "" : ": " + Text);
}

TCapturedOutput::TCapturedOutput() {
  std::string Pattern = (std::filesystem::temp_directory_path() / "skavix-output-XXXXXX").string();
  File = mkostemp(Pattern.data(), O_CLOEXEC);
  if (File < 0) RaiseLastOSError();
  // Without a name the file lasts only while a descriptor is open on it, so nothing stays behind
  // even if this process is killed.
  unlink(Pattern.c_str());
}

TCapturedOutput::~TCapturedOutput() {
  close(File);
}

void TCapturedOutput::ReadInto(std::string& Kept, std::uint64_t& Bytes) const {
  struct stat Info {};
  Bytes = fstat(File, &Info) == 0 ? static_cast<std::uint64_t>(Info.st_size) : 0;
  Kept.assign(static_cast<std::size_t>(std::min<std::uint64_t>(KeptOutputBytes, Bytes)), '\0');
  // pread leaves the file position alone. A descriptor inherited from this one shares that
  // position, and moving it would misplace what a living child writes next.
  const ssize_t Read = pread(File, Kept.data(), Kept.size(), 0);
  // Cuts the zero padding when fewer bytes came back than asked for; a failed read (-1) leaves
  // Kept empty.
  Kept.resize(Read > 0 ? static_cast<std::size_t>(Read) : 0);
}

std::string OutputExcerpt(const std::string& Kept, std::uint64_t Bytes, std::size_t Most) {
  std::string Text = QuotedText(Kept, Most);
  // QuotedText sees only the kept bytes and adds no dots when they all fit into Most, so the dots
  // go in before its closing quote: "abc" becomes "abc...".
  if (Bytes > Kept.size() && Kept.size() <= Most) Text.insert(Text.size() - 1, "...");
  if (Bytes > Most) Text += " (" + std::to_string(Bytes) + " bytes)";
  return Text;
}

std::string OutputExcerpt(const TIsolatedRun& Run, std::size_t Most) {
  return OutputExcerpt(Run.Output, Run.OutputBytes, Most);
}

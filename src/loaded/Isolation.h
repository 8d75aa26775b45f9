// Running one check of a loaded routine in a child process, so that the
// routine cannot take the job down: a crash, a write into its arguments or
// a routine that never returns ends only the child, and the job goes on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The most of a child's standard output and error that is kept (and shown).
inline constexpr std::size_t KeptOutputBytes = 4096;
// The largest file a child may write; its output beyond it is lost.
inline constexpr std::uint64_t ChildFileLimitBytes = 64ULL << 20U;

struct TIsolatedRun {
  enum class TEnd {
    Answered,            // the child ended normally and wrote its answer
    WroteIntoArguments,  // the routine wrote into a read-only string
    Crashed,             // a signal ended the child
    TimedOut,            // no answer within the time limit
    Failed,              // the child ended with an error and no answer
    EndedAfterAnswer,    // it answered, then ended with an error or a signal
  };
  TEnd End = TEnd::Failed;
  int ExitCode = 0;  // the child's exit code, or 128 + the signal
  // What the child wrote into its answer file (the answer, or the report of
  // the write).
  std::string Answer;
  double Seconds = 0.0;
  // What it wrote to its standard output and error (they are not this
  // process's): the first KeptOutputBytes of them, and how many in all.
  std::string Output;
  std::uint64_t OutputBytes = 0;
};

// Starts Program with Arguments followed by "--answer-file FILE" (a new
// file in the temporary folder, removed afterwards), confined
// (ForkConfinedChild: its own process group and namespace, at most
// MemoryLimitBytes of address space, 0 for no limit, its output captured),
// and waits at most TimeoutSeconds for it (ended then, TimedOut, with
// everything it started). StopRequested is asked now and then; once it says
// yes the child is ended too (the caller, who asked, knows why).
TIsolatedRun RunIsolated(const std::string& Program, const std::vector<std::string>& Arguments,
                         double TimeoutSeconds, std::uint64_t MemoryLimitBytes,
                         const std::function<bool()>& StopRequested);

// A file with no name in the temporary folder, for a child's standard
// output and error.
class TCapturedOutput {
 public:
  TCapturedOutput();
  ~TCapturedOutput();
  TCapturedOutput(const TCapturedOutput&) = delete;
  TCapturedOutput& operator=(const TCapturedOutput&) = delete;

  [[nodiscard]] int Fd() const { return File; }
  // Its first KeptOutputBytes into Kept, its size into Bytes.
  void ReadInto(std::string& Kept, std::uint64_t& Bytes) const;

 private:
  int File = -1;
};

// Output (its first bytes Kept, Bytes in all) as a line can show it
// (QuotedText: at most Most bytes, "..." after a cut), and how many bytes
// there were when more than Most.
std::string OutputExcerpt(const std::string& Kept, std::uint64_t Bytes, std::size_t Most = 200);

// A child's output as a line can show it (the same).
std::string OutputExcerpt(const TIsolatedRun& Run, std::size_t Most = 200);

// Why a run that did not answer failed, for a Failed line: "crashed
// (Segmentation fault, signal 11)", "no answer within 60 s", the report of
// the write, "the check ended with exit code 3", or "its process crashed
// (...) after the check, when its library was closed".
std::string IsolatedFailureReason(const TIsolatedRun& Run, double TimeoutSeconds);

// How the child ended: "crashed (Aborted, signal 6)" or "ended with exit code 3".
std::string ChildEndText(const TIsolatedRun& Run);

// Every byte the console program writes as its result is checked: standard
// output goes through a buffer that keeps the first write error, and the
// --output file is checked before the job and replaced as a whole after it.
#pragma once

#include <stdexcept>
#include <string>

// An output that could not be written (exit code 3).
class EOutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Puts std::cout on the checked buffer; once, at the program's start. A
// closed pipe then fails a write (EPIPE) like a full disk, with its cause,
// instead of ending the program silently (SIGPIPE is ignored).
void InstallCheckedStandardOutput();
// Whether a write to standard output has failed so far.
[[nodiscard]] bool StandardOutputFailed();
// Whether it failed because its reader has gone (a closed pipe or socket).
[[nodiscard]] bool StandardOutputClosed();
// Whether standard output is a pipe or a socket, whose reader may go before
// the job ends (`skavix verify | head -1`).
[[nodiscard]] bool StandardOutputIsPipe();
// Writes Text to standard output at once, past the buffer; false when this or
// an earlier write failed (the cause is told at the program's end).
[[nodiscard]] bool WriteNow(const std::string& Text);
// Flushes and closes standard output; the cause of the first failure, or
// an empty text when every byte was written.
[[nodiscard]] std::string FinishStandardOutput();

// Before a job: raises EFileError when --output FileName could not be
// written, or is a FIFO by name (whose open would wait for a reader).
void CheckOutputFile(const std::string& FileName);
// Writes Text to FileName, replacing a plain file as a whole (its old content
// stays on any failure) and writing a device or a stream under /dev or /proc
// as it is; a FIFO by name is refused. On failure Text goes to standard
// output instead and EOutputError names the cause.
void WriteOutputFile(const std::string& FileName, const std::string& Text);

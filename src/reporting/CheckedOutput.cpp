#include "reporting/CheckedOutput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <streambuf>

#include "platform/WholeWrite.h"
#include "results/TextFile.h"

namespace {

class TCheckedBuffer final : public std::streambuf {
 public:
  TCheckedBuffer() { setp(Buffer, Buffer + sizeof Buffer); }

  [[nodiscard]] bool Failed() const { return Error != 0; }
  [[nodiscard]] int ErrorCode() const { return Error; }
  [[nodiscard]] bool WroteAnything() const { return Wrote; }

 protected:
  int_type overflow(int_type Character) override {
    Flush();
    if (!traits_type::eq_int_type(Character, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(Character);
      pbump(1);
    }
    return traits_type::not_eof(Character);
  }
  int sync() override {
    Flush();
    return Failed() ? -1 : 0;
  }

 private:
  // After the first failure the rest is dropped: the program ends with the
  // cause of that one.
  void Flush() {
    const std::size_t Size = static_cast<std::size_t>(pptr() - pbase());
    setp(Buffer, Buffer + sizeof Buffer);
    if (Size == 0 || Failed()) return;
    Wrote = true;
    if (!WriteAll(STDOUT_FILENO, std::string_view(Buffer, Size))) Error = errno;
  }

  char Buffer[65536];
  int Error = 0;
  bool Wrote = false;
};

TCheckedBuffer& CheckedBuffer() {
  static TCheckedBuffer Buffer;
  return Buffer;
}

// A FIFO by name would hold the open until a reader comes, for ever if none
// does, and after the whole job: refused, as a results file of that kind is.
// Names under /dev and /proc (/dev/stdout, a shell's /dev/fd/63) stand for
// streams that are open already and are written as they are.
void RefuseNamedFifo(const std::string& FileName) {
  if (FileName.rfind("/dev/", 0) == 0 || FileName.rfind("/proc/", 0) == 0) return;
  struct stat Status {};
  if (stat(FileName.c_str(), &Status) == 0 && S_ISFIFO(Status.st_mode)) {
    throw EFileError("Cannot create file \"" + FileName + "\". It is a FIFO, not a plain file");
  }
}

}  // namespace

void InstallCheckedStandardOutput() {
  std::signal(SIGPIPE, SIG_IGN);
  std::cout.rdbuf(&CheckedBuffer());
}

bool StandardOutputFailed() {
  return CheckedBuffer().Failed();
}

bool StandardOutputClosed() {
  return CheckedBuffer().ErrorCode() == EPIPE;
}

bool StandardOutputIsPipe() {
  struct stat Status {};
  return fstat(STDOUT_FILENO, &Status) == 0 &&
         (S_ISFIFO(Status.st_mode) || S_ISSOCK(Status.st_mode));
}

bool WriteNow(const std::string& Text) {
  std::cout << Text << std::flush;
  return !StandardOutputFailed();
}

std::string FinishStandardOutput() {
  std::cout.flush();
  TCheckedBuffer& Buffer = CheckedBuffer();
  if (Buffer.Failed()) return std::strerror(Buffer.ErrorCode());
  // Closing reports what a file system keeps until then; a standard output
  // that was closed from the start is a failure only if it was meant to
  // receive something.
  if (close(STDOUT_FILENO) != 0 && (errno != EBADF || Buffer.WroteAnything())) {
    return std::strerror(errno);
  }
  return "";
}

void CheckOutputFile(const std::string& FileName) {
  RefuseNamedFifo(FileName);
  if (!IsWrittenStraight(FileName)) CheckFileWritable(FileName, TLinkRule::Follow);
}

void WriteOutputFile(const std::string& FileName, const std::string& Text) {
  try {
    RefuseNamedFifo(FileName);
    if (IsWrittenStraight(FileName)) {
      WriteFileStraight(FileName, Text);
    } else {
      ReplaceFileContent(FileName, Text, TLinkRule::Follow);
    }
  } catch (const std::exception& Error) {
    std::cout << Text;
    throw EOutputError(std::string("--output ") + FileName + " not written (" + Error.what() +
                       "); the output went to standard output instead");
  }
}

// Reading the cases of `skavix search`: text or hexadecimal bytes, offsets,
// and the batch format "HEXSUB HEXSTRING OFFSET" (an empty string is "-").
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "measurement/Workload.h"

// Bad input: the message names what was wrong and where.
class EInputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TSearchCase {
  std::string SubStr;
  std::string S;
  std::int32_t Offset = 0;
  int LineNumber = 0;  // 0 for a case from the command line
};

// The longest batch line taken, in bytes: 64 MiB of hexadecimal digits.
inline constexpr std::size_t MaxBatchLineBytes = std::size_t{64} << 20;

// Bytes of a hexadecimal text ("-" is the empty string). What names the
// field in the error message, which quotes at most 80 characters of Text.
std::string ParseHexBytes(const std::string& Text, const std::string& What);

// A decimal 32-bit signed integer, nothing else.
std::int32_t ParseOffset(const std::string& Text, const std::string& What);

// One line of a batch or a workload: "HEXSUB HEXSTRING OFFSET" (an empty
// string is "-") or "text<TAB>SUBSTR<TAB>STRING<TAB>OFFSET" (the strings as
// they stand: any bytes but a tab, a line end and zero). IsCase is false for a
// blank line and one whose first word starts with '#'.
TSearchCase ParseCaseLine(const std::string& Line, int Number, bool& IsCase);

// Every non-blank line that does not start with '#' is one case. Reads the
// file descriptor Fd, named Name in messages, to its end: a regular file, a
// pipe, a socket or a terminal; any other kind of file, a read error, a line
// longer than MaxBatchLineBytes and running out of memory raise EInputError
// naming the line. Each case goes to Take as soon as its line has been read,
// before the next read: memory holds one line, however long the input
// (endless included). Poll is called before every read (the moment to pass
// on what Take made, before the input may keep the reader waiting) and
// whenever a read is interrupted, and may raise to stop the reading.
void ReadBatchCases(int Fd, const std::string& Name,
                    const std::function<void(const TSearchCase&)>& Take,
                    const std::function<void()>& Poll = {});

// The same, every case collected.
std::vector<TSearchCase> ReadBatch(int Fd, const std::string& Name,
                                   const std::function<void()>& Poll = {});

// The bounds of a workload file (--workload): it is read whole, held in
// memory and timed, so far fewer cases than a batch may stream.
inline constexpr std::size_t MaxWorkloadBytes = std::size_t{64} << 20;
inline constexpr std::size_t MaxWorkloadCases = 1000000;
inline constexpr std::size_t MaxWorkloadLineBytes = std::size_t{4} << 20;

// The cases of a workload file, a plain file of batch lines: a larger file,
// a line longer than MaxWorkloadLineBytes, a bad line (each named by file
// and line), more than MaxWorkloadCases cases and
// a file without any raise EInputError.
std::vector<TSearchCase> ReadWorkloadCases(const std::string& FileName);

// The same cases as the workload that runs them: the reference's answers
// and the identity worked out, named by FileName.
TWorkload ReadWorkload(const std::string& FileName);

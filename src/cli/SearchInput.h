// Reading the cases of `skavix search`: text or hexadecimal bytes, offsets,
// and the batch format "HEXSUB HEXSTRING OFFSET" (an empty string is "-").
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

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

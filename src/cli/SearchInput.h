// Reading the cases of `skavix search`: text or hexadecimal bytes, offsets,
// and the batch format "HEXSUB HEXSTRING OFFSET" (an empty string is "-").
#pragma once

#include <cstdint>
#include <istream>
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

// Bytes of a hexadecimal text ("-" is the empty string). What names the
// field in the error message.
std::string ParseHexBytes(const std::string& Text, const std::string& What);

// A decimal 32-bit signed integer, nothing else.
std::int32_t ParseOffset(const std::string& Text, const std::string& What);

// Every non-blank line that does not start with '#' is one case.
std::vector<TSearchCase> ReadBatch(std::istream& In);

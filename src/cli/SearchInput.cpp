/*
 * Turns the text of search cases into bytes and offsets. ReadBatch splits each line into three
 * blank-separated fields and passes them to ParseHexBytes and ParseOffset, which the command
 * line's case can use too. Bad input raises EInputError, prefixed with the caller's What, so one
 * bad line discards the whole batch.
 */
#include "cli/SearchInput.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace {

int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

}  // namespace

std::string ParseHexBytes(const std::string& Text, const std::string& What) {
  // Fields split at blanks can't be empty, so "-" stands for the empty string.
  if (Text == "-") return {};
  if (Text.size() % 2 != 0) {
    throw EInputError(What + ": odd number of hex digits in \"" + Text + "\"");
  }
  std::string Bytes;
  Bytes.reserve(Text.size() / 2);
  for (std::size_t I = 0; I < Text.size(); I += 2) {
    const int High = HexValue(Text[I]);
    const int Low = HexValue(Text[I + 1]);
    if (High < 0 || Low < 0) {
      std::string Message = What;
      Message += ": \"" + Text + "\" is not hexadecimal";
      throw EInputError(Message);
    }
    // "4a" gives 4 * 16 + 10 = 74, one byte.
    Bytes += static_cast<char>(High * 16 + Low);
  }
  return Bytes;
}

std::int32_t ParseOffset(const std::string& Text, const std::string& What) {
  const char* Begin = Text.c_str();
  char* End = nullptr;
  errno = 0;
  const long long Value = std::strtoll(Begin, &End, 10);
  // strtoll stops at the first character it can't use, so "12x" leaves End short of the end and is
  // refused.
  const bool Whole = !Text.empty() && End == Begin + Text.size() && Text[0] != ' ';
  if (!Whole || errno == ERANGE || Value < std::numeric_limits<std::int32_t>::min() ||
      Value > std::numeric_limits<std::int32_t>::max()) {
    throw EInputError(What + ": offset \"" + Text + "\" is not a 32-bit integer");
  }
  return static_cast<std::int32_t>(Value);
}

std::vector<TSearchCase> ReadBatch(std::istream& In) {
  std::vector<TSearchCase> Cases;
  std::string Line;
  int Number = 0;
  while (std::getline(In, Line)) {
    ++Number;
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    std::istringstream Fields(Line);
    std::vector<std::string> Words;
    std::string Word;
    while (Fields >> Word) Words.push_back(Word);
    // Skipped lines still count in Number, so messages and LineNumber match the input's own
    // numbering.
    if (Words.empty() || Words[0][0] == '#') continue;
    const std::string Where = "line " + std::to_string(Number);
    if (Words.size() != 3) {
      throw EInputError(Where + ": expected \"HEXSUB HEXSTRING OFFSET\", found " +
                        std::to_string(Words.size()) + " field(s)");
    }
    TSearchCase Case;
    Case.SubStr = ParseHexBytes(Words[0], Where + " substring");
    Case.S = ParseHexBytes(Words[1], Where + " string");
    Case.Offset = ParseOffset(Words[2], Where);
    Case.LineNumber = Number;
    Cases.push_back(std::move(Case));
  }
  return Cases;
}

/*
 * Turns lines of text into search cases, either streamed from a descriptor or read whole from a
 * workload file. Both readers split at line feeds, drop one trailing carriage return and give the
 * line to ParseCaseLine, which leaves the fields to ParseHexBytes and ParseOffset. Bad input
 * raises EInputError, whose message gains its position on the way up: the line first, then the
 * file for a workload. ReadBatchCases keeps only the current line and passes each case to a
 * callback, while ReadWorkloadCases collects them all under limits on file size, line length and
 * count.
 */
#include "jobs/SearchInput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <sstream>

#include "results/TextFile.h"

namespace {

// Returns -1 for a character that is no hex digit, which ParseHexBytes detects by the sign.
int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// A word of the input as a message quotes it: at most 80 characters.
std::string Quoted(const std::string& Word) {
  constexpr std::size_t Shown = 80;
  if (Word.size() <= Shown) return "\"" + Word + "\"";
  return "\"" + Word.substr(0, Shown) + "...\" (" + std::to_string(Word.size()) + " characters)";
}

// "text<TAB>SUBSTR<TAB>STRING<TAB>OFFSET": the strings as they stand.
TSearchCase ParseTextLine(const std::string& Line, const std::string& Where) {
  std::vector<std::string> Fields;
  std::size_t Start = 0;
  // Empty fields are kept, so an empty substring or string can be written as two tabs in a row. A
  // tab after the offset makes a fifth field and the line is refused.
  for (;;) {
    const std::size_t Tab = Line.find('\t', Start);
    Fields.push_back(
        Line.substr(Start, Tab == std::string::npos ? std::string::npos : Tab - Start));
    if (Tab == std::string::npos) break;
    Start = Tab + 1;
  }
  if (Fields.size() != 4) {
    throw EInputError(Where + ": expected \"text<TAB>SUBSTR<TAB>STRING<TAB>OFFSET\", found " +
                      std::to_string(Fields.size() - 1) + " tab-separated field(s) after \"text\"");
  }
  TSearchCase Case;
  Case.SubStr = Fields[1];
  Case.S = Fields[2];
  Case.Offset = ParseOffset(Fields[3], Where);
  return Case;
}

}  // namespace

TSearchCase ParseCaseLine(const std::string& Line, int Number, bool& IsCase) {
  std::istringstream Fields(Line);
  std::vector<std::string> Words;
  std::string Word;
  while (Fields >> Word) Words.push_back(Word);
  // Decided before any check, so blank lines and comments never raise an error, whatever bytes a
  // comment holds. Words[0][0] exists because >> never stores an empty word.
  IsCase = !Words.empty() && Words[0][0] != '#';
  if (!IsCase) return {};
  const std::string Where = "line " + std::to_string(Number);
  if (Line.find('\0') != std::string::npos) {
    throw EInputError(Where + ": holds a zero byte: a case is a line of text (write bytes as hex)");
  }
  TSearchCase Case;
  // Tests Line and not Words, since the split at white space would lose the spaces inside the
  // strings of a text case.
  if (Line.rfind("text\t", 0) == 0) {
    Case = ParseTextLine(Line, Where);
  } else if (Words.size() != 3) {
    throw EInputError(Where + ": expected \"HEXSUB HEXSTRING OFFSET\" or " +
                      "\"text<TAB>SUBSTR<TAB>STRING<TAB>OFFSET\", found " +
                      std::to_string(Words.size()) + " field(s)");
  } else {
    Case.SubStr = ParseHexBytes(Words[0], Where + " substring");
    Case.S = ParseHexBytes(Words[1], Where + " string");
    Case.Offset = ParseOffset(Words[2], Where);
  }
  Case.LineNumber = Number;
  return Case;
}

std::string ParseHexBytes(const std::string& Text, const std::string& What) {
  // Must come before the parity test, which would refuse the single character "-".
  if (Text == "-") return {};
  if (Text.size() % 2 != 0) {
    throw EInputError(What + ": odd number of hex digits in " + Quoted(Text));
  }
  std::string Bytes;
  Bytes.reserve(Text.size() / 2);
  for (std::size_t I = 0; I < Text.size(); I += 2) {
    const int High = HexValue(Text[I]);
    const int Low = HexValue(Text[I + 1]);
    if (High < 0 || Low < 0) throw EInputError(What + ": " + Quoted(Text) + " is not hexadecimal");
    // The first digit is the high half: "4a" gives 4 * 16 + 10 = 74.
    Bytes += static_cast<char>(High * 16 + Low);
  }
  return Bytes;
}

std::int32_t ParseOffset(const std::string& Text, const std::string& What) {
  const char* Begin = Text.c_str();
  char* End = nullptr;
  // strtoll sets errno on overflow but never resets it, so an old ERANGE would make a good number
  // fail.
  errno = 0;
  const long long Value = std::strtoll(Begin, &End, 10);
  // The parse has to end exactly at the end of Text, which refuses "12x". The test of the first
  // character is needed because strtoll skips leading spaces.
  const bool Whole = !Text.empty() && End == Begin + Text.size() && Text[0] != ' ';
  // ERANGE catches what does not fit a long long; a value such as 2147483648 does fit and is
  // refused by the comparison with the limits.
  if (!Whole || errno == ERANGE || Value < std::numeric_limits<std::int32_t>::min() ||
      Value > std::numeric_limits<std::int32_t>::max()) {
    throw EInputError(What + ": offset " + Quoted(Text) + " is not a 32-bit integer");
  }
  return static_cast<std::int32_t>(Value);
}

void ReadBatchCases(int Fd, const std::string& Name,
                    const std::function<void(const TSearchCase&)>& Take,
                    const std::function<void()>& Poll) {
  struct stat Status {};
  if (fstat(Fd, &Status) != 0) {
    throw EInputError("cannot read " + Name + ": " + std::strerror(errno));
  }
  // isatty separates a terminal from other character devices, such as /dev/null, which are refused
  // below.
  const bool Terminal = S_ISCHR(Status.st_mode) && isatty(Fd) == 1;
  if (!S_ISREG(Status.st_mode) && !S_ISFIFO(Status.st_mode) && !S_ISSOCK(Status.st_mode) &&
      !Terminal) {
    throw EInputError(
        "cannot read " + Name + ": " +
        (S_ISDIR(Status.st_mode) ? "it is a folder" : "it is no file, pipe or terminal"));
  }

  std::string Line;
  int Number = 1;
  const auto Where = [&] { return "line " + std::to_string(Number); };
  // Ends the current line. Number moves on only after Take returns, so running out of memory
  // inside Take is still reported under the line that caused it.
  const auto TakeLine = [&] {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    bool IsCase = false;
    const TSearchCase Case = ParseCaseLine(Line, Number, IsCase);
    Line.clear();
    if (IsCase) Take(Case);
    ++Number;
  };
  try {
    char Buffer[65536];
    for (;;) {
      if (Poll) Poll();
      const ssize_t Read = read(Fd, Buffer, sizeof Buffer);
      if (Read == 0) break;
      if (Read < 0) {
        // Goes back through Poll before reading again, so an interrupted read gives Poll the
        // chance to stop the job.
        if (errno == EINTR) continue;
        throw EInputError(Where() + ": cannot read " + Name + ": " + std::strerror(errno));
      }
      const char* Start = Buffer;
      const char* const End = Buffer + Read;
      // One read can bring several lines or part of one. From "ab\ncd" the line "ab" is taken at
      // once, and "cd" waits in Line until a later read brings its line feed or the input ends.
      while (Start < End) {
        const char* NewLine = static_cast<const char*>(std::memchr(Start, '\n', End - Start));
        const char* Stop = NewLine != nullptr ? NewLine : End;
        // Checked before the append, so Line never grows past the limit even when a line arrives
        // over many reads.
        if (Line.size() + static_cast<std::size_t>(Stop - Start) > MaxBatchLineBytes) {
          throw EInputError(Where() + ": longer than " + std::to_string(MaxBatchLineBytes >> 20) +
                            " MiB");
        }
        Line.append(Start, Stop);
        if (NewLine == nullptr) break;
        TakeLine();
        Start = NewLine + 1;
      }
      // A long line's memory goes back once it is done with.
      if (Line.empty() && Line.capacity() > sizeof Buffer) Line.shrink_to_fit();
    }
    // The last line may lack a line feed; what is left in Line is then still a case.
    if (!Line.empty()) TakeLine();
  } catch (const std::bad_alloc&) {
    throw EInputError(Where() + ": out of memory");
  }
}

std::vector<TSearchCase> ReadBatch(int Fd, const std::string& Name,
                                   const std::function<void()>& Poll) {
  std::vector<TSearchCase> Cases;
  ReadBatchCases(
      Fd, Name, [&Cases](const TSearchCase& Case) { Cases.push_back(Case); }, Poll);
  return Cases;
}

std::vector<TSearchCase> ReadWorkloadCases(const std::string& FileName) {
  std::string Bytes;
  try {
    Bytes = ReadPlainFile(FileName, MaxWorkloadBytes);
  } catch (const EFileError& Error) {
    throw EInputError(std::string("workload: ") + Error.what());
  }
  std::vector<TSearchCase> Cases;
  int Number = 1;
  std::size_t Start = 0;
  try {
    while (Start < Bytes.size()) {
      std::size_t End = Bytes.find('\n', Start);
      if (End == std::string::npos) End = Bytes.size();
      if (End - Start > MaxWorkloadLineBytes) {
        throw EInputError("line " + std::to_string(Number) + ": longer than " +
                          std::to_string(MaxWorkloadLineBytes >> 20) + " MiB");
      }
      std::string Line = Bytes.substr(Start, End - Start);
      if (!Line.empty() && Line.back() == '\r') Line.pop_back();
      bool IsCase = false;
      TSearchCase Case = ParseCaseLine(Line, Number, IsCase);
      if (IsCase) {
        // Checked before the case is added, so exactly MaxWorkloadCases are accepted. Blank lines
        // and comments do not count.
        if (Cases.size() == MaxWorkloadCases) {
          throw EInputError("line " + std::to_string(Number) + ": more than " +
                            std::to_string(MaxWorkloadCases) + " cases");
        }
        Cases.push_back(std::move(Case));
      }
      // After a last line without a line feed End is the size, so Start passes it and the loop
      // ends.
      Start = End + 1;
      ++Number;
    }
  } catch (const EInputError& Error) {
    throw EInputError("workload " + FileName + " " + Error.what());
  }
  if (Cases.empty()) throw EInputError("workload " + FileName + ": no cases in it");
  return Cases;
}

TWorkload ReadWorkload(const std::string& FileName) {
  TWorkload Workload(FileName);
  for (const TSearchCase& Case : ReadWorkloadCases(FileName)) {
    Workload.Add(Case.SubStr, Case.S, Case.Offset);
    // Filled in step with Add, in the order of the file, so each case can be traced back to its
    // line.
    Workload.Lines.push_back(Case.LineNumber);
  }
  Workload.Finish();
  return Workload;
}

/*
 * Turns saved results into the records a chart needs, and splits a results file into its
 * header-led blocks. The first non-blank character chooses between the JSON reader and the
 * report-line reader; both fill the same input structure and refuse text without a successful
 * benchmark. The block reader walks lines with the same helper as the report reader, but keeps
 * each block's text and line numbers. Malformed input is reported by one exception type, its
 * message starting with the file name.
 */
#include "results/ChartInput.h"

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

namespace {

using nlohmann::json;

bool IsAlignDigitText(const std::string& Text) {
  return Text.size() == 1 &&
         ((Text[0] >= '0' && Text[0] <= '9') || (Text[0] >= 'A' && Text[0] <= 'F'));
}

// The benchmark records among Records.
std::vector<TBenchmarkRecord> BenchmarkRecordsAmong(const std::vector<TResultRecord>& Records) {
  std::vector<TBenchmarkRecord> Benchmarks;
  for (const TResultRecord& Record : Records) {
    if (const auto* Benchmark = std::get_if<TBenchmarkRecord>(&Record)) {
      Benchmarks.push_back(*Benchmark);
    }
  }
  return Benchmarks;
}

// A failed record does not count, so an input with nothing but failures is refused by both
// readers.
bool HasBenchmarkLine(const std::vector<TBenchmarkRecord>& Records) {
  return std::ranges::any_of(Records,
                             [](const TBenchmarkRecord& Record) { return !Record.Failed; });
}

bool StartsWith(const std::string& Text, const std::string& Prefix) {
  return Text.compare(0, Prefix.size(), Prefix) == 0;
}

std::string Located(const std::string& FileName, int Number, const std::string& Reason) {
  return FileName + ':' + std::to_string(Number) + ": " + Reason;
}

// The two header lines of a results-file block.
bool IsHeaderLine1(const std::string& Line) {
  return StartsWith(Line, "[") && Line.find("] Running \"") != std::string::npos;
}

bool IsHeaderLine2(const std::string& Line) {
  return StartsWith(Line, "OS: \"") && Line.find("\". CPU :\"") != std::string::npos;
}

// Calls Visit(Line, Number) for every line of Text, numbered from 1, with a
// line's closing CR taken off; returns the number of lines.
int ForEachLine(const std::string& Text, const std::function<void(std::string&, int)>& Visit) {
  std::size_t Start = 0;
  int Number = 0;
  while (Start < Text.size()) {
    std::size_t End = Text.find('\n', Start);
    // The last line may lack its newline; Start then moves past the end and stops the loop. Two
    // lines count as two with or without a closing newline.
    if (End == std::string::npos) End = Text.size();
    std::string Line = Text.substr(Start, End - Start);
    Start = End + 1;
    ++Number;
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    Visit(Line, Number);
  }
  return Number;
}

// The line's first characters, printable, for a message.
std::string Shown(const std::string& Line) {
  std::string Text;
  for (const char C : Line.substr(0, 40)) {
    const auto Byte = static_cast<unsigned char>(C);
    // Works byte by byte: bytes outside printable ASCII each show as "?", so a two-byte UTF-8
    // letter gives two.
    Text += (C == '\t') ? ' ' : (Byte < 32 || Byte >= 127 ? '?' : C);
  }
  return Line.size() > 40 ? Text + "..." : Text;
}

TChartInput ReadReportText(const std::string& Text, const std::string& FileName) {
  TChartInput Input;
  std::vector<TResultRecord> Records;
  ForEachLine(Text, [&](std::string& Line, int Number) {
    if (Line.empty()) return;
    if (IsHeaderLine1(Line)) {
      // In a line that begins "[AB] Running" the closing bracket is at 3, so two characters from 1
      // give "AB". With several headers, the last one's date stays.
      Input.Date = Line.substr(1, Line.find("] Running \"") - 1);
      return;
    }
    if (IsHeaderLine2(Line)) {
      // 9 is the length of the mark searched for, so Cpu starts right after its opening quote.
      std::string Cpu = Line.substr(Line.find("\". CPU :\"") + 9);
      // Cut at the last " / ", so an earlier one stays in the processor's text.
      const std::size_t Slash = Cpu.rfind(" / ");
      if (Slash != std::string::npos) Cpu.resize(Slash);
      Input.Machine = MachineOf(Cpu);
      return;
    }
    // The column labels the console prints over a table on a terminal.
    if (StartsWith(Line, "Function Name\tAlign\t")) return;
    std::optional<TResultRecord> Record = RecordOfReportLine(Line);
    if (!Record) {
      throw EChartInputError(
          Located(FileName, Number, "not a report line: \"" + Shown(Line) + '"'));
    }
    // Records of every kind are kept for now: each line must be valid, and their count goes into
    // the message below when no benchmark can be drawn.
    Records.push_back(std::move(*Record));
  });
  Input.Records = BenchmarkRecordsAmong(Records);
  if (!HasBenchmarkLine(Input.Records)) {
    throw EChartInputError(FileName + ": no benchmark lines to draw (" +
                           std::to_string(Records.size()) + " report lines read)");
  }
  return Input;
}

double Whole(const json& Value, const std::string& Where) {
  // A JSON 12.0 is not an integer and is refused, as are null and negative values.
  if (!Value.is_number_integer() || Value.get<long long>() < 0) {
    throw EChartInputError(Where + " is not a score");
  }
  return static_cast<double>(Value.get<long long>());
}

TChartInput ReadJson(const std::string& Text, const std::string& FileName) {
  json Document;
  try {
    Document = json::parse(Text);
  } catch (const json::parse_error& Error) {
    throw EChartInputError(FileName + ": not valid JSON: " + Error.what());
  }
  if (!Document.is_object() || !Document.contains("records") || !Document["records"].is_array()) {
    throw EChartInputError(FileName + ": JSON without \"records\"");
  }
  TChartInput Input;
  // The context is optional: a missing or mistyped entry leaves Machine or Date at its default and
  // is no error.
  if (Document.contains("context") && Document["context"].is_object()) {
    const json& Context = Document["context"];
    if (Context.contains("processor") && Context["processor"].is_string()) {
      Input.Machine = MachineOf(Context["processor"]);
    }
    if (Context.contains("date_time") && Context["date_time"].is_string()) {
      Input.Date = Context["date_time"];
    }
  }
  int Number = 0;
  for (const json& Record : Document["records"]) {
    const std::string Where = FileName + ": record " + std::to_string(++Number);
    if (!Record.is_object() || !Record.contains("name") || !Record["name"].is_string()) {
      throw EChartInputError(Where + " has no name");
    }
    const std::string Name = Record["name"];
    const auto Field = [&Record](const char* Key) {
      // A missing key reads as null, so the tests below treat absent and null alike.
      return Record.contains(Key) ? Record[Key] : json(nullptr);
    };
    TBenchmarkRecord Benchmark;
    Benchmark.Name = Name;
    // Must come before the next test, which could skip a failed record for its missing scores.
    // Leaving here also keeps its name out of LoadedNames.
    if (Field("verdict") == "Failed" && Field("total").is_null()) {
      Benchmark.Failed = true;
      Input.Records.push_back(std::move(Benchmark));
      continue;
    }
    // Only a record lacking both is skipped; with just one of them missing it goes on and is
    // refused below.
    if (Field("subbench1").is_null() && Field("total").is_null()) continue;  // no benchmark
    if (Field("kind") == "loaded") Input.LoadedNames.push_back(Name);
    const json Align = Field("align");
    if (!Align.is_string() || !IsAlignDigitText(Align.get<std::string>())) {
      std::string Text = Where;
      Text += " (" + Name + ") has no align digit";
      throw EChartInputError(Text);
    }
    Benchmark.Align = Align.get<std::string>()[0];
    Benchmark.SubBench1 = Whole(Field("subbench1"), Where + " subbench1");
    Benchmark.SubBench2 = Whole(Field("subbench2"), Where + " subbench2");
    Benchmark.Total = Whole(Field("total"), Where + " total");
    Input.Records.push_back(std::move(Benchmark));
  }
  if (!HasBenchmarkLine(Input.Records)) {
    throw EChartInputError(FileName + ": no benchmark records to draw (" +
                           std::to_string(Document["records"].size()) + " records read)");
  }
  return Input;
}

}  // namespace

std::vector<TResultFileBlock> ReadResultFileBlocks(const std::string& Text,
                                                   const std::string& FileName) {
  std::vector<TResultFileBlock> Blocks;
  // True from a first header line until the next line is read; Blocks is not empty while it is
  // set.
  bool WantHeader2 = false;
  const int Lines = ForEachLine(Text, [&](std::string& Line, int Number) {
    if (WantHeader2) {
      // The second header must follow at once; even an empty line between the two is refused.
      if (!IsHeaderLine2(Line)) {
        throw EChartInputError(Located(FileName, Number,
                                       "header line 1 is not followed by the "
                                       "OS and CPU line: \"" +
                                           Shown(Line) + '"'));
      }
      Blocks.back().HeaderLine2 = Line;
      Blocks.back().Text += Line + '\n';
      WantHeader2 = false;
      return;
    }
    if (IsHeaderLine1(Line)) {
      TResultFileBlock Block;
      Block.FirstLine = Number;
      Block.HeaderLine1 = Line;
      Block.Validation = Line.find("\" validation version ") != std::string::npos;
      if (!Block.Validation && Line.find("\" benchmark version ") == std::string::npos) {
        throw EChartInputError(
            Located(FileName, Number, "header line names neither validation nor benchmark"));
      }
      // Text gathers the block's lines with plain newlines, so a file with CR LF line ends comes
      // out without its CRs.
      Block.Text = Line + '\n';
      Blocks.push_back(std::move(Block));
      WantHeader2 = true;
      return;
    }
    if (Line.empty()) {
      // Empty lines belong to the block above them; those before the first block are dropped.
      if (!Blocks.empty()) Blocks.back().Text += '\n';
      return;
    }
    if (Blocks.empty()) {
      throw EChartInputError(
          Located(FileName, Number, "a report line before the first header line"));
    }
    std::optional<TResultRecord> Record = RecordOfReportLine(Line);
    if (!Record) {
      throw EChartInputError(
          Located(FileName, Number, "not a report line: \"" + Shown(Line) + '"'));
    }
    Blocks.back().Records.emplace_back(Number, std::move(*Record));
    Blocks.back().Text += Line + '\n';
  });
  // Catches a file whose last line is a first header, since no further line came to run the check
  // in the loop.
  if (WantHeader2) {
    throw EChartInputError(Located(FileName, Lines, "the file ends after header line 1"));
  }
  if (Blocks.empty()) throw EChartInputError(FileName + ": no results-file block in it");
  return Blocks;
}

std::string MachineOf(const std::string& ProcessorDescription) {
  const std::size_t Clock = ProcessorDescription.find(" MHz");
  // The 4 keeps " MHz" itself: "X 3000 MHz, 8 cores" becomes "X 3000 MHz".
  return Clock == std::string::npos ? ProcessorDescription
                                    : ProcessorDescription.substr(0, Clock + 4);
}

TChartInput ReadChartInput(const std::string& Text, const std::string& FileName) {
  const std::size_t First = Text.find_first_not_of(" \t\r\n");
  // Text that is empty or all blanks goes to the report reader, which throws.
  if (First != std::string::npos && Text[First] == '{') return ReadJson(Text, FileName);
  return ReadReportText(Text, FileName);
}

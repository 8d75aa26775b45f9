/*
 * Reads a chart's source text into records, and splits a results file into its blocks.
 * ReadChartInput picks ReadJson or ReadReportText by the first character that is not blank, then
 * limits the number of distinct routine names. The report reader and the block reader share
 * ForEachLine and CheckedRecordOf, so line numbers, the length limit and the name rule are the
 * same in both, and a refused line raises EChartInputError. ForEachResultFileBlock holds one block
 * at a time; ReadResultFileBlocks collects what it hands on.
 */
#include "results/ChartInput.h"

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string_view>

#include "results/JobRecordsFile.h"

namespace {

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

// Failed records do not count: an input of failures alone has no score to draw, and both readers
// refuse it.
bool HasBenchmarkLine(const std::vector<TBenchmarkRecord>& Records) {
  return std::ranges::any_of(Records,
                             [](const TBenchmarkRecord& Record) { return !Record.Failed; });
}

// compare cuts the count to the text's length, so a text shorter than the prefix is simply unequal
// and an empty one does not throw.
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
// line's closing CR taken off; returns the number of lines. A line longer
// than MaxReportLineBytes is refused before it is copied.
int ForEachLine(const std::string& Text, const std::string& FileName,
                const std::function<void(std::string&, int)>& Visit) {
  std::size_t Start = 0;
  int Number = 0;
  // A closing LF starts no further line: "a\n" is one line, "a\n\nb" is three with the second
  // empty, and empty text has none.
  while (Start < Text.size()) {
    std::size_t End = Text.find('\n', Start);
    if (End == std::string::npos) End = Text.size();
    // Number still holds the previous line here, hence the + 1 in the message. The length includes
    // a closing CR.
    if (End - Start > MaxReportLineBytes) {
      throw EChartInputError(Located(FileName, Number + 1,
                                     "a line of " + std::to_string(End - Start) +
                                         " bytes, longer than any line of a report (at most " +
                                         std::to_string(MaxReportLineBytes) + ")"));
    }
    std::string Line = Text.substr(Start, End - Start);
    // For a last line without LF, End is the text's size, so Start passes it and the loop ends.
    Start = End + 1;
    ++Number;
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    Visit(Line, Number);
  }
  return Number;
}

// The record of a report line whose name keeps the rule of every routine
// name (no control character, at most 63 bytes), or none.
std::optional<TResultRecord> CheckedRecordOf(const std::string& Line, const std::string& FileName,
                                             int Number) {
  std::optional<TResultRecord> Record = RecordOfReportLine(Line);
  // No record is not yet an error here: the callers raise their own message with the line's text
  // in it.
  if (!Record) return Record;
  // A bad name is raised again as EChartInputError with file and line, so callers have one error
  // type to handle.
  try {
    CheckRoutineName(std::visit([](const auto& R) { return R.Name; }, *Record));
  } catch (const EJobRecordsError& Error) {
    throw EChartInputError(Located(FileName, Number, Error.what()));
  }
  return Record;
}

// The line's first characters, printable, for a message.
std::string Shown(const std::string& Line) {
  std::string Text;
  for (const char C : Line.substr(0, 40)) {
    const auto Byte = static_cast<unsigned char>(C);
    Text += (C == '\t') ? ' ' : (Byte < 32 || Byte >= 127 ? '?' : C);
  }
  return Line.size() > 40 ? Text + "..." : Text;
}

// Header lines are optional here and their order is not checked; where several are found, the last
// one sets Date and Machine.
TChartInput ReadReportText(const std::string& Text, const std::string& FileName) {
  TChartInput Input;
  std::vector<TResultRecord> Records;
  ForEachLine(Text, FileName, [&](std::string& Line, int Number) {
    if (Line.empty()) return;
    if (IsHeaderLine1(Line)) {
      // Takes what stands between the brackets: in "[abc] Running \"..." the closing bracket is at
      // 4, so 3 characters are taken from position 1.
      Input.Date = Line.substr(1, Line.find("] Running \"") - 1);
      return;
    }
    if (IsHeaderLine2(Line)) {
      // 9 is the length of the marker searched for, so Cpu starts right after its closing quote.
      std::string Cpu = Line.substr(Line.find("\". CPU :\"") + 9);
      // The search runs from the end, so a " / " inside the processor's own description is kept.
      const std::size_t Slash = Cpu.rfind(" / ");
      if (Slash != std::string::npos) Cpu.resize(Slash);
      Input.Machine = MachineOf(Cpu);
      return;
    }
    // The column labels the console prints over a table on a terminal.
    if (StartsWith(Line, "Function Name\tAlign\t")) return;
    std::optional<TResultRecord> Record = CheckedRecordOf(Line, FileName, Number);
    if (!Record) {
      throw EChartInputError(
          Located(FileName, Number, "not a report line: \"" + Shown(Line) + '"'));
    }
    Records.push_back(std::move(*Record));
  });
  // Validation lines have passed the same checks and count in the message below, but they are not
  // drawn.
  Input.Records = BenchmarkRecordsAmong(Records);
  if (!HasBenchmarkLine(Input.Records)) {
    throw EChartInputError(FileName + ": no benchmark lines to draw (" +
                           std::to_string(Records.size()) + " report lines read)");
  }
  return Input;
}

TChartInput ReadJson(const std::string& Text, const std::string& FileName) {
  TJobRecordsDocument Document;
  try {
    Document = JobRecordsFromJson(ParseJsonDocument(Text, FileName), FileName);
  } catch (const EJobRecordsError& Error) {
    throw EChartInputError(Error.what());
  }
  TChartInput Input;
  Input.Machine = MachineOf(Document.Context.Processor);
  Input.Date = Document.Context.DateTime;
  for (const TJobRecordEntry& Entry : Document.Records) {
    // Null both for an entry without a record and for a record of another type; both go on to the
    // second branch.
    const auto* Benchmark = Entry.Record ? std::get_if<TBenchmarkRecord>(&*Entry.Record) : nullptr;
    if (Benchmark != nullptr) {
      // A loaded routine whose benchmark failed is still drawn, but its name is not listed in
      // LoadedNames.
      if (!Benchmark->Failed && Entry.Source == TRecordSource::Loaded) {
        Input.LoadedNames.push_back(Benchmark->Name);
      }
      // The chart draws scores: the run times stay out, as a report line has none.
      TBenchmarkRecord Drawn = *Benchmark;
      Drawn.SubBench1Seconds.clear();
      Drawn.SubBench2Seconds.clear();
      Input.Records.push_back(std::move(Drawn));
    } else if (Document.Job == TJobKind::Benchmark && Entry.Source == TRecordSource::Loaded &&
               !Entry.Line) {
      // A loaded routine that was not timed draws as a failure.
      TBenchmarkRecord Failed;
      // Name and flag are all this record carries. It does not satisfy HasBenchmarkLine, so
      // untimed routines alone make no chart.
      Failed.Name = Entry.Name;
      Failed.Failed = true;
      Input.Records.push_back(std::move(Failed));
    }
  }
  if (!HasBenchmarkLine(Input.Records)) {
    throw EChartInputError(FileName + ": no benchmark records to draw (" +
                           std::to_string(Document.Records.size()) + " records read)");
  }
  return Input;
}

}  // namespace

void ForEachResultFileBlock(const std::string& Text, const std::string& FileName,
                            const std::function<void(TResultFileBlock&&)>& Take) {
  // The block being read; handed on once the next begins, or at the end.
  std::optional<TResultFileBlock> Block;
  bool Any = false;
  bool WantHeader2 = false;
  const int Lines = ForEachLine(Text, FileName, [&](std::string& Line, int Number) {
    if (WantHeader2) {
      if (!IsHeaderLine2(Line)) {
        throw EChartInputError(Located(FileName, Number,
                                       "header line 1 is not followed by the "
                                       "OS and CPU line: \"" +
                                           Shown(Line) + '"'));
      }
      Block->HeaderLine2 = Line;
      Block->Text += Line + '\n';
      WantHeader2 = false;
      return;
    }
    if (IsHeaderLine1(Line)) {
      TResultFileBlock Next;
      Next.FirstLine = Number;
      Next.HeaderLine1 = Line;
      // Validation is looked for first, so a header line naming both kinds makes a validation
      // block.
      Next.Validation = Line.find("\" validation version ") != std::string::npos;
      if (!Next.Validation && Line.find("\" benchmark version ") == std::string::npos) {
        throw EChartInputError(
            Located(FileName, Number, "header line names neither validation nor benchmark"));
      }
      Next.Text = Line + '\n';
      // The finished block is handed on only after the new header has named its kind. Blocks
      // already taken stay taken when a later line raises, so Take must not count on the rest of
      // the file being good.
      if (Block) Take(std::move(*Block));
      Block = std::move(Next);
      Any = true;
      WantHeader2 = true;
      return;
    }
    if (Line.empty()) {
      // Empty lines stay in the block's Text and so count when two blocks are compared; those
      // before the first header are dropped.
      if (Block) Block->Text += '\n';
      return;
    }
    if (!Block) {
      throw EChartInputError(
          Located(FileName, Number, "a report line before the first header line"));
    }
    std::optional<TResultRecord> Record = CheckedRecordOf(Line, FileName, Number);
    if (!Record) {
      throw EChartInputError(
          Located(FileName, Number, "not a report line: \"" + Shown(Line) + '"'));
    }
    Block->Records.emplace_back(Number, std::move(*Record));
    Block->Text += Line + '\n';
  });
  if (WantHeader2) {
    throw EChartInputError(Located(FileName, Lines, "the file ends after header line 1"));
  }
  // Also guards the dereference below: once a header has been read, Block holds a value to the
  // end. Empty text and text of empty lines end here.
  if (!Any) throw EChartInputError(FileName + ": no results-file block in it");
  Take(std::move(*Block));
}

// All blocks are held in memory at once, and an error at a late line loses those read before it.
std::vector<TResultFileBlock> ReadResultFileBlocks(const std::string& Text,
                                                   const std::string& FileName) {
  std::vector<TResultFileBlock> Blocks;
  ForEachResultFileBlock(
      Text, FileName, [&Blocks](TResultFileBlock&& Block) { Blocks.push_back(std::move(Block)); });
  return Blocks;
}

std::string MachineOf(const std::string& ProcessorDescription) {
  const std::size_t Clock = ProcessorDescription.find(" MHz");
  // The 4 keeps " MHz" itself: in "A1, 2000 MHz, 8 CPUs" it is found at 8, so the first 12
  // characters are returned.
  return Clock == std::string::npos ? ProcessorDescription
                                    : ProcessorDescription.substr(0, Clock + 4);
}

TChartInput ReadChartInput(const std::string& Text, const std::string& FileName) {
  // Leading blanks do not hide a JSON document. Empty text finds no character and goes to
  // ReadReportText, which refuses it for want of a benchmark line.
  const std::size_t First = Text.find_first_not_of(" \t\r\n");
  TChartInput Input = First != std::string::npos && Text[First] == '{'
                          ? ReadJson(Text, FileName)
                          : ReadReportText(Text, FileName);
  // The views point into the names held by Input.Records, which must not change while the set is
  // in use. A routine with several records counts once, and failed ones count too.
  std::set<std::string_view> Names;
  for (const TBenchmarkRecord& Record : Input.Records) Names.insert(Record.Name);
  if (Names.size() > MaxChartRoutines) {
    throw EChartInputError(FileName + ": benchmark lines of " + std::to_string(Names.size()) +
                           " routines, more than one chart draws (" +
                           std::to_string(MaxChartRoutines) + ")");
  }
  return Input;
}

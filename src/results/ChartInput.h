// What the chart program reads: a saved report, a results file or the
// console's JSON, checked line by line, so that the chart is drawn from
// benchmark lines or not at all.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "records/Records.h"

// A file the chart cannot be drawn from; the text names the file (and the
// line, where one is to blame).
class EChartInputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TChartInput {
  std::vector<TBenchmarkRecord> Records;  // the benchmark and failure records, in input order
  std::string Machine;                    // the processor up to its clock, when the input names it
  std::string Date;                       // when the run was made, when the input says
  // The names of the loaded routines among the records (JSON records of
  // kind "loaded"); a report holds none.
  std::vector<std::string> LoadedNames{};
};

// The most routines one chart draws (a library exports at most 4096): more
// would be bars no wider than a pixel.
inline constexpr std::size_t MaxChartRoutines = 4096;

// The longest line a report or a results file holds (its header lines are
// a few hundred bytes).
inline constexpr std::size_t MaxReportLineBytes = 65536;

// Text: the whole file. Report text may hold benchmark, failure, validation
// and Align Check lines, results-file header lines and empty lines; any other
// line is refused. JSON is what `skavix benchmark --format json` writes.
// Report text is read through RecordOfReportLine, JSON into records directly.
// Raises EChartInputError when the input holds no benchmark line, or
// benchmark lines of more than MaxChartRoutines routines.
TChartInput ReadChartInput(const std::string& Text, const std::string& FileName);

// "AMD EPYC 7B13 (AuthenticAMD, ...), 2445.0 MHz, 8 logical CPUs" up to and
// including " MHz"; the whole text when it names no clock.
std::string MachineOf(const std::string& ProcessorDescription);

// One block of a results file: its two header lines and its report lines,
// each with its line number in the file.
struct TResultFileBlock {
  int FirstLine = 0;  // the line of header line 1
  std::string HeaderLine1;
  std::string HeaderLine2;
  bool Validation = false;  // a validation block (else a benchmark block)
  std::vector<std::pair<int, TResultRecord>> Records;
  std::string Text;  // the block's lines, each ended by LF: what tells two blocks apart
};

// The blocks of a results file (validation or benchmark) in file order.
// Raises EChartInputError "FILE:LINE: reason" for a line that is no report
// line, a header line 1 without its line 2, report lines before the first
// header, and for a file without any block.
std::vector<TResultFileBlock> ReadResultFileBlocks(const std::string& Text,
                                                   const std::string& FileName);
// The same one block at a time, each handed to Take once it is read whole
// (a reader that keeps one block in memory); what Take raises ends the reading.
void ForEachResultFileBlock(const std::string& Text, const std::string& FileName,
                            const std::function<void(TResultFileBlock&&)>& Take);

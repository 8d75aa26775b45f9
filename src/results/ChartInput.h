// What the chart program reads: a saved report, a results file or the
// console's JSON, checked line by line, so that the chart is drawn from
// benchmark lines or not at all.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

// A file the chart cannot be drawn from; the text names the file (and the
// line, where one is to blame).
class EChartInputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TChartInput {
  std::vector<std::string> Lines;  // report lines, benchmark lines among them
  std::string Machine;             // the processor up to its clock, when the input names it
  std::string Date;                // when the run was made, when the input says
};

// Text: the whole file. Report text may hold benchmark, failure, validation
// and Align Check lines, results-file header lines and empty lines; any other
// line is refused. JSON is what `skavix benchmark --format json` writes.
// Raises EChartInputError when the input holds no benchmark line.
TChartInput ReadChartInput(const std::string& Text, const std::string& FileName);

// "AMD EPYC 7B13 (AuthenticAMD, ...), 2445.0 MHz, 8 logical CPUs" up to and
// including " MHz"; the whole text when it names no clock.
std::string MachineOf(const std::string& ProcessorDescription);

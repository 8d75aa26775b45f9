// The chart program's reader: what it draws from, and what it refuses with
// the file and the line to blame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "results/ChartInput.h"
#include "results/ResultsChart.h"

namespace {

// A benchmark block of a results file, as Benchmark All writes it (CR LF).
const std::string ResultsBlock =
    "[22.12.26 10:22:05] Running \"skavix\" benchmark version 1.3.1 with compiler settings: "
    "\"R- Q- O+\".\r\n"
    "OS: \"Debian GNU/Linux 12 (6.1.0)\". CPU :\"AMD EPYC 7B13 64-Core Processor (AuthenticAMD, "
    "type 0, family 19, model 1, stepping 1), 2445.0 MHz, 8 logical CPUs / AMD MMX SSE SSE2 "
    "SSE3\".\r\n"
    "Skavix_MVR_Pas_19_b\t8\t100\t150\t250\r\n"
    "Skavix_Ref_a\t0\t300\t500\t800\r\n"
    "Skavix_WPN_IA32_1_a\tFailed\t9999\t9999\t9999\r\n"
    "\r\n";

// The same three lines as `skavix benchmark --format json` writes them.
const std::string SameAsJson = R"({
  "context": {"processor": "AMD EPYC 7B13 64-Core Processor (AuthenticAMD, type 0, family 19, model 1, stepping 1), 2445.0 MHz, 8 logical CPUs",
              "date_time": "2026-12-22T10:22:05+0000"},
  "job": "benchmark",
  "records": [
    {"name": "Skavix_MVR_Pas_19_b", "align": "8", "subbench1": 100, "subbench2": 150, "total": 250,
     "verdict": "Passed", "subbench1_run_seconds": [0.04], "subbench2_run_seconds": [0.11]},
    {"name": "Skavix_Ref_a", "align": "0", "subbench1": 300, "subbench2": 500, "total": 800,
     "verdict": "Passed"},
    {"name": "Skavix_WPN_IA32_1_a", "align": null, "subbench1": null, "subbench2": null,
     "total": null, "verdict": "Failed"}
  ],
  "analyses": {"repeat_spread": null, "alignment_spread": null}
})";

// The records are turned back into report lines for the comparison, which shows that the carriage
// returns of the block have not ended up in a field. The failed line must come back with its 9999
// scores.
TEST(ChartInput, AResultsBlockGivesItsLinesMachineAndDate) {
  const TChartInput Input = ReadChartInput(ResultsBlock, "bench.txt");
  std::vector<std::string> Lines;
  for (const TBenchmarkRecord& Record : Input.Records) Lines.push_back(ReportLine(Record));
  EXPECT_EQ(Lines, (std::vector<std::string>{"Skavix_MVR_Pas_19_b\t8\t100\t150\t250",
                                             "Skavix_Ref_a\t0\t300\t500\t800",
                                             "Skavix_WPN_IA32_1_a\tFailed\t9999\t9999\t9999"}));
  // The machine ends at the clock; the count of logical CPUs and the instruction sets after it are
  // dropped.
  EXPECT_EQ(Input.Machine,
            "AMD EPYC 7B13 64-Core Processor (AuthenticAMD, type 0, family 19, model 1, stepping "
            "1), 2445.0 MHz");
  // The date is the text between the brackets, not converted to another form.
  EXPECT_EQ(Input.Date, "22.12.26 10:22:05");
}

TEST(ChartInput, TheConsolesJsonGivesTheSameChartAsTheReportText) {
  const TChartInput Text = ReadChartInput(ResultsBlock, "bench.txt");
  const TChartInput Json = ReadChartInput(SameAsJson, "bench.json");
  // Holds although the JSON has run times for its first record and the report text has none.
  EXPECT_EQ(Json.Records, Text.Records);
  EXPECT_EQ(Json.Machine, Text.Machine);
  // Each source keeps its own way of writing the date, so this is the one field in which the two
  // inputs differ.
  EXPECT_EQ(Json.Date, "2026-12-22T10:22:05+0000");
  const TChartData Data = BuildChartData(Json.Records, TChartMeasure::Total);
  // Three records give two groups: the failed one has no scores to draw, and only its name is
  // kept.
  ASSERT_EQ(Data.Groups.size(), 2U);
  EXPECT_EQ(Data.FailedNames, std::vector<std::string>{"Skavix_WPN_IA32_1_a"});
}

TEST(ChartInput, ReportsOfEveryKindAreRead) {
  // Validation and Align Check lines may stand beside benchmark lines; the
  // console's column labels and a file without a last line end are fine.
  const TChartInput Input = ReadChartInput(
      "Function Name\tAlign\tSubBench1\tSubBench2\tBench\n"
      "Skavix_Ref_b\t4\tPassed\nSkavix_Ref_c\t8\nSkavix_Ref_a\t0\t300\t500\t800",
      "report.txt");
  // Of the four lines only the last is a benchmark. The labels, the validation line and the align
  // line are accepted without giving a record.
  ASSERT_EQ(Input.Records.size(), 1U);
  EXPECT_EQ(Input.Records[0].Name, "Skavix_Ref_a");
  // Both come from a block's header, which this text lacks; that leaves them empty and is no
  // error.
  EXPECT_TRUE(Input.Machine.empty());
  EXPECT_TRUE(Input.Date.empty());
}

TEST(ChartInput, WhatCannotBeDrawnIsRefusedWithFileAndLine) {
  struct TCase {
    std::string Text;
    // Only the start of the error text, so a case can leave off the part that comes from the JSON
    // library or repeats the line.
    std::string Message;
  };
  std::string Crowd;  // one routine more than a chart draws
  // The <= gives one more line than the limit, each with a routine name of its own: N0 to N4096
  // are 4097 routines. The expected message has both numbers as text, so a change of
  // MaxChartRoutines must be carried over there.
  for (std::size_t I = 0; I <= MaxChartRoutines; ++I) {
    Crowd += "Skavix_N" + std::to_string(I) + "_a\t0\t1\t2\t3\n";
  }
  const TCase Cases[] = {
      {"", "r.txt: no benchmark lines to draw (0 report lines read)"},
      {Crowd, "r.txt: benchmark lines of 4097 routines, more than one chart draws (4096)"},
      {"\r\n\r\n", "r.txt: no benchmark lines to draw (0 report lines read)"},
      {"Skavix_Ref_a\t0\tPassed\nSkavix_Ref_b\t4\tFailed\n",
       "r.txt: no benchmark lines to draw (2 report lines read)"},
      {"\x7f"
       "ELF\x02\x01\x01",
       "r.txt:1: not a report line: \"?ELF???\""},
      {"Skavix_Ref_a\t0\t300\t500\t800\nSkavix_Ref_b\t4\t3OO\t500\t800\n",
       "r.txt:2: not a report line: \"Skavix_Ref_b 4 3OO 500 800\""},
      {"Skavix_Ref_a\t0\t300\t500\t800\n\nhello world\n",
       "r.txt:3: not a report line: \"hello world\""},
      {"Skavix_Ref_a\t0\t-3\t500\t497\n", "r.txt:1: not a report line"},
      {"Skavix_Ref_a\t0\t300\t500\t800\nSkavix\x1B]0;x\x07_a\t0\t1\t2\t3\n",
       "r.txt:2: its name holds a control character"},
      {"{\"records\": [", "r.txt:1: not valid JSON: "},
      {"{\"job\": \"benchmark\"}", "r.txt: JSON without \"records\""},
      {R"({"job": "validation", "records": [{"name": "Skavix_Ref_a", "align": "0", "verdict": "Passed"}]})",
       "r.txt: no benchmark records to draw (1 records read)"},
      {R"({"job": "benchmark", "records": [{"name": "Skavix_Ref_a", "align": "0", "subbench1": "fast", "subbench2": 1, "total": 2, "verdict": "Passed"}]})",
       "r.txt: record 1 (Skavix_Ref_a): subbench1 is not a whole number"},
      {R"({"job": "benchmark", "records": [{"align": "0"}]})", "r.txt: record 1 has no name"},
      {R"({"records": []})", "r.txt: JSON of no job whose records are read"},
  };
  for (const TCase& Case : Cases) {
    try {
      ReadChartInput(Case.Text, "r.txt");
      // Reached only if the reader threw nothing, which is a failure for each of these texts.
      ADD_FAILURE() << "accepted: " << Case.Text;
    } catch (const EChartInputError& Error) {
      // Anything thrown that isn't an EChartInputError passes this handler by and fails the test.
      EXPECT_EQ(std::string(Error.what()).rfind(Case.Message, 0), 0U)
          << Error.what() << "\nexpected: " << Case.Message;
    }
  }
}

// The cut comes right after "MHz", whether the clock is written with a point or a comma. A missing
// processor name leaves the text as it is, and a text without a clock is returned whole.
TEST(ChartInput, MachineIsTheProcessorUpToItsClock) {
  EXPECT_EQ(
      MachineOf("Intel(R) Core(TM)2 CPU (GenuineIntel, type 0, family 6, model F, stepping "
                "6), 2128,0 MHz, 2 CPU cores, 1 physical CPUs"),
      "Intel(R) Core(TM)2 CPU (GenuineIntel, type 0, family 6, model F, stepping 6), 2128,0 MHz");
  EXPECT_EQ(MachineOf(", 0.0 MHz"), ", 0.0 MHz");
  EXPECT_EQ(MachineOf("no clock"), "no clock");
}

}  // namespace

// Timing the selected candidate over the workload, the benchmark lines of the
// report, the sort by total and the buttons that run benchmarks.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>

#include "core/Analysis.h"
#include "core/JobInterrupted.h"
#include "core/Registry.h"
#include "core/SkavixCore.h"
#include "core/SubBenchmarks.h"
#include "core/Workload.h"
#include "platform/AccessFaultGuard.h"
#include "platform/PerformanceCounter.h"

namespace {

std::int64_t ReadCounter() {
  std::int64_t Value = 0;
  if (!QueryPerformanceCounter(Value)) throw std::runtime_error("QueryPerformanceCounter failed");
  return Value;
}

}  // namespace

// Frequency is assigned only after the check, so a failed read leaves it at 0, the value
// RunSubBench refuses to divide by.
void TSkavixCore::ReadCounterFrequency() {
  std::int64_t Value = 0;
  // A clock without a positive rate cannot turn ticks into seconds.
  if (!QueryPerformanceFrequency(Value) || Value <= 0) {
    throw std::runtime_error("QueryPerformanceFrequency failed");
  }
  Frequency = Value;
}

std::array<TSubBenchDefinition, 2> SubBenchDefinitions() {
  // The bound Count / 2 is shared, so the two sub-benchmarks split the substrings without overlap.
  // With 9 substrings the first takes 0 to 3 and the second 4 to 8.
  const int Count = static_cast<int>(BenchSubStrings.size());
  return {TSubBenchDefinition{"SubBench1", 0, Count / 2, {1, 2, 3, 4}, 10000, 2650.0},
          TSubBenchDefinition{"SubBench2", Count / 2, Count, {1, 2, 3, 4, 5, 7, 11}, 1000, 1340.0}};
}

// Scores the fastest of the timed runs, the one least disturbed by other activity on the machine.
// At a frequency of 10,000,000 and a fastest run of 5,000,000 ticks, 0.5 seconds times a scale of
// 2650 gives 1325. Lower is better.
double TSkavixCore::RunSubBench(const TSubBenchDefinition& Definition) {
  // Without the counter's rate (start-up failed to read it) no run can be timed.
  if (Frequency <= 0 || Runs.size() != BenchRunCount) {
    throw std::runtime_error("QueryPerformanceFrequency failed");
  }
  std::vector<std::int32_t> Slots(Definition.Offsets.size(), 0);
  {
    // An access fault inside the candidate ends the sub-benchmark as an error.
    const TCandidateCallScope FaultsBecomeErrors;
    for (int Run = 0; Run < BenchRunCount; ++Run) {
      const std::int64_t Start = ReadCounter();
      RunSubBenchPasses(Definition, Definition.Passes, &CurrentCandidate, Slots.data());
      const std::int64_t Stop = ReadCounter();
      // Subtracting as unsigned avoids signed overflow, which is undefined. A counter that ran
      // backwards still shows as a negative value after the cast back.
      const auto Elapsed = static_cast<std::int64_t>(static_cast<std::uint64_t>(Stop) -
                                                     static_cast<std::uint64_t>(Start));
      if (Elapsed < 0) throw std::runtime_error("Tick counter wrapped around");
      Runs.at(static_cast<std::size_t>(Run)) = Elapsed;
    }
  }
  // Done after the timing, so that no text is built inside a timed run. Each result replaces the
  // one before it, and the box ends up with the last slot.
  for (const std::int32_t Result : Slots) SetEdit("ResultEdit", std::to_string(Result));
  const std::int64_t Fastest = *std::min_element(Runs.begin(), Runs.end());
  const double Seconds = static_cast<double>(Fastest) / static_cast<double>(Frequency);
  // Halves go to the even integer (the default rounding mode).
  return std::nearbyint(Seconds * Definition.Scale);
}

double TSkavixCore::RunSubBench1() {
  return RunSubBench(SubBenchDefinitions()[0]);
}

double TSkavixCore::RunSubBench2() {
  return RunSubBench(SubBenchDefinitions()[1]);
}

// Converts the ticks of the latest sub-benchmark. The next RunSubBench overwrites Runs, so the
// times must be fetched before it starts.
std::vector<double> TSkavixCore::RunTimesInSeconds() const {
  std::vector<double> Seconds;
  Seconds.reserve(Runs.size());
  for (const std::int64_t Ticks : Runs) {
    Seconds.push_back(static_cast<double>(Ticks) / static_cast<double>(Frequency));
  }
  return Seconds;
}

// Measures whatever CurrentCandidate points to; Name is just the label of the record. The caller
// must therefore select or override the candidate first.
TBenchmarkRecord TSkavixCore::MeasureCurrentCandidate(const std::string& Name) {
  TBenchmarkRecord Record;
  Record.Name = Name;
  try {
    // Filled in before anything is timed, so that a failure record can still report where the
    // routine lies.
    Record.Align = AlignDigit(CurrentCandidate);
    Record.EntryAddress = reinterpret_cast<std::uintptr_t>(CurrentCandidate);
    Repaint();
    const std::array<TSubBenchDefinition, 2> Definitions = SubBenchDefinitions();
    Record.SubBench1 = RunSubBench(Definitions[0]);
    Record.SubBench1Seconds = RunTimesInSeconds();
    Record.SubBench2 = RunSubBench(Definitions[1]);
    Record.SubBench2Seconds = RunTimesInSeconds();
    Record.Total = Record.SubBench1 + Record.SubBench2;
    // Widened before the multiplication, so that the product is formed in 64 bits.
    Record.SubBench1CallsPerRun =
        static_cast<std::int64_t>(Definitions[0].CallsPerPass()) * Definitions[0].Passes;
    Record.SubBench2CallsPerRun =
        static_cast<std::int64_t>(Definitions[1].CallsPerPass()) * Definitions[1].Passes;
    return Record;
  } catch (const EJobInterrupted&) {
    throw;  // the view stops the whole job
  } catch (...) {
    // Starts from an empty record, so a first score obtained before the second sub-benchmark
    // failed is not reported.
    TBenchmarkRecord Failure;
    Failure.Name = Name;
    Failure.Align = Record.Align;
    Failure.EntryAddress = Record.EntryAddress;
    Failure.Failed = true;
    return Failure;
  }
}

void TSkavixCore::BenchmarkCandidate() {
  TBenchmarkRecord Record =
      MeasureCurrentCandidate(CandidateTable.at(static_cast<std::size_t>(SelectedIndex)).Name);
  // Read before the record is moved into the report.
  const bool Failed = Record.Failed;
  ReportLines.Add(std::move(Record));
  if (!Failed) Repaint();
}

TBenchmarkRecord TSkavixCore::BenchmarkFunction(const std::string& Name,
                                                CandidateFunction Function) {
  // Covers this call only. SelectedIndex and the report are not touched.
  const TCurrentCandidateOverride Override(Function);
  return MeasureCurrentCandidate(Name);
}

// Bubble sort, ascending, on the number in the last field of each line. Totals 30, 10, 20 become
// 10, 20, 30 in the first pass, and a second pass without an exchange ends the loop.
void TSkavixCore::SortReportByTotal() {
  const auto Total = [this](int Index) {
    const std::string_view Field = LastField(ReportLines.Line(Index));
    const std::optional<double> Value = TextToFloat(Field);
    if (!Value) {
      // A line whose last field is no number stops the sort with an error instead of being given a
      // made-up place.
      throw std::runtime_error("'" + std::string(Field) + "' is not a valid floating point value");
    }
    return *Value;
  };
  bool Exchanged = true;
  while (Exchanged) {
    Exchanged = false;
    for (int I = 0; I + 1 < ReportLines.Count(); ++I) {
      // Only a strictly smaller total moves up: equal totals keep their order.
      if (Total(I + 1) < Total(I)) {
        ReportLines.Exchange(I, I + 1);
        Exchanged = true;
      }
    }
  }
}

// Both analyses run while the new line is still the last one of the report; the sort then moves
// it.
void TSkavixCore::BenchmarkAnalyseAndSort() {
  BenchmarkCandidate();
  AnalyseRepeatSpread();
  AnalyseAlignSpread();
  if (ReportLines.Count() > 1) SortReportByTotal();
}

void TSkavixCore::BenchmarkButtonClick() {
  SetButtonCaption("BenchmarkButton", "Running");
  BenchmarkCandidate();
  // Unlike BenchmarkAnalyseAndSort, the button sorts first, so the analyses see the ordered
  // report.
  if (ReportLines.Count() > 1) SortReportByTotal();
  AnalyseRepeatSpread();
  AnalyseAlignSpread();
  SetButtonCaption("BenchmarkButton", "Benchmark");
}

void TSkavixCore::RunAllBenchmarksButtonClick() {
  CheckResultFileWritable(BenchmarkFile);
  SetButtonCaption("RunAllBenchmarksButton", "Running");
  Repaint();
  const int Count = CandidateCount;
  // Goes from the last candidate down to the first, which leaves index 0 selected.
  for (int Index = Count - 1; Index >= 0; --Index) {
    SelectIndex(Index);
    BenchmarkAnalyseAndSort();
    ReportLines.CaretToStart();
  }
  SetButtonCaption("RunAllBenchmarksButton", "Run All");
  AppendResultBlock(TResultBlockKind::Benchmark, BenchmarkFile);
}

void TSkavixCore::BenchTestButtonClick() {
  CheckResultFileWritable(BenchmarkFile);
  SetButtonCaption("BenchTestButton", "Running");
  Repaint();
  // Each round checks the file and appends its own block. Nothing here clears the report in
  // between, so later blocks repeat the lines of earlier rounds.
  for (int Run = 0; Run < 6; ++Run) RunAllBenchmarksButtonClick();
  SetButtonCaption("BenchTestButton", "Bench Test");
}

void TSkavixCore::TestCaseButtonClick() {
  SetButtonCaption("TestCaseButton", "Running");
  Repaint();
  // With the present table these are the four Skavix_MVR_Pas_16 and the four Skavix_MVR_Pas_18
  // entries. No results block is written.
  for (int Index = 4; Index <= 11; ++Index) {
    SelectIndex(Index);
    BenchmarkAnalyseAndSort();
  }
  SetButtonCaption("TestCaseButton", "Run All");
}

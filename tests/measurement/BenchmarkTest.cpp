// Timing and benchmark runs: scores from scripted counter readings, the
// errors of the counter and of the candidate, the benchmark and failure lines,
// the sort by total and the buttons that run benchmarks.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <array>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "candidates/Candidates.h"
#include "measurement/Registry.h"
#include "measurement/Workload.h"
#include "results/TextFile.h"
#include "session/SkavixCore.h"
#include "support/FakeCounter.h"
#include "support/FakeView.h"
#include "support/PlainSearch.h"
#include "support/TestFiles.h"

namespace {

std::vector<std::string> Fields(const std::string& Line) {
  std::vector<std::string> Out(1);
  for (const char C : Line) {
    if (C == '\t') {
      Out.emplace_back();
    } else {
      Out.back() += C;
    }
  }
  return Out;
}

int IndexOf(CandidateFunction Function) {
  for (int I = 0; I < CandidateCount; ++I) {
    if (CandidateTable[static_cast<std::size_t>(I)].Function == Function) return I;
  }
  return -1;
}

std::int32_t ThrowingCandidate(CountedString /*SubStr*/, CountedString /*S*/,
                               std::int32_t /*Offset*/) {
  throw std::runtime_error("candidate gave up");
}

// Reads the first byte of a page that allows no access.
std::int32_t FaultingCandidate(CountedString /*SubStr*/, CountedString /*S*/,
                               std::int32_t /*Offset*/) {
  static void* const Page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return *static_cast<volatile const char*>(Page);
}

// A started core with the scripted counter. The workload is replaced by a
// small fixture (or emptied, so that no candidate is called and every
// candidate's time is the counter's script); the full one is rebuilt after.
class BenchmarkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Core.FormCreate();
    UseWorkload({});
  }
  void TearDown() override {
    BuildBenchmarkWorkload();
    CurrentCandidate = CandidateTable[0].Function;
  }

  static void UseWorkload(const std::vector<std::pair<std::string, std::string>>& Pairs) {
    BenchSubStrings.clear();
    BenchStrings.clear();
    for (const auto& [SubStr, S] : Pairs) {
      BenchSubStrings.emplace_back(SubStr);
      BenchStrings.emplace_back(S);
    }
  }

  std::string RunError(bool Second) {
    try {
      Second ? Core.Jobs().RunSubBench2() : Core.Jobs().RunSubBench1();
    } catch (const std::exception& Error) {
      return Error.what();
    }
    return "no error";
  }

  TFakeCounter Counter;
  TFakeView View;
  TSkavixCore Core{View};
};

TEST_F(BenchmarkTest, StartUpReadsTheCounterFrequency) {
  EXPECT_EQ(Core.State().CounterFrequency(), 1000000);
  EXPECT_EQ(Core.State().RunTimes().size(), 10U);

  TFakeView OtherView;
  TSkavixCore Failing(OtherView);
  Counter.FrequencyFails = true;
  try {
    Failing.FormCreate();
    ADD_FAILURE() << "start-up went on";
  } catch (const std::exception& Error) {
    EXPECT_STREQ(Error.what(), "QueryPerformanceFrequency failed");
  }
  // The later steps did not run; a benchmark then fails instead of using them.
  EXPECT_TRUE(Failing.State().RunTimes().empty());
  EXPECT_EQ(Failing.State().BenchmarkFileName(), "");
  Failing.BenchmarkButtonClick();
  ASSERT_EQ(Failing.State().Report().Count(), 1);
  EXPECT_EQ(Failing.State().Report().Line(0), "Skavix_Ref_a\tFailed\t9999\t9999\t9999");
}

TEST_F(BenchmarkTest, ScoreIsTheFastestRunScaledAndRoundedHalfToEven) {
  struct TCase {
    bool Second;
    std::int64_t Frequency;
    std::vector<std::int64_t> Ticks;  // per run; the last value repeats
    double Score;
  };
  const std::vector<TCase> Cases = {
      {false, 1000000, {0}, 0},                 // a fastest run of 0 ticks
      {false, 1060, {1}, 2},                    // 1 / 1060 * 2650 = 2.5
      {false, 5300, {9}, 4},                    // 4.5
      {true, 2680, {5}, 2},                     // 5 / 2680 * 1340 = 2.5
      {true, 2680, {7}, 4},                     // 3.5
      {false, 1000000000, {1000000000}, 2650},  // one second
      {true, 1000000000, {1000000000}, 1340},
      {false, 1000, {90, 80, 70, 60, 50, 20, 30, 40, 50, 60}, 53},  // fastest of ten
      {false, 1000, {20, 30, 30, 30, 30, 30, 30, 30, 30, 30}, 53},  // the first one
      {true, 1000, {90, 80, 70, 60, 50, 40, 30, 30, 30, 20}, 27},   // the last one
  };
  for (const TCase& Case : Cases) {
    Counter.Frequency = Case.Frequency;
    Core.FormCreate();
    UseWorkload({});
    Counter.Elapsed = [&Case](int Run) {
      return Case.Ticks[std::min(static_cast<std::size_t>(Run) % 10, Case.Ticks.size() - 1)];
    };
    Counter.Reads = 0;
    const double Score = Case.Second ? Core.Jobs().RunSubBench2() : Core.Jobs().RunSubBench1();
    EXPECT_EQ(Score, Case.Score) << Case.Frequency << " " << Case.Ticks[0];
    EXPECT_EQ(Counter.Reads, 20);
    EXPECT_EQ(Core.State().RunTimes()[0], Case.Ticks[0]);
  }
}

TEST_F(BenchmarkTest, CounterAndCandidateErrorsEndTheSubBenchmark) {
  // The last call of sub-benchmark 1 gives 4, that of sub-benchmark 2 gives 11.
  UseWorkload({{"a", "aaaa"}, {"b", "abbbbbbbbbbbb"}});
  struct TCase {
    bool Second;
    int FailingRead;
    int WrapAtRun;
    CandidateFunction Candidate;
    const char* Error;
  };
  const std::vector<TCase> Cases = {
      {false, 0, -1, &Skavix_Ref_a, "QueryPerformanceCounter failed"},   // the first start
      {true, 7, -1, &Skavix_Ref_a, "QueryPerformanceCounter failed"},    // an end reading
      {false, 19, -1, &Skavix_Ref_a, "QueryPerformanceCounter failed"},  // the very last
      {false, -1, 4, &Skavix_Ref_a, "Tick counter wrapped around"},
      {true, -1, 9, &Skavix_Ref_a, "Tick counter wrapped around"},
      {false, -1, -1, &ThrowingCandidate, "candidate gave up"},
      {true, -1, -1, &ThrowingCandidate, "candidate gave up"},
      {true, -1, -1, &FaultingCandidate, "Access violation at address"},
  };
  for (const TCase& Case : Cases) {
    // The other sub-benchmark leaves its result in ResultEdit first.
    CurrentCandidate = &Skavix_Ref_a;
    Counter.FailingRead = -1;
    Counter.Elapsed = [](int) { return 100; };
    Counter.Reads = 0;
    Case.Second ? Core.Jobs().RunSubBench1() : Core.Jobs().RunSubBench2();
    const std::string Before = Case.Second ? "4" : "11";
    ASSERT_EQ(Core.State().Edit(TEditBoxId::ResultEdit).Text, Before);

    CurrentCandidate = Case.Candidate;
    Counter.FailingRead = Case.FailingRead;
    Counter.Elapsed = [&Case](int Run) { return Run == Case.WrapAtRun ? -1 : 100; };
    Counter.Reads = 0;
    const std::string Error = RunError(Case.Second);
    EXPECT_EQ(Error.substr(0, std::string(Case.Error).size()), Case.Error)
        << Case.FailingRead << " " << Case.WrapAtRun;
    EXPECT_EQ(Core.State().Edit(TEditBoxId::ResultEdit).Text, Before);
  }
}

TEST_F(BenchmarkTest, ResultEditHoldsTheLastResultOfEachSubBenchmark) {
  BuildBenchmarkWorkload();
  for (std::size_t J = 0; J < BenchStrings.size(); ++J) {
    for (const std::int32_t Offset : {1, 2, 3, 4, 5, 7, 11}) {
      ASSERT_EQ(PlainSearch(BenchSubStrings[J].Value(), BenchStrings[J].Value(), Offset),
                Skavix_Ref_a(BenchSubStrings[J].Value(), BenchStrings[J].Value(), Offset))
          << J << " " << Offset;
    }
  }
  CurrentCandidate = &PlainSearch;
  // Sub-benchmark 2 fails at its first reading: ResultEdit keeps what
  // sub-benchmark 1 wrote.
  Counter.FailingRead = 20;
  Core.BenchmarkButtonClick();
  EXPECT_EQ(Core.State().Edit(TEditBoxId::ResultEdit).Text, "5");
  EXPECT_EQ(Core.State().Report().Line(0), "Skavix_Ref_a\tFailed\t9999\t9999\t9999");
  Counter.FailingRead = -1;
  CurrentCandidate = &PlainSearch;
  Counter.Reads = 20;
  Counter.Elapsed = [](int) { return 100000; };
  EXPECT_EQ(Core.Jobs().RunSubBench2(), 134);  // 0.1 s
  EXPECT_EQ(Core.State().Edit(TEditBoxId::ResultEdit).Text, "0");
}
TEST_F(BenchmarkTest, BenchmarkLineAndFailureLine) {
  UseWorkload({{"a", "aaaa"}, {"b", "abbbbbbbbbbbb"}});
  Counter.Elapsed = [](int Run) { return Run < 10 ? 1300 : 2000; };  // 3.445 and 2.68
  Counter.Frequency = 1000;
  Core.FormCreate();
  UseWorkload({{"a", "aaaa"}, {"b", "abbbbbbbbbbbb"}});
  Core.Jobs().SelectIndex(3);
  Counter.Reads = 0;
  Core.BenchmarkButtonClick();
  ASSERT_EQ(Core.State().Report().Count(), 1);
  EXPECT_EQ(Core.State().Report().Line(0), "Skavix_Ref_d\tC\t3445\t2680\t6125");
  EXPECT_EQ(Core.State().ButtonCaption(TButtonId::BenchmarkButton), "Benchmark");

  // A candidate that reads protected memory gets the failure line under the
  // selected item's name, and the next benchmark runs as usual.
  CurrentCandidate = &FaultingCandidate;
  Core.BenchmarkButtonClick();
  EXPECT_EQ(Core.State().Report().Line(1), "Skavix_Ref_d\tFailed\t9999\t9999\t9999");
  CurrentCandidate = &Skavix_Ref_d;
  Counter.Reads = 0;
  Core.BenchmarkButtonClick();
  EXPECT_EQ(Core.State().Report().Lines(),
            (std::vector<std::string>{"Skavix_Ref_d\tC\t3445\t2680\t6125",
                                      "Skavix_Ref_d\tC\t3445\t2680\t6125",
                                      "Skavix_Ref_d\tFailed\t9999\t9999\t9999"}));
}

TEST_F(BenchmarkTest, BenchmarkOnAnEmptyReportAddsOneLineAndLeavesTheAnalyses) {
  // Two lines fill the analysis boxes; after Clear, one benchmark leaves them.
  Core.Jobs().Report().Add("Skavix_Ref_a\t0\t1\t1\t1000");
  Core.BenchmarkButtonClick();
  const std::string Shown = Core.State().Edit(TEditBoxId::MaxSpreadBenchPercentageEdit).Text;
  ASSERT_NE(Shown, "");
  const auto Color = Core.State().Edit(TEditBoxId::MaxSpreadBenchPercentageEdit).Color;
  Core.ClearButtonClick();
  const int Repaints = View.Repaints;
  Core.BenchmarkButtonClick();
  EXPECT_EQ(Core.State().Report().Count(), 1);
  EXPECT_EQ(Core.State().Edit(TEditBoxId::MaxSpreadBenchPercentageEdit).Text, Shown);
  EXPECT_EQ(Core.State().Edit(TEditBoxId::MaxSpreadBenchPercentageEdit).Color, Color);
  EXPECT_EQ(Core.State().Edit(TEditBoxId::AlignMaxSpreadBenchPercentageEdit).Text, Shown);
  EXPECT_EQ(View.Repaints - Repaints, 2);  // before timing and with the line
}

TEST_F(BenchmarkTest, SortByTotalIsAscendingAndStable) {
  struct TCase {
    std::vector<std::string> Lines;
    std::vector<std::string> Sorted;
  };
  const std::vector<TCase> Cases = {
      {{"F_a\tFailed\t9999\t9999\t9999", "B_a\t0\t1\t9997\t9998", "C_a\t0\t1\t1\t2"},
       {"C_a\t0\t1\t1\t2", "B_a\t0\t1\t9997\t9998", "F_a\tFailed\t9999\t9999\t9999"}},
      // equal totals keep the order in which they were added
      {{"X_b\t0\t5\t5\t10", "X_a\t0\t2\t8\t10", "Y_a\t0\t1\t2\t3", "X_c\t0\t9\t1\t10"},
       {"Y_a\t0\t1\t2\t3", "X_b\t0\t5\t5\t10", "X_a\t0\t2\t8\t10", "X_c\t0\t9\t1\t10"}},
      // numbers, not texts, are compared; an Align Check line with a decimal digit sorts
      {{"A_a\t0\t1\t99\t100", "B_a\t7", "C_a\t0\t1\t8\t9"},
       {"B_a\t7", "C_a\t0\t1\t8\t9", "A_a\t0\t1\t99\t100"}},
  };
  for (const TCase& Case : Cases) {
    Core.Jobs().Report().Clear();
    for (const std::string& Line : Case.Lines) Core.Jobs().Report().Add(Line);
    Core.Jobs().SortReportByTotal();
    EXPECT_EQ(Core.State().Report().Lines(), Case.Sorted);
  }
}

TEST_F(BenchmarkTest, LinesWithoutATotalFollowTheBenchmarkLines) {
  // A validation verdict and an Align Check letter digit hold no total: the
  // sort puts them after every line with one, in their order, and the
  // button runs to its end.
  Core.Jobs().Report().Add("Skavix_Ref_b\t0\tPassed");
  Core.Jobs().Report().Add("Skavix_Ref_c\t8\t1\t1\t20000");
  Core.Jobs().Report().Add("Skavix_Ref_d\tC");
  Core.Jobs().Report().Add("Skavix_Ref_c\t8\t1\t1\t2");
  Core.Jobs().SortReportByTotal();
  EXPECT_EQ(Core.State().Report().Lines(),
            (std::vector<std::string>{"Skavix_Ref_c\t8\t1\t1\t2", "Skavix_Ref_c\t8\t1\t1\t20000",
                                      "Skavix_Ref_b\t0\tPassed", "Skavix_Ref_d\tC"}));
  Core.BenchmarkButtonClick();
  ASSERT_EQ(Core.State().Report().Count(), 5);
  EXPECT_EQ(Fields(Core.State().Report().Line(2)).size(), 5U);  // the new line, among the totals
  EXPECT_EQ(Core.State().Report().Line(4), "Skavix_Ref_d\tC");
  EXPECT_EQ(Core.State().ButtonCaption(TButtonId::BenchmarkButton), "Benchmark");
}

// Ticks per run by candidate: totals grow with the index. For one candidate
// the counter runs backwards; for another, memory it may not read is read
// during its timed run, as a faulting candidate would.
std::int64_t TicksByIndex(int /*Run*/) {
  const int Index = IndexOf(CurrentCandidate);
  if (Index == 41) return -5;
  if (Index == 40) return FaultingCandidate(nullptr, nullptr, 0);
  return 1000 * static_cast<std::int64_t>(Index + 1);
}

TEST_F(BenchmarkTest, BenchmarkAllGoesOnAfterAFailureAndSortsByTotal) {
  Counter.Elapsed = &TicksByIndex;
  Core.RunAllBenchmarksButtonClick();
  const auto& Lines = Core.State().Report().Lines();
  ASSERT_EQ(Lines.size(), CandidateTable.size());
  for (std::size_t I = 0; I + 3 < Lines.size(); ++I) {
    const auto A = Fields(Lines[I]);
    const auto B = Fields(Lines[I + 1]);
    ASSERT_EQ(A.size(), 5U);
    EXPECT_LT(std::stoi(A[4]), std::stoi(B[4])) << Lines[I] << " / " << Lines[I + 1];
    EXPECT_EQ(std::stoi(A[4]), std::stoi(A[2]) + std::stoi(A[3])) << Lines[I];
  }
  EXPECT_EQ(Lines.front(), "Skavix_Ref_a\t0\t3\t1\t4");  // 2.65 and 1.34
  // Last index down to 0: the line of 41 came first, and equal totals keep their order.
  EXPECT_EQ(Lines[Lines.size() - 2],
            std::string(CandidateTable[41].Name) + "\tFailed\t9999\t9999\t9999");
  EXPECT_EQ(Lines.back(), std::string(CandidateTable[40].Name) + "\tFailed\t9999\t9999\t9999");
  EXPECT_EQ(Core.State().ButtonCaption(TButtonId::RunAllBenchmarksButton), "Run All");
  EXPECT_EQ(Core.State().Report().CaretRequestCount(), CandidateTable.size());
  EXPECT_EQ(Core.State().RadioIndex(), 0);
  EXPECT_EQ(CurrentCandidate, &Skavix_Ref_a);
  // Every candidate appears once: no repeat pair, and the copies' spreads show.
  EXPECT_EQ(Core.State().Edit(TEditBoxId::FunctionNameEdit).Text, "");
  EXPECT_NE(Core.State().Edit(TEditBoxId::AlignFunctionName1Edit).Text, "");
}

TEST_F(BenchmarkTest, BenchmarkAllAfterValidateAllWritesItsBlock) {
  // The report as Validate All leaves it: a verdict line for every
  // candidate, so copies of one algorithm pair lines that hold no figures.
  const TScopedWorkingDirectory Folder;
  for (const TCandidateEntry& Entry : CandidateTable) {
    TValidationRecord Verdict;
    Verdict.Name = Entry.Name;
    Verdict.Align = AlignDigit(Entry.Function);
    Verdict.Passed = true;
    Core.Jobs().ShowVerdict(Verdict);
  }
  Counter.Elapsed = &TicksByIndex;
  Core.RunAllBenchmarksButtonClick();
  const auto& Lines = Core.State().Report().Lines();
  ASSERT_EQ(Lines.size(), 2 * CandidateTable.size());
  for (std::size_t I = 0; I < CandidateTable.size(); ++I) {
    EXPECT_EQ(Fields(Lines[I]).size(), 5U) << Lines[I];
    EXPECT_TRUE(Lines[CandidateTable.size() + I].ends_with("\tPassed"));
  }
  EXPECT_EQ(Core.State().ButtonCaption(TButtonId::RunAllBenchmarksButton), "Run All");
  const std::vector<std::string> Block = LoadLinesFromFile(Core.State().BenchmarkFileName());
  ASSERT_EQ(Block.size(), 2 + Lines.size() + 1);
  EXPECT_TRUE(std::equal(Lines.begin(), Lines.end(), Block.begin() + 2));
  // A verdict holds no figure: it pairs neither with its candidate's
  // benchmark line (which read as 0 gave a red 200.0) nor with another
  // verdict, so one Benchmark All has no repeat spread; its copies still
  // have their alignment spread.
  EXPECT_EQ(Core.State().Edit(TEditBoxId::MaxSpreadBenchPercentageEdit).Text, "");
  const std::string Align1 = Core.State().Edit(TEditBoxId::AlignFunctionName1Edit).Text;
  EXPECT_FALSE(Align1.empty());
}

TEST_F(BenchmarkTest, BenchTestRunsBenchmarkAllSixTimes) {
  const TScopedWorkingDirectory Folder;
  int BenchTestRun = 0;
  // Each of the six runs is one tick per candidate slower than the last.
  Counter.Elapsed = [&BenchTestRun](int Run) {
    BenchTestRun = Run / (20 * CandidateCount);
    return 100000 + 10000 * static_cast<std::int64_t>(BenchTestRun);
  };
  Core.BenchTestButtonClick();
  EXPECT_EQ(Core.State().Report().Count(), 6 * CandidateCount);
  EXPECT_EQ(Core.State().ButtonCaption(TButtonId::BenchTestButton), "Bench Test");
  EXPECT_EQ(Core.State().ButtonCaption(TButtonId::RunAllBenchmarksButton), "Run All");
  EXPECT_EQ(Core.State().Report().CaretRequestCount(), 6 * CandidateTable.size());
  // Totals 265 + 134 (first run) and 398 + 201 (last run) of one candidate.
  EXPECT_EQ(Core.State().Edit(TEditBoxId::SpreadBench1Edit).Text, "399");
  EXPECT_EQ(Core.State().Edit(TEditBoxId::SpreadBench2Edit).Text, "599");
  EXPECT_EQ(Core.State().Edit(TEditBoxId::MaxSpreadBenchPercentageEdit).Text, "40.1");
  EXPECT_EQ(Core.State().Edit(TEditBoxId::MaxSpreadBenchPercentageEdit).Color, RedColor);
  // Each run appends its own block: two header lines, the report as it then
  // stands (one line per candidate per run so far) and one empty line.
  std::vector<int> BlockLines;
  for (const std::string& Line : LoadLinesFromFile(Core.State().BenchmarkFileName())) {
    if (Line.starts_with('[')) BlockLines.push_back(0);
    if (!BlockLines.empty()) ++BlockLines.back();
  }
  std::vector<int> Expected;
  for (int Run = 1; Run <= 6; ++Run) Expected.push_back(2 + Run * CandidateCount + 1);
  EXPECT_EQ(BlockLines, Expected);
}

TEST_F(BenchmarkTest, TestCaseComparesCopiesOfTheTwoAlgorithmsApart) {
  // Copies of Pas_16 (4..7) take 1000 + 10 i ticks, those of Pas_18 (8..11)
  // 3000 + 60 i: the two algorithms lie far apart, their copies close together.
  Counter.Elapsed = [](int) {
    const int Index = IndexOf(CurrentCandidate);
    return Index < 8 ? 1000 + 10 * (Index - 4) : 3000 + 60 * (Index - 8);
  };
  Counter.Frequency = 10000;
  Core.FormCreate();
  UseWorkload({});
  Core.TestCaseButtonClick();
  const auto& Lines = Core.State().Report().Lines();
  ASSERT_EQ(Lines.size(), 8U);
  for (std::size_t I = 0; I + 1 < Lines.size(); ++I) {
    EXPECT_LE(std::stoi(Fields(Lines[I])[4]), std::stoi(Fields(Lines[I + 1])[4]));
  }
  EXPECT_EQ(Fields(Lines.front())[0], "Skavix_MVR_Pas_16_a");
  EXPECT_EQ(Fields(Lines.back())[0], "Skavix_MVR_Pas_18_d");
  EXPECT_EQ(Core.State().Edit(TEditBoxId::AlignFunctionName1Edit).Text, "Skavix_MVR_Pas_18_a");
  EXPECT_EQ(Core.State().Edit(TEditBoxId::AlignFunctionName2Edit).Text, "Skavix_MVR_Pas_18_d");
  EXPECT_EQ(Core.State().ButtonCaption(TButtonId::TestCaseButton), "Run All");
  EXPECT_EQ(Core.State().RadioIndex(), 11);

  // A second press adds eight lines; the repeat spread pairs runs of one copy.
  Core.TestCaseButtonClick();
  EXPECT_EQ(Core.State().Report().Count(), 16);
  const std::string Name = Core.State().Edit(TEditBoxId::FunctionNameEdit).Text;
  EXPECT_EQ(Name.rfind("Skavix_MVR_Pas_1", 0), 0U) << Name;
  EXPECT_EQ(Core.State().Edit(TEditBoxId::MaxSpreadBenchPercentageEdit).Text, "0.0");
  EXPECT_EQ(Core.State().Edit(TEditBoxId::MaxSpreadBenchPercentageEdit).Color, GreenColor);
}

TEST_F(BenchmarkTest, JobsHandOutTheirRecordsAndShowNothing) {
  // The records of Benchmark All, Test Case, Align Check and Bench Test in run
  // order; the report, the edit boxes and the captions stay as they were.
  Core.ClearButtonClick();
  const TViewState Before = Core.State().Controls();
  const auto Names = [](const auto& Records) {
    std::vector<std::string> Out;
    Out.reserve(Records.size());
    for (const auto& Record : Records) Out.push_back(Record.Name);
    return Out;
  };
  std::vector<TBenchmarkRecord> All;
  Core.Jobs().BenchmarkAll([&All](TBenchmarkRecord Record) { All.push_back(std::move(Record)); });
  ASSERT_EQ(All.size(), CandidateTable.size());
  EXPECT_EQ(All.front().Name, CandidateTable.back().Name);
  EXPECT_EQ(All.back().Name, "Skavix_Ref_a");
  std::vector<TBenchmarkRecord> Subset;
  Core.Jobs().TestCase([&Subset](TBenchmarkRecord Record) { Subset.push_back(std::move(Record)); });
  std::vector<std::string> Expected;
  for (std::size_t I = 4; I <= 11; ++I) Expected.emplace_back(CandidateTable[I].Name);
  EXPECT_EQ(Names(Subset), Expected);
  const std::vector<TAlignRecord> Digits = Core.Jobs().AlignCheck();
  ASSERT_EQ(Digits.size(), CandidateTable.size());
  EXPECT_EQ(Digits[5],
            (TAlignRecord{CandidateTable[5].Name, AlignDigit(CandidateTable[5].Function)}));
  EXPECT_EQ(Core.State().RadioIndex(), CandidateCount - 1);
  // Bench Test: each run's start, its records as they are made, then the run
  // with the same records.
  const auto Count = static_cast<std::ptrdiff_t>(CandidateTable.size());
  std::vector<std::string> Runs;
  std::vector<TBenchmarkRecord> Streamed;
  Core.Jobs().BenchTest(
      {[&Runs](int Run) { Runs.push_back("start " + std::to_string(Run)); },
       [&Streamed](TBenchmarkRecord Record) { Streamed.push_back(std::move(Record)); },
       [&Runs, &Streamed, Count](const TSkavixJobs::TBenchTestRun& Run) {
         Runs.push_back("end " + std::to_string(Run.Run));
         ASSERT_GE(std::ssize(Streamed), Count);
         EXPECT_EQ(Run.Records,
                   std::vector<TBenchmarkRecord>(Streamed.end() - Count, Streamed.end()));
       }},
      2);
  EXPECT_EQ(Runs, (std::vector<std::string>{"start 0", "end 0", "start 1", "end 1"}));
  ASSERT_EQ(std::ssize(Streamed), 2 * Count);
  EXPECT_EQ(Streamed[CandidateTable.size()].Name, CandidateTable.back().Name);
  EXPECT_EQ(Core.State().RadioIndex(), 0);
  EXPECT_EQ(Core.State().Report().Count(), 0);
  for (const TButtonId Button : AllButtons()) {
    EXPECT_EQ(Core.State().ButtonCaption(Button), Before.ButtonCaption(Button));
  }
  for (const TEditBoxId Box : AllEditBoxes()) {
    if (Box != TEditBoxId::ResultEdit) {
      EXPECT_EQ(Core.State().Edit(Box), Before.Edit(Box));
    }
  }
  // Shown, the records become the report's lines.
  for (TBenchmarkRecord& Record : Subset) Core.Jobs().ShowBenchmarkOfRun(std::move(Record));
  EXPECT_EQ(Core.State().Report().Count(), 8);
}

// Records the button captions the window would show at every repaint.
class TCaptionView final : public IMainView {
 public:
  void Repaint() override {
    for (const TButtonId Button : AllButtons())
      Seen[Button].push_back(Core->State().ButtonCaption(Button));
  }
  void MessageBox(const std::string& /*Title*/, const std::string& /*Text*/) override {}
  [[nodiscard]] bool ShowErrorDialogChecked() const override { return false; }

  TSkavixCore* Core = nullptr;
  std::map<TButtonId, std::vector<std::string>> Seen;
};

TEST_F(BenchmarkTest, CaptionsReadRunningWhileTheButtonsRun) {
  struct TCase {
    TButtonId Button;
    void (TSkavixCore::*Click)();
    const char* After;
  };
  const std::vector<TCase> Cases = {
      {TButtonId::BenchmarkButton, &TSkavixCore::BenchmarkButtonClick, "Benchmark"},
      {TButtonId::RunAllBenchmarksButton, &TSkavixCore::RunAllBenchmarksButtonClick, "Run All"},
      {TButtonId::BenchTestButton, &TSkavixCore::BenchTestButtonClick, "Bench Test"},
      {TButtonId::TestCaseButton, &TSkavixCore::TestCaseButtonClick, "Run All"},
  };
  for (const TCase& Case : Cases) {
    TCaptionView Captions;
    TSkavixCore Watched(Captions);
    Captions.Core = &Watched;
    Watched.FormCreate();
    UseWorkload({});
    (Watched.*Case.Click)();
    const std::vector<std::string>& During = Captions.Seen[Case.Button];
    ASSERT_FALSE(During.empty()) << ControlName(Case.Button);
    for (const std::string& Caption : During) {
      EXPECT_EQ(Caption, "Running") << ControlName(Case.Button);
    }
    EXPECT_EQ(Watched.State().ButtonCaption(Case.Button), Case.After);
  }
}

}  // namespace

// Timing and benchmark runs: scores from scripted counter readings, the
// errors of the counter and of the candidate, the benchmark and failure lines,
// the sort by total and the buttons that run benchmarks.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "candidates/Candidates.h"
#include "core/BenchmarkProbe.h"
#include "core/FakeView.h"
#include "core/Registry.h"
#include "core/SkavixCore.h"
#include "core/Workload.h"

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

std::int32_t ThrowingCandidate(CountedString, CountedString, std::int32_t) {
  throw std::runtime_error("candidate gave up");
}

// Reads the first byte of a page that allows no access.
std::int32_t FaultingCandidate(CountedString, CountedString, std::int32_t) {
  static void* const Page =
      mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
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
      Second ? TBenchmarkProbe::RunSubBench2(Core) : TBenchmarkProbe::RunSubBench1(Core);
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
  EXPECT_EQ(Core.CounterFrequency(), 1000000);
  EXPECT_EQ(Core.RunTimes().size(), 10U);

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
  EXPECT_TRUE(Failing.RunTimes().empty());
  EXPECT_EQ(Failing.BenchmarkFileName(), "");
  Failing.BenchmarkButtonClick();
  ASSERT_EQ(Failing.Report().Count(), 1);
  EXPECT_EQ(Failing.Report().Line(0), "Skavix_Ref_a\tFailed\t9999\t9999\t9999");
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
    const double Score = Case.Second ? TBenchmarkProbe::RunSubBench2(Core)
                                     : TBenchmarkProbe::RunSubBench1(Core);
    EXPECT_EQ(Score, Case.Score) << Case.Frequency << " " << Case.Ticks[0];
    EXPECT_EQ(Counter.Reads, 20);
    EXPECT_EQ(Core.RunTimes()[0], Case.Ticks[0]);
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
      {false, 0, -1, &Skavix_Ref_a, "QueryPerformanceCounter failed"},  // the first start
      {true, 7, -1, &Skavix_Ref_a, "QueryPerformanceCounter failed"},   // an end reading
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
    Case.Second ? TBenchmarkProbe::RunSubBench1(Core) : TBenchmarkProbe::RunSubBench2(Core);
    const std::string Before = Case.Second ? "4" : "11";
    ASSERT_EQ(Core.Edit("ResultEdit").Text, Before);

    CurrentCandidate = Case.Candidate;
    Counter.FailingRead = Case.FailingRead;
    Counter.Elapsed = [&Case](int Run) { return Run == Case.WrapAtRun ? -1 : 100; };
    Counter.Reads = 0;
    const std::string Error = RunError(Case.Second);
    EXPECT_EQ(Error.substr(0, std::string(Case.Error).size()), Case.Error)
        << Case.FailingRead << " " << Case.WrapAtRun;
    EXPECT_EQ(Core.Edit("ResultEdit").Text, Before);
  }
}

TEST_F(BenchmarkTest, ResultEditHoldsTheLastResultOfEachSubBenchmark) {
  BuildBenchmarkWorkload();
  Core.SelectIndex(0);
  // Sub-benchmark 2 fails at its first reading: ResultEdit keeps what
  // sub-benchmark 1 wrote.
  Counter.FailingRead = 20;
  Core.BenchmarkButtonClick();
  EXPECT_EQ(Core.Edit("ResultEdit").Text, "5");
  EXPECT_EQ(Core.Report().Line(0), "Skavix_Ref_a\tFailed\t9999\t9999\t9999");
  Counter.FailingRead = -1;
  Counter.Reads = 20;
  Counter.Elapsed = [](int) { return 100000; };
  EXPECT_EQ(TBenchmarkProbe::RunSubBench2(Core), 134);  // 0.1 s
  EXPECT_EQ(Core.Edit("ResultEdit").Text, "0");
}
}  // namespace

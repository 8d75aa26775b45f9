// Chains run on workers must give what running them one after another gives:
// the same pieces accepted in the same order, the same values seen, the same
// generator state at the end, however many workers and wherever chains end.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "validation/ChainScheduler.h"

namespace {

// What a test piece saw: every value it drew, and whether it ended its chain.
struct TSeenValues {
  std::vector<std::uint32_t> Values;
  bool Ended = false;
};

struct TAccepted {
  int Chain;
  int Piece;
  std::vector<std::uint32_t> Values;
  friend bool operator==(const TAccepted&, const TAccepted&) = default;
};

// Ends the chain when a drawn value hits the rule, so that a piece run from a
// wrong state would end elsewhere (or not at all).
struct TPlan {
  std::vector<std::vector<std::uint64_t>> Draws;
  // Piece (Chain, Piece) ends its chain at the draw whose value modulo Modulus is 0;
  // 0 never ends it.
  std::function<std::uint32_t(int Chain, int Piece)> Modulus;
  // Pieces that look at the state without drawing: they end the chain when the
  // state is odd.
  std::function<bool(int Chain, int Piece)> PeeksOnly = [](int, int) { return false; };
};

TPieceResult<TSeenValues> RunTestPiece(const TPlan& Plan, int Chain, int Piece,
                                       std::uint32_t Start) {
  TPieceResult<TSeenValues> Result;
  if (Plan.PeeksOnly(Chain, Piece)) {
    Result.ReadState = true;
    Result.Record.Ended = (Start & 1U) != 0;
    return Result;
  }
  TRandomGenerator Generator(Start);
  const std::uint32_t Modulus = Plan.Modulus(Chain, Piece);
  const auto Count = Plan.Draws[static_cast<std::size_t>(Chain)][static_cast<std::size_t>(Piece)];
  for (std::uint64_t K = 0; K < Count; ++K) {
    const std::uint32_t Value = Generator.Below(1000);
    Result.Record.Values.push_back(Value);
    if (Modulus != 0 && Value % Modulus == 0) {
      Result.Record.Ended = true;
      break;
    }
  }
  Result.Draws = Generator.Draws();
  Result.ReadState = Generator.Draws() > 0;
  return Result;
}

struct TOutcome {
  std::vector<TAccepted> Accepted;
  TChainRunTotals Totals;
};

TOutcome RunSerially(const TPlan& Plan, std::uint32_t Start) {
  TOutcome Out;
  std::uint32_t State = Start;
  for (int C = 0; C < static_cast<int>(Plan.Draws.size()); ++C) {
    for (int P = 0; P < static_cast<int>(Plan.Draws[static_cast<std::size_t>(C)].size()); ++P) {
      const TPieceResult<TSeenValues> Result = RunTestPiece(Plan, C, P, State);
      State = JumpRandomState(State, Result.Draws);
      Out.Totals.Draws += Result.Draws;
      Out.Accepted.push_back({C, P, Result.Record.Values});
      if (Result.Record.Ended) break;
    }
  }
  Out.Totals.EndState = State;
  return Out;
}

TOutcome RunOnWorkers(const TPlan& Plan, std::uint32_t Start, int Workers) {
  TOutcome Out;
  TChainScheduler<TSeenValues> Scheduler(Plan.Draws, Workers);
  Out.Totals = Scheduler.Run(
      Start,
      [&Plan](int C, int P, std::uint32_t State, const std::stop_token& /*Stop*/) {
        return RunTestPiece(Plan, C, P, State);
      },
      [&Out](int C, int P, TPieceResult<TSeenValues>& Result) {
        Out.Accepted.push_back({C, P, Result.Record.Values});
        return !Result.Record.Ended;
      });
  return Out;
}

// Twelve chains of three pieces drawing 5, 0 and 40 values when they pass.
std::vector<std::vector<std::uint64_t>> TwelveChains() {
  return std::vector<std::vector<std::uint64_t>>(12, {5, 0, 40});
}

struct TScenario {
  const char* Name;
  TPlan Plan;
};

std::vector<TScenario> Scenarios() {
  const auto Never = [](int, int) { return 0U; };
  return {
      {"every chain passes", {TwelveChains(), Never}},
      {"the first chain ends in its first piece",
       {TwelveChains(), [](int C, int P) { return C == 0 && P == 0 ? 1U : 0U; }}},
      {"two chains in a row end early",
       {TwelveChains(), [](int C, int P) { return (C == 3 || C == 4) && P == 2 ? 3U : 0U; }}},
      {"the last piece of the last chain ends it",
       {TwelveChains(), [](int C, int P) { return C == 11 && P == 2 ? 2U : 0U; }}},
      // Whether a piece ends, and where, depends on the values it draws, so a
      // piece run from a wrong state shows.
      {"ends that depend on the values",
       {TwelveChains(), [](int, int P) { return P == 2 ? 37U : 0U; }}},
      {"pieces that only look at the state",
       {TwelveChains(), [](int C, int P) { return C % 5 == 2 && P == 0 ? 2U : 0U; },
        [](int, int P) { return P == 1; }}},
  };
}

TEST(ChainSchedulerTest, WorkersAcceptWhatASerialRunDoes) {
  for (const TScenario& Scenario : Scenarios()) {
    for (const std::uint32_t Start : {0U, 0xDEADBEEFU}) {
      const TOutcome Serial = RunSerially(Scenario.Plan, Start);
      for (const int Workers : {1, 2, 3, 8}) {
        SCOPED_TRACE(std::string(Scenario.Name) + ", workers " + std::to_string(Workers));
        const TOutcome Parallel = RunOnWorkers(Scenario.Plan, Start, Workers);
        EXPECT_TRUE(Parallel.Accepted == Serial.Accepted);
        EXPECT_EQ(Parallel.Totals.EndState, Serial.Totals.EndState);
        EXPECT_EQ(Parallel.Totals.Draws, Serial.Totals.Draws);
        EXPECT_EQ(Parallel.Totals.EndState, JumpRandomState(Start, Serial.Totals.Draws));
      }
    }
  }
}

TEST(ChainSchedulerTest, AnErrorOfAnAcceptedPieceLeavesTheRun) {
  const TPlan Plan{TwelveChains(), [](int, int) { return 0U; }};
  TChainScheduler<TSeenValues> Scheduler(Plan.Draws, 4);
  std::atomic<int> Runs = 0;
  EXPECT_THROW(static_cast<void>(Scheduler.Run(
                   7U,
                   [&](int C, int P, std::uint32_t State, const std::stop_token& /*Stop*/) {
                     ++Runs;
                     if (C == 5 && P == 1) throw std::runtime_error("piece");
                     return RunTestPiece(Plan, C, P, State);
                   },
                   [](int, int, TPieceResult<TSeenValues>&) { return true; })),
               std::runtime_error);
  EXPECT_GE(Runs.load(), 17);
}

TEST(ChainSchedulerTest, AnErrorWhileAcceptingStopsTheWorkers) {
  const TPlan Plan{TwelveChains(), [](int, int) { return 0U; }};
  TChainScheduler<TSeenValues> Scheduler(Plan.Draws, 3);
  std::atomic<int> Stopped = 0;
  EXPECT_THROW(static_cast<void>(Scheduler.Run(
                   0U,
                   [&](int C, int P, std::uint32_t State, const std::stop_token& Stop) {
                     // A long piece that watches for the stop.
                     if (C == 9) {
                       while (!Stop.stop_requested()) std::this_thread::yield();
                       ++Stopped;
                     }
                     return RunTestPiece(Plan, C, P, State);
                   },
                   [](int C, int, TPieceResult<TSeenValues>&) -> bool {
                     if (C == 2) throw std::runtime_error("interrupted");
                     return true;
                   })),
               std::runtime_error);
  EXPECT_LE(Stopped.load(), 3);
}

}  // namespace

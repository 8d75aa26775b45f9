// Runs chains of pieces that draw from one shared random sequence on worker
// threads, with exactly the results of running them one after another.
//
// Serially, chain 0 runs its pieces in order, then chain 1, and so on; each
// piece draws from the generator where the one before left it, and a chain
// stops at the piece that ends it. Here every piece starts at once on a
// worker, from the state a serial run reaches when every earlier piece draws
// what a passing one draws. The calling thread takes the pieces' results in
// serial order: one that ran from the state the serial run really reaches
// there (or never looked at the generator) is accepted; any other is run
// again from the right state. When a chain ends having drawn another count
// than assumed, the states of all later chains are worked out again and the
// pieces that ran from a wrong one are queued anew.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "validation/Random.h"

// What one piece did when run from a given state.
template <typename TRecord>
struct TPieceResult {
  // Values the piece took from the sequence, as counted in serial order.
  std::uint64_t Draws = 0;
  // Whether the outcome depends on the start state at all (it drew, or it
  // rebuilt earlier values from the start state). Pieces that did not are
  // accepted whatever state they ran from.
  bool ReadState = false;
  TRecord Record{};
};

struct TChainRunTotals {
  std::uint32_t EndState = 0;  // where the serial run leaves the generator
  std::uint64_t Draws = 0;     // values drawn by the accepted pieces
};

template <typename TRecord>
class TChainScheduler {
 public:
  // Runs a piece on a worker from StartState; polls Stop at safe points and
  // may then end early (its result is thrown away).
  using TRunPiece = std::function<TPieceResult<TRecord>(int Chain, int Piece,
                                                        std::uint32_t StartState, std::stop_token)>;
  // Called on the calling thread, in serial order, with each accepted piece;
  // false when the chain ends with it. An error it raises stops the workers
  // and leaves Run.
  using TAccept = std::function<bool(int Chain, int Piece, TPieceResult<TRecord>& Result)>;

  // PassingDraws[C][P]: what piece P of chain C draws when its chain passes.
  TChainScheduler(std::vector<std::vector<std::uint64_t>> PassingDraws, int Workers)
      : Plan(std::move(PassingDraws)),
        WorkerCount(Workers < 1 ? 1 : Workers),
        ChainStart(Plan.size(), 0) {
    for (std::size_t C = 0; C < Plan.size(); ++C) {
      First.push_back(Slots.size());
      for (std::size_t P = 0; P < Plan[C].size(); ++P) {
        TSlot Slot;
        Slot.Chain = static_cast<int>(C);
        Slot.Piece = static_cast<int>(P);
        Slots.push_back(std::move(Slot));
      }
    }
  }

  TChainRunTotals Run(std::uint32_t StartState, const TRunPiece& RunPiece, const TAccept& Accept) {
    {
      const std::lock_guard Lock(Mutex);
      Guess(0, StartState);
      for (std::size_t I = 0; I < Slots.size(); ++I) Pending.insert(I);
    }
    std::vector<std::jthread> Workers;
    try {
      for (int W = 0; W < WorkerCount; ++W) {
        Workers.emplace_back([this, &RunPiece](std::stop_token Stop) { Work(Stop, RunPiece); });
      }
      TChainRunTotals Totals = Assemble(StartState, Accept);
      Finish(Workers);
      return Totals;
    } catch (...) {
      Finish(Workers);
      throw;
    }
  }

 private:
  enum class TStatus { Pending, Running, Done, Dropped };
  struct TSlot {
    int Chain = 0;
    int Piece = 0;
    std::uint32_t Wanted = 0;  // the state this piece should start from, as now known
    TStatus Status = TStatus::Pending;
    std::uint32_t Used = 0;  // the state its result ran from
    std::optional<TPieceResult<TRecord>> Result;
    std::exception_ptr Error;
  };

  [[nodiscard]] bool Valid(const TSlot& Slot) const {
    return Slot.Status == TStatus::Done &&
           (Slot.Error == nullptr ? !Slot.Result->ReadState || Slot.Used == Slot.Wanted
                                  : Slot.Used == Slot.Wanted);
  }

  // Sets the wanted state of every piece from chain FromChain on, chain
  // FromChain starting at State and every chain drawing what a passing one
  // does; results that ran from another state go back to the queue.
  void Guess(std::size_t FromChain, std::uint32_t State) {
    for (std::size_t C = FromChain; C < Plan.size(); ++C) {
      ChainStart[C] = State;
      for (std::size_t P = 0; P < Plan[C].size(); ++P) {
        Want(First[C] + P, State);
        State = JumpRandomState(State, Plan[C][P]);
      }
    }
  }

  void Want(std::size_t Index, std::uint32_t State) {
    TSlot& Slot = Slots[Index];
    Slot.Wanted = State;
    if (Slot.Status == TStatus::Done && !Valid(Slot)) {
      Slot.Status = TStatus::Pending;
      Slot.Result.reset();
      Slot.Error = nullptr;
      Pending.insert(Index);
      WorkAvailable.notify_one();
    }
  }

  void Work(const std::stop_token& Stop, const TRunPiece& RunPiece) {
    std::unique_lock Lock(Mutex);
    for (;;) {
      WorkAvailable.wait(Lock, [&] { return Stopping || !Pending.empty(); });
      if (Stopping) return;
      // The earliest piece in serial order first.
      const std::size_t Index = *Pending.begin();
      Pending.erase(Pending.begin());
      TSlot& Slot = Slots[Index];
      Slot.Status = TStatus::Running;
      const std::uint32_t Used = Slot.Wanted;
      const int Chain = Slot.Chain;
      const int Piece = Slot.Piece;
      Lock.unlock();
      std::optional<TPieceResult<TRecord>> Result;
      std::exception_ptr Error;
      try {
        Result.emplace(RunPiece(Chain, Piece, Used, Stop));
      } catch (...) {
        Error = std::current_exception();
      }
      Lock.lock();
      if (Slot.Status == TStatus::Dropped) continue;
      Slot.Used = Used;
      Slot.Result = std::move(Result);
      Slot.Error = Error;
      Slot.Status = TStatus::Done;
      if (!Valid(Slot)) {
        // The wanted state changed while it ran.
        Slot.Status = TStatus::Pending;
        Slot.Result.reset();
        Slot.Error = nullptr;
        Pending.insert(Index);
        continue;
      }
      PieceDone.notify_all();
    }
  }

  TChainRunTotals Assemble(std::uint32_t State, const TAccept& Accept) {
    TChainRunTotals Totals;
    for (std::size_t C = 0; C < Plan.size(); ++C) {
      for (std::size_t P = 0; P < Plan[C].size(); ++P) {
        const std::size_t Index = First[C] + P;
        TPieceResult<TRecord> Result;
        {
          std::unique_lock Lock(Mutex);
          if (Slots[Index].Wanted != State) Want(Index, State);
          PieceDone.wait(Lock, [&] { return Valid(Slots[Index]); });
          if (Slots[Index].Error != nullptr) std::rethrow_exception(Slots[Index].Error);
          Result = std::move(*Slots[Index].Result);
          Slots[Index].Result.reset();
        }
        State = JumpRandomState(State, Result.Draws);
        Totals.Draws += Result.Draws;
        if (!Accept(static_cast<int>(C), static_cast<int>(P), Result)) {
          Drop(C, P + 1);
          break;
        }
      }
      if (C + 1 < Plan.size()) {
        const std::lock_guard Lock(Mutex);
        if (ChainStart[C + 1] != State) Guess(C + 1, State);
      }
    }
    Totals.EndState = State;
    return Totals;
  }

  // The pieces of chain C from piece P on never run in serial order.
  void Drop(std::size_t C, std::size_t P) {
    const std::lock_guard Lock(Mutex);
    for (; P < Plan[C].size(); ++P) {
      TSlot& Slot = Slots[First[C] + P];
      Pending.erase(First[C] + P);
      Slot.Status = TStatus::Dropped;
      Slot.Result.reset();
    }
  }

  void Finish(std::vector<std::jthread>& Workers) {
    {
      const std::lock_guard Lock(Mutex);
      Stopping = true;
      Pending.clear();
    }
    for (std::jthread& Worker : Workers) Worker.request_stop();
    WorkAvailable.notify_all();
    Workers.clear();  // joins
  }

  std::vector<std::vector<std::uint64_t>> Plan;
  int WorkerCount;
  std::vector<std::size_t> First;         // index of each chain's first slot
  std::vector<std::uint32_t> ChainStart;  // the state each chain should start from
  std::vector<TSlot> Slots;

  std::mutex Mutex;
  std::condition_variable WorkAvailable;
  std::condition_variable PieceDone;
  std::set<std::size_t> Pending;
  bool Stopping = false;
};

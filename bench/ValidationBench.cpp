// Validation timings (not a test). Prints:
//  - BM_ValidateAll: one Validate All over the registry, then a table of the
//    seconds each case took for every candidate that passed or reached it
//    (the four reference copies, and any built algorithm).
//  - BM_ValidateProbe: the chain on a cheap correct candidate of our own; its
//    per-check time in Validate18/21 is the harness's overhead plus a call
//    that costs next to nothing.
//  - BM_BareCall / BM_GuardedCall: the candidate call itself, bare and inside
//    the fault-catching scope with the check's comparison.
//  - How often the growing strings of Validate18/21 moved to a new block.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "candidates/Candidates.h"
#include "measurement/Registry.h"
#include "platform/AccessFaultGuard.h"
#include "session/SkavixCore.h"
#include "support/PlainSearch.h"

namespace {

using TClock = std::chrono::steady_clock;

// Notes, at every repaint, how long the case that names itself took so far,
// per line of the report (one line per candidate).
class TTimingView final : public IMainView {
 public:
  void Repaint() override {
    if (Core == nullptr) return;
    const auto Now = TClock::now();
    const int Line = Core->State().Report().Count();
    const std::string& Status = Core->State().StatusText();
    if (Line != CurrentLine || Status != CurrentStatus) {
      Close(Now);
      CurrentLine = Line;
      CurrentStatus = Status;
    }
  }
  void MessageBox(const std::string& /*Caption*/, const std::string& /*Text*/) override {}
  [[nodiscard]] bool ShowErrorDialogChecked() const override { return false; }

  void Close(TClock::time_point Now) {
    if (!CurrentStatus.empty() && CurrentStatus.rfind("Running Validate", 0) == 0) {
      Seconds[CurrentLine][std::stoi(CurrentStatus.substr(16))] +=
          std::chrono::duration<double>(Now - Since).count();
    }
    Since = Now;
  }

  const TSkavixCore* Core = nullptr;
  int CurrentLine = -1;
  std::string CurrentStatus;
  TClock::time_point Since = TClock::now();
  // Line -> case number -> seconds.
  std::map<int, std::map<int, double>> Seconds;
};

// Name: what to call the candidate of every line (empty: the name on the line).
void PrintCaseTable(const TSkavixCore& Core, const TTimingView& View,
                    const std::string& Name = "") {
  std::printf("\nSeconds per case (lines that got past Validate1):\n%-22s", "candidate");
  for (int N = 1; N <= 21; ++N) std::printf(" %6d", N);
  std::printf("  total  verdict\n");
  for (const auto& [Line, Cases] : View.Seconds) {
    if (Cases.size() < 2 || Line >= Core.State().Report().Count()) continue;
    const std::string& Text = Core.State().Report().Line(Line);
    std::printf("%-22s", (Name.empty() ? Text.substr(0, Text.find('\t')) : Name).c_str());
    double Total = 0;
    for (int N = 1; N <= 21; ++N) {
      const auto It = Cases.find(N);
      const double S = It == Cases.end() ? 0.0 : It->second;
      Total += S;
      std::printf(" %6.3f", S);
    }
    std::printf(" %6.2f  %s\n", Total, Text.substr(Text.rfind('\t') + 1).c_str());
  }
  std::fflush(stdout);
}

void BM_ValidateAll(benchmark::State& State) {
  for (auto _ : State) {
    TTimingView View;
    TSkavixCore Core(View);
    Core.FormCreate();
    View.Core = &Core;
    const auto Start = TClock::now();
    Core.ValidateAllButtonClick();
    View.Close(TClock::now());
    State.SetIterationTime(std::chrono::duration<double>(TClock::now() - Start).count());
    int Passed = 0;
    for (const std::string& Line : Core.State().Report().Lines())
      Passed += Line.ends_with("Passed");
    State.counters["passed"] = Passed;
    State.counters["failed"] = Core.State().Report().Count() - Passed;
    PrintCaseTable(Core, View);
  }
}
BENCHMARK(BM_ValidateAll)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// A correct candidate that allocates nothing; it also notes the blocks the
// growing self-search strings live in.
std::set<CountedString> SelfSearchBlocks;
std::int32_t Probe(CountedString SubStr, CountedString S, std::int32_t Offset) {
  if (SubStr == S && Offset == 1 && Length(S) > 16) SelfSearchBlocks.insert(S);
  return PlainSearch(SubStr, S, Offset);
}

void BM_ValidateProbe(benchmark::State& State) {
  for (auto _ : State) {
    TTimingView View;
    TSkavixCore Core(View);
    Core.FormCreate();
    View.Core = &Core;
    CurrentCandidate = &Probe;
    SelfSearchBlocks.clear();
    const auto Start = TClock::now();
    Core.ValidateButtonClick();
    View.Close(TClock::now());
    State.SetIterationTime(std::chrono::duration<double>(TClock::now() - Start).count());
    const auto& Cases = View.Seconds.at(0);
    // Checks: 2500 x 2501 / 2 and 3500 x 3501 / 2.
    State.counters["ns_per_check_V18"] = Cases.at(18) * 1e9 / (2500.0 * 2501 / 2);
    State.counters["ns_per_check_V21"] = Cases.at(21) * 1e9 / (3500.0 * 3501 / 2);
    State.counters["string_blocks_V18_V21"] = static_cast<double>(SelfSearchBlocks.size());
    State.SetLabel(
        Core.State().Report().Line(0).substr(Core.State().Report().Line(0).rfind('\t') + 1));
    PrintCaseTable(Core, View, "probe (cheap, own)");
  }
}
BENCHMARK(BM_ValidateProbe)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The arguments of a typical Validate21 check: a 1750-byte string, offset 2.
struct TCallArguments {
  TCallArguments() : S(TString::Filled(1750, 'q')) {}
  TString S;
};

void BM_BareCall(benchmark::State& State) {
  const TCallArguments Args;
  const CandidateFunction Candidate = State.range(0) == 0 ? &Probe : &Skavix_Ref_a;
  volatile CandidateFunction Call = Candidate;
  for (auto _ : State) {
    benchmark::DoNotOptimize(Call(Args.S.Value(), Args.S.Value(), 2));
  }
}
BENCHMARK(BM_BareCall)->Arg(0)->Arg(1)->ArgName("reference");

void BM_GuardedCall(benchmark::State& State) {
  const TCallArguments Args;
  const CandidateFunction Candidate = State.range(0) == 0 ? &Probe : &Skavix_Ref_a;
  volatile CandidateFunction Call = Candidate;
  int Wrong = 0;
  for (auto _ : State) {
    std::int32_t Got = -1;
    try {
      Got = GuardedCall(static_cast<CandidateFunction>(Call), Args.S.Value(), Args.S.Value(), 2);
    } catch (...) {
      ++Wrong;
    }
    Wrong += Got != 0;
    benchmark::DoNotOptimize(Wrong);
  }
}
BENCHMARK(BM_GuardedCall)->Arg(0)->Arg(1)->ArgName("reference");

}  // namespace

BENCHMARK_MAIN();

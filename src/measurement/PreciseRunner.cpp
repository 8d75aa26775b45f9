#include "measurement/PreciseRunner.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <exception>
#include <map>
#include <memory>
#include <stdexcept>

#include "measurement/PreciseAnalysis.h"
#include "measurement/PreciseMessages.h"
#include "measurement/PreciseReach.h"
#include "measurement/PreciseSampler.h"
#include "measurement/SubBenchmarks.h"
#include "measurement/Workload.h"
#include "platform/AccessFaultGuard.h"
#include "platform/ForkedWorker.h"
#include "platform/PerformanceCounter.h"
#include "platform/RunConditions.h"
#include "records/JobInterrupted.h"

namespace {

std::string ResolveAnchor(const std::vector<TPreciseSubject>& Subjects, const std::string& Asked) {
  const auto Has = [&Subjects](const std::string& Name) {
    return std::any_of(Subjects.begin(), Subjects.end(),
                       [&Name](const TPreciseSubject& Subject) { return Subject.Name == Name; });
  };
  if (!Asked.empty()) {
    if (!Has(Asked))
      throw std::invalid_argument("--relative-to " + Asked + ": not measured in this run");
    return Asked;
  }
  if (Has(DefaultRelativeAnchor)) return DefaultRelativeAnchor;
  return Subjects.empty() ? std::string() : Subjects.front().Name;
}

std::vector<int> MeasurementGroups(const std::vector<TPreciseSubject>& Subjects) {
  std::vector<int> Groups(Subjects.size(), 0);
  // Two subjects are one pair: always measured together.
  if (Subjects.size() <= 2) return Groups;
  std::map<std::pair<int, std::string>, int> Known;
  for (std::size_t K = 0; K < Subjects.size(); ++K) {
    const std::pair<int, std::string> Key{static_cast<int>(Subjects[K].Kind),
                                          CopyGroupName(Subjects[K].Name)};
    const auto Found = Known.try_emplace(Key, static_cast<int>(Known.size())).first;
    Groups[K] = Found->second;
  }
  return Groups;
}

void CheckOptions(const TPreciseOptions& Options) {
  if (Options.PassDivisor < 1) throw std::invalid_argument("the pass divisor must be at least 1");
  if (!std::isfinite(Options.BudgetSeconds) || Options.BudgetSeconds <= 0.0) {
    throw std::invalid_argument("the budget must be a positive number of seconds");
  }
  if (!std::isfinite(Options.TargetHalfWidthPercent) || Options.TargetHalfWidthPercent < 0.0) {
    throw std::invalid_argument("the target must be a percentage of at least 0");
  }
  if (Options.MaxRounds > 0 && Options.MinRounds > Options.MaxRounds) {
    throw std::invalid_argument("--min-rounds must not exceed --max-rounds");
  }
  if (Options.AnchorSamplesPerRound < 1) {
    throw std::invalid_argument("the anchor needs at least one sample per round");
  }
  if (Options.Processes < 1 || Options.Processes > MaxProcesses) {
    throw std::invalid_argument("the processes must be 1 to " + std::to_string(MaxProcesses));
  }
}

// The run's context from the options and a result for every subject, before
// the first round.
TPreciseRun StartRun(const std::vector<TPreciseSubject>& Subjects, const TPreciseOptions& Options,
                     const std::array<TSubBenchDefinition, 2>& Definitions) {
  TPreciseRun Run;
  TPreciseContext& Context = Run.Context;
  Context.Seed = Options.Seed;
  Context.PassDivisor = Options.PassDivisor;
  Context.PairedSamples = Options.PairedSamples;
  if (Options.Workload != nullptr) Context.Workload = Options.Workload->Id();
  for (std::size_t B = 0; B < 2; ++B) {
    Context.PassesPerSample[B] = std::max(1, Definitions[B].Passes / Options.PassDivisor);
    Context.CallsPerPass[B] = Definitions[B].CallsPerPass();
  }
  Context.BudgetSeconds = Options.BudgetSeconds;
  Context.TargetHalfWidthPercent = Options.TargetHalfWidthPercent;
  Context.LeastSpanSeconds = Options.LeastSpanSeconds;
  Context.Level = Options.Level;
  Context.Alpha = Options.Alpha;
  Context.Verdicts = Options.Verdicts;
  Context.RelativeTo = ResolveAnchor(Subjects, Options.RelativeTo);
  if (!Context.RelativeTo.empty() && Subjects.size() > 2 && Options.AnchorSamplesPerRound > 1) {
    Context.AnchorSampled = Context.RelativeTo;
    Context.AnchorSamplesPerRound = Options.AnchorSamplesPerRound;
  }
  Context.KeepSlowRounds = Options.KeepSlowRounds;
  Context.Adaptive = Options.Adaptive;
  Context.LoadAverageStart = LoadAverages();
  for (const TPreciseSubject& Subject : Subjects) {
    TSubjectResult Result;
    Result.Subject = Subject;
    Run.Subjects.push_back(std::move(Result));
  }
  return Run;
}

// What one round measured, before it is kept.
struct TRoundSamples {
  std::vector<double> Calibrations;
  std::vector<double> SampleNs;  // the length of every sample (the warm-up round sizes the kernel)
  std::vector<std::array<double, 2>> Samples;
  std::vector<bool> Measured;
  std::array<std::vector<double>, 2> AnchorFurther;  // the anchor's samples after its first
  bool OutOfTime = false;                            // a sample would have ended after the budget
  int Process = -1;  // the measuring process (0-based); -1: this one
};

// One precise run, round by round: which subjects a round measures, the
// round itself, what is kept of it and when the run stops.
// Where each measuring process is, in pages it shares with the run: the
// subject it samples now (-1: none) and since when (steady-clock seconds),
// written before and after every sample, outside the timed region. Tells
// the run which subject a process that ended or hangs was measuring.
struct TItemMark {
  std::atomic<long> Subject{-1};
  std::atomic<double> Since{0.0};
};

class TItemMarks {
 public:
  TItemMarks() {
    void* Pages = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (Pages == MAP_FAILED)
      throw std::runtime_error("no shared pages for the measuring processes");
    Marks = static_cast<TItemMark*>(Pages);
    for (int K = 0; K < MaxProcesses; ++K) new (&Marks[K]) TItemMark();
  }
  ~TItemMarks() { munmap(Marks, Bytes); }
  TItemMarks(const TItemMarks&) = delete;
  TItemMarks& operator=(const TItemMarks&) = delete;
  TItemMark& operator[](std::size_t K) { return Marks[K]; }

 private:
  static constexpr std::size_t Bytes = sizeof(TItemMark) * MaxProcesses;
  TItemMark* Marks = nullptr;
};

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class TPreciseRunner {
 public:
  TPreciseRunner(const std::vector<TPreciseSubject>& Subjects, const TPreciseOptions& Options)
      : Options(Options),
        Definitions(Options.Workload != nullptr
                        ? WorkloadDefinitions(*Options.Workload, Options.PassDivisor)
                        : SubBenchDefinitions()),
        Run(StartRun(Subjects, Options, Definitions)),
        Groups(MeasurementGroups(Subjects)),
        SubjectItems(static_cast<int>(Subjects.size()) * 2),
        AnchorItems(2 * (Run.Context.AnchorSamplesPerRound - 1)),
        ItemCount(SubjectItems + AnchorItems + std::max(Options.CalibrationsPerRound, 1)) {
    const int GroupCount = Groups.empty() ? 0 : *std::max_element(Groups.begin(), Groups.end()) + 1;
    for (std::size_t K = 0; K < Subjects.size(); ++K) {
      if (Subjects[K].Name == Run.Context.RelativeTo) {
        AnchorGroup = Groups[K];
        AnchorSubject = K;
      }
    }
    Settled.assign(static_cast<std::size_t>(GroupCount), false);
  }

  TPreciseRun Measure() {
    TPreciseContext& Context = Run.Context;
    std::optional<TProcessorPin> Pin;
    if (Options.Pin) Pin.emplace();
    Context.PinnedCpu = Pin ? Pin->Cpu() : -1;
    Context.AddressRandomisation = AddressRandomisationOff() ? "off" : "on";
    Begin = ReadTicks();
    ProbeCalibration();
    for (int Round = 0;; ++Round) {
      const TRoundSamples Samples = MeasureRound(Round);
      if (Samples.OutOfTime) {
        Context.StopReason = "budget spent";
        break;
      }
      if (Round == 0) {
        EndWarmup(Samples);
        if (Options.AfterRound) Options.AfterRound(Run);
        continue;
      }
      const double Now = KeepRound(Round, Samples);
      AnalyseWhenDue(Round, Now);
      if (Options.AfterRound) Options.AfterRound(Run);
      Context.StopReason = StopReason(Round, Now);
      if (!Context.StopReason.empty()) break;
    }
    Processes.clear();
    Context.LoadAverageEnd = LoadAverages();
    AnalysePrecise(Run);
    Context.ElapsedSeconds = Elapsed() + Options.SpentBeforeSeconds;
    return std::move(Run);
  }

 private:
  [[nodiscard]] double Elapsed() const { return Sampler.Seconds(ReadTicks() - Begin); }

  // The budget covers the analysis at the end and the output too: the run
  // stops that long (three times the last analysis during the run, at least
  // 1% of the budget up to half a second) before the budget ends.
  [[nodiscard]] double StopAt() const {
    return Options.BudgetSeconds - Options.SpentBeforeSeconds -
           std::max(3.0 * AnalysisSeconds, std::min(0.5, 0.01 * Options.BudgetSeconds));
  }

  // The kernel's speed, to give it the length of a typical sample later; the
  // warm-up round's calibrations have the probe's length.
  void ProbeCalibration() {
    double ProbeNs = Sampler.Calibrate(ProbeIterations);
    for (int K = 0; K < 4; ++K) ProbeNs = std::min(ProbeNs, Sampler.Calibrate(ProbeIterations));
    NsPerIteration = std::max(ProbeNs, 1.0) / ProbeIterations;
    Run.Context.CalibrationIterations = ProbeIterations;
  }

  // Whether round Round measures subject Index: every subject in the
  // warm-up round and without adaptive rounds, the anchor always (and the
  // other subject of a run of two with it), a settled group every
  // SettledPeriod-th round. The anchor's copies are a group like any other:
  // they stay paired with it in every round they are measured in, and once
  // settled they no longer lengthen the rounds that the last groups need.
  [[nodiscard]] bool Measures(int Round, std::size_t Index) const {
    if (Round == 0 || !Options.Adaptive) return true;
    const int Group = Groups[Index];
    const bool Anchor = AnchorGroup >= 0 && (Index == AnchorSubject ||
                                             (Group == AnchorGroup && Run.Subjects.size() <= 2));
    return Anchor || !Settled[static_cast<std::size_t>(Group)] ||
           Round % SettledPeriod == Group % SettledPeriod;
  }

  [[nodiscard]] bool IsAnchorItem(int Item) const {
    return Item < SubjectItems ? static_cast<std::size_t>(Item / 2) == AnchorSubject
                               : Item < SubjectItems + AnchorItems;
  }

  // The items of round Round in the order they are measured: the seeded
  // order without the subjects the round leaves out. Where the anchor has
  // further samples, the round takes as many of them as keep the anchor's
  // share of its items that of a round of every subject (the anchor runs
  // faster the larger its share, docs/precise.md), and spreads them
  // (SpreadAnchorItems). With paired samples, a SubBench1 item (even)
  // stands for its pair: the seeded order and the spreading see the pairs,
  // and each SubBench2 item follows its SubBench1 item.
  [[nodiscard]] std::vector<int> MeasuredOrder(int Round) const {
    std::vector<int> Order = SeededOrder(Round);
    if (AnchorItems > 0) {
      Order = SpreadAnchorItems(
          Order, [this](int Item) { return IsAnchorItem(Item); },
          [this](int Item) { return Item < SubjectItems; });
    }
    if (!Options.PairedSamples) return Order;
    std::vector<int> Paired;
    Paired.reserve(2 * Order.size());
    for (const int Item : Order) {
      Paired.push_back(Item);
      if (IsPairedFirst(Item)) Paired.push_back(Item + 1);
    }
    return Paired;
  }

  // A SubBench1 item of a subject or of the anchor's further samples, with
  // paired samples: its SubBench2 item goes with it.
  [[nodiscard]] bool IsPairedFirst(int Item) const {
    return Options.PairedSamples && Item < SubjectItems + AnchorItems &&
           (Item < SubjectItems ? Item : Item - SubjectItems) % 2 == 0;
  }

  // Its SubBench2 item.
  [[nodiscard]] bool IsPairedSecond(int Item) const {
    return Options.PairedSamples && Item < SubjectItems + AnchorItems && !IsPairedFirst(Item);
  }

  [[nodiscard]] std::vector<int> SeededOrder(int Round) const {
    std::vector<int> Order;
    int Others = 0;    // subjects other than the anchor, alive
    int Measured = 0;  // ... measured in this round
    for (std::size_t K = 0; K < Run.Subjects.size(); ++K) {
      if (K == AnchorSubject || Run.Subjects[K].Failed) continue;
      ++Others;
      Measured += Measures(Round, K) ? 1 : 0;
    }
    const int Further = AnchorItems == 0 || Others == 0
                            ? 0
                            : static_cast<int>(std::lround(AnchorItems / 2.0 * Measured / Others));
    std::array<int, 2> Taken{};
    for (const int Item : RoundOrder(Options.Seed, Round, ItemCount)) {
      if (IsPairedSecond(Item)) continue;  // with its pair's first item
      if (Item < SubjectItems) {
        const auto Index = static_cast<std::size_t>(Item / 2);
        if (Run.Subjects[Index].Failed || !Measures(Round, Index)) continue;
      } else if (Item < SubjectItems + AnchorItems) {
        const auto B = static_cast<std::size_t>((Item - SubjectItems) % 2);
        if (Taken[B]++ >= Further) continue;
      }
      Order.push_back(Item);
    }
    return Order;
  }

  // A round, measured here (the warm-up round, and runs in one process) or
  // by the process whose round it is.
  TRoundSamples MeasureRound(int Round) {
    const std::vector<int> Order = MeasuredOrder(Round);
    if (Round == 0 || Processes.empty()) return MeasureItems(Round, Order);
    const int Process = RoundProcess(Options.Seed, Round, static_cast<int>(Processes.size()));
    TRoundSamples Taken = MeasureElsewhere(static_cast<std::size_t>(Process), Round, Order);
    Taken.Process = Process;
    return Taken;
  }

  // Whether a subject has no function here (only a measuring process can
  // call it).
  [[nodiscard]] bool AnyElsewhereOnly() const {
    return std::ranges::any_of(
        Run.Subjects, [](const TSubjectResult& S) { return S.Subject.Function == nullptr; });
  }

  [[nodiscard]] int ProcessCount() const {
    return Options.Processes > 1 ? Options.Processes : (AnyElsewhereOnly() ? 1 : 0);
  }

  // The processes that measure the rounds after the warm-up, started one
  // after the other: each makes its own copy of the workload (in pages of
  // its own; a fork shares this process's pages until they are written) and
  // measures a warm-up round of its own, which goes.
  void StartProcesses() {
    const int Count = ProcessCount();
    if (Count == 0) return;
    if (Options.Processes > 1) Run.Context.Processes = Options.Processes;
    Processes.resize(static_cast<std::size_t>(Count));
    for (std::size_t K = 0; K < Processes.size(); ++K) {
      while (!StartProcess(K)) {
      }
    }
  }

  // Starts measuring process K; false when a subject took it down in its
  // warm-up round (that subject now failed: it is started again without it).
  bool StartProcess(std::size_t K) {
    const bool Confined = AnyElsewhereOnly() || Options.OpenSubjects;
    const TConfinement Confinement{Options.MemoryLimitBytes, Options.OutputFd, 64ULL << 20U};
    Overdue = false;
    try {
      Processes[K] = std::make_unique<TForkedWorker>(
          [this, K] {
            OwnMark = &Marks[K];
            if (Options.OpenSubjects) OpenSubjectsHere();
            TakeOwnPages();
            BuildBenchmarkWorkload();
            MeasureItems(0, MeasuredOrder(0));
          },
          [this](const std::string& Request) { return ServeRound(Request); },
          Confined ? &Confinement : nullptr,
          TWorkerWait{0.0, [this, K] { return StopOrOverdue(K); }});
      return true;
    } catch (const std::runtime_error& Error) {
      if (BlameSubject(K, Error)) return false;
      throw std::runtime_error(ProcessName(K) + ", in its warm-up round: " + Error.what());
    }
  }

  // In a measuring process: the subjects' functions, where this process has none.
  void OpenSubjectsHere() {
    std::vector<TPreciseSubject> Subjects;
    for (const TSubjectResult& Subject : Run.Subjects) Subjects.push_back(Subject.Subject);
    Options.OpenSubjects(Subjects);
    for (std::size_t K = 0; K < Subjects.size(); ++K) {
      TSubjectResult& Subject = Run.Subjects[K];
      const bool Opened = Subject.Subject.Function == nullptr && Subjects[K].Function != nullptr;
      Subject.Subject.Function = Subjects[K].Function;
      if (!Opened || !Options.CheckOpened || Subject.Failed) continue;
      Mark(static_cast<long>(K));
      std::string Wrong = Options.CheckOpened(Subject.Subject);
      Mark(-1);
      if (!Wrong.empty()) {
        Subject.Failed = true;
        Subject.Error = std::move(Wrong);
      }
    }
  }

  // While measuring process K is waited for: the job asks to stop, or its
  // sample of a subject has gone on beyond the time a sample may take.
  bool StopOrOverdue(std::size_t K) {
    if (Options.StopRequested && Options.StopRequested()) return true;
    if (Options.ItemTimeoutSeconds <= 0.0 || Marks[K].Subject.load() < 0) return false;
    Overdue = SteadySeconds() - Marks[K].Since.load() > Options.ItemTimeoutSeconds;
    return Overdue;
  }

  // After measuring process K failed with Error: the subject it was
  // measuring fails with why (true), or there is none to blame (false; a
  // stop the job asked for raises EJobInterrupted).
  bool BlameSubject(std::size_t K, const std::runtime_error& Error) {
    const auto* Wait = dynamic_cast<const EWorkerWait*>(&Error);
    if (Wait != nullptr && !Overdue) throw EJobInterrupted();
    const long Index = Marks[K].Subject.load();
    if (Index < 0 || static_cast<std::size_t>(Index) >= Run.Subjects.size()) return false;
    TSubjectResult& Subject = Run.Subjects[static_cast<std::size_t>(Index)];
    if (Subject.Failed) return false;
    Subject.Failed = true;
    char Text[96];
    std::snprintf(Text, sizeof Text, "no answer within %g s (--timeout) while timed",
                  Options.ItemTimeoutSeconds);
    Subject.Error = Wait != nullptr ? std::string(Text)
                                    : std::string("it ended its measuring process while timed (") +
                                          Error.what() + ")";
    Marks[K].Subject = -1;
    Processes[K].reset();
    return true;
  }

  [[nodiscard]] std::string ProcessName(std::size_t Process) const {
    return "measuring process " + std::to_string(Process + 1) + " of " +
           std::to_string(Options.Processes);
  }

  TRoundSamples MeasureElsewhere(std::size_t Process, int Round, std::vector<int> Order) {
    if (Run.Subjects[AnchorSubject].Failed) {
      std::erase_if(Order, [this](int Item) { return IsAnchorItem(Item); });
    }
    TMessageWriter Request;
    Request.Put(Round).Put(AnalysisSeconds).Put(LongestItem).PutAll(Order);
    std::string Answer;
    try {
      Overdue = false;
      Answer = Processes[Process]->Ask(Request.Take());
    } catch (const std::runtime_error& Error) {
      if (BlameSubject(Process, Error)) {
        // Again without the subject that took the process down.
        while (!StartProcess(Process)) {
        }
        return MeasureElsewhere(Process, Round, MeasuredOrder(Round));
      }
      throw std::runtime_error(ProcessName(Process) + ", round " + std::to_string(Round) + ": " +
                               Error.what());
    }
    TMessageReader Reader(Answer);
    TRoundSamples Taken;
    Taken.Calibrations = Reader.GetAll<double>();
    Taken.SampleNs = Reader.GetAll<double>();
    Taken.Samples = Reader.GetAll<std::array<double, 2>>();
    const auto Measured = Reader.GetAll<char>();
    Taken.Measured.assign(Measured.begin(), Measured.end());
    for (std::vector<double>& Further : Taken.AnchorFurther) Further = Reader.GetAll<double>();
    Taken.OutOfTime = Reader.Get<bool>();
    LongestItem = Reader.Get<double>();
    for (auto Failures = Reader.Get<std::size_t>(); Failures > 0; --Failures) {
      const auto Index = Reader.Get<std::size_t>();
      std::string Error = Reader.GetText();
      if (Index >= Run.Subjects.size()) continue;
      TSubjectResult& Subject = Run.Subjects[Index];
      if (!Subject.Failed) Subject.Error = std::move(Error);
      Subject.Failed = true;
    }
    if (Taken.Samples.size() != Run.Subjects.size() ||
        Taken.Measured.size() != Run.Subjects.size()) {
      throw std::runtime_error("a measuring process answered for other subjects");
    }
    return Taken;
  }

  // In a measuring process: the round the run asks for, and every subject
  // that has failed here.
  std::string ServeRound(const std::string& Request) {
    TMessageReader Reader(Request);
    const auto Round = Reader.Get<int>();
    AnalysisSeconds = Reader.Get<double>();
    LongestItem = Reader.Get<double>();
    const TRoundSamples Taken = MeasureItems(Round, Reader.GetAll<int>());
    TMessageWriter Answer;
    Answer.PutAll(Taken.Calibrations).PutAll(Taken.SampleNs).PutAll(Taken.Samples);
    Answer.PutAll(std::vector<char>(Taken.Measured.begin(), Taken.Measured.end()));
    for (const std::vector<double>& Further : Taken.AnchorFurther) Answer.PutAll(Further);
    Answer.Put(Taken.OutOfTime).Put(LongestItem);
    std::vector<std::size_t> Failed;
    for (std::size_t K = 0; K < Run.Subjects.size(); ++K) {
      if (Run.Subjects[K].Failed) Failed.push_back(K);
    }
    Answer.Put(Failed.size());
    for (const std::size_t K : Failed) Answer.Put(K).PutText(Run.Subjects[K].Error);
    return Answer.Take();
  }

  TRoundSamples MeasureItems(int Round, const std::vector<int>& Order) {
    TRoundSamples Taken;
    Taken.Samples.assign(Run.Subjects.size(), {0.0, 0.0});
    Taken.Measured.assign(Run.Subjects.size(), false);
    for (const int Item : Order) {
      // The second item of a pair comes straight after its first (and goes
      // with it where the subject failed there): no untimed pass of its own.
      const bool Warm = !IsPairedSecond(Item);
      // A round that would end after the budget is dropped.
      const double Now = Elapsed();
      if (Round > 0 && Now + 2.0 * LongestItem > StopAt()) {
        Taken.OutOfTime = true;
        break;
      }
      if (Item >= SubjectItems + AnchorItems) {
        Taken.Calibrations.push_back(Sampler.Calibrate(Run.Context.CalibrationIterations));
      } else if (Item >= SubjectItems) {
        // One of the anchor's further samples (the anchor is in every round).
        const TSubjectResult& Anchor = Run.Subjects[AnchorSubject];
        if (Anchor.Failed || Anchor.Subject.Function == nullptr) continue;
        const auto B = static_cast<std::size_t>((Item - SubjectItems) % 2);
        Mark(static_cast<long>(AnchorSubject));
        if (const std::optional<double> Ns = TakeSample(AnchorSubject, B, Warm)) {
          Taken.AnchorFurther[B].push_back(*Ns);
        }
        Mark(-1);
      } else {
        const auto Index = static_cast<std::size_t>(Item / 2);
        // A subject without a function here is measured only elsewhere.
        if (Run.Subjects[Index].Failed || Run.Subjects[Index].Subject.Function == nullptr) continue;
        Mark(static_cast<long>(Index));
        MeasureSample(Index, static_cast<std::size_t>(Item % 2), Warm, Taken);
        Mark(-1);
      }
      LongestItem = std::max(LongestItem, Elapsed() - Now);
    }
    return Taken;
  }

  // In a measuring process: the subject it samples from now on (-1: none).
  void Mark(long Subject) {
    if (OwnMark == nullptr) return;
    if (Subject >= 0) OwnMark->Since = SteadySeconds();
    OwnMark->Subject = Subject;
  }

  // One sample of a subject in ns per call; an error marks the subject
  // failed and gives nothing.
  std::optional<double> TakeSample(std::size_t Index, std::size_t B, bool Warm) {
    TSubjectResult& Subject = Run.Subjects[Index];
    try {
      return Sampler.Sample(Definitions[B], Run.Context.PassesPerSample[B],
                            Subject.Subject.Function, Warm, Subject.Subject.KeepsContract);
    } catch (const EJobInterrupted&) {
      throw;
    } catch (const std::exception& Error) {
      Subject.Failed = true;
      Subject.Error = Error.what();
    } catch (...) {
      Subject.Failed = true;
      Subject.Error = "unknown error";
    }
    return std::nullopt;
  }

  void MeasureSample(std::size_t Index, std::size_t B, bool Warm, TRoundSamples& Taken) {
    const std::optional<double> Ns = TakeSample(Index, B, Warm);
    if (!Ns) return;
    const TPreciseContext& Context = Run.Context;
    Taken.Samples[Index][B] = *Ns;
    Taken.Measured[Index] = true;
    Taken.SampleNs.push_back(*Ns * Context.PassesPerSample[B] * Context.CallsPerPass[B]);
  }

  // The warm-up round's samples go; its sample lengths size the kernel.
  void EndWarmup(const TRoundSamples& Samples) {
    TPreciseContext& Context = Run.Context;
    if (!Samples.SampleNs.empty()) {
      Context.CalibrationIterations = std::max<std::int64_t>(
          1, static_cast<std::int64_t>(Median(Samples.SampleNs) / NsPerIteration));
    }
    // Kernels of the new length may take longer than the probe's.
    LongestItem = std::max(LongestItem, Median(Samples.SampleNs) * 1e-9);
    StartProcesses();
    MeasuredStart = Elapsed();
    Context.ElapsedSeconds = MeasuredStart;
  }

  // Appends the round's samples to the run; the seconds since the start.
  double KeepRound(int Round, const TRoundSamples& Samples) {
    TPreciseContext& Context = Run.Context;
    Context.Rounds = Round;
    Context.CalibrationNs.push_back(Median(Samples.Calibrations));
    for (std::size_t K = 0; K < Run.Subjects.size(); ++K) {
      TSubjectResult& Subject = Run.Subjects[K];
      if (Subject.Failed || !Samples.Measured[K]) continue;
      Subject.SubBench[0].Raw.SamplesNs.push_back(Samples.Samples[K][0]);
      Subject.SubBench[1].Raw.SamplesNs.push_back(Samples.Samples[K][1]);
      Subject.Rounds.push_back(Round);
    }
    if (AnchorItems > 0) {
      for (std::size_t B = 0; B < 2; ++B)
        Context.AnchorFurtherNs[B].push_back(Samples.AnchorFurther[B]);
    }
    if (Samples.Process >= 0) Context.RoundProcesses.push_back(Samples.Process);
    const double Now = Elapsed();
    Context.ElapsedSeconds = Now;
    Context.RoundEndSeconds.push_back(Now + Options.SpentBeforeSeconds);
    return Now;
  }

  // The summaries behind the stop decision and the settled groups, at most
  // about once a second and for no more than a tenth of the time: sorting
  // every series after every short round would cost more than the decision
  // is worth.
  void AnalyseWhenDue(int Round, double Now) {
    if (Now - LastAnalysed < std::max(1.0, 9.0 * AnalysisSeconds) && Round != Options.MinRounds &&
        !(Options.MaxRounds > 0 && Round >= Options.MaxRounds)) {
      return;
    }
    AnalyseSummaries(Run);
    const double Analysed = Elapsed();
    AnalysisSeconds = Analysed - Now;
    LastAnalysed = Analysed;
    std::fill(Settled.begin(), Settled.end(), true);
    for (std::size_t K = 0; K < Run.Subjects.size(); ++K) {
      const TSubjectResult& Subject = Run.Subjects[K];
      if (!Subject.Failed && !WithinTarget(Run, Subject)) {
        Settled[static_cast<std::size_t>(Groups[K])] = false;
      }
    }
    OutOfReach =
        Options.StopOutOfReach ? SubjectsOutOfReach(Run, Now - MeasuredStart, StopAt() - Now) : 0;
  }

  // Why the run stops after round Round, or empty to go on.
  [[nodiscard]] std::string StopReason(int Round, double Now) const {
    int Live = 0;
    for (const TSubjectResult& Subject : Run.Subjects) Live += Subject.Failed ? 0 : 1;
    if (Round >= Options.MinRounds && Run.Context.SubjectsWithinTarget >= Live) {
      return "target reached";
    }
    if (Round >= Options.MinRounds && OutOfReach > 0 &&
        Run.Context.SubjectsWithinTarget + OutOfReach >= Live) {
      return OutOfReachStopReason;
    }
    if (Options.MaxRounds > 0 && Round >= Options.MaxRounds) return "round limit";
    const double RoundSeconds = (Now - MeasuredStart) / Round;
    if (Now + RoundSeconds > StopAt()) return "budget spent";
    return {};
  }

  static constexpr std::int64_t ProbeIterations = 1 << 20;

  const TPreciseOptions& Options;
  const std::array<TSubBenchDefinition, 2> Definitions;
  TPreciseRun Run;
  const std::vector<int> Groups;
  int AnchorGroup = -1;
  // Settled: every live member within the target at the last analysis.
  std::vector<bool> Settled;
  std::size_t AnchorSubject = 0;
  const int SubjectItems;
  const int AnchorItems;  // the anchor's further samples, both sub-benchmarks
  const int ItemCount;
  TSampler Sampler;
  std::int64_t Begin = 0;
  double NsPerIteration = 1.0;
  double MeasuredStart = 0.0;
  double LastAnalysed = 0.0;
  double AnalysisSeconds = 0.0;
  int OutOfReach = 0;        // SubjectsOutOfReach at the last analysis
  double LongestItem = 0.0;  // seconds of the longest sample or calibration so far
  // The processes that measure the rounds; none: this one does.
  std::vector<std::unique_ptr<TForkedWorker>> Processes;
  TItemMarks Marks;
  TItemMark* OwnMark = nullptr;  // in a measuring process: its own mark
  bool Overdue = false;          // the last wait ended on a sample that took too long
};

}  // namespace

TPreciseRun RunPrecise(const std::vector<TPreciseSubject>& Subjects,
                       const TPreciseOptions& Options) {
  CheckOptions(Options);
  return TPreciseRunner(Subjects, Options).Measure();
}

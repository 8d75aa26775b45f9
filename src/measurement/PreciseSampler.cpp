#include "measurement/PreciseSampler.h"

#include <stdexcept>

#include "platform/AccessFaultGuard.h"
#include "platform/PerformanceCounter.h"

namespace {

std::int64_t TicksPerSecond() {
  std::int64_t Value = 0;
  if (!QueryPerformanceFrequency(Value) || Value <= 0) {
    throw std::runtime_error("QueryPerformanceFrequency failed");
  }
  return Value;
}

// A chain of dependent multiply-adds in registers: its time depends on the
// core's clock and on nothing else (no memory, no branches to mispredict).
__attribute__((noinline)) std::uint64_t CalibrationKernel(std::int64_t Iterations) {
  std::uint64_t X = 1;
  for (std::int64_t I = 0; I < Iterations; ++I) {
    X = X * 6364136223846793005ULL + 1442695040888963407ULL;
    asm volatile("" : "+r"(X));
  }
  return X;
}

volatile std::uint64_t CalibrationSink = 0;
volatile unsigned DataSink = 0;

}  // namespace

std::int64_t ReadTicks() {
  std::int64_t Value = 0;
  if (!QueryPerformanceCounter(Value)) throw std::runtime_error("QueryPerformanceCounter failed");
  return Value;
}

TSampler::TSampler() : Frequency(static_cast<double>(TicksPerSecond())) {}

double TSampler::Sample(const TSubBenchDefinition& Definition, int Passes,
                        CandidateFunction Function, bool Warm, bool CheckAnswers) {
  Current = Function;
  Slots.assign(Definition.SlotCount(), 0);
  const TCandidateCallScope FaultsBecomeErrors;
  if (Warm) {
    RunSubBenchPasses(Definition, 1, &Current, Slots.data());
  } else {
    // The routine's code is warm; its data need not be (another process,
    // with a copy of its own, may have measured the round before).
    DataSink = TouchSubBenchData(Definition);
  }
  const std::int64_t Start = ReadTicks();
  RunSubBenchPasses(Definition, Passes, &Current, Slots.data());
  const std::int64_t Stop = ReadTicks();
  if (Stop < Start) throw std::runtime_error("Tick counter wrapped around");
  const std::string Wrong = CheckAnswers ? TimedAnswersError(Definition, Slots.data()) : "";
  if (!Wrong.empty()) throw std::runtime_error(Wrong + " (" + Definition.Name + ")");
  const double Calls = static_cast<double>(Passes) * Definition.CallsPerPass();
  return Seconds(Stop - Start) * 1e9 / Calls;
}

double TSampler::Calibrate(std::int64_t Iterations) const {
  const std::int64_t Start = ReadTicks();
  CalibrationSink = CalibrationKernel(Iterations);
  const std::int64_t Stop = ReadTicks();
  return Seconds(Stop - Start) * 1e9;
}

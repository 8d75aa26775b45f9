// Taking a precise run's samples: the performance counter's ticks, a timed
// run of a sub-benchmark's passes after an untimed one, and the calibration
// kernel, whose time depends on the core's clock alone. For the runner.
#pragma once

#include <cstdint>
#include <vector>

#include "contract/Candidate.h"
#include "measurement/SubBenchmarks.h"

// The performance counter now (std::runtime_error where it cannot be read).
std::int64_t ReadTicks();

class TSampler {
 public:
  TSampler();

  [[nodiscard]] double Seconds(std::int64_t Ticks) const {
    return static_cast<double>(Ticks) / Frequency;
  }

  // One timed run of Passes passes of the sub-benchmark; ns per call. An
  // untimed pass goes first (unless Warm is false: the routine ran just
  // before), so that every sample starts with the routine's code and
  // branches warm: a sample straight after the routine's other
  // sub-benchmark ran 2 to 3.5% faster than one after another routine (what
  // SampleLengthBench measures, docs/precise.md), and
  // how often that happens would depend on which subjects a round still
  // measures.
  double Sample(const TSubBenchDefinition& Definition, int Passes, CandidateFunction Function,
                bool Warm = true, bool CheckAnswers = true);

  // The calibration kernel's time in ns.
  [[nodiscard]] double Calibrate(std::int64_t Iterations) const;

 private:
  double Frequency;
  CandidateFunction Current = nullptr;
  std::vector<std::int32_t> Slots;
};

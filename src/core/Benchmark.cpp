// Benchmark handlers: not built yet, the buttons do nothing.
#include "core/SkavixCore.h"
#include "platform/PerformanceCounter.h"

void TSkavixCore::ReadCounterFrequency() {}
void TSkavixCore::BenchmarkButtonClick() {}
void TSkavixCore::RunAllBenchmarksButtonClick() {}
void TSkavixCore::BenchTestButtonClick() {}
void TSkavixCore::AlignCheckButtonClick() {}
void TSkavixCore::TestCaseButtonClick() {}

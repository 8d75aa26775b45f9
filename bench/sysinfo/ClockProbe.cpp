// Prints the processor description twice with the time each took, the
// measured clock, and the texts of the window caption and the header lines.
#include <chrono>
#include <cstdio>

#include "sysinfo/QuillmorCPUID.h"
#include "sysinfo/SystemInfoUnit.h"

int main() {
  using Clock = std::chrono::steady_clock;
  const auto Seconds = [](Clock::duration Span) {
    return std::chrono::duration<double>(Span).count();
  };
  const auto Start = Clock::now();
  const std::string First = ProcessorDescription();
  const auto Middle = Clock::now();
  const std::string Second = ProcessorDescription();
  const auto End = Clock::now();
  std::printf("first_description\t%s\n", First.c_str());
  std::printf("first_seconds\t%.6f\n", Seconds(Middle - Start));
  std::printf("second_description\t%s\n", Second.c_str());
  std::printf("second_seconds\t%.6f\n", Seconds(End - Middle));
  std::printf("measured_hz\t%.0f\n", MeasureClockHz());
  std::printf("caption_tail\t   (%s with %s) (%s : %s)\n", CompilerNameText().c_str(),
              CompilerSettingsText().c_str(), TargetName(ProcessorTarget),
              InstructionSetText().c_str());
  std::printf("program_version\t%s\n", ProgramVersionText().c_str());
  std::printf("os_version\t%s\n", WindowsVersionText().c_str());
  return 0;
}

// The texts that describe the build, the program and the machine, and the
// measurements behind the processor description: the name table for
// processors without a brand string, the clock and the processor counts.
//
// The processor is read through ExecuteCpuid (QuillmorCPUID.h), the counter
// through QueryPerformanceCounter (PerformanceCounter.h) and the operating
// system through the current ISystemSource, so that tests can replace each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sysinfo/QuillmorCPUID.h"

// The environment texts.
std::string CompilerNameText();
std::string CompilerSettingsText();
std::string ProgramVersionText();
// May raise EOSError from the clock measurement or the thread test.
std::string ProcessorDescription();
// Raises EOSError when the kernel's version cannot be queried.
std::string WindowsVersionText();
std::string InstructionSetText();

// The operating system's answers the texts and counts need.
class ISystemSource {
 public:
  virtual ~ISystemSource() = default;
  // The numbers of the logical processors this process may run on, in
  // ascending order; false with errno set when the query fails.
  virtual bool AllowedProcessors(std::vector<int>& Processors) = 0;
  // The kernel's release ("6.1.0-18-amd64") and version text ("#1 SMP ...");
  // false with errno set when the query fails.
  virtual bool KernelVersion(std::string& Release, std::string& Version) = 0;
  // The distribution's PRETTY_NAME, or empty when there is none.
  virtual std::string DistributionName() = 0;
  // The user's decimal separator for numbers.
  virtual std::string DecimalSeparator() = 0;
  // The number of processors the machine has online, whatever this process
  // may use; 0 when unknown (the allowed processors stand in).
  virtual int OnlineProcessorCount() { return 0; }
};

// Installs Source (nullptr restores the system); returns the previous one.
ISystemSource* SetSystemSource(ISystemSource* Source);

struct TProcessorCounts {
  std::uint32_t LogicalCount = 0;     // the machine's processors (online), never fewer than allowed
  std::uint32_t LogicalPerCore = 0;   // above 1 only with multi-threading
  std::uint32_t CoresPerPackage = 0;  // cores per physical package
};

// The number of logical processors this process may run on. Raises EOSError
// when they cannot be listed.
int AllowedProcessorCount();

// The processor's time-stamp counter (RDTSC).
std::uint64_t ReadTimeStampCounter();
// The processor clock in Hz, measured against the performance counter on the
// first request of the run and reused afterwards. A failed counter read
// raises EOSError and leaves the clock unmeasured.
double MeasureClockHz();
// Makes the next MeasureClockHz measure again.
void ForgetMeasuredClock();

// Logical processors, cores per package and logical processors per core of
// the processor whose leaf-0 identification string is Vendor. The logical
// count is the machine's, not the set this process may use (a container's or
// taskset's); the thread test runs on the processors the process may use.
// Raises EOSError when the processors cannot be listed or the thread test
// fails.
TProcessorCounts CountProcessors(const std::string& Vendor);
// Runs one thread on each of Processors, each reading its processor's initial
// APIC ID, and waits for all of them for up to 1000 ms; true when one of the
// IDs is odd. Raises EOSError when a thread cannot be started or the wait
// times out.
bool OddApicIdPresent(const std::vector<int>& Processors);
// The routine of those threads: stores the initial APIC ID of the processor
// it runs on in Slot.
std::uint32_t ApicIdThreadProc(std::uint32_t* Slot);

// The display family and model of leaf 1's EAX as processor makers define
// them: the extended family is added to base family 15, and 16 times the
// extended model to the model of base families 6 and 15.
std::uint32_t DisplayFamily(std::uint32_t Signature);
std::uint32_t DisplayModel(std::uint32_t Signature);

// The name of an Intel or AMD processor that carries no brand string, or the
// empty text; only Vendor, DisplayFamily and DisplayModel are looked at.
std::string CpuNameFromTable(const std::string& Vendor, std::uint32_t Type,
                             std::uint32_t DisplayFamily, std::uint32_t DisplayModel,
                             std::uint32_t Stepping, double MHz);

// The parts of the processor description: the identification of the
// processor whose leaf 0 is Leaf0 (empty when it has no leaf 1), the clock
// with one decimal, and the count texts.
std::string ProcessorIdentification(const TCpuidResult& Leaf0, double MHz);
// No count in it is ever 0: a package count that the division would make 0
// (CPUID describing a larger package than the machine shows) is 1.
std::string ProcessorCountText(const TProcessorCounts& Counts);

// "%d.%d.%d" of the file version the build stored in FileName, or "0.0.0"
// when it carries none or cannot be read.
std::string FileVersionText(const std::string& FileName);

// The PRETTY_NAME value of an os-release file's text, unquoted, or empty.
std::string PrettyNameFromOsRelease(const std::string& Text);
// "%d.%d.%d" of the first three numbers of a kernel release, missing ones 0.
std::string KernelReleaseNumbers(const std::string& Release);

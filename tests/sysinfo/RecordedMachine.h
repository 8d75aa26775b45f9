// Stand-ins for the processor and the operating system: a recorded table of
// CPUID leaves and scripted system answers, installed for one test.
#pragma once

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "sysinfo/QuillmorCPUID.h"
#include "sysinfo/SystemInfoUnit.h"

// Leaf 1 EDX: the processor has more than one logical processor per package.
constexpr std::uint32_t HTT = 1U << 28;

// A processor that answers CPUID from a table; leaves not in it read as 0.
class TRecordedProcessor : public IProcessorSource {
 public:
  bool HasCpuid = true;
  bool HasFpu = true;
  bool SseRuns = true;
  std::uint64_t Xcr0 = 0;
  std::map<std::uint32_t, TCpuidResult> Leaves;
  // The identification threads: how many leaf-1 reads came from threads other
  // than the one that built the table.
  std::atomic<int> ForeignLeaf1Reads{0};
  // When set, leaf 1 on other threads reports the APIC ID this gives for the
  // processor the thread runs on.
  std::uint32_t (*ApicIdOfProcessor)(int Processor) = nullptr;

  TRecordedProcessor() : Owner(pthread_self()) {}

  bool CpuidSupported() override { return HasCpuid; }
  bool FpuPresent() override { return HasFpu; }
  bool SseInstructionRuns() override { return SseRuns; }
  std::uint64_t ReadXcr0() override { return Xcr0; }
  TCpuidResult ExecuteCpuid(std::uint32_t Leaf) override {
    const auto Found = Leaves.find(Leaf);
    TCpuidResult Result = Found == Leaves.end() ? TCpuidResult{} : Found->second;
    if (Leaf == 1 && pthread_equal(pthread_self(), Owner) == 0) {
      ++ForeignLeaf1Reads;
      if (ApicIdOfProcessor != nullptr) {
        Result.EBX = (Result.EBX & 0x00FFFFFF) | (ApicIdOfProcessor(sched_getcpu()) << 24);
      }
    }
    return Result;
  }

  // Leaf 0: the highest standard leaf and the 12-character vendor string.
  void SetVendor(std::uint32_t HighestLeaf, const char* Vendor) {
    TCpuidResult Leaf{HighestLeaf, 0, 0, 0};
    std::memcpy(&Leaf.EBX, Vendor, 4);
    std::memcpy(&Leaf.EDX, Vendor + 4, 4);
    std::memcpy(&Leaf.ECX, Vendor + 8, 4);
    Leaves[0] = Leaf;
  }
  // The leaves a recorded case gives: 1 whole, EAX of 4 and of 0x80000000,
  // EDX of 0x80000001 and ECX of 0x80000008.
  void SetLeaves(const TCpuidResult& Leaf1, std::uint32_t Leaf4EAX,
                 std::uint32_t HighestExtendedLeaf, std::uint32_t Extended1EDX,
                 std::uint32_t Extended8ECX) {
    Leaves[1] = Leaf1;
    Leaves[4] = {Leaf4EAX, 0, 0, 0};
    Leaves[0x80000000] = {HighestExtendedLeaf, 0, 0, 0};
    Leaves[0x80000001] = {0, 0, 0, Extended1EDX};
    Leaves[0x80000008] = {0, 0, Extended8ECX, 0};
  }
  // Leaves 0x80000002 to 0x80000004 from Brand, padded with NULs.
  void SetBrand(const std::string& Brand) {
    char Bytes[48] = {};
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result): Bytes holds NULs already
    std::memcpy(Bytes, Brand.data(), std::min<std::size_t>(Brand.size(), 48));
    for (std::uint32_t Part = 0; Part < 3; ++Part) {
      std::memcpy(&Leaves[0x80000002 + Part], Bytes + std::size_t{16} * Part, 16);
    }
  }

 private:
  pthread_t Owner;
};

// Scripted operating-system answers.
class TScriptedSystem : public ISystemSource {
 public:
  std::vector<int> Processors;
  int ProcessorsError = 0;  // errno of a failing processor query
  std::string Release = "5.10.0-21-amd64";
  std::string Version = "#1 SMP Debian 5.10.162-1 (2023-01-21)";
  int KernelError = 0;  // errno of a failing version query
  std::string Name = "Debian GNU/Linux 11 (bullseye)";
  std::string Separator = ".";
  int Online = 0;  // the machine's processors; 0: unknown

  bool AllowedProcessors(std::vector<int>& Result) override {
    if (ProcessorsError != 0) {
      errno = ProcessorsError;
      return false;
    }
    Result = Processors;
    return true;
  }
  bool KernelVersion(std::string& ReleaseText, std::string& VersionText) override {
    if (KernelError != 0) {
      errno = KernelError;
      return false;
    }
    ReleaseText = Release;
    VersionText = Version;
    return true;
  }
  std::string DistributionName() override { return Name; }
  std::string DecimalSeparator() override { return Separator; }
  int OnlineProcessorCount() override { return Online; }
};

// The first processor this thread may run on.
inline int FirstAllowedProcessor() {
  cpu_set_t Set;
  CPU_ZERO(&Set);
  sched_getaffinity(0, sizeof Set, &Set);
  for (int Processor = 0; Processor < CPU_SETSIZE; ++Processor) {
    if (CPU_ISSET(Processor, &Set)) return Processor;
  }
  return 0;
}

// Installs both stand-ins for one test and puts everything back afterwards,
// the processor facts fixed at load included.
class TRecordedMachineScope {
 public:
  TRecordedMachineScope(TRecordedProcessor& Processor, TScriptedSystem& System)
      : PreviousProcessor(SetProcessorSource(&Processor)),
        PreviousSystem(SetSystemSource(&System)),
        SavedInfo(ProcessorInfo),
        SavedTarget(ProcessorTarget) {}
  ~TRecordedMachineScope() {
    SetProcessorSource(PreviousProcessor);
    SetSystemSource(PreviousSystem);
    ProcessorInfo = SavedInfo;
    ProcessorTarget = SavedTarget;
  }
  TRecordedMachineScope(const TRecordedMachineScope&) = delete;
  TRecordedMachineScope& operator=(const TRecordedMachineScope&) = delete;

 private:
  IProcessorSource* PreviousProcessor;
  ISystemSource* PreviousSystem;
  TProcessorInfo SavedInfo;
  TProcessorTarget SavedTarget;
};

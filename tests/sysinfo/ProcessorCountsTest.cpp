// Processor counts and the thread test, and the clock measurement.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/OSError.h"
#include "platform/PerformanceCounter.h"
#include "sysinfo/RecordedMachine.h"
#include "sysinfo/SystemInfoUnit.h"

namespace {

// The affinity mask as a list in ascending order, so back() is the highest processor this process
// may use.
std::vector<int> AllowedProcessorsOfThisProcess() {
  std::vector<int> Processors;
  cpu_set_t Set;
  CPU_ZERO(&Set);
  sched_getaffinity(0, sizeof Set, &Set);
  for (int Processor = 0; Processor < CPU_SETSIZE; ++Processor) {
    if (CPU_ISSET(Processor, &Set)) Processors.push_back(Processor);
  }
  return Processors;
}

// One recorded machine and what must come out of it. The fields up to LogicalProcessors describe
// the machine, those from LogicalPerCore to CountText are the expected results, and
// OnlineProcessors is again an input.
struct TCountCase {
  const char* Title;
  const char* Vendor;
  std::uint32_t HighestLeaf;
  TCpuidResult Leaf1;
  // Bits 31..26 hold the cores per package minus 1: 0x0C000000 >> 26 is 3, so 4 cores, and
  // 0x04000000 gives 2.
  std::uint32_t Leaf4EAX;
  std::uint32_t HighestExtendedLeaf;
  // The low byte holds AMD's number of cores minus 1: 0x01 stands for 2 cores, 7 for 8 and 63 for
  // 64.
  std::uint32_t Extended8ECX;
  // The length of the processor list the scripted system hands out. It is also the expected
  // LogicalCount when OnlineProcessors is 0.
  int LogicalProcessors;
  std::uint32_t LogicalPerCore;
  std::uint32_t CoresPerPackage;
  // How many reads of leaf 1 the thread test must make, one per listed processor; 0 says that the
  // test must not run at all.
  int ThreadTestReads;
  const char* CountText;
  int OnlineProcessors = 0;  // the machine's, when more than the process may use
};

// Leaf 1 EBX: initial APIC ID in bits 31..24, logical processors per package
// in bits 23..16.
constexpr std::uint32_t Ebx(std::uint32_t ApicId, std::uint32_t PerPackage) {
  // Ebx(3, 4) is 0x03040000. Nothing is masked, so both arguments must stay within 0..255 or they
  // spill into each other or out of the word.
  return (ApicId << 24) | (PerPackage << 16);
}

// In these cases the threads run only where HTT is set and the package has more logical processors
// than cores. With an odd APIC ID found, the quotient is the number per core. For the two packages
// below, 4 per package over 2 cores gives 2 per core; 8 logical processors over 2 are 4 cores, and
// 4 cores over 2 per package are 2 physical CPUs. The position in the table becomes the test's
// name, so a case inserted in the middle renames those after it.
const TCountCase CountCases[] = {
    {.Title = "one logical processor without multi-threading",
     .Vendor = "GenuineIntel",
     .HighestLeaf = 5,
     .Leaf1 = {0x6F6, Ebx(0, 1), 0, 0},
     .Leaf4EAX = 0,
     .HighestExtendedLeaf = 0,
     .Extended8ECX = 0,
     .LogicalProcessors = 1,
     .LogicalPerCore = 1,
     .CoresPerPackage = 1,
     .ThreadTestReads = 0,
     .CountText = ""},
    {.Title = "two threads in one core, the second APIC ID odd",
     .Vendor = "GenuineIntel",
     .HighestLeaf = 2,
     .Leaf1 = {0xF41, Ebx(1, 2), 0, HTT},
     .Leaf4EAX = 0,
     .HighestExtendedLeaf = 0,
     .Extended8ECX = 0,
     .LogicalProcessors = 2,
     .LogicalPerCore = 2,
     .CoresPerPackage = 1,
     .ThreadTestReads = 2,
     .CountText = ", 2 logical CPUs, 1 physical CPUs"},
    {.Title = "all APIC IDs even: the second thread is not running, one per core",
     .Vendor = "GenuineIntel",
     .HighestLeaf = 2,
     .Leaf1 = {0xF41, Ebx(0, 2), 0, HTT},
     .Leaf4EAX = 0,
     .HighestExtendedLeaf = 0,
     .Extended8ECX = 0,
     .LogicalProcessors = 2,
     .LogicalPerCore = 1,
     .CoresPerPackage = 1,
     .ThreadTestReads = 2,
     .CountText = ", 2 physical CPUs"},
    {.Title = "four cores without multi-threading",
     .Vendor = "GenuineIntel",
     .HighestLeaf = 4,
     .Leaf1 = {0x6FB, Ebx(0, 4), 0, HTT},
     .Leaf4EAX = 0x0C000000,
     .HighestExtendedLeaf = 0,
     .Extended8ECX = 0,
     .LogicalProcessors = 4,
     .LogicalPerCore = 1,
     .CoresPerPackage = 4,
     .ThreadTestReads = 0,
     .CountText = ", 4 CPU cores, 1 physical CPUs"},
    {.Title = "two packages of two cores with two threads each",
     .Vendor = "GenuineIntel",
     .HighestLeaf = 11,
     .Leaf1 = {0x106A5, Ebx(3, 4), 0, HTT},
     .Leaf4EAX = 0x04000000,
     .HighestExtendedLeaf = 0,
     .Extended8ECX = 0,
     .LogicalProcessors = 8,
     .LogicalPerCore = 2,
     .CoresPerPackage = 2,
     .ThreadTestReads = 8,
     .CountText = ", 8 logical CPUs, 4 CPU cores, 2 physical CPUs"},
    {.Title = "leaf 1 reports fewer logical processors than leaf 4 cores",
     .Vendor = "GenuineIntel",
     .HighestLeaf = 4,
     .Leaf1 = {0x6FB, Ebx(1, 2), 0, HTT},
     .Leaf4EAX = 0x0C000000,
     .HighestExtendedLeaf = 0,
     .Extended8ECX = 0,
     .LogicalProcessors = 4,
     .LogicalPerCore = 1,
     .CoresPerPackage = 4,
     .ThreadTestReads = 0,
     .CountText = ", 4 CPU cores, 1 physical CPUs"},
    {.Title = "highest leaf 0 reads neither leaf 1 nor leaf 4",
     .Vendor = "GenuineIntel",
     .HighestLeaf = 0,
     .Leaf1 = {0xF41, Ebx(1, 2), 0, HTT},
     .Leaf4EAX = 0x0C000000,
     .HighestExtendedLeaf = 0,
     .Extended8ECX = 0,
     .LogicalProcessors = 2,
     .LogicalPerCore = 1,
     .CoresPerPackage = 1,
     .ThreadTestReads = 0,
     .CountText = ", 2 physical CPUs"},
    {.Title = "without the multi-threading flag only the cores count",
     .Vendor = "GenuineIntel",
     .HighestLeaf = 4,
     .Leaf1 = {0x6FB, Ebx(1, 2), 0, 0},
     .Leaf4EAX = 0x04000000,
     .HighestExtendedLeaf = 0,
     .Extended8ECX = 0,
     .LogicalProcessors = 2,
     .LogicalPerCore = 1,
     .CoresPerPackage = 2,
     .ThreadTestReads = 0,
     .CountText = ", 2 CPU cores, 1 physical CPUs"},
    {.Title = "AMD dual core: 2 per package and 2 cores, no thread test",
     .Vendor = "AuthenticAMD",
     .HighestLeaf = 1,
     .Leaf1 = {0x40FB2, Ebx(1, 2), 0, HTT},
     .Leaf4EAX = 0,
     .HighestExtendedLeaf = 0x80000008,
     .Extended8ECX = 0x01,
     .LogicalProcessors = 2,
     .LogicalPerCore = 1,
     .CoresPerPackage = 2,
     .ThreadTestReads = 0,
     .CountText = ", 2 CPU cores, 1 physical CPUs"},
    {.Title = "AMD with threads: 4 per package, 2 cores, an odd APIC ID",
     .Vendor = "AuthenticAMD",
     .HighestLeaf = 1,
     .Leaf1 = {0x800F12, Ebx(1, 4), 0, HTT},
     .Leaf4EAX = 0,
     .HighestExtendedLeaf = 0x80000008,
     .Extended8ECX = 0x01,
     .LogicalProcessors = 4,
     .LogicalPerCore = 2,
     .CoresPerPackage = 2,
     .ThreadTestReads = 4,
     .CountText = ", 4 logical CPUs, 2 CPU cores, 1 physical CPUs"},
    {.Title = "AMD without the multi-threading flag stops at once",
     .Vendor = "AuthenticAMD",
     .HighestLeaf = 1,
     .Leaf1 = {0x40FB2, Ebx(1, 2), 0, 0},
     .Leaf4EAX = 0,
     .HighestExtendedLeaf = 0x80000008,
     .Extended8ECX = 0x01,
     .LogicalProcessors = 2,
     .LogicalPerCore = 1,
     .CoresPerPackage = 1,
     .ThreadTestReads = 0,
     .CountText = ", 2 physical CPUs"},
    {.Title = "AMD with 0 per package stops",
     .Vendor = "AuthenticAMD",
     .HighestLeaf = 1,
     .Leaf1 = {0x40FB2, Ebx(1, 0), 0, HTT},
     .Leaf4EAX = 0,
     .HighestExtendedLeaf = 0x80000008,
     .Extended8ECX = 0x01,
     .LogicalProcessors = 2,
     .LogicalPerCore = 1,
     .CoresPerPackage = 1,
     .ThreadTestReads = 0,
     .CountText = ", 2 physical CPUs"},
    {.Title = "AMD without leaf 0x80000008 stops",
     .Vendor = "AuthenticAMD",
     .HighestLeaf = 1,
     .Leaf1 = {0x40FB2, Ebx(1, 2), 0, HTT},
     .Leaf4EAX = 0,
     .HighestExtendedLeaf = 0x80000007,
     .Extended8ECX = 0x01,
     .LogicalProcessors = 2,
     .LogicalPerCore = 1,
     .CoresPerPackage = 1,
     .ThreadTestReads = 0,
     .CountText = ", 2 physical CPUs"},
    {.Title = "AMD with more cores than logical processors per package keeps one per core",
     .Vendor = "AuthenticAMD",
     .HighestLeaf = 1,
     .Leaf1 = {0x40FB2, Ebx(1, 1), 0, HTT},
     .Leaf4EAX = 0,
     .HighestExtendedLeaf = 0x80000008,
     .Extended8ECX = 0x03,
     .LogicalProcessors = 4,
     .LogicalPerCore = 1,
     .CoresPerPackage = 4,
     .ThreadTestReads = 0,
     .CountText = ", 4 CPU cores, 1 physical CPUs"},
    {.Title = "a vendor string close to AMD's takes the generic method",
     .Vendor = "AuthenticAMd",
     .HighestLeaf = 1,
     .Leaf1 = {0x40FB2, Ebx(1, 2), 0, HTT},
     .Leaf4EAX = 0,
     .HighestExtendedLeaf = 0x80000008,
     .Extended8ECX = 0x01,
     .LogicalProcessors = 2,
     .LogicalPerCore = 2,
     .CoresPerPackage = 1,
     .ThreadTestReads = 2,
     .CountText = ", 2 logical CPUs, 1 physical CPUs"},
    // A container or taskset allows 2 of the machine's 16 processors: the
    // counts are the machine's (they were "2 CPU cores, 0 physical CPUs"),
    // the thread test runs on the 2 allowed ones.
    {.Title = "AMD, 8 cores with 2 threads each, 2 of 16 processors allowed",
     .Vendor = "AuthenticAMD",
     .HighestLeaf = 16,
     .Leaf1 = {0x00A20F10, Ebx(1, 16), 0, HTT},
     .Leaf4EAX = 0,
     .HighestExtendedLeaf = 0x80000008,
     .Extended8ECX = 7,
     .LogicalProcessors = 2,
     .LogicalPerCore = 2,
     .CoresPerPackage = 8,
     .ThreadTestReads = 2,
     .CountText = ", 16 logical CPUs, 8 CPU cores, 1 physical CPUs",
     .OnlineProcessors = 16},
    {.Title = "AMD, 8 cores without threads, 2 of 8 processors allowed",
     .Vendor = "AuthenticAMD",
     .HighestLeaf = 16,
     .Leaf1 = {0x00A20F10, Ebx(0, 8), 0, HTT},
     .Leaf4EAX = 0,
     .HighestExtendedLeaf = 0x80000008,
     .Extended8ECX = 7,
     .LogicalProcessors = 2,
     .LogicalPerCore = 1,
     .CoresPerPackage = 8,
     .ThreadTestReads = 0,
     .CountText = ", 8 CPU cores, 1 physical CPUs",
     .OnlineProcessors = 8},
    // A virtual machine of 4 processors whose CPUID describes a 64-core
    // package: no count is 0.
    {.Title = "4 processors of a package that CPUID says has 64 cores",
     .Vendor = "AuthenticAMD",
     .HighestLeaf = 16,
     .Leaf1 = {0x00830F10, Ebx(0, 64), 0, HTT},
     .Leaf4EAX = 0,
     .HighestExtendedLeaf = 0x80000008,
     .Extended8ECX = 63,
     .LogicalProcessors = 4,
     .LogicalPerCore = 1,
     .CoresPerPackage = 64,
     .ThreadTestReads = 0,
     .CountText = ", 4 CPU cores, 1 physical CPUs"},
};

// Carries the table's cases only. The plain TEST cases further down share the name but not this
// class, and run as the suite ProcessorCounts, while these run as Recorded/ProcessorCounts.
class ProcessorCounts : public ::testing::TestWithParam<TCountCase> {};

TEST_P(ProcessorCounts, CountsAndTheirTexts) {
  const TCountCase& Case = GetParam();
  TRecordedProcessor Processor;
  TScriptedSystem System;
  Processor.SetVendor(Case.HighestLeaf, Case.Vendor);
  // These cases record no extended feature flags.
  Processor.SetLeaves(Case.Leaf1, Case.Leaf4EAX, Case.HighestExtendedLeaf, 0, Case.Extended8ECX);
  // Every entry is the same processor, one this process may really use, so a recorded machine of 8
  // processors can be tested on a host that has fewer.
  System.Processors.assign(static_cast<std::size_t>(Case.LogicalProcessors),
                           FirstAllowedProcessor());
  System.Online = Case.OnlineProcessors;
  // Declared last and therefore destroyed first, so the recording is no longer in use when
  // Processor and System go.
  const TRecordedMachineScope Scope(Processor, System);

  const TProcessorCounts Counts = CountProcessors(Case.Vendor);

  // The machine's processors count, not those the process may use: with 2 listed and 16 online the
  // result must be 16.
  EXPECT_EQ(Counts.LogicalCount,
            static_cast<std::uint32_t>(Case.OnlineProcessors > 0 ? Case.OnlineProcessors
                                                                 : Case.LogicalProcessors));
  EXPECT_EQ(Counts.LogicalPerCore, Case.LogicalPerCore);
  EXPECT_EQ(Counts.CoresPerPackage, Case.CoresPerPackage);
  // Tells a thread test that ran from one that was skipped, which the counts alone cannot: one
  // logical processor per core is expected in both situations.
  EXPECT_EQ(Processor.ForeignLeaf1Reads.load(), Case.ThreadTestReads);
  EXPECT_EQ(ProcessorCountText(Counts), Case.CountText);
}

INSTANTIATE_TEST_SUITE_P(Recorded, ProcessorCounts, ::testing::ValuesIn(CountCases),
                         [](const ::testing::TestParamInfo<TCountCase>& Info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so the titles, with their spaces and commas, cannot serve.
                           return "Case" + std::to_string(Info.index);
                         });

// Gives each real processor an APIC ID of its own choosing, so that the answer depends on where
// the threads actually run.
TEST(ProcessorCounts, ThreadsRunOnTheProcessorsTheyArePlacedOn) {
  const std::vector<int> Allowed = AllowedProcessorsOfThisProcess();
  ASSERT_FALSE(Allowed.empty());
  // Static because the lambdas below capture nothing and could not name a local variable. The
  // separate assignment sets it again when the test is repeated in one process.
  static int Last;
  Last = Allowed.back();
  TRecordedProcessor Processor;
  TScriptedSystem System;
  Processor.Leaves[1] = {0x6FB, 0, 0, HTT};
  const TRecordedMachineScope Scope(Processor, System);

  // Odd only on the last processor: one thread per allowed processor finds it.
  Processor.ApicIdOfProcessor = [](int Cpu) -> std::uint32_t { return Cpu == Last ? 1 : 0; };
  EXPECT_TRUE(OddApicIdPresent(Allowed));
  // Exactly one read per allowed processor: finding the odd ID neither cuts the test short nor
  // repeats a read.
  EXPECT_EQ(Processor.ForeignLeaf1Reads.load(), static_cast<int>(Allowed.size()));

  // Odd everywhere but on the last processor: threads all placed there see
  // only even IDs.
  Processor.ApicIdOfProcessor = [](int Cpu) -> std::uint32_t { return Cpu == Last ? 2 : 3; };
  // Four threads on one processor each see the ID 2. A thread that strayed to another processor
  // would see 3, which is odd, and turn the result to true.
  EXPECT_FALSE(OddApicIdPresent(std::vector<int>(4, Last)));

  // No processors means no threads, and so no odd ID, rather than an error.
  EXPECT_FALSE(OddApicIdPresent({}));
}

// Runs against the real machine, with no recording in place, so the expectations are taken from
// sysconf and the affinity mask instead of fixed numbers.
TEST(ProcessorCounts, CountsTheMachinesProcessorsWhateverThisProcessMayUse) {
  const auto Online = static_cast<std::uint32_t>(sysconf(_SC_NPROCESSORS_ONLN));
  TProcessorCounts Counts = CountProcessors("GenuineIntel");
  // The expected count is the larger of the two, so it never falls below the number of processors
  // this process may use.
  EXPECT_EQ(Counts.LogicalCount,
            std::max<std::uint32_t>(
                Online, static_cast<std::uint32_t>(AllowedProcessorsOfThisProcess().size())));
  EXPECT_GE(Counts.LogicalPerCore, 1U);
  EXPECT_GE(Counts.CoresPerPackage, 1U);
  // Restricted to one processor, the process still counts the machine's,
  // and the thread test (if the processor asks for one) runs on that
  // processor only.
  const std::vector<int> Allowed = AllowedProcessorsOfThisProcess();
  cpu_set_t Saved;
  // Process ID 0 means the calling thread. The mask must be saved before it is narrowed, and a
  // failure here ends the test while nothing has been changed yet.
  ASSERT_EQ(sched_getaffinity(0, sizeof Saved, &Saved), 0);
  cpu_set_t One;
  CPU_ZERO(&One);
  // The highest allowed processor is certain to be one that the mask may be narrowed to; processor
  // 0 might not be allowed.
  CPU_SET(Allowed.back(), &One);
  ASSERT_EQ(sched_setaffinity(0, sizeof One, &One), 0);
  Counts = CountProcessors(VendorIdentification(ExecuteCpuid(0)));
  // Must be read while the restriction holds; after the next line it would give the full number
  // again.
  const int CountWhileRestricted = AllowedProcessorCount();
  // Restored before the results are checked, since the tests that follow on this thread would
  // otherwise be held to one processor.
  sched_setaffinity(0, sizeof Saved, &Saved);
  EXPECT_EQ(Counts.LogicalCount, std::max(Online, 1U));
  EXPECT_EQ(CountWhileRestricted, 1);
  EXPECT_EQ(AllowedProcessorCount(), static_cast<int>(Allowed.size()));
}

// Covers two places of failure: the query for the processor list, and the placing of a thread
// after another has already started.
TEST(ProcessorCounts, FailuresRaiseTheSystemError) {
  // Outlives the test: the thread started before the failing one may still
  // be reading it when the error arrives.
  static TRecordedProcessor Processor;
  TScriptedSystem System;
  const TRecordedMachineScope Scope(Processor, System);

  System.ProcessorsError = EPERM;
  try {
    CountProcessors("GenuineIntel");
    ADD_FAILURE() << "no error";
  } catch (const EOSError& Error) {
    EXPECT_EQ(Error.Code(), EPERM);
    // EPERM is 1 on Linux. The whole text is compared, so a change in the wording or the line
    // break of system errors shows up here.
    EXPECT_STREQ(Error.what(), "System Error.  Code: 1.\nOperation not permitted");
  }

  // A thread that cannot be placed on its processor is not started.
  try {
    // The first processor is valid, so its thread starts. 100000 lies far beyond the 1024
    // processors of a cpu_set_t, so the second placement fails with EINVAL.
    OddApicIdPresent({FirstAllowedProcessor(), 100000});
    ADD_FAILURE() << "no error";
  } catch (const EOSError& Error) {
    EXPECT_EQ(Error.Code(), EINVAL);
    EXPECT_EQ(Error.what(), SystemErrorMessage(EINVAL));
  }
  // The first thread was started and ends on its own.
  while (Processor.ForeignLeaf1Reads < 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The read is counted while the thread is still at work, so the count alone does not show that
  // it has ended. The pause gives it time to finish before Scope and System are destroyed.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Leaf 1 on an identification thread waits until the test lets it go.
class THeldProcessor final : public TRecordedProcessor {
 public:
  // Atomic, like the counter below, because the test's thread and the held threads use both at the
  // same time.
  std::atomic<bool> Released{false};
  std::atomic<int> Returned{0};
  // The base class reads first, so the result is already fixed and only its return is delayed. The
  // check looks at the leaf alone: a call for leaf 1 on the test's own thread would wait for
  // Released as well.
  TCpuidResult ExecuteCpuid(std::uint32_t Leaf) override {
    TCpuidResult Result = TRecordedProcessor::ExecuteCpuid(Leaf);
    if (Leaf == 1) {
      while (!Released) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // Counted just before the return, so the caller still has to store the result when the test
      // sees the number rise.
      ++Returned;
    }
    return Result;
  }
};

TEST(ProcessorCounts, ATimedOutWaitRaisesAndLateThreadsStillHaveTheirSlots) {
  // Outlives the test: the held threads call it after the wait gave up.
  static THeldProcessor Processor;
  Processor.Leaves[1] = {0xF41, Ebx(1, 2), 0, HTT};
  TScriptedSystem System;
  const int Cpu = FirstAllowedProcessor();
  {
    const TRecordedMachineScope Scope(Processor, System);
    const auto Start = std::chrono::steady_clock::now();
    try {
      // Two threads on one processor, both held in leaf 1. Neither can report back, so the wait
      // can end only by its time limit.
      OddApicIdPresent({Cpu, Cpu});
      ADD_FAILURE() << "no error";
    } catch (const EOSError& Error) {
      EXPECT_EQ(Error.Code(), ETIMEDOUT);
      EXPECT_EQ(Error.what(), SystemErrorMessage(ETIMEDOUT));
    }
    // Shows that the error came from waiting for at least a full second and not from an early
    // failure with the same code.
    EXPECT_GE(std::chrono::steady_clock::now() - Start, std::chrono::milliseconds(1000));
    // The threads go on, write their slots and end after the call is gone
    // (the sanitizer build would report a write into freed memory).
    Processor.Released = true;
    while (Processor.Returned < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Returned has reached 2 before the threads have stored their results. The pause lets them do
    // so while the recording is still installed.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// ---------------------------------------------------------------------------
// The clock

// A counter that reads the time-stamp counter itself at a chosen frequency,
// so that a measurement against it gives that frequency back.
class TTimeStampCounter final : public ICounterSource {
 public:
  // The rate this counter claims, not the rate at which it runs. The measured clock is cycles /
  // (counts / Frequency); as cycles and counts are nearly equal, about 10000000 comes out on any
  // processor.
  std::int64_t Frequency = 10000000;
  int CounterReads = 0;
  int FrequencyReads = 0;
  // Compared with the number of reads since the object was made: 7 makes the seventh read fail,
  // whichever measurement it belongs to. The first read is number 1, so 0 never matches.
  int FailCounterReadAt = 0;  // 1-based; 0: never
  bool FailFrequency = false;
  // What errno holds after a failure. With 0 the error has no system code, and its text is the
  // general one.
  int FailErrno = 0;

  bool ReadCounter(std::int64_t& Value) override {
    if (++CounterReads == FailCounterReadAt) {
      // errno is set right before the return, as a failing system call would leave it for the
      // caller to turn into an EOSError.
      errno = FailErrno;
      return false;
    }
    Value = static_cast<std::int64_t>(ReadTimeStampCounter());
    return true;
  }
  bool ReadFrequency(std::int64_t& Value) override {
    // Failed requests count too.
    ++FrequencyReads;
    if (FailFrequency) {
      errno = FailErrno;
      return false;
    }
    Value = Frequency;
    return true;
  }
};

// The measured clock and the counter source both outlast a single test, so each test starts with
// the clock forgotten and its own counter installed, and undoes both at its end.
class ClockMeasurement : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without this a clock measured by an earlier test would be returned and Counter would never
    // be read.
    ForgetMeasuredClock();
    Previous = SetCounterSource(&Counter);
  }
  void TearDown() override {
    // Counter is destroyed with the fixture, so the previous source has to be back before that.
    SetCounterSource(Previous);
    ForgetMeasuredClock();
  }
  TTimeStampCounter Counter;
  ICounterSource* Previous = nullptr;
};

TEST_F(ClockMeasurement, MeasuresOnceAndReusesTheValue) {
  const double Hz = MeasureClockHz();
  // T2 - T1 spans the same cycles as Cn - C1, so the counter's frequency comes back.
  EXPECT_NEAR(Hz, 1e7, 1e7 * 0.02);
  const int Reads = Counter.CounterReads;
  // Half a second of warm-up and a quarter measured, one read at a time.
  EXPECT_GT(Reads, 3);
  // Exact equality is right here: the second call must hand back the stored number, and a new
  // measurement would hardly match to the last digit.
  EXPECT_EQ(MeasureClockHz(), Hz);
  EXPECT_EQ(Counter.CounterReads, Reads);
  EXPECT_EQ(Counter.FrequencyReads, 1);
}

// Fails first at the frequency, then at a counter read, and succeeds last. Had a failed attempt
// stored a value, the next call would return it: the second attempt would not raise, or the last
// would read nothing.
TEST_F(ClockMeasurement, AFailedReadRaisesAndStoresNothing) {
  Counter.FailFrequency = true;
  Counter.FailErrno = 0;
  try {
    MeasureClockHz();
    ADD_FAILURE() << "no error";
  } catch (const EOSError& Error) {
    EXPECT_STREQ(Error.what(), "A call to an OS function failed");
  }
  Counter.FailFrequency = false;
  // Counts from the start of the test, so any counter reads of the first attempt are included.
  Counter.FailCounterReadAt = 7;  // during the warm-up
  Counter.FailErrno = EIO;
  try {
    MeasureClockHz();
    ADD_FAILURE() << "no error";
  } catch (const EOSError& Error) {
    // EIO is 5 on Linux; unlike the failure above, this one carries a code and the system's own
    // text.
    EXPECT_STREQ(Error.what(), "System Error.  Code: 5.\nInput/output error");
  }
  // Nothing was stored: the next request measures again.
  Counter.FailCounterReadAt = 0;
  // The value alone could have come from a store; only a rising number of reads proves a new
  // measurement.
  const int ReadsBefore = Counter.CounterReads;
  EXPECT_NEAR(MeasureClockHz(), 1e7, 1e7 * 0.02);
  EXPECT_GT(Counter.CounterReads, ReadsBefore);
}

TEST_F(ClockMeasurement, DescriptionRepeatsTheMeasuredClockAndPassesErrorsOn) {
  TRecordedProcessor Processor;
  TScriptedSystem System;
  Processor.SetVendor(2, "GenuineIntel");
  // 0xF27 reads as family F, model 2, stepping 7, which Head spells out. The odd APIC ID with 2
  // logical processors per package and one core gives 2 logical CPUs in 1 physical CPU, as in
  // Tail.
  Processor.Leaves[1] = {0x00000F27, Ebx(1, 2), 0, HTT};
  System.Processors.assign(2, FirstAllowedProcessor());
  // A separator other than the point shows that the number follows the user's settings; the commas
  // between the parts of the text are fixed.
  System.Separator = ",";
  const TRecordedMachineScope Scope(Processor, System);

  const std::string First = ProcessorDescription();
  const std::string Head =
      "Pentium 4 [Northwood] (GenuineIntel, type 0, family 00F, model 02, stepping 7), ";
  const std::string Tail = " MHz, 2 logical CPUs, 1 physical CPUs";
  // Must hold before the substr calls below: the sizes are unsigned, and a shorter text would make
  // the subtractions wrap around.
  ASSERT_GT(First.size(), Head.size() + Tail.size()) << First;
  ASSERT_EQ(First.substr(0, Head.size()), Head) << First;
  ASSERT_EQ(First.substr(First.size() - Tail.size()), Tail) << First;
  // The counter runs at 10 MHz, with the comma of this user's numbers.
  const std::string MHz = First.substr(Head.size(), First.size() - Head.size() - Tail.size());
  // One decimal is printed, so the 2 % allowed in the tests above leaves these five texts, from
  // 9.8 to 10.2 MHz.
  EXPECT_TRUE(MHz == "9,8" || MHz == "9,9" || MHz == "10,0" || MHz == "10,1" || MHz == "10,2")
      << MHz;
  const int Reads = Counter.CounterReads;
  EXPECT_EQ(ProcessorDescription(), First);
  // The second description used the stored clock: it is equal to the first without a single new
  // counter read.
  EXPECT_EQ(Counter.CounterReads, Reads);

  // A processor without leaf 1: the description starts with the comma.
  Processor.SetVendor(0, "GenuineIntel");
  // With one logical processor the count text is empty, so the description ends after the clock.
  System.Processors.assign(1, FirstAllowedProcessor());
  EXPECT_EQ(ProcessorDescription(), ", " + MHz + " MHz");

  // Needed first: with the clock still stored, the failing counter would not be asked and no error
  // could arise.
  ForgetMeasuredClock();
  Counter.FailFrequency = true;
  Counter.FailErrno = EACCES;
  EXPECT_THROW(ProcessorDescription(), EOSError);
}

}  // namespace

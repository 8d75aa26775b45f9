/*
 * Builds the texts that describe the compiler, the program, the operating system and the
 * processor. ProcessorDescription takes the longest path: it reads CPUID leaf 0, measures the
 * clock, names the processor, counts cores and threads, and joins the parts into one line.
 * Questions to the operating system go through CurrentSystem, which SetSystemSource can swap. That
 * pointer and the cached clock value are plain globals without a lock, so callers on several
 * threads have to order their use themselves. The program version makes a round trip: the
 * assembler block stores it as a note, and FindVersionNote reads it back from the file.
 */
#include "sysinfo/SystemInfoUnit.h"

#include <elf.h>
#include <pthread.h>
#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <x86intrin.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>

#include "SkavixVersion.h"
#include "platform/ElfFile.h"
#include "platform/OSError.h"
#include "platform/PerformanceCounter.h"
#include "platform/UserLocale.h"

// The program's file version travels in the program file as an ELF note, the
// counterpart of a version resource: name "SkavixBV", type 1, and the two
// 32-bit words major << 16 | minor and release << 16 | build.
#define SKAVIX_TEXT_OF(X) #X
// The second macro level makes the preprocessor expand X before # turns it into text. With
// SKAVIX_TEXT_OF alone the assembler would see the name SKAVIX_VERSION_MAJOR instead of its
// number.
#define SKAVIX_TEXT(X) SKAVIX_TEXT_OF(X)
// The 9 counts the eight letters of the name plus the NUL that .asciz adds, and the 8 counts the
// two words at the end. A changed name needs a new length here and the same change in
// FindVersionNote.
asm(".pushsection .note.skavix.version,\"a\",@note\n"
    ".balign 4\n"
    ".long 9\n"
    ".long 8\n"
    ".long 1\n"
    ".asciz \"SkavixBV\"\n"
    ".balign 4\n"
    ".long (" SKAVIX_TEXT(SKAVIX_VERSION_MAJOR) " << 16) | " SKAVIX_TEXT(SKAVIX_VERSION_MINOR) "\n"
    ".long (" SKAVIX_TEXT(SKAVIX_VERSION_PATCH) " << 16) | " SKAVIX_TEXT(SKAVIX_VERSION_TWEAK) "\n"
    ".popsection\n");

namespace {

// ---------------------------------------------------------------------------
// The operating system

class TLinuxSystem final : public ISystemSource {
 public:
  bool AllowedProcessors(std::vector<int>& Processors) override {
    // Grow the set until the kernel's mask fits (machines above 1024 CPUs).
    for (int Capacity = 1024;; Capacity *= 2) {
      cpu_set_t* Set = CPU_ALLOC(Capacity);
      if (Set == nullptr) return false;
      const std::size_t Size = CPU_ALLOC_SIZE(Capacity);
      // Process number 0 asks for the calling thread's own mask.
      if (sched_getaffinity(0, Size, Set) == 0) {
        Processors.clear();
        // Walking upwards gives the ascending order that ISystemSource promises.
        for (int Processor = 0; Processor < Capacity; ++Processor) {
          if (CPU_ISSET_S(Processor, Size, Set)) Processors.push_back(Processor);
        }
        CPU_FREE(Set);
        return true;
      }
      // CPU_FREE may change errno, and the caller builds its exception from errno, so the code is
      // kept across the call.
      const int Error = errno;
      CPU_FREE(Set);
      errno = Error;
      // EINVAL is how the kernel says the set is too small, so only that error leads to another
      // round. Capacity doubles from 1024 up to 1048576, which is the last size tried.
      if (Error != EINVAL || Capacity >= (1 << 20)) return false;
    }
  }

  bool KernelVersion(std::string& Release, std::string& Version) override {
    utsname Kernel{};
    if (uname(&Kernel) != 0) return false;
    Release = Kernel.release;
    Version = Kernel.version;
    return true;
  }

  // The first file that opens decides the answer, even when it has no PRETTY_NAME. The second path
  // is tried only when the first cannot be opened.
  std::string DistributionName() override {
    for (const char* FileName : {"/etc/os-release", "/usr/lib/os-release"}) {
      std::ifstream File(FileName, std::ios::binary);
      if (!File) continue;
      const std::string Text((std::istreambuf_iterator<char>(File)),
                             std::istreambuf_iterator<char>());
      return PrettyNameFromOsRelease(Text);
    }
    return {};
  }

  int OnlineProcessorCount() override {
    const long Count = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 on failure. That becomes 0, which CountProcessors outvotes with the number
    // of allowed processors.
    return Count > 0 ? static_cast<int>(Count) : 0;
  }

  std::string DecimalSeparator() override { return UserDecimalSeparator(); }
};

TLinuxSystem LinuxSystem;
// Never null, because SetSystemSource puts LinuxSystem in place of a null pointer. Code here can
// call through it without a check.
ISystemSource* CurrentSystem = &LinuxSystem;

std::vector<int> AllowedProcessorList() {
  std::vector<int> Processors;
  // Cleared first so that a source failing without setting errno does not report a leftover code
  // from some earlier call.
  errno = 0;
  if (!CurrentSystem->AllowedProcessors(Processors)) RaiseLastOSError();
  return Processors;
}

}  // namespace

// Counts the processors in the affinity mask, which can be fewer than the LogicalCount that
// CountProcessors gives.
int AllowedProcessorCount() {
  return static_cast<int>(AllowedProcessorList().size());
}

namespace {

// ---------------------------------------------------------------------------
// The clock

bool ClockMeasured = false;
// Meaningful only while ClockMeasured is true.
double MeasuredClockHz = 0.0;

std::int64_t ReadCounter() {
  std::int64_t Value = 0;
  errno = 0;
  if (!QueryPerformanceCounter(Value)) RaiseLastOSError();
  return Value;
}

std::int64_t ReadFrequency() {
  std::int64_t Value = 0;
  errno = 0;
  if (!QueryPerformanceFrequency(Value)) RaiseLastOSError();
  return Value;
}

// ---------------------------------------------------------------------------
// The thread test

// What the identification threads of one OddApicIdPresent call share. Every
// thread holds a reference, so the slots outlive the last of them even when
// the caller has given up waiting.
struct TApicIdRun {
  // Slots gets its full size here and is never resized, so the element pointers given to the
  // threads stay valid. The starting 0 is even, so a slot that was never filled cannot count as an
  // odd ID.
  explicit TApicIdRun(std::size_t Count) : Slots(Count, 0) {}
  std::mutex Lock;
  std::condition_variable Ended;
  // Guarded by Lock. The slots are written without it, since each thread has its own element;
  // raising this count under the lock afterwards is what makes the slot visible to the waiting
  // caller.
  std::size_t EndedCount = 0;
  std::vector<std::uint32_t> Slots;
};

// The package handed to one thread. It lives on the heap because the loop that creates the threads
// moves on before a thread has read it.
struct TApicIdThreadStart {
  std::shared_ptr<TApicIdRun> Run;
  std::size_t Index = 0;
};

void* ApicIdThreadEntry(void* Argument) {
  // Takes over the package and with it this thread's reference to the run. Start is declared
  // before Guard, so on return the mutex is unlocked first and only then may the run be destroyed.
  const std::unique_ptr<TApicIdThreadStart> Start(static_cast<TApicIdThreadStart*>(Argument));
  TApicIdRun& Run = *Start->Run;
  try {
    // An exception leaving a thread's entry function would end the whole program, so it is caught
    // here and the count below is still raised.
    ApicIdThreadProc(&Run.Slots[Start->Index]);
  } catch (...) {
    // The slot stays 0; the thread still counts as ended.
  }
  const std::lock_guard<std::mutex> Guard(Run.Lock);
  ++Run.EndedCount;
  Run.Ended.notify_all();
  return nullptr;
}

// Thread attributes: detached, placed on one processor; destroyed on every path.
class TThreadAttributes {
 public:
  TThreadAttributes() {
    // The pthread functions return their error code instead of setting errno, so it is passed on
    // directly.
    if (const int Error = pthread_attr_init(&Attributes); Error != 0) RaiseOSError(Error);
    if (const int Error = pthread_attr_setdetachstate(&Attributes, PTHREAD_CREATE_DETACHED);
        Error != 0) {
      // The destructor does not run for an object whose constructor throws, so the attributes are
      // destroyed by hand here.
      pthread_attr_destroy(&Attributes);
      RaiseOSError(Error);
    }
  }
  ~TThreadAttributes() {
    pthread_attr_destroy(&Attributes);
    if (Set != nullptr) CPU_FREE(Set);
  }
  TThreadAttributes(const TThreadAttributes&) = delete;
  TThreadAttributes& operator=(const TThreadAttributes&) = delete;

  // Can be called again for the next processor; each call replaces the set of the one before.
  void PlaceOn(int Processor) {
    if (Processor < 0) RaiseOSError(EINVAL);
    if (Set != nullptr) CPU_FREE(Set);
    // Processor numbers start at 0, so processor 5 needs room for 6. The negative check above
    // keeps this size at 1 or more.
    Set = CPU_ALLOC(Processor + 1);
    if (Set == nullptr) RaiseOSError(ENOMEM);
    const std::size_t Size = CPU_ALLOC_SIZE(Processor + 1);
    // CPU_ALLOC does not clear its memory. Without this step stray bits could let the thread run
    // on other processors.
    CPU_ZERO_S(Size, Set);
    CPU_SET_S(Processor, Size, Set);
    if (const int Error = pthread_attr_setaffinity_np(&Attributes, Size, Set); Error != 0) {
      RaiseOSError(Error);
    }
  }
  pthread_attr_t* Get() { return &Attributes; }

 private:
  pthread_attr_t Attributes{};
  cpu_set_t* Set = nullptr;
};

// ---------------------------------------------------------------------------
// Texts

std::string Hex(std::uint32_t Value, int MinimumDigits) {
  char Text[16];
  // The precision is a minimum that fills up with zeros and never cuts: Hex(16, 3) gives "010" and
  // Hex(158, 1) gives "9E". A 32-bit value has at most 8 digits, so the buffer suffices for the
  // small minimums used here.
  std::snprintf(Text, sizeof Text, "%.*X", MinimumDigits, Value);
  return Text;
}

std::string VersionText(std::uint32_t Major, std::uint32_t Minor, std::uint32_t Release) {
  return std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Release);
}

// Looks for our version note in one note section's bytes.
bool FindVersionNote(const std::vector<unsigned char>& Notes, std::uint64_t Alignment,
                     std::uint32_t& VersionHigh, std::uint32_t& VersionLow) {
  // sizeof Name is 9 because it includes the NUL, matching the name length stored in the note.
  static constexpr char Name[] = "SkavixBV";
  const auto Padded = [Alignment](std::uint64_t Size) {
    // Rounds up to the next multiple of Alignment: with 4, a size of 9 becomes (9 + 3) / 4 * 4 =
    // 12.
    return (Size + Alignment - 1) / Alignment * Alignment;
  };
  std::uint64_t Offset = 0;
  while (Offset + sizeof(Elf64_Nhdr) <= Notes.size()) {
    Elf64_Nhdr Header{};
    // Copied out instead of read through a cast pointer, since a byte vector at any offset
    // promises no alignment for the header.
    std::memcpy(&Header, Notes.data() + Offset, sizeof Header);
    const std::uint64_t NameAt = Offset + sizeof Header;
    // For our own note at offset 0 with alignment 4, the name is at 12, the descriptor at 12 + 12
    // = 24 and the next note at 24 + 8 = 32.
    const std::uint64_t DescriptorAt = NameAt + Padded(Header.n_namesz);
    const std::uint64_t Next = DescriptorAt + Padded(Header.n_descsz);
    // Both sizes come from the file. They are 32 bits wide and added in 64 bits, so the sum cannot
    // wrap, and a note reaching past the end stops the search before its bytes are read.
    if (Next > Notes.size()) return false;
    if (Header.n_type == 1 && Header.n_namesz == sizeof Name && Header.n_descsz >= 8 &&
        std::memcmp(Notes.data() + NameAt, Name, sizeof Name) == 0) {
      // The outputs are written only on a match, so a failed search leaves the caller's values
      // alone.
      std::memcpy(&VersionHigh, Notes.data() + DescriptorAt, 4);
      std::memcpy(&VersionLow, Notes.data() + DescriptorAt + 4, 4);
      return true;
    }
    Offset = Next;
  }
  return false;
}

bool ReadFileVersion(const std::string& FileName, std::uint32_t& VersionHigh,
                     std::uint32_t& VersionLow) {
  TElfFile File(FileName);
  if (!File.Valid()) return false;
  std::vector<unsigned char> Notes;
  for (const Elf64_Shdr& Section : File.Sections()) {
    // A file can hold several note sections, so one that cannot be read or lacks our note does not
    // end the search.
    if (Section.sh_type != SHT_NOTE || !File.ReadSection(Section, Notes)) continue;
    const std::uint64_t Alignment = Section.sh_addralign == 8 ? 8 : 4;
    if (FindVersionNote(Notes, Alignment, VersionHigh, VersionLow)) return true;
  }
  return false;
}

}  // namespace

// Only the pointer is stored. The source still belongs to the caller and must live until another
// one is installed. Passing the returned pointer back restores the earlier state.
ISystemSource* SetSystemSource(ISystemSource* Source) {
  ISystemSource* Previous = CurrentSystem;
  CurrentSystem = Source != nullptr ? Source : &LinuxSystem;
  return Previous;
}

// ---------------------------------------------------------------------------
// Clock

std::uint64_t ReadTimeStampCounter() {
  return __rdtsc();
}

// The first call keeps its thread spinning for about three quarters of a second: half a second of
// warm-up and a quarter of measuring.
double MeasureClockHz() {
  if (ClockMeasured) return MeasuredClockHz;
  const std::int64_t Frequency = ReadFrequency();
  const std::int64_t Start = ReadCounter();
  // Warm-up: half a second of spinning brings the processor to its working
  // clock before anything is counted.
  while (ReadCounter() < Start + Frequency / 2) {
  }
  // Read afresh so that the warm-up is not part of the measured span.
  const std::int64_t C1 = ReadCounter();
  const std::uint64_t T1 = ReadTimeStampCounter();
  std::int64_t Cn = 0;
  // Cn keeps the reading that ended the loop, and the time stamp is taken right after it, so both
  // differences cover nearly the same span, however late the loop ends.
  do {
    Cn = ReadCounter();
  } while (Cn < C1 + Frequency / 4);
  const std::uint64_t T2 = ReadTimeStampCounter();
  // The product of two 64-bit counts, exact, then divided in floating point.
  const __int128 Cycles = static_cast<std::int64_t>(T2 - T1);
  // Cycles per counter tick times ticks per second. With Frequency 1000000000, 750000000 cycles
  // over 250000000 ticks give 3000000000 Hz. The 128 bits matter when the thread is held up: at 4
  // GHz and that frequency the product passes the signed 64-bit range after about 2.3 seconds.
  MeasuredClockHz = static_cast<double>(Cycles * Frequency) / static_cast<double>(Cn - C1);
  // Set last, so an exception from a counter read leaves the next call to measure again.
  ClockMeasured = true;
  return MeasuredClockHz;
}

void ForgetMeasuredClock() {
  ClockMeasured = false;
  MeasuredClockHz = 0.0;
}

// ---------------------------------------------------------------------------
// Counts

std::uint32_t ApicIdThreadProc(std::uint32_t* Slot) {
  *Slot = ExecuteCpuid(1).EBX >> 24;
  return 0;
}

// On processors with multi-threading the lowest bit of the APIC ID tells the two threads of a core
// apart, so an odd ID shows that second threads are in use. An empty list returns false at once,
// because 0 of 0 threads have ended.
bool OddApicIdPresent(const std::vector<int>& Processors) {
  const std::size_t Count = Processors.size();
  const auto Run = std::make_shared<TApicIdRun>(Count);
  {
    TThreadAttributes Attributes;
    for (std::size_t Index = 0; Index < Count; ++Index) {
      Attributes.PlaceOn(Processors[Index]);
      // Each package copies the shared pointer, so the run lives on for threads that finish after
      // this function has thrown.
      auto Start = std::make_unique<TApicIdThreadStart>(TApicIdThreadStart{Run, Index});
      pthread_t Thread{};
      // With the affinity in the attributes the thread starts on its
      // processor; creation fails when it cannot be placed there.
      if (const int Error =
              pthread_create(&Thread, Attributes.Get(), &ApicIdThreadEntry, Start.get());
          Error != 0) {
        // Start still owns its package here and frees it while the exception unwinds. Threads
        // created earlier carry on with their own references.
        RaiseOSError(Error);
      }
      static_cast<void>(Start.release());  // the thread owns it now
    }
  }
  std::unique_lock<std::mutex> Guard(Run->Lock);
  // One deadline for all the threads together, counted from the moment the last was created. The
  // steady clock is not moved by changes to the system time.
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
  if (!Run->Ended.wait_until(Guard, Deadline, [&Run, Count] { return Run->EndedCount == Count; })) {
    RaiseOSError(ETIMEDOUT);
  }
  return std::any_of(Run->Slots.begin(), Run->Slots.end(),
                     [](std::uint32_t ApicId) { return (ApicId & 1U) != 0; });
}

namespace {

// Each early return keeps the values set so far, starting from the 1 and 1 of CountProcessors. For
// example, 16 logical processors per package and a core field of 7 give 8 cores and 16 / 8 = 2
// threads per core.
void CountAmd(TProcessorCounts& Counts, const std::vector<int>& Processors) {
  if (ExecuteCpuid(0).EAX < 1) return;
  const TCpuidResult Leaf1 = ExecuteCpuid(1);
  // Bit 28 of EDX says whether the logical processor count in EBX is valid.
  if (((Leaf1.EDX >> 28) & 1U) == 0) return;
  const std::uint32_t PerPackage = (Leaf1.EBX >> 16) & 0xFF;
  if (PerPackage == 0) return;
  if (ExecuteCpuid(0x80000000).EAX < 0x80000008) return;
  Counts.CoresPerPackage = (ExecuteCpuid(0x80000008).ECX & 0xFF) + 1;
  Counts.LogicalPerCore = PerPackage / Counts.CoresPerPackage;
  // A processor reporting more cores than logical processors per package
  // would give 0 here, and the count texts divide by it.
  if (Counts.LogicalPerCore == 0) Counts.LogicalPerCore = 1;
  // CPUID tells what the package can do, not whether second threads are switched on. The thread
  // test settles that, and it is run only when the answer could change the result.
  if (Counts.LogicalPerCore > 1 && !OddApicIdPresent(Processors)) Counts.LogicalPerCore = 1;
}

void CountGeneric(TProcessorCounts& Counts, const std::vector<int>& Processors) {
  const std::uint32_t HighestLeaf = ExecuteCpuid(0).EAX;
  // The field holds the number of cores minus one. Six bits remain after the shift, so the result
  // is 1 to 64 and the division below never meets a 0.
  if (HighestLeaf >= 4) Counts.CoresPerPackage = (ExecuteCpuid(4).EAX >> 26) + 1;
  if (HighestLeaf == 0) return;
  const TCpuidResult Leaf1 = ExecuteCpuid(1);
  if (((Leaf1.EDX >> 28) & 1U) == 0) return;
  Counts.LogicalPerCore = ((Leaf1.EBX >> 16) & 0xFF) / Counts.CoresPerPackage;
  // A package field of 4 with 8 cores divides to 0 and is raised to 1. The value 2 stays only if
  // the thread test finds an odd ID.
  if (Counts.LogicalPerCore == 0 || (Counts.LogicalPerCore > 1 && !OddApicIdPresent(Processors))) {
    Counts.LogicalPerCore = 1;
  }
}

}  // namespace

TProcessorCounts CountProcessors(const std::string& Vendor) {
  const std::vector<int> Processors = AllowedProcessorList();
  TProcessorCounts Counts;
  // With 8 processors online and 2 allowed this is 8; when the online count is unknown, and so 0,
  // it is 2.
  Counts.LogicalCount = static_cast<std::uint32_t>(
      std::max(CurrentSystem->OnlineProcessorCount(), static_cast<int>(Processors.size())));
  // These start at 1, not 0, because CountGeneric and ProcessorCountText divide by them.
  Counts.LogicalPerCore = 1;
  Counts.CoresPerPackage = 1;
  if (Vendor == "AuthenticAMD") {
    CountAmd(Counts, Processors);
  } else {
    CountGeneric(Counts, Processors);
  }
  return Counts;
}

// ---------------------------------------------------------------------------
// Naming

std::uint32_t DisplayFamily(std::uint32_t Signature) {
  // Signature 0x00100F42 has base family 15 and extended family 1, which gives 16. For any other
  // base family the extended field is ignored.
  const std::uint32_t BaseFamily = (Signature >> 8) & 0xF;
  return BaseFamily == 15 ? BaseFamily + ((Signature >> 20) & 0xFF) : BaseFamily;
}

std::uint32_t DisplayModel(std::uint32_t Signature) {
  // Signature 0x000906EA has base family 6, base model 14 and extended model 9, which gives 14 +
  // 16 * 9 = 158. The test uses the base family, not the result of DisplayFamily.
  const std::uint32_t BaseFamily = (Signature >> 8) & 0xF;
  const std::uint32_t BaseModel = (Signature >> 4) & 0xF;
  return BaseFamily == 6 || BaseFamily == 15 ? BaseModel + 16 * ((Signature >> 16) & 0xF)
                                             : BaseModel;
}

namespace {

// Family and Model are display values, as DisplayFamily and DisplayModel compute them. A row for
// family 15 therefore matches only when the extended family is 0.
struct TNamedProcessor {
  std::uint32_t Family;
  std::uint32_t Model;
  const char* Name;
};

constexpr TNamedProcessor IntelProcessors[] = {
    {4, 0, "Intel 486 DX"},
    {4, 1, "Intel 486 DX"},
    {4, 2, "Intel 486 SX"},
    {4, 3, "Intel 486 DX/2"},
    {4, 4, "Intel 486 SL"},
    {4, 5, "Intel 486 SX/2"},
    {4, 7, "Intel 486 DX/2-WB"},
    {4, 8, "Intel 486 DX/4"},
    {4, 9, "Intel 486 DX/4-WB"},
    {5, 0, "Intel Pentium"},
    {5, 1, "Intel Pentium"},
    {5, 2, "Intel Pentium"},
    {5, 4, "Intel Pentium MMX"},
    {5, 7, "Intel Mobile Pentium"},
    {5, 8, "Intel Mobile Pentium MMX"},
    {6, 1, "Intel Pentium Pro"},
    {6, 3, "Intel Pentium II [Klamath]"},
    {6, 5, "Intel Pentium II [Deschutes]"},
    {6, 6, "Intel Celeron [Mendocino]"},
    {6, 7, "Intel Pentium III [Katmai]"},
    {6, 8, "Intel Pentium III [Coppermine]"},
    {6, 9, "Intel Pentium M [Banias]"},
    {6, 10, "Intel Pentium III Xeon"},
    {6, 11, "Intel Pentium III"},
    {6, 13, "Intel Pentium M [Dothan]"},
    {15, 0, "Pentium 4 [Willamette]"},
    {15, 1, "Pentium 4 [Willamette]"},
    {15, 2, "Pentium 4 [Northwood]"},
    {15, 3, "Pentium 4 [Prescott]"},
    {15, 4, "Pentium 4 [Prescott]"},
};

constexpr TNamedProcessor AmdProcessors[] = {
    {4, 3, "AMD 486 DX/2"},
    {4, 7, "AMD 486 DX/2-WB"},
    {4, 8, "AMD 486 DX/4"},
    {4, 9, "AMD 486 DX/4-WB"},
    {4, 14, "AMD Am5x86-WT"},
    {4, 15, "AMD Am5x86-WB"},
    {5, 0, "AMD K5/SSA5"},
    {5, 1, "AMD K5"},
    {5, 2, "AMD K5"},
    {5, 3, "AMD K5"},
    {5, 6, "AMD K6"},
    {5, 7, "AMD K6"},
    {5, 8, "AMD K6-2"},
    {5, 9, "AMD K6-3"},
    {5, 13, "AMD K6-2+ / K6-III+"},
    {6, 0, "AMD Athlon"},
    {6, 1, "AMD Athlon"},
    {6, 2, "AMD Athlon"},
    {6, 3, "AMD Duron"},
    {6, 4, "AMD Athlon [Thunderbird]"},
    {6, 6, "AMD Athlon [Palamino]"},
    {6, 7, "AMD Duron [Morgan]"},
    {6, 8, "AMD Athlon [Thoroughbred]"},
    {6, 10, "AMD Athlon [Barton]"},
    {15, 4, "AMD Athlon 64"},
    {15, 5, "AMD Athlon 64 FX / Opteron"},
};

// The first matching row wins. No match gives the empty text, which ProcessorIdentification takes
// as the sign to show the bare identification.
template <std::size_t N>
std::string LookUp(const TNamedProcessor (&Table)[N], std::uint32_t Family, std::uint32_t Model) {
  for (const TNamedProcessor& Entry : Table) {
    if (Entry.Family == Family && Entry.Model == Model) return Entry.Name;
  }
  return {};
}

// The brand string of leaves 0x80000002 to 0x80000004, cut at its first NUL
// and without the blanks and control characters in front.
std::string BrandString() {
  // Three leaves of 16 bytes each.
  std::string Brand(48, '\0');
  for (std::uint32_t Part = 0; Part < 3; ++Part) {
    const TCpuidResult Leaf = ExecuteCpuid(0x80000002 + Part);
    // Copies the registers as raw bytes, so TCpuidResult has to begin with EAX, EBX, ECX and EDX
    // in that order, the order in which the brand text is stored.
    std::memcpy(Brand.data() + std::size_t{16} * Part, &Leaf, 16);
  }
  // The string's own terminator stops strlen at 48 when the processor fills all the bytes.
  Brand.resize(std::strlen(Brand.c_str()));
  std::size_t First = 0;
  while (First < Brand.size() && static_cast<unsigned char>(Brand[First]) <= 32) ++First;
  return Brand.substr(First);
}

}  // namespace

std::string CpuNameFromTable(const std::string& Vendor, std::uint32_t /*Type*/,
                             std::uint32_t DisplayFamily, std::uint32_t DisplayModel,
                             std::uint32_t /*Stepping*/, double /*MHz*/) {
  if (Vendor == "GenuineIntel") return LookUp(IntelProcessors, DisplayFamily, DisplayModel);
  if (Vendor == "AuthenticAMD") return LookUp(AmdProcessors, DisplayFamily, DisplayModel);
  return {};
}

// ---------------------------------------------------------------------------
// The texts

std::string ProcessorIdentification(const TCpuidResult& Leaf0, double MHz) {
  if (Leaf0.EAX < 1) return {};
  const std::string Vendor = VendorIdentification(Leaf0);
  const std::uint32_t Signature = ExecuteCpuid(1).EAX;
  const std::uint32_t Type = (Signature >> 12) & 0x3;
  const std::uint32_t BaseFamily = (Signature >> 8) & 0xF;
  const std::uint32_t Stepping = Signature & 0xF;
  const std::uint32_t Family = DisplayFamily(Signature);
  const std::uint32_t Model = DisplayModel(Signature);
  const bool Wide = BaseFamily == 15;
  // Signature 0x000906EA gives "type 0, family 6, model 9E, stepping A" after the vendor. With
  // base family 15 the numbers are padded: 0x00100F42 gives "family 010, model 04".
  std::string Ident = Vendor + ", type " + Hex(Type, 1) + ", family " + Hex(Family, Wide ? 3 : 1) +
                      ", model " + Hex(Model, Wide ? 2 : 1) + ", stepping " + Hex(Stepping, 1);
  // BrandString reads leaves up to 0x80000004, so the highest extended leaf must reach that far.
  // The name table is only the fallback for processors without them.
  if (ExecuteCpuid(0x80000000).EAX >= 0x80000004) return BrandString() + " (" + Ident + ")";
  const std::string Name = CpuNameFromTable(Vendor, Type, Family, Model, Stepping, MHz);
  return Name.empty() ? Ident : Name + " (" + Ident + ")";
}

// Each part begins with a comma because the text is appended to the clock. Counts of 16 logical, 2
// per core and 8 cores per package give ", 16 logical CPUs, 8 CPU cores, 1 physical CPUs". Above
// one logical processor, both other fields must be at least 1, since they are divisors.
std::string ProcessorCountText(const TProcessorCounts& Counts) {
  std::string Text;
  if (Counts.LogicalCount <= 1) return Text;
  if (Counts.LogicalPerCore > 1)
    Text += ", " + std::to_string(Counts.LogicalCount) + " logical CPUs";
  if (Counts.CoresPerPackage > 1) {
    Text += ", " + std::to_string(std::max(1U, Counts.LogicalCount / Counts.LogicalPerCore)) +
            " CPU cores";
  }
  Text += ", " +
          std::to_string(std::max(
              1U, Counts.LogicalCount / (Counts.LogicalPerCore * Counts.CoresPerPackage))) +
          " physical CPUs";
  return Text;
}

// Clang defines __GNUC__ as well, so it has to be tested first or it would be reported as GNU C++.
std::string CompilerNameText() {
#if defined(__clang__)
  return "Clang " + VersionText(__clang_major__, __clang_minor__, __clang_patchlevel__);
#elif defined(__GNUC__)
  return "GNU C++ " + VersionText(__GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__);
#else
  return "C++";
#endif
}

// The answers are fixed when this source file is compiled and reflect the flags used for it.
std::string CompilerSettingsText() {
  // R: the standard library's index checks; Q: integer overflow trapping
  // (-ftrapv or the undefined-behaviour sanitizer, which the build announces
  // since the compiler does not); O: optimisation.
#if defined(_GLIBCXX_ASSERTIONS) || defined(_GLIBCXX_DEBUG)
  std::string Text = "R+";
#else
  std::string Text = "R-";
#endif
#if defined(SKAVIX_OVERFLOW_CHECKS)
  Text += " Q+";
#else
  Text += " Q-";
#endif
#if defined(__OPTIMIZE__)
  Text += " O+";
#else
  Text += " O-";
#endif
  return Text;
}

std::string FileVersionText(const std::string& FileName) {
  std::uint32_t VersionHigh = 0;
  std::uint32_t VersionLow = 0;
  if (!ReadFileVersion(FileName, VersionHigh, VersionLow)) return "0.0.0";
  // Words 0x00020005 and 0x00010007 give "2.5.1"; the build number in the low half of the second
  // word is left out.
  return VersionText(VersionHigh >> 16, VersionHigh & 0xFFFF, VersionLow >> 16);
}

std::string ProgramVersionText() {
  // On Linux this link leads to the running program's file, whatever the working directory or the
  // name it was started by.
  return FileVersionText("/proc/self/exe");
}

// Leaf 0 is read once and serves both the identification and the choice of counting method. The
// first call also pays for the clock measurement, and the thread test may add up to a second of
// waiting.
std::string ProcessorDescription() {
  const TCpuidResult Leaf0 = ExecuteCpuid(0);
  const double MHz = MeasureClockHz() / 1000000.0;
  const std::string Ident = ProcessorIdentification(Leaf0, MHz);
  const TProcessorCounts Counts = CountProcessors(VendorIdentification(Leaf0));
  return Ident + ", " + FixedDecimals(MHz, 1, CurrentSystem->DecimalSeparator()) + " MHz" +
         ProcessorCountText(Counts);
}

std::string PrettyNameFromOsRelease(const std::string& Text) {
  static constexpr char Key[] = "PRETTY_NAME=";
  std::string Name;
  std::istringstream Lines(Text);
  std::string Line;
  while (std::getline(Lines, Line)) {
    const std::size_t Start = Line.find_first_not_of(" \t");
    // sizeof Key counts the NUL, hence the minus 1. The key must be the first thing after any
    // blanks, so a line commented out with # does not match.
    if (Start == std::string::npos || Line.compare(Start, sizeof Key - 1, Key) != 0) continue;
    // A shell assignment: quoted in double or single quotes, or bare, with
    // backslash escapes outside single quotes. The last one counts.
    Name.clear();
    char Quote = '\0';
    for (std::size_t At = Start + sizeof Key - 1; At < Line.size(); ++At) {
      const char Character = Line[At];
      // Opens a quote only when none is open. An apostrophe inside double quotes therefore falls
      // through to the last branch and is kept as text.
      if (Quote == '\0' && (Character == '"' || Character == '\'')) {
        Quote = Character;
      } else if (Character == Quote) {
        Quote = '\0';
      } else if (Character == '\\' && Quote != '\'' && At + 1 < Line.size()) {
        // Takes the next character as it is, so \" inside double quotes gives a plain quote mark.
        // A backslash at the end of the line has nothing to escape and is kept.
        Name += Line[++At];
      } else if (Quote == '\0' && (Character == ' ' || Character == '\t' || Character == '\r')) {
        // Outside quotes a blank ends the value. The carriage return is included because getline
        // removes only the line feed.
        break;
      } else {
        Name += Character;
      }
    }
  }
  return Name;
}

// "6.1.0-18-amd64" gives "6.1.0", and "5.15-rc3" gives "5.15.0" because the loop stops at the
// hyphen.
std::string KernelReleaseNumbers(const std::string& Release) {
  int Numbers[3] = {0, 0, 0};
  const char* At = Release.data();
  const char* const End = Release.data() + Release.size();
  for (int& Number : Numbers) {
    const auto Result = std::from_chars(At, End, Number);
    // from_chars leaves Number untouched when there are no digits or the value does not fit, so it
    // stays 0.
    if (Result.ec != std::errc()) break;
    At = Result.ptr;
    // The end is tested first, since the character there must not be read as part of the number
    // text.
    if (At == End || *At != '.') break;
    ++At;
  }
  return std::to_string(Numbers[0]) + "." + std::to_string(Numbers[1]) + "." +
         std::to_string(Numbers[2]);
}

std::string WindowsVersionText() {
  std::string Release;
  std::string Version;
  errno = 0;
  if (!CurrentSystem->KernelVersion(Release, Version)) RaiseLastOSError();
  // With release "6.1.0-18-amd64" the middle part reads "(Linux.6.1.0)", followed by the kernel's
  // version text unchanged.
  return CurrentSystem->DistributionName() + " (Linux." + KernelReleaseNumbers(Release) + ") " +
         Version;
}

// Reports what ProcessorInfo holds at the time of the call and does not query the processor
// itself. Each name brings its own leading blank, so missing sets leave no gap.
std::string InstructionSetText() {
  std::string Text = VendorName(ProcessorInfo.Vendor);
  const TInstructionSupport Set = ProcessorInfo.Instructions;
  if (HasInstruction(Set, TInstruction::MMX)) Text += " MMX";
  if (HasInstruction(Set, TInstruction::SSE)) Text += " SSE";
  if (HasInstruction(Set, TInstruction::SSE2)) Text += " SSE2";
  if (HasInstruction(Set, TInstruction::SSE3)) Text += " SSE3";
  return Text;
}

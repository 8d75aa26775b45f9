// Processor identification: the facts about the processor, fixed when the
// program loads.
//
// FillProcessorInfo and ClassifyTarget run once while the program loads,
// before any window exists, and never raise: whatever goes wrong leaves the
// record at what was read before. Every CPUID execution, the CPUID and FPU
// presence tests and the SSE instruction go through the current
// IProcessorSource, so that tests can replace the processor with a recorded
// table of leaves.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// The four registers one CPUID execution returns.
struct TCpuidResult {
  std::uint32_t EAX = 0;
  std::uint32_t EBX = 0;
  std::uint32_t ECX = 0;
  std::uint32_t EDX = 0;
};

enum class TProcessorVendor : std::uint8_t {
  Unknown,
  AMD,
  Centaur,
  Cyrix,
  Intel,
  Transmeta,
  NexGen,
  Rise,
  UMC,
  NSC,
  SiS,
};

// The 12-character identification strings of CPUID leaf 0, by vendor;
// Unknown has none (nullptr) and no string matches it.
extern const std::array<const char*, 11> VendorSignatures;
// The names used in texts and file names, by vendor.
extern const std::array<const char*, 11> VendorNames;

// The bit numbers of TInstructionSupport.
enum class TInstruction : std::uint8_t {
  FPU,
  TSC,
  CX8,
  SEP,
  CMOV,
  MMX,
  FXSR,
  SSE,
  SSE2,
  SSE3,
  MONITOR,
  CX16,
  X64,
  AmdMmxExt,
  Amd3DNowExt,
  Amd3DNow,
};

// The supported instruction-set extensions: one bit per TInstruction.
using TInstructionSupport = std::uint16_t;

constexpr TInstructionSupport InstructionBit(TInstruction Instruction) {
  return static_cast<TInstructionSupport>(1U << static_cast<unsigned>(Instruction));
}

constexpr bool HasInstruction(TInstructionSupport Set, TInstruction Instruction) {
  return (Set & InstructionBit(Instruction)) != 0;
}

enum class TProcessorTarget : std::uint8_t {
  RTLReplacement,
  Blended_IA32,
  Blended_MMX,
  Blended_SSE,
  Blended_SSE2,
  Dothan,
  Yonah,
  Northwood,
  Presler,
  AMD_64,
  AMD_64X2,
};

extern const std::array<const char*, 11> TargetNames;

struct TProcessorInfo {
  TProcessorVendor Vendor = TProcessorVendor::Unknown;
  std::uint32_t Signature = 0;  // EAX of leaf 1 as returned
  std::uint8_t Family = 0;      // base family, plus the extended family when it is 15
  std::uint8_t Model = 0;       // base model, plus 16 x extended model when the family is 15
  std::uint8_t BaseModel = 0;   // base model, never extended
  TInstructionSupport Instructions = 0;
};

extern TProcessorInfo ProcessorInfo;

extern TProcessorTarget ProcessorTarget;

inline const char* TargetName(TProcessorTarget Target) {
  return TargetNames[static_cast<std::size_t>(Target)];
}

inline const char* VendorName(TProcessorVendor Vendor) {
  return VendorNames[static_cast<std::size_t>(Vendor)];
}

// The processor the identification reads: the real one unless a test
// installed a recorded one.
class IProcessorSource {
 public:
  virtual ~IProcessorSource() = default;
  // Whether the ID bit of the flags register can be flipped.
  virtual bool CpuidSupported() = 0;
  // Whether a floating-point unit answers, tested without CPUID.
  virtual bool FpuPresent() = 0;
  // CPUID with EAX = Leaf and ECX = 0. May be called from any thread.
  virtual TCpuidResult ExecuteCpuid(std::uint32_t Leaf) = 0;
  // Executes one packed single-precision AND; false when the processor or the
  // operating system refuses it.
  virtual bool SseInstructionRuns() = 0;
  // The extended control register XCR0 (which register states the operating
  // system saves); called only when CPUID says OSXSAVE, as XGETBV faults otherwise.
  virtual std::uint64_t ReadXcr0() = 0;
};

// Installs Source (nullptr restores the real processor); returns the previous one.
IProcessorSource* SetProcessorSource(IProcessorSource* Source);

bool CpuidSupported();
bool FpuPresent();
TCpuidResult ExecuteCpuid(std::uint32_t Leaf);

// The 12-character identification string of leaf 0: EBX, EDX, ECX.
std::string VendorIdentification(const TCpuidResult& Leaf0);

// Leaf 0: sets ProcessorInfo.Vendor.
void DetectVendor();
// Leaf 1: sets Signature, Family, Model, BaseModel and the flags FPU to CX16.
void ReadStandardFeatures();
// Leaf 0x80000001: sets the flags X64 to Amd3DNow.
void ReadExtendedFeatures();
// Removes SSE, SSE2 and SSE3 when an SSE instruction cannot run.
void CheckSseOsSupport();
// Why 256-bit AVX2 code cannot run here, or empty when it can: the processor
// has AVX and AVX2 (leaves 1 and 7) and the operating system saves the SSE
// and AVX register states (OSXSAVE, XCR0 bits 1 and 2). Asks the current
// processor source; never raises.
std::string Avx2UnavailableReason();
// Why 512-bit AVX-512 code with byte and word operations and the 128- and
// 256-bit forms cannot run here, or empty when it can: the processor has
// AVX-512 F, BW and VL (leaf 7) and the operating system saves the SSE, AVX,
// opmask, ZMM_Hi256 and Hi16_ZMM states (OSXSAVE, XCR0 bits 1, 2, 5, 6, 7).
// Asks the current processor source; never raises.
std::string Avx512UnavailableReason();
// Fills ProcessorInfo afresh; never raises.
void FillProcessorInfo();
// Sets ProcessorTarget from ProcessorInfo.
void ClassifyTarget();

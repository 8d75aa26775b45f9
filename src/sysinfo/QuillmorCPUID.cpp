/*
 * Reads the processor's identity and feature flags into one global record, then chooses a target
 * from that record. FillProcessorInfo and ClassifyTarget run in this order from the initialiser at
 * the end, while the program loads. Vendor detection has to precede the standard features, because
 * two of the flags depend on the vendor. The AVX checks stand apart: they query the current source
 * on each call and neither read nor change the record.
 */
#include "sysinfo/QuillmorCPUID.h"

#include <cpuid.h>
#include <x86intrin.h>

#include <cstring>

#include "sysinfo/IllegalInstructionGuard.h"

// The position is the numeric value of TProcessorVendor, so the order here must follow the
// enumeration; DetectVendor casts the index straight to a vendor.
const std::array<const char*, 11> VendorSignatures = {
    nullptr,        "AuthenticAMD", "CentaurHauls", "CyrixInstead", "GenuineIntel", "GenuineTMx86",
    "NexGenDriven", "RiseRiseRise", "UMC UMC UMC ", "Geode by NSC", "SiS SiS SiS "};

const std::array<const char*, 11> VendorNames = {
    "Unknown", "AMD", "Centaur (VIA)",          "Cyrix", "Intel", "Transmeta", "NexGen",
    "Rise",    "UMC", "National Semiconductor", "SiS"};

const std::array<const char*, 11> TargetNames = {
    "RTLReplacement", "Blended_IA32", "Blended_MMX", "Blended_SSE", "Blended_SSE2", "Dothan",
    "Yonah",          "Northwood",    "Presler",     "AMD_64",      "AMD_64X2"};

TProcessorInfo ProcessorInfo;

TProcessorTarget ProcessorTarget = TProcessorTarget::RTLReplacement;

namespace {

constexpr std::uint32_t IdFlag = 0x200000;  // bit 21 of the flags register

// x87 initialise, then the status word over a preset pattern; a unit that
// answers leaves it 0 and has the default control word.
__attribute__((noinline)) bool X87Answers() {
  // The preset must not be zero: with no unit to store a status word the pattern stays in memory,
  // and the test for 0 then fails.
  std::uint16_t Status = 0x5A5A;
  asm volatile("fninit\n\tfnstsw %0" : "+m"(Status));
  if (Status != 0) return false;
  std::uint16_t Control = 0;
  asm volatile("fnstcw %0" : "=m"(Control));
  // Keeps the six exception masks and bit 12. The default control word 0x037F gives 0x003F here.
  return (Control & 0x103F) == 0x003F;
}

// Combining the register with itself leaves its value alone; all that matters is whether the
// instruction faults. It owns nothing, as the guard may jump out of it.
__attribute__((noinline)) void PackedSingleAnd() {
  asm volatile("andps %%xmm0, %%xmm0" ::: "xmm0");
}

class TRealProcessor final : public IProcessorSource {
 public:
  bool CpuidSupported() override {
    const unsigned long long Before = __readeflags();
    __writeeflags(Before ^ IdFlag);
    // Read back before the restore: where the ID bit is fixed, After equals Before and the XOR
    // below yields 0.
    const unsigned long long After = __readeflags();
    __writeeflags(Before);
    return ((Before ^ After) & IdFlag) != 0;
  }
  bool FpuPresent() override { return X87Answers(); }
  TCpuidResult ExecuteCpuid(std::uint32_t Leaf) override {
    TCpuidResult Result;
    // Leaf 7 selects its answer by ECX as well, so the subleaf is set to 0 explicitly rather than
    // left to chance.
    __cpuid_count(Leaf, 0, Result.EAX, Result.EBX, Result.ECX, Result.EDX);
    return Result;
  }
  bool SseInstructionRuns() override { return RunsWithoutIllegalInstruction(&PackedSingleAnd); }
  std::uint64_t ReadXcr0() override {
    std::uint32_t Low = 0;
    std::uint32_t High = 0;
    asm volatile("xgetbv" : "=a"(Low), "=d"(High) : "c"(0));
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    return (static_cast<std::uint64_t>(High) << 32U) | Low;
  }
};

TRealProcessor RealProcessor;
IProcessorSource* CurrentSource = &RealProcessor;

bool Bit(std::uint32_t Value, unsigned Number) {
  return ((Value >> Number) & 1U) != 0;
}

void Include(TInstruction Instruction) {
  ProcessorInfo.Instructions |= InstructionBit(Instruction);
}

void Exclude(TInstruction Instruction) {
  // The complement is computed as an int and cut back to 16 bits. SSE has number 7, so its bit
  // 0x0080 becomes the mask 0xFF7F.
  ProcessorInfo.Instructions &= static_cast<TInstructionSupport>(~InstructionBit(Instruction));
}

// A false condition leaves the flag as it was and does not clear it, so a fresh reading needs an
// emptied record first.
void IncludeIf(bool Condition, TInstruction Instruction) {
  if (Condition) Include(Instruction);
}

bool VendorIs(TProcessorVendor Vendor) {
  return ProcessorInfo.Vendor == Vendor;
}

}  // namespace

// Keeps only the pointer, so Source must outlive its use here. ProcessorInfo and ProcessorTarget
// do not change until FillProcessorInfo and then ClassifyTarget run again.
IProcessorSource* SetProcessorSource(IProcessorSource* Source) {
  IProcessorSource* Previous = CurrentSource;
  CurrentSource = Source != nullptr ? Source : &RealProcessor;
  return Previous;
}

bool CpuidSupported() {
  return CurrentSource->CpuidSupported();
}

bool FpuPresent() {
  return CurrentSource->FpuPresent();
}

TCpuidResult ExecuteCpuid(std::uint32_t Leaf) {
  return CurrentSource->ExecuteCpuid(Leaf);
}

std::string VendorIdentification(const TCpuidResult& Leaf0) {
  std::string Identification(12, '\0');
  // The registers are copied as bytes in the order EBX, EDX, ECX; an Intel processor gives "Genu",
  // "ineI" and "ntel".
  std::memcpy(Identification.data(), &Leaf0.EBX, 4);
  std::memcpy(Identification.data() + 4, &Leaf0.EDX, 4);
  std::memcpy(Identification.data() + 8, &Leaf0.ECX, 4);
  return Identification;
}

void DetectVendor() {
  const std::string Identification = VendorIdentification(ExecuteCpuid(0));
  ProcessorInfo.Vendor = TProcessorVendor::Unknown;
  // Stops before index 0, whose signature is nullptr and must not be compared with a string.
  // Without a match the vendor stays Unknown.
  for (std::size_t Value = VendorSignatures.size() - 1; Value >= 1; --Value) {
    if (Identification == VendorSignatures[Value]) {
      ProcessorInfo.Vendor = static_cast<TProcessorVendor>(Value);
      return;
    }
  }
}

void ReadStandardFeatures() {
  const TCpuidResult Leaf1 = ExecuteCpuid(1);
  const std::uint32_t BaseFamily = (Leaf1.EAX >> 8) & 0xF;
  const std::uint32_t BaseModel = (Leaf1.EAX >> 4) & 0xF;
  ProcessorInfo.Signature = Leaf1.EAX;
  ProcessorInfo.Family = static_cast<std::uint8_t>(BaseFamily);
  ProcessorInfo.Model = static_cast<std::uint8_t>(BaseModel);
  ProcessorInfo.BaseModel = static_cast<std::uint8_t>(BaseModel);
  if (BaseFamily == 15) {
    // Extended family and model count only on top of base family 15; the
    // sums wrap at 8 bits like the fields that hold them.
    ProcessorInfo.Family = static_cast<std::uint8_t>(BaseFamily + ((Leaf1.EAX >> 20) & 0xFF));
    // Signature 0x20FB1 has base model 11 and extended model 2, so Model becomes 11 + 32 = 43
    // while BaseModel stays 11.
    ProcessorInfo.Model = static_cast<std::uint8_t>(BaseModel + 16 * ((Leaf1.EAX >> 16) & 0xF));
  }
  IncludeIf(Bit(Leaf1.EDX, 0), TInstruction::FPU);
  IncludeIf(Bit(Leaf1.EDX, 4), TInstruction::TSC);
  IncludeIf(Bit(Leaf1.EDX, 8), TInstruction::CX8);
  IncludeIf(Bit(Leaf1.EDX, 11), TInstruction::SEP);
  // Early Pentium Pro steppings report SYSENTER without supporting it.
  if (VendorIs(TProcessorVendor::Intel) && (ProcessorInfo.Signature & 0x0FFF3FFF) < 0x633) {
    // The mask drops reserved bits before the comparison: 0x619 lies below 0x633 and loses the
    // flag, 0x633 keeps it.
    Exclude(TInstruction::SEP);
  }
  IncludeIf(Bit(Leaf1.EDX, 15), TInstruction::CMOV);
  IncludeIf(Bit(Leaf1.EDX, 23), TInstruction::MMX);
  IncludeIf(Bit(Leaf1.EDX, 24), TInstruction::FXSR);
  IncludeIf(Bit(Leaf1.EDX, 25), TInstruction::SSE);
  IncludeIf(Bit(Leaf1.EDX, 26), TInstruction::SSE2);
  IncludeIf(Bit(Leaf1.ECX, 0), TInstruction::SSE3);
  IncludeIf(Bit(Leaf1.ECX, 3) && VendorIs(TProcessorVendor::Intel), TInstruction::MONITOR);
  IncludeIf(Bit(Leaf1.ECX, 13), TInstruction::CX16);
}

// Does not check that the leaf exists; FillProcessorInfo does so before calling.
void ReadExtendedFeatures() {
  const TCpuidResult Leaf = ExecuteCpuid(0x80000001);
  IncludeIf(Bit(Leaf.EDX, 29), TInstruction::X64);
  IncludeIf(Bit(Leaf.EDX, 22), TInstruction::AmdMmxExt);
  IncludeIf(Bit(Leaf.EDX, 30), TInstruction::Amd3DNowExt);
  IncludeIf(Bit(Leaf.EDX, 31), TInstruction::Amd3DNow);
}

void CheckSseOsSupport() {
  // CPUID tells what the processor offers, not whether the operating system has enabled it, so one
  // instruction is tried. SSE2 and SSE3 fall with SSE because they need the same registers.
  if (CurrentSource->SseInstructionRuns()) return;
  Exclude(TInstruction::SSE);
  Exclude(TInstruction::SSE2);
  Exclude(TInstruction::SSE3);
}

// The first failed check supplies the reason. An exception also yields a text, so an unidentified
// processor counts as unable to run the code.
std::string Avx2UnavailableReason() {
  try {
    if (!CpuidSupported()) return "the processor has no CPUID instruction";
    const std::uint32_t HighestLeaf = ExecuteCpuid(0).EAX;
    if (HighestLeaf < 7) return "the processor reports no CPUID leaf 7 (no AVX2)";
    const std::uint32_t Leaf1ECX = ExecuteCpuid(1).ECX;
    if (!Bit(Leaf1ECX, 28)) return "the processor has no AVX";
    if (!Bit(ExecuteCpuid(7).EBX, 5)) return "the processor has no AVX2";
    if (!Bit(Leaf1ECX, 27)) return "the operating system has not enabled XSAVE (OSXSAVE clear)";
    // Both bits are needed: 0x7 passes, while 0x3 leaves only 0x2 and fails.
    if ((CurrentSource->ReadXcr0() & 0x6U) != 0x6U) {
      return "the operating system does not save the AVX registers (XCR0)";
    }
  } catch (...) {
    return "the processor could not be identified";
  }
  return {};
}

std::string Avx512UnavailableReason() {
  try {
    if (!CpuidSupported()) return "the processor has no CPUID instruction";
    const std::uint32_t HighestLeaf = ExecuteCpuid(0).EAX;
    if (HighestLeaf < 7) return "the processor reports no CPUID leaf 7 (no AVX-512)";
    const std::uint32_t Leaf7EBX = ExecuteCpuid(7).EBX;
    if (!Bit(Leaf7EBX, 16)) return "the processor has no AVX-512 F";
    if (!Bit(Leaf7EBX, 30)) return "the processor has no AVX-512 BW";
    if (!Bit(Leaf7EBX, 31)) return "the processor has no AVX-512 VL";
    if (!Bit(ExecuteCpuid(1).ECX, 27)) {
      return "the operating system has not enabled XSAVE (OSXSAVE clear)";
    }
    // SSE, AVX, the opmask registers, the upper halves of ZMM0-15, ZMM16-31.
    constexpr std::uint64_t Avx512States = 0xE6U;
    // An XCR0 of 0x7, enough for AVX2, leaves 0x06 here and fails; 0xE7 passes.
    if ((CurrentSource->ReadXcr0() & Avx512States) != Avx512States) {
      return "the operating system does not save the AVX-512 registers (XCR0: opmask, "
             "ZMM_Hi256, Hi16_ZMM)";
    }
  } catch (...) {
    return "the processor could not be identified";
  }
  return {};
}

void FillProcessorInfo() {
  // Clears flags from an earlier run, which the readers below would otherwise only add to.
  ProcessorInfo = TProcessorInfo{};
  try {
    if (CpuidSupported()) {
      const std::uint32_t HighestStandardLeaf = ExecuteCpuid(0).EAX;
      DetectVendor();
      if (HighestStandardLeaf >= 1) ReadStandardFeatures();
      const std::uint32_t HighestExtendedLeaf = ExecuteCpuid(0x80000000).EAX;
      // A processor without extended leaves may answer with an unrelated smaller number, which
      // this comparison rejects.
      if (HighestExtendedLeaf >= 0x80000001) ReadExtendedFeatures();
      if (HasInstruction(ProcessorInfo.Instructions, TInstruction::SSE)) CheckSseOsSupport();
    } else if (FpuPresent()) {
      // With the FPU flag alone, ClassifyTarget stays at RTLReplacement.
      ProcessorInfo.Instructions = InstructionBit(TInstruction::FPU);
    }
  } catch (...) {
    // The record keeps what was read before the error; nothing is reported.
  }
}

// Works in two stages: the flags choose a general target, strongest set first, then certain AMD
// and Intel families replace it with a specific one.
void ClassifyTarget() {
  const TProcessorInfo& Info = ProcessorInfo;
  const auto Has = [&Info](TInstruction Instruction) {
    return HasInstruction(Info.Instructions, Instruction);
  };
  TProcessorTarget Target = TProcessorTarget::RTLReplacement;
  if (Has(TInstruction::SSE2)) {
    Target = TProcessorTarget::Blended_SSE2;
  } else if (Has(TInstruction::SSE)) {
    Target = TProcessorTarget::Blended_SSE;
  } else if (Has(TInstruction::FPU) && Has(TInstruction::CMOV) && Has(TInstruction::MMX)) {
    Target = TProcessorTarget::Blended_MMX;
  } else if (Has(TInstruction::FPU) && Has(TInstruction::CMOV)) {
    Target = TProcessorTarget::Blended_IA32;
  }
  if (Info.Vendor == TProcessorVendor::AMD && Info.Family == 15) {
    // Uses BaseModel so that the extended model plays no part: signature 0x20FB1 has Model 43 but
    // BaseModel 11, and with SSE3 becomes AMD_64X2.
    const bool DualCore = (Info.BaseModel == 3 || Info.BaseModel == 11) && Has(TInstruction::SSE3);
    Target = DualCore ? TProcessorTarget::AMD_64X2 : TProcessorTarget::AMD_64;
  } else if (Info.Vendor == TProcessorVendor::Intel && Info.Family == 6) {
    if (Info.Model == 13) Target = TProcessorTarget::Dothan;
    if (Info.Model == 14) Target = TProcessorTarget::Yonah;
  } else if (Info.Vendor == TProcessorVendor::Intel && Info.Family == 15) {
    // Other models of this family keep the general choice; Model 4 with SSE2 stays Blended_SSE2.
    if (Info.Model <= 2) Target = TProcessorTarget::Northwood;
    if (Info.Model == 6) Target = TProcessorTarget::Presler;
  }
  ProcessorTarget = Target;
}

namespace {

// The facts are fixed once, while the program loads.
[[maybe_unused]] const bool Identified = [] {
  // Stands last so that the source pointer and tables above are initialised first. Load-time code
  // in another source file may run earlier and would still find the default record and target.
  FillProcessorInfo();
  ClassifyTarget();
  return true;
}();

}  // namespace

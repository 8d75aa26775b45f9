// Processor identification from recorded CPUID leaves, through to the texts
// built on it: the record, the target, the instruction-set text, the
// identification part of the description, the table name and the counts.
#include <gtest/gtest.h>

#include <cfenv>
#include <vector>

#include "sysinfo/IllegalInstructionGuard.h"
#include "sysinfo/QuillmorCPUID.h"
#include "sysinfo/RecordedMachine.h"
#include "sysinfo/SystemInfoUnit.h"

namespace {

// Leaf 1 EDX and ECX bits.
constexpr std::uint32_t FPU = 1U << 0, TSC = 1U << 4, CX8 = 1U << 8, SEP = 1U << 11,
                        CMOV = 1U << 15, MMX = 1U << 23, FXSR = 1U << 24, SSE = 1U << 25,
                        SSE2 = 1U << 26;
// SSE3, MONITOR and CX16 are ECX bits, the others above are EDX bits. Both groups start again at
// bit 0, so FPU and SSE3 have the same value, and a constant put into the wrong register would
// silently mean another feature.
constexpr std::uint32_t SSE3 = 1U << 0, MONITOR = 1U << 3, CX16 = 1U << 13;
// Leaf 0x80000001 EDX bits.
constexpr std::uint32_t AmdMmxExt = 1U << 22, LongMode = 1U << 29, Amd3DNowExt = 1U << 30,
                        Amd3DNow = 1U << 31;
// The EDX flags most rows share. SSE, SSE2 and HTT stay out, so that a row adds them itself and
// the step from one instruction set to the next stays visible in the table.
constexpr std::uint32_t P6Features = FPU | TSC | CX8 | SEP | CMOV | MMX | FXSR;

// Builds the expected set by or-ing one bit per entry, so order and repeats make no difference and
// an empty list gives 0.
TInstructionSupport Flags(std::initializer_list<TInstruction> Instructions) {
  TInstructionSupport Set = 0;
  for (const TInstruction Instruction : Instructions) Set |= InstructionBit(Instruction);
  return Set;
}

using I = TInstruction;

// One row of the test table: the upper fields are loaded into the recorded processor, the lower
// ones are compared with the results. Rows use designated initializers, which C++ accepts only in
// declaration order, so moving a field here means moving it in each row.
struct TRecordedCase {
  // For the reader only: the test body does not use it, and the generated test names carry the row
  // index instead.
  const char* Title;
  // The recording.
  const char* VendorString;
  // Goes into leaf 0 together with the vendor string.
  std::uint32_t HighestLeaf;
  // In register order EAX, EBX, ECX, EDX. EAX is the signature; bits 16 to 23 of EBX give the
  // number of logical processors, so 0x00020800 says 2 and 0x00040800 says 4.
  TCpuidResult Leaf1;
  // Bits 26 to 31 hold the number of cores less one: 0x04000121 >> 26 is 1, hence two cores, and
  // 0x0C000000 >> 26 is 3, hence four.
  std::uint32_t Leaf4EAX;
  // Decides whether the extended leaves count at all. The row with 0x7FFFFFFF sets all bits in
  // Extended1EDX and still expects no extended flag.
  std::uint32_t HighestExtendedLeaf;
  // Bits without a counterpart in the instruction set have no effect: the Yonah row sets bit 20
  // and expects nothing from it.
  std::uint32_t Extended1EDX;
  // On AMD the low byte is the number of cores less one, so 1 in the Athlon 64 X2 row stands for
  // two cores.
  std::uint32_t Extended8ECX;
  const char* Brand;  // nullptr: leaves 0x80000002.. not recorded
  // Number of entries in the scripted system's processor list, which is set apart from the count
  // that leaf 1 reports.
  int LogicalProcessors;
  // What must come of it.
  TProcessorVendor Vendor;
  // Base family, plus the extended family when the base is 15. Signature 0x00A20F10 has base 15
  // and extended family 10, which gives 25, shown as 019 in hexadecimal.
  std::uint8_t Family;
  // For family 15 and up the extended model is the high digit: 0x00060FB1 gives 0x6B, or 107. For
  // family 6 the record keeps the base model alone, so 0x000106F1 expects 15 here while the
  // identification text shows 1F.
  std::uint8_t Model;
  // Bits 4 to 7 of the signature without the extended model: 11 for both 0x00060FB1 and
  // 0x00020FB1, which differ in Model (107 and 43).
  std::uint8_t BaseModel;
  // Not a plain copy of the leaf bits: three rows set MONITOR in leaf 1, but only the Intel row
  // expects it back, and SEP is dropped for certain Intel signatures.
  TInstructionSupport Instructions;
  TProcessorTarget Target;
  // Vendor name followed by MMX and the SSE generations only. The Athlon 64 X2 row also has CX16,
  // X64 and the 3DNow flags, and none of them shows up here.
  const char* InstructionSet;
  // The text without a table name in front. The parentheses appear when a brand string or a table
  // name precedes them; otherwise the vendor string opens the text bare. Family 6 and its models
  // print without padding, families from 15 up with three family digits and two model digits.
  const char* Identification;
  // Empty when the table has no entry. It must not be null, because the test reads its first
  // character.
  const char* TableName;
  // Empty for a single logical processor. The text speaks of cores or of logical CPUs, depending
  // on what the processors turn out to be.
  const char* CountText;
  int ThreadTestReads;  // leaf-1 reads by identification threads
};

// The rows form pairs that differ in one point, such as 0x632 against 0x633 for SEP, or base model
// 11 with and without SSE3. Keep both halves of a pair when changing one. Test names follow the
// position, so a row inserted in the middle renumbers those after it.
const TRecordedCase RecordedCases[] = {
    {.Title = "Intel Core Duo (Yonah), brand string with leading blanks, two cores",
     .VendorString = "GenuineIntel",
     .HighestLeaf = 10,
     .Leaf1 = {0x000006E8, 0x00020800, SSE3 | MONITOR, P6Features | SSE | SSE2 | HTT},
     .Leaf4EAX = 0x04000121,
     .HighestExtendedLeaf = 0x80000008,
     .Extended1EDX = 1U << 20,
     .Extended8ECX = 0,
     .Brand = "     Intel(R) Core(TM) Duo CPU T2500 @ 2.00GHz",
     .LogicalProcessors = 2,
     .Vendor = TProcessorVendor::Intel,
     .Family = 6,
     .Model = 14,
     .BaseModel = 14,
     .Instructions = Flags({I::FPU, I::TSC, I::CX8, I::SEP, I::CMOV, I::MMX, I::FXSR, I::SSE,
                            I::SSE2, I::SSE3, I::MONITOR}),
     .Target = TProcessorTarget::Yonah,
     .InstructionSet = "Intel MMX SSE SSE2 SSE3",
     .Identification =
         "Intel(R) Core(TM) Duo CPU T2500 @ 2.00GHz (GenuineIntel, type 0, family 6, model E, "
         "stepping 8)",
     .TableName = "",
     .CountText = ", 2 CPU cores, 1 physical CPUs",
     .ThreadTestReads = 0},
    {.Title = "Intel family 6 model 15 with extended model 1: model 1F (it was F)",
     .VendorString = "GenuineIntel",
     .HighestLeaf = 10,
     .Leaf1 = {0x000106F1, 0, 0, P6Features | SSE | SSE2},
     .Leaf4EAX = 0,
     .HighestExtendedLeaf = 0x80000001,
     .Extended1EDX = LongMode,
     .Extended8ECX = 0,
     .Brand = nullptr,
     .LogicalProcessors = 1,
     .Vendor = TProcessorVendor::Intel,
     .Family = 6,
     .Model = 15,
     .BaseModel = 15,
     .Instructions =
         Flags({I::FPU, I::TSC, I::CX8, I::SEP, I::CMOV, I::MMX, I::FXSR, I::SSE, I::SSE2, I::X64}),
     .Target = TProcessorTarget::Blended_SSE2,
     .InstructionSet = "Intel MMX SSE SSE2",
     .Identification = "GenuineIntel, type 0, family 6, model 1F, stepping 1",
     .TableName = "",
     .CountText = "",
     .ThreadTestReads = 0},
    {.Title = "Pentium 4 without brand string, named from the table; two threads in one core",
     .VendorString = "GenuineIntel",
     .HighestLeaf = 2,
     .Leaf1 = {0x00000F27, 0x01020800, 0, P6Features | SSE | SSE2 | HTT},
     .Leaf4EAX = 0,
     .HighestExtendedLeaf = 0x80000003,
     .Extended1EDX = 0,
     .Extended8ECX = 0,
     .Brand = nullptr,
     .LogicalProcessors = 2,
     .Vendor = TProcessorVendor::Intel,
     .Family = 15,
     .Model = 2,
     .BaseModel = 2,
     .Instructions =
         Flags({I::FPU, I::TSC, I::CX8, I::SEP, I::CMOV, I::MMX, I::FXSR, I::SSE, I::SSE2}),
     .Target = TProcessorTarget::Northwood,
     .InstructionSet = "Intel MMX SSE SSE2",
     .Identification = "(GenuineIntel, type 0, family 00F, model 02, stepping 7)",
     .TableName = "Pentium 4 [Northwood]",
     .CountText = ", 2 logical CPUs, 1 physical CPUs",
     .ThreadTestReads = 2},
    {.Title = "AMD Athlon 64 X2: base model 11 with SSE3, two cores, no thread test",
     .VendorString = "AuthenticAMD",
     .HighestLeaf = 1,
     .Leaf1 = {0x00060FB1, 0x00020800, SSE3 | MONITOR | CX16, P6Features | SSE | SSE2 | HTT},
     .Leaf4EAX = 0,
     .HighestExtendedLeaf = 0x80000018,
     .Extended1EDX = LongMode | AmdMmxExt | Amd3DNowExt | Amd3DNow,
     .Extended8ECX = 0x00000001,
     .Brand = "AMD Athlon(tm) 64 X2 Dual Core Processor 4800+",
     .LogicalProcessors = 2,
     .Vendor = TProcessorVendor::AMD,
     .Family = 15,
     .Model = 107,
     .BaseModel = 11,
     .Instructions =
         Flags({I::FPU, I::TSC, I::CX8, I::SEP, I::CMOV, I::MMX, I::FXSR, I::SSE, I::SSE2, I::SSE3,
                I::CX16, I::X64, I::AmdMmxExt, I::Amd3DNowExt, I::Amd3DNow}),
     .Target = TProcessorTarget::AMD_64X2,
     .InstructionSet = "AMD MMX SSE SSE2 SSE3",
     .Identification = "AMD Athlon(tm) 64 X2 Dual Core Processor 4800+ (AuthenticAMD, type 0, "
                       "family 00F, model 6B, "
                       "stepping 1)",
     .TableName = "",
     .CountText = ", 2 CPU cores, 1 physical CPUs",
     .ThreadTestReads = 0},
    {.Title = "AMD family 15 base model 11 without SSE3 is a single-core Athlon 64",
     .VendorString = "AuthenticAMD",
     .HighestLeaf = 1,
     .Leaf1 = {0x00020FB1, 0, 0, P6Features | SSE | SSE2},
     .Leaf4EAX = 0,
     .HighestExtendedLeaf = 0x80000001,
     .Extended1EDX = LongMode,
     .Extended8ECX = 0,
     .Brand = nullptr,
     .LogicalProcessors = 1,
     .Vendor = TProcessorVendor::AMD,
     .Family = 15,
     .Model = 43,
     .BaseModel = 11,
     .Instructions =
         Flags({I::FPU, I::TSC, I::CX8, I::SEP, I::CMOV, I::MMX, I::FXSR, I::SSE, I::SSE2, I::X64}),
     .Target = TProcessorTarget::AMD_64,
     .InstructionSet = "AMD MMX SSE SSE2",
     .Identification = "AuthenticAMD, type 0, family 00F, model 2B, stepping 1",
     .TableName = "",
     .CountText = "",
     .ThreadTestReads = 0},
    {.Title = "unknown vendor: family, model and flags still read; four cores without threads",
     .VendorString = "  Shanghai  ",
     .HighestLeaf = 4,
     .Leaf1 = {0x000026F1, 0x00040800, MONITOR, FPU | CMOV | MMX | HTT},
     .Leaf4EAX = 0x0C000000,
     .HighestExtendedLeaf = 0x80000000,
     .Extended1EDX = 0,
     .Extended8ECX = 0,
     .Brand = nullptr,
     .LogicalProcessors = 4,
     .Vendor = TProcessorVendor::Unknown,
     .Family = 6,
     .Model = 15,
     .BaseModel = 15,
     .Instructions = Flags({I::FPU, I::CMOV, I::MMX}),
     .Target = TProcessorTarget::Blended_MMX,
     .InstructionSet = "Unknown MMX",
     .Identification = "  Shanghai  , type 2, family 6, model F, stepping 1",
     .TableName = "",
     .CountText = ", 4 CPU cores, 1 physical CPUs",
     .ThreadTestReads = 0},
    {.Title = "highest extended leaf below 0x80000001 (compared unsigned): no extended flags",
     .VendorString = "GenuineIntel",
     .HighestLeaf = 3,
     .Leaf1 = {0x00000686, 0, 0, P6Features | SSE},
     .Leaf4EAX = 0,
     .HighestExtendedLeaf = 0x7FFFFFFF,
     .Extended1EDX = 0xFFFFFFFF,
     .Extended8ECX = 0,
     .Brand = nullptr,
     .LogicalProcessors = 1,
     .Vendor = TProcessorVendor::Intel,
     .Family = 6,
     .Model = 8,
     .BaseModel = 8,
     .Instructions = Flags({I::FPU, I::TSC, I::CX8, I::SEP, I::CMOV, I::MMX, I::FXSR, I::SSE}),
     .Target = TProcessorTarget::Blended_SSE,
     .InstructionSet = "Intel MMX SSE",
     .Identification = "(GenuineIntel, type 0, family 6, model 8, stepping 6)",
     .TableName = "Intel Pentium III [Coppermine]",
     .CountText = "",
     .ThreadTestReads = 0},
    {.Title = "Intel signature 0x632 loses SEP",
     .VendorString = "GenuineIntel",
     .HighestLeaf = 2,
     .Leaf1 = {0x00000632, 0, 0, P6Features},
     .Leaf4EAX = 0,
     .HighestExtendedLeaf = 0,
     .Extended1EDX = 0,
     .Extended8ECX = 0,
     .Brand = nullptr,
     .LogicalProcessors = 1,
     .Vendor = TProcessorVendor::Intel,
     .Family = 6,
     .Model = 3,
     .BaseModel = 3,
     .Instructions = Flags({I::FPU, I::TSC, I::CX8, I::CMOV, I::MMX, I::FXSR}),
     .Target = TProcessorTarget::Blended_MMX,
     .InstructionSet = "Intel MMX",
     .Identification = "(GenuineIntel, type 0, family 6, model 3, stepping 2)",
     .TableName = "Intel Pentium II [Klamath]",
     .CountText = "",
     .ThreadTestReads = 0},
    {.Title = "Intel signature 0x633 keeps SEP",
     .VendorString = "GenuineIntel",
     .HighestLeaf = 2,
     .Leaf1 = {0x00000633, 0, 0, P6Features},
     .Leaf4EAX = 0,
     .HighestExtendedLeaf = 0,
     .Extended1EDX = 0,
     .Extended8ECX = 0,
     .Brand = nullptr,
     .LogicalProcessors = 1,
     .Vendor = TProcessorVendor::Intel,
     .Family = 6,
     .Model = 3,
     .BaseModel = 3,
     .Instructions = Flags({I::FPU, I::TSC, I::CX8, I::SEP, I::CMOV, I::MMX, I::FXSR}),
     .Target = TProcessorTarget::Blended_MMX,
     .InstructionSet = "Intel MMX",
     .Identification = "(GenuineIntel, type 0, family 6, model 3, stepping 3)",
     .TableName = "Intel Pentium II [Klamath]",
     .CountText = "",
     .ThreadTestReads = 0},
    {.Title = "the SEP test ignores the reserved bits: Intel 0xF000C632 loses SEP",
     .VendorString = "GenuineIntel",
     .HighestLeaf = 2,
     .Leaf1 = {0xF000C632, 0, 0, FPU | SEP | CMOV},
     .Leaf4EAX = 0,
     .HighestExtendedLeaf = 0,
     .Extended1EDX = 0,
     .Extended8ECX = 0,
     .Brand = nullptr,
     .LogicalProcessors = 1,
     .Vendor = TProcessorVendor::Intel,
     .Family = 6,
     .Model = 3,
     .BaseModel = 3,
     .Instructions = Flags({I::FPU, I::CMOV}),
     .Target = TProcessorTarget::Blended_IA32,
     .InstructionSet = "Intel",
     .Identification = "(GenuineIntel, type 0, family 6, model 3, stepping 2)",
     .TableName = "Intel Pentium II [Klamath]",
     .CountText = "",
     .ThreadTestReads = 0},
    {.Title = "the SEP test keeps the type bits: Intel 0x3632 (type 3) keeps SEP",
     .VendorString = "GenuineIntel",
     .HighestLeaf = 2,
     .Leaf1 = {0x00003632, 0, 0, FPU | SEP | CMOV},
     .Leaf4EAX = 0,
     .HighestExtendedLeaf = 0,
     .Extended1EDX = 0,
     .Extended8ECX = 0,
     .Brand = nullptr,
     .LogicalProcessors = 1,
     .Vendor = TProcessorVendor::Intel,
     .Family = 6,
     .Model = 3,
     .BaseModel = 3,
     .Instructions = Flags({I::FPU, I::SEP, I::CMOV}),
     .Target = TProcessorTarget::Blended_IA32,
     .InstructionSet = "Intel",
     .Identification = "(GenuineIntel, type 3, family 6, model 3, stepping 2)",
     .TableName = "Intel Pentium II [Klamath]",
     .CountText = "",
     .ThreadTestReads = 0},
    {.Title = "other vendors keep SEP at signature 0x632",
     .VendorString = "AuthenticAMD",
     .HighestLeaf = 2,
     .Leaf1 = {0x00000632, 0, 0, SEP},
     .Leaf4EAX = 0,
     .HighestExtendedLeaf = 0,
     .Extended1EDX = 0,
     .Extended8ECX = 0,
     .Brand = nullptr,
     .LogicalProcessors = 1,
     .Vendor = TProcessorVendor::AMD,
     .Family = 6,
     .Model = 3,
     .BaseModel = 3,
     .Instructions = Flags({I::SEP}),
     .Target = TProcessorTarget::RTLReplacement,
     .InstructionSet = "AMD",
     .Identification = "(AuthenticAMD, type 0, family 6, model 3, stepping 2)",
     .TableName = "AMD Duron",
     .CountText = "",
     .ThreadTestReads = 0},
    {.Title = "extended family 1 on base family 15: family 010 (it was 01F)",
     .VendorString = "AuthenticAMD",
     .HighestLeaf = 1,
     .Leaf1 = {0x00100F22, 0, 0, 0},
     .Leaf4EAX = 0,
     .HighestExtendedLeaf = 0,
     .Extended1EDX = 0,
     .Extended8ECX = 0,
     .Brand = nullptr,
     .LogicalProcessors = 1,
     .Vendor = TProcessorVendor::AMD,
     .Family = 16,
     .Model = 2,
     .BaseModel = 2,
     .Instructions = 0,
     .Target = TProcessorTarget::RTLReplacement,
     .InstructionSet = "AMD",
     .Identification = "AuthenticAMD, type 0, family 010, model 02, stepping 2",
     .TableName = "",
     .CountText = "",
     .ThreadTestReads = 0},
    // Family as the makers define it: base 15 plus the extended family (it
    // was base + 16 x extended, "0AF" and "08F" here).
    {.Title = "AMD family 0x19 (extended family 10, extended model 2)",
     .VendorString = "AuthenticAMD",
     .HighestLeaf = 1,
     .Leaf1 = {0x00A20F10, 0, 0, 0},
     .Leaf4EAX = 0,
     .HighestExtendedLeaf = 0,
     .Extended1EDX = 0,
     .Extended8ECX = 0,
     .Brand = nullptr,
     .LogicalProcessors = 1,
     .Vendor = TProcessorVendor::AMD,
     .Family = 25,
     .Model = 0x21,
     .BaseModel = 1,
     .Instructions = 0,
     .Target = TProcessorTarget::RTLReplacement,
     .InstructionSet = "AMD",
     .Identification = "AuthenticAMD, type 0, family 019, model 21, stepping 0",
     .TableName = "",
     .CountText = "",
     .ThreadTestReads = 0},
    {.Title = "AMD family 0x17 (extended family 8, extended model 3)",
     .VendorString = "AuthenticAMD",
     .HighestLeaf = 1,
     .Leaf1 = {0x00830F10, 0, 0, 0},
     .Leaf4EAX = 0,
     .HighestExtendedLeaf = 0,
     .Extended1EDX = 0,
     .Extended8ECX = 0,
     .Brand = nullptr,
     .LogicalProcessors = 1,
     .Vendor = TProcessorVendor::AMD,
     .Family = 23,
     .Model = 0x31,
     .BaseModel = 1,
     .Instructions = 0,
     .Target = TProcessorTarget::RTLReplacement,
     .InstructionSet = "AMD",
     .Identification = "AuthenticAMD, type 0, family 017, model 31, stepping 0",
     .TableName = "",
     .CountText = "",
     .ThreadTestReads = 0},
};

// Adds nothing to the base class: the recording is built inside the test, so no state passes from
// one row to the next through the fixture.
class RecordedProcessorChain : public ::testing::TestWithParam<TRecordedCase> {};

// Takes one row through the whole chain: load the recording, fill the record, classify the target,
// then build each text. The later steps work on the results of the earlier ones, so the first
// failed expectation is usually the one to look at.
TEST_P(RecordedProcessorChain, FromLeavesToTexts) {
  const TRecordedCase& Case = GetParam();
  TRecordedProcessor Processor;
  TScriptedSystem System;
  Processor.SetVendor(Case.HighestLeaf, Case.VendorString);
  Processor.SetLeaves(Case.Leaf1, Case.Leaf4EAX, Case.HighestExtendedLeaf, Case.Extended1EDX,
                      Case.Extended8ECX);
  // Rows without a brand leave those leaves unrecorded, which sends the identification to the name
  // table.
  if (Case.Brand != nullptr) Processor.SetBrand(Case.Brand);
  // The value is evaluated once and copied, so the entries are all the same processor. The row
  // with four logical processors therefore has four equal entries.
  System.Processors.assign(static_cast<std::size_t>(Case.LogicalProcessors),
                           FirstAllowedProcessor());
  // Declared after the two objects it is given, so it is destroyed before them and never outlives
  // what it refers to.
  const TRecordedMachineScope Scope(Processor, System);

  // Must come before the classification, which decides from the vendor, family, models and flags
  // stored in ProcessorInfo.
  FillProcessorInfo();
  ClassifyTarget();

  EXPECT_EQ(ProcessorInfo.Vendor, Case.Vendor);
  // The signature is kept raw, reserved bits included: 0xF000C632 must come back unchanged
  // although the SEP test ignores its upper bits.
  EXPECT_EQ(ProcessorInfo.Signature, Case.Leaf1.EAX);
  EXPECT_EQ(ProcessorInfo.Family, Case.Family);
  EXPECT_EQ(ProcessorInfo.Model, Case.Model);
  EXPECT_EQ(ProcessorInfo.BaseModel, Case.BaseModel);
  // The sets are bit masks, so a failure prints both again in hexadecimal, where the differing bit
  // is easier to find.
  EXPECT_EQ(ProcessorInfo.Instructions, Case.Instructions)
      << std::hex << ProcessorInfo.Instructions << " " << Case.Instructions;
  // Compared by name so that a failure can be read. This also ties TargetNames to the order of the
  // enumeration, since the expected name is looked up by its number.
  EXPECT_STREQ(TargetName(ProcessorTarget), TargetNames[static_cast<int>(Case.Target)]);
  EXPECT_EQ(InstructionSetText(), Case.InstructionSet);

  // Taken from the row and not from ProcessorInfo, so that the table lookup is checked
  // independently of the filling.
  const std::uint32_t Signature = Case.Leaf1.EAX;
  // The type is bits 12 and 13, the stepping the low four bits. For 0x00003632 this gives type 3
  // and stepping 2; for 0xF000C632 the mask cuts 0xC down to type 0.
  const std::string TableName =
      CpuNameFromTable(Case.VendorString, (Signature >> 12) & 3, DisplayFamily(Signature),
                       DisplayModel(Signature), Signature & 0xF, 2000.0);
  EXPECT_EQ(TableName, Case.TableName);
  // Gets leaf 0 as recorded, since the vendor string in the text is shown as it stands, blanks
  // included, even when the vendor is unknown.
  const std::string Identification = ProcessorIdentification(Processor.Leaves[0], 2000.0);
  // Without a brand string the table name, when there is one, stands in front.
  EXPECT_EQ(Identification, std::string(Case.TableName) + (Case.TableName[0] != '\0' ? " " : "") +
                                Case.Identification);

  EXPECT_EQ(ProcessorCountText(CountProcessors(Case.VendorString)), Case.CountText);
  // Comes last so that reads caused by any of the calls above are counted. Only the Pentium 4 row
  // expects some, one for each of its two logical processors; the dual-core rows also set HTT but
  // must get by without the thread test.
  EXPECT_EQ(Processor.ForeignLeaf1Reads.load(), Case.ThreadTestReads);
}

INSTANTIATE_TEST_SUITE_P(Processors, RecordedProcessorChain, ::testing::ValuesIn(RecordedCases),
                         [](const ::testing::TestParamInfo<TRecordedCase>& Info) {
                           // The index is used because test names may hold only letters, digits
                           // and underscores, which rules out the titles.
                           return "Case" + std::to_string(Info.index);
                         });

// Runs with and without an FPU, because that is the one fact that can still be found when CPUID is
// missing.
TEST(ProcessorIdentification, WithoutCpuidOnlyTheFpuCounts) {
  for (const bool HasFpu : {true, false}) {
    TRecordedProcessor Processor;
    TScriptedSystem System;
    // A full table that must not be read.
    Processor.SetVendor(10, "GenuineIntel");
    // These flags would give an SSE2 target and an Intel name, so any read of the table shows up
    // in the expectations below.
    Processor.Leaves[1] = {0x000006E8, 0, SSE3, P6Features | SSE | SSE2};
    Processor.Leaves[0x80000000] = {0x80000008, 0, 0, 0};
    Processor.HasCpuid = false;
    Processor.HasFpu = HasFpu;
    const TRecordedMachineScope Scope(Processor, System);
    // ProcessorInfo is a global that outlives each test. The value 99 stands for leftovers from an
    // earlier filling and must be gone afterwards.
    ProcessorInfo.Family = 99;  // filling starts from zero

    FillProcessorInfo();
    ClassifyTarget();

    EXPECT_EQ(ProcessorInfo.Vendor, TProcessorVendor::Unknown);
    EXPECT_EQ(ProcessorInfo.Signature, 0U);
    EXPECT_EQ(ProcessorInfo.Family, 0);
    EXPECT_EQ(ProcessorInfo.Model, 0);
    // The FPU is found without CPUID, so its flag follows HasFpu alone.
    EXPECT_EQ(ProcessorInfo.Instructions, HasFpu ? Flags({I::FPU}) : 0);
    // An FPU by itself is not enough for one of the blended targets, so both passes end at the
    // same one.
    EXPECT_EQ(ProcessorTarget, TProcessorTarget::RTLReplacement);
    EXPECT_EQ(InstructionSetText(), "Unknown");
  }
}

// Covers a processor that reports SSE while executing it fails. The reported flags must then give
// way to what really runs.
TEST(ProcessorIdentification, RefusedSseInstructionRemovesAllThreeSseFlags) {
  TRecordedProcessor Processor;
  TScriptedSystem System;
  Processor.SetVendor(1, "GenuineIntel");
  // CX16 sits in the same register as SSE3 and must survive, which shows that single flags are
  // removed and not the whole of ECX.
  Processor.Leaves[1] = {0x00000F29, 0, SSE3 | CX16, P6Features | SSE | SSE2};
  Processor.SseRuns = false;
  const TRecordedMachineScope Scope(Processor, System);

  FillProcessorInfo();
  ClassifyTarget();

  // SSE, SSE2 and SSE3 are gone together. FXSR stays, although it is reported next to them.
  EXPECT_EQ(ProcessorInfo.Instructions,
            Flags({I::FPU, I::TSC, I::CX8, I::SEP, I::CMOV, I::MMX, I::FXSR, I::CX16}));
  EXPECT_EQ(InstructionSetText(), "Intel MMX");
  // Family 15 model 2 is a Northwood whatever is left of its instruction set.
  EXPECT_EQ(ProcessorTarget, TProcessorTarget::Northwood);
}

// A processor whose extended leaf faults part-way: what was read stays.
class TFaultingProcessor final : public TRecordedProcessor {
 public:
  // Leaves 0 and 1 still answer from the recording, so the vendor, signature and basic flags are
  // already read when the first extended leaf throws.
  TCpuidResult ExecuteCpuid(std::uint32_t Leaf) override {
    if (Leaf == 0x80000000) throw std::runtime_error("invalid instruction");
    return TRecordedProcessor::ExecuteCpuid(Leaf);
  }
};

// The filling has to swallow the exception itself and leave a partly filled record that is still
// good enough to classify.
TEST(ProcessorIdentification, AnErrorWhileReadingKeepsWhatWasReadAndIsNotReported) {
  TFaultingProcessor Processor;
  TScriptedSystem System;
  Processor.SetVendor(1, "GenuineIntel");
  // Signature 0x6D8 is family 6, model 13, stepping 8, which the target rules map to Dothan.
  Processor.Leaves[1] = {0x000006D8, 0, 0, P6Features | SSE | SSE2};
  Processor.SseRuns = false;  // would remove SSE if the filling got that far
  const TRecordedMachineScope Scope(Processor, System);

  // ASSERT and not EXPECT, because the checks below mean nothing if the exception got out.
  ASSERT_NO_THROW(FillProcessorInfo());
  ClassifyTarget();

  EXPECT_EQ(ProcessorInfo.Vendor, TProcessorVendor::Intel);
  EXPECT_EQ(ProcessorInfo.Signature, 0x6D8U);
  // SSE2 survives although SseRuns is false: the trial of SSE comes after the extended leaves and
  // was not reached.
  EXPECT_TRUE(HasInstruction(ProcessorInfo.Instructions, I::SSE2));
  EXPECT_EQ(ProcessorTarget, TProcessorTarget::Dothan);
}

// Feeds the classification directly through ProcessorInfo, with combinations that need not exist
// as real processors. This separates the rules from the reading of the leaves.
TEST(ProcessorIdentification, TargetRulesByDesignOverrideTheInstructionSet) {
  struct TTargetCase {
    TProcessorVendor Vendor;
    // Model and BaseModel are given separately because they can differ: the AMD row with model 35
    // has base model 3.
    std::uint8_t Family, Model, BaseModel;
    TInstructionSupport Instructions;
    TProcessorTarget Target;
  };
  // Holds the SSE flags without FPU or CMOV, which suffices to show that the SSE targets do not
  // ask for them.
  const TInstructionSupport Sse3 = Flags({I::SSE, I::SSE2, I::SSE3});
  // Rows with flags 0 prove that the design alone decides, as for Intel family 6 model 13. Where
  // no design rule fits, the flags decide: Intel family 6 model 15 gets only Blended_SSE2 despite
  // SSE3. The Cyrix and AMD family 6 rows repeat Intel model numbers to show that the vendor
  // counts, and the Intel family 5 row shows that MMX without CMOV is not enough for Blended_MMX.
  const TTargetCase Cases[] = {
      {TProcessorVendor::Intel, 6, 13, 13, 0, TProcessorTarget::Dothan},
      {TProcessorVendor::Intel, 6, 14, 14, Flags({I::FPU}), TProcessorTarget::Yonah},
      {TProcessorVendor::Intel, 6, 15, 15, Sse3, TProcessorTarget::Blended_SSE2},
      {TProcessorVendor::Intel, 15, 0, 0, 0, TProcessorTarget::Northwood},
      {TProcessorVendor::Intel, 15, 1, 1, 0, TProcessorTarget::Northwood},
      {TProcessorVendor::Intel, 15, 3, 3, Sse3, TProcessorTarget::Blended_SSE2},
      {TProcessorVendor::Intel, 15, 6, 6, 0, TProcessorTarget::Presler},
      {TProcessorVendor::Intel, 16, 2, 2, 0, TProcessorTarget::RTLReplacement},
      {TProcessorVendor::AMD, 15, 35, 3, Sse3, TProcessorTarget::AMD_64X2},
      {TProcessorVendor::AMD, 15, 3, 3, Flags({I::SSE, I::SSE2}), TProcessorTarget::AMD_64},
      {TProcessorVendor::AMD, 15, 4, 4, 0, TProcessorTarget::AMD_64},
      {TProcessorVendor::AMD, 6, 13, 13, Flags({I::FPU, I::CMOV}), TProcessorTarget::Blended_IA32},
      {TProcessorVendor::Cyrix, 6, 14, 14, Flags({I::FPU, I::CMOV, I::MMX}),
       TProcessorTarget::Blended_MMX},
      {TProcessorVendor::Intel, 5, 4, 4, Flags({I::FPU, I::MMX}), TProcessorTarget::RTLReplacement},
      {TProcessorVendor::Intel, 6, 9, 9, Flags({I::SSE}), TProcessorTarget::Blended_SSE},
  };
  // There is no recorded machine in this test to confine the changes, so both globals are saved by
  // hand. The last test reads ProcessorInfo without filling it and needs the real values back.
  const TProcessorInfo Saved = ProcessorInfo;
  const TProcessorTarget SavedTarget = ProcessorTarget;
  for (const TTargetCase& Case : Cases) {
    // Positional, in the order vendor, signature, family, model, base model, instructions. The
    // signature stays 0, since the rules work from the decoded fields.
    ProcessorInfo = {Case.Vendor, 0, Case.Family, Case.Model, Case.BaseModel, Case.Instructions};
    ClassifyTarget();
    // The casts matter: std::uint8_t is a character type and would be printed as a character
    // instead of a number.
    EXPECT_EQ(ProcessorTarget, Case.Target) << VendorName(Case.Vendor) << " family "
                                            << int(Case.Family) << " model " << int(Case.Model);
  }
  // Reached even when a row fails, because EXPECT_EQ records the failure and carries on. An ASSERT
  // in the loop would return early and skip the restoring.
  ProcessorInfo = Saved;
  ProcessorTarget = SavedTarget;
}

// All twelve characters count, including case and trailing blanks, as in the UMC and SiS strings.
// The last two rows differ from the Intel string only in case and in the final letter.
TEST(ProcessorIdentification, VendorStringsMatchExactly) {
  struct TVendorCase {
    const char* Identification;
    TProcessorVendor Vendor;
  };
  const TVendorCase Cases[] = {
      {"AuthenticAMD", TProcessorVendor::AMD},       {"CentaurHauls", TProcessorVendor::Centaur},
      {"CyrixInstead", TProcessorVendor::Cyrix},     {"GenuineIntel", TProcessorVendor::Intel},
      {"GenuineTMx86", TProcessorVendor::Transmeta}, {"NexGenDriven", TProcessorVendor::NexGen},
      {"RiseRiseRise", TProcessorVendor::Rise},      {"UMC UMC UMC ", TProcessorVendor::UMC},
      {"Geode by NSC", TProcessorVendor::NSC},       {"SiS SiS SiS ", TProcessorVendor::SiS},
      {"genuineintel", TProcessorVendor::Unknown},   {"GenuineIntex", TProcessorVendor::Unknown},
  };
  for (const TVendorCase& Case : Cases) {
    TRecordedProcessor Processor;
    TScriptedSystem System;
    // With 0 as the highest leaf, the vendor string is all that has to be recorded.
    Processor.SetVendor(0, Case.Identification);
    const TRecordedMachineScope Scope(Processor, System);
    FillProcessorInfo();
    EXPECT_EQ(ProcessorInfo.Vendor, Case.Vendor) << Case.Identification;
  }
  // A vendor string with a NUL inside matches nothing.
  TRecordedProcessor Processor;
  TScriptedSystem System;
  Processor.SetVendor(0, "GenuineIntel");
  // The string is stored in the order EBX, EDX, ECX, so clearing ECX replaces the final "ntel"
  // with four NULs and leaves "GenuineI" in front.
  Processor.Leaves[0].ECX = 0;
  const TRecordedMachineScope Scope(Processor, System);
  FillProcessorInfo();
  EXPECT_EQ(ProcessorInfo.Vendor, TProcessorVendor::Unknown);
  // Guards the order of VendorNames, which is indexed by the enumeration: an entry missing from
  // one of the two would shift the names behind it.
  EXPECT_STREQ(VendorNames[static_cast<int>(TProcessorVendor::NSC)], "National Semiconductor");
}

TEST(ProcessorIdentification, BrandStringIsCutAtItsNulAndLosesWhatLeadsIt) {
  struct TBrandCase {
    // A std::string, because one case has a NUL in the middle that a plain C string would end at.
    std::string Recorded;
    const char* Shown;
  };
  // The brand string has 48 bytes, 16 from each of three leaves, and the first case fills them
  // all. In the second, the tab, the character 1 and the blank in front are dropped, while 0x7F
  // ends the trimming and stays; the blank inside is kept and "tail" is cut off with the NUL.
  const TBrandCase Cases[] = {
      {std::string(48, 'x'), "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},  // no NUL at all
      {std::string("\t\x01 \x7F Name") + '\0' + "tail", "\x7F Name"},
      {"                ", ""},  // nothing left: the blank and parenthesis remain
  };
  for (const TBrandCase& Case : Cases) {
    TRecordedProcessor Processor;
    TScriptedSystem System;
    Processor.SetVendor(1, "GenuineIntel");
    Processor.Leaves[1] = {0x000006D6, 0, 0, 0};
    // Announces 0x80000004 as the highest extended leaf, the last of the three that hold the brand
    // string.
    Processor.Leaves[0x80000000] = {0x80000004, 0, 0, 0};
    Processor.SetBrand(Case.Recorded);
    const TRecordedMachineScope Scope(Processor, System);
    // Works without FillProcessorInfo, so the text comes from the recorded leaves and not from the
    // global record. Signature 0x6D6 reads as family 6, model D, stepping 6.
    EXPECT_EQ(ProcessorIdentification(Processor.Leaves[0], 1000.0),
              std::string(Case.Shown) + " (GenuineIntel, type 0, family 6, model D, stepping 6)");
  }
}

void PackedSingleAndOnce() {
  // An SSE instruction that leaves the register's value as it was. The volatile keeps it from
  // being optimized away, and the clobber tells the compiler that xmm1 is in use.
  asm volatile("andps %%xmm1, %%xmm1" ::: "xmm1");
}
void UndefinedInstruction() {
  // ud2 is defined to raise the invalid opcode exception on every x86 processor, so the failing
  // case does not depend on the host.
  asm volatile("ud2");
}

// Alternates working and failing functions, since a guard that works once may still leave the
// signal handling changed for the next call.
TEST(IllegalInstructionGuard, TurnsTheSignalIntoFalseAndCanBeUsedAgain) {
  EXPECT_TRUE(RunsWithoutIllegalInstruction(&PackedSingleAndOnce));
  EXPECT_FALSE(RunsWithoutIllegalInstruction(&UndefinedInstruction));
  EXPECT_FALSE(RunsWithoutIllegalInstruction(&UndefinedInstruction));  // SIGILL not left blocked
  // After two failures a function that runs must still be reported as such, so no failure state
  // may stick.
  EXPECT_TRUE(RunsWithoutIllegalInstruction(&PackedSingleAndOnce));
}

// Installs no recorded machine and fills nothing, so ProcessorInfo must already describe the host
// and the tests before must have put it back.
TEST(ProcessorIdentification, TheRealProcessorAnswers) {
  // Every x86-64 processor has CPUID, an FPU and SSE2 that the system runs.
  EXPECT_TRUE(CpuidSupported());
  EXPECT_TRUE(FpuPresent());
  EXPECT_TRUE(HasInstruction(ProcessorInfo.Instructions, I::SSE2));
  EXPECT_TRUE(HasInstruction(ProcessorInfo.Instructions, I::X64));
  // Holds only on hosts whose vendor string is one of those the program recognizes.
  EXPECT_NE(ProcessorInfo.Vendor, TProcessorVendor::Unknown);
  // The x87 test leaves a working unit behind.
  volatile long double One = 1.0L;
  // The volatile operand forces the division to happen at run time. With long double it goes
  // through the x87 unit that FpuPresent has just tested, so a unit left in a bad state would
  // spoil the result.
  const long double Third = One / 3.0L;
  EXPECT_NEAR(static_cast<double>(Third * 3.0L), 1.0, 1e-15);
}

}  // namespace

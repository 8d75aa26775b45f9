// Processor identification: the facts about the processor, fixed when the
// program loads.
#pragma once

#include <array>
#include <cstdint>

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

extern const std::array<const char*, 11> VendorNames;

struct TProcessorInfo {
  TProcessorVendor Vendor = TProcessorVendor::Unknown;
  std::uint32_t Signature = 0;
  std::uint8_t Family = 0;
  std::uint8_t Model = 0;
  std::uint8_t BaseModel = 0;
  std::uint16_t Instructions = 0;  // TInstructionSupport bits
};

extern TProcessorInfo ProcessorInfo;

extern TProcessorTarget ProcessorTarget;

inline const char* TargetName(TProcessorTarget Target) {
  return TargetNames[static_cast<std::size_t>(Target)];
}

#include "sysinfo/QuillmorCPUID.h"

const std::array<const char*, 11> TargetNames = {
    "RTLReplacement", "Blended_IA32", "Blended_MMX", "Blended_SSE", "Blended_SSE2", "Dothan",
    "Yonah",          "Northwood",    "Presler",     "AMD_64",      "AMD_64X2"};

TProcessorTarget ProcessorTarget = TProcessorTarget::RTLReplacement;

const std::array<const char*, 11> VendorNames = {
    "Unknown", "AMD",    "Centaur (VIA)", "Cyrix", "Intel", "Transmeta",
    "NexGen",  "Rise",   "UMC",           "National Semiconductor", "SiS"};

TProcessorInfo ProcessorInfo;

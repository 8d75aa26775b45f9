// The names of the results files and of the saved report.
#pragma once

#include <string>
#include <utility>

#include "core/TextFile.h"
#include "sysinfo/QuillmorCPUID.h"

// The machine part of the results files' names: the target's name alone for
// the specific designs, else target, vendor, family and model
// ("Blended_SSE2_Intel_F6_M15"), vendor names used as they are.
[[nodiscard]] std::string MachineTag(TProcessorTarget Target, const TProcessorInfo& Info);

// "SkaviX_<version>_<Kind>_<machine tag>.txt", Kind being Validation,
// Benchmark or Results.
[[nodiscard]] std::string ResultFileName(const std::string& Kind, const std::string& Version,
                                         const std::string& Tag);

// A block that could not be written at the end of a job (the job's work is
// done): the message is the error's, FileName the results file.
class EResultBlockError : public EFileError {
 public:
  EResultBlockError(std::string Name, const std::string& Message)
      : EFileError(Message), FileName(std::move(Name)) {}
  std::string FileName;
};

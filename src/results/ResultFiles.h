// The results files: their names, the blocks Validate All and Benchmark All
// append to them, and deleting them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "results/TextFile.h"
#include "sysinfo/QuillmorCPUID.h"

enum class TResultBlockKind { Validation, Benchmark };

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

class TResultFiles {
 public:
  // Start-up: the three names, from the processor facts and the program's
  // version, fixed from then on.
  void ComputeNames();
  // Start-up: the scratch list blocks are composed in.
  void CreateScratchList() { ScratchLines.emplace(); }

  [[nodiscard]] const std::string& ValidationFileName() const { return ValidationFile; }
  [[nodiscard]] const std::string& BenchmarkFileName() const { return BenchmarkFile; }
  [[nodiscard]] const std::string& ResultsFileName() const { return ResultsFile; }
  // The file the block of Kind goes to.
  [[nodiscard]] const std::string& FileNameOf(TResultBlockKind Kind) const {
    return Kind == TResultBlockKind::Validation ? ValidationFile : BenchmarkFile;
  }

  // Whether blocks are written at all (a front end may write none).
  void SetEnabled(bool Enabled) { IsEnabled = Enabled; }
  [[nodiscard]] bool Enabled() const { return IsEnabled; }

  // Appends a block (two header lines, every line of Lines, one empty line)
  // to the file FileName in the current directory, holding the folder's lock
  // from the read through the rename (Waiting hears how long another writer
  // has held it). A link, FIFO, device or folder of that name is refused. On
  // any error the file keeps its previous content and the error goes on as
  // EResultBlockError (EJobInterrupted as it is).
  void AppendBlock(TResultBlockKind Kind, const std::string& FileName,
                   const std::vector<std::string>& Lines,
                   const std::function<void(double Seconds)>& Waiting);
  // Before a job that ends with a block: raises at once when FileName is no
  // plain file or cannot be written (nothing when blocks are not written).
  void CheckWritable(const std::string& FileName) const;
  // Deletes the validation and the benchmark results file where they exist;
  // raises EFileError, deleting neither, when either name is a link, FIFO,
  // device or read-only file.
  void DeleteFiles() const;

  // The block's header: date, time, program, job, version and compiler
  // settings; then operating system, processor and instruction sets.
  [[nodiscard]] static std::string HeaderLine1(TResultBlockKind Kind);
  [[nodiscard]] static std::string HeaderLine2();

 private:
  std::string ValidationFile;
  std::string BenchmarkFile;
  std::string ResultsFile;
  std::optional<std::vector<std::string>> ScratchLines;
  bool IsEnabled = true;
};

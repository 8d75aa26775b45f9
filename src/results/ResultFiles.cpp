// The results files: their names, the blocks Validate All and Benchmark All
// append to them, and deleting them.
#include "results/ResultFiles.h"

#include <unistd.h>

#include <stdexcept>

#include "platform/ProgramFile.h"
#include "platform/UserLocale.h"
#include "records/JobInterrupted.h"
#include "results/TextFile.h"
#include "sysinfo/SystemInfoUnit.h"

std::string MachineTag(TProcessorTarget Target, const TProcessorInfo& Info) {
  if (Target >= TProcessorTarget::Dothan) return TargetName(Target);
  const auto Vendor = static_cast<std::size_t>(Info.Vendor);
  const char* VendorName = Vendor < VendorNames.size() ? VendorNames[Vendor] : VendorNames[0];
  return std::string(TargetName(Target)) + "_" + VendorName + "_F" +
         std::to_string(static_cast<int>(Info.Family)) + "_M" +
         std::to_string(static_cast<int>(Info.Model));
}

std::string ResultFileName(const std::string& Kind, const std::string& Version,
                           const std::string& Tag) {
  return "SkaviX_" + Version + "_" + Kind + "_" + Tag + ".txt";
}

void TResultFiles::ComputeNames() {
  const std::string Tag = MachineTag(ProcessorTarget, ProcessorInfo);
  const std::string Version = ProgramVersionText();
  ValidationFile = ResultFileName("Validation", Version, Tag);
  BenchmarkFile = ResultFileName("Benchmark", Version, Tag);
  ResultsFile = ResultFileName("Results", Version, Tag);
}

std::string TResultFiles::HeaderLine1(TResultBlockKind Kind) {
  const std::string Date = FormatLocalTime("%x");
  const std::string Time = FormatLocalTime("%X");  // the clock is read again
  const char* Job = Kind == TResultBlockKind::Validation ? "validation" : "benchmark";
  return "[" + Date + " " + Time + "] Running \"" + ExtractFileName(ProgramFilePath()) + "\" " +
         Job + " version " + ProgramVersionText() + " with compiler settings: \"" +
         CompilerSettingsText() + "\".";
}

std::string TResultFiles::HeaderLine2() {
  return "OS: \"" + WindowsVersionText() + "\". CPU :\"" + ProcessorDescription() + " / " +
         InstructionSetText() + "\".";
}

void TResultFiles::AppendBlock(TResultBlockKind Kind, const std::string& FileName,
                               const std::vector<std::string>& ReportLines,
                               const std::function<void(double Seconds)>& Waiting) {
  if (!IsEnabled) return;  // a front end that writes no results files
  // Start-up that stopped early made neither the names nor the list.
  if (!ScratchLines || FileName.empty()) {
    throw std::runtime_error("The results files are not available: start-up did not complete");
  }
  try {
    // One writer at a time, from the read through the rename.
    const TFolderLock Lock(FileName, Waiting);
    std::vector<std::string>& Lines = *ScratchLines;
    // A link, FIFO, device or folder of that name is refused, never followed.
    Lines = LoadLinesFromPlainFile(FileName);
    Lines.push_back(HeaderLine1(Kind));
    Lines.push_back(HeaderLine2());
    Lines.insert(Lines.end(), ReportLines.begin(), ReportLines.end());
    Lines.emplace_back();
    SaveLinesToFile(Lines, FileName, TLinkRule::Refuse);
  } catch (const EJobInterrupted&) {
    throw;
  } catch (const std::exception& Error) {
    throw EResultBlockError(FileName, Error.what());
  }
}

void TResultFiles::CheckWritable(const std::string& FileName) const {
  if (!IsEnabled || FileName.empty()) return;
  CheckFileWritable(FileName, TLinkRule::Refuse);
}

void TResultFiles::DeleteFiles() const {
  // Only plain files are deleted: a link, FIFO, device or read-only file of
  // either name is refused before anything is deleted, as the job would
  // refuse it without the deletion.
  for (const std::string* Name : {&ValidationFile, &BenchmarkFile}) {
    if (!Name->empty()) CheckDeletable(*Name);
  }
  // unlink, not remove: a folder of the same name is left alone. The
  // outcome is not checked; a job then appends to the file still there.
  if (!ValidationFile.empty()) unlink(ValidationFile.c_str());
  if (!BenchmarkFile.empty()) unlink(BenchmarkFile.c_str());
}

// The results files: their names, the blocks Validate All and Benchmark All
// append to them, and the saved report.
#include "core/ResultFiles.h"

#include <locale.h>
#include <time.h>
#include <unistd.h>

#include <ctime>
#include <stdexcept>

#include "core/JobInterrupted.h"
#include "core/SkavixCore.h"
#include "core/TextFile.h"
#include "platform/ProgramFile.h"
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

namespace {

// The current local time in a format of the user's locale, taken from the
// environment (LC_ALL, LC_TIME, LANG) whatever the program's own C locale
// is: "%x" is the locale's date format (D_FMT), "%X" its time format
// (T_FMT), which stand for the short date and the long time format.
std::string FormatCurrentTime(const char* Format) {
  const std::time_t Now = std::time(nullptr);
  std::tm Local{};
  localtime_r(&Now, &Local);
  locale_t User = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
  if (User == static_cast<locale_t>(nullptr)) {
    User = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
  }
  char Buffer[256];
  const std::size_t Length = strftime_l(Buffer, sizeof Buffer, Format, &Local, User);
  freelocale(User);
  return std::string(Buffer, Length);
}

}  // namespace

void TSkavixCore::ComputeResultFileNames() {
  const std::string Tag = MachineTag(ProcessorTarget, ProcessorInfo);
  const std::string Version = ProgramVersionText();
  ValidationFile = ResultFileName("Validation", Version, Tag);
  BenchmarkFile = ResultFileName("Benchmark", Version, Tag);
  ResultsFile = ResultFileName("Results", Version, Tag);
}

std::string TSkavixCore::ResultHeaderLine1(TResultBlockKind Kind) {
  const std::string Date = FormatCurrentTime("%x");
  const std::string Time = FormatCurrentTime("%X");  // the clock is read again
  const char* Job = Kind == TResultBlockKind::Validation ? "validation" : "benchmark";
  return "[" + Date + " " + Time + "] Running \"" + ExtractFileName(ProgramFilePath()) + "\" " +
         Job + " version " + ProgramVersionText() + " with compiler settings: \"" +
         CompilerSettingsText() + "\".";
}

std::string TSkavixCore::ResultHeaderLine2() {
  return "OS: \"" + WindowsVersionText() + "\". CPU :\"" + ProcessorDescription() + " / " +
         InstructionSetText() + "\".";
}

void TSkavixCore::AppendResultBlock(TResultBlockKind Kind, const std::string& FileName) {
  if (!ResultFilesEnabled) return;  // a front end that writes no results files
  // Start-up that stopped early made neither the names nor the list.
  if (!ResultFileLines || FileName.empty()) {
    throw std::runtime_error("The results files are not available: start-up did not complete");
  }
  try {
    // One writer at a time, from the read through the rename.
    const std::string SavedStatus = Validator.StatusText();
    bool Told = false;
    const TFolderLock Lock(FileName, [&](double Seconds) {
      if (Seconds >= 1.0 && !Told) {
        Told = true;
        Validator.SetStatusText("Waiting for another program writing \"" + FileName + "\"");
        MainView.ShowNotice(Validator.StatusText());
      }
      Repaint();
    });
    if (Told) Validator.SetStatusText(SavedStatus);
    std::vector<std::string>& Lines = *ResultFileLines;
    // A link, FIFO, device or folder of that name is refused, never followed.
    Lines = LoadLinesFromPlainFile(FileName);
    Lines.push_back(ResultHeaderLine1(Kind));
    Lines.push_back(ResultHeaderLine2());
    Lines.insert(Lines.end(), ReportLines.Lines().begin(), ReportLines.Lines().end());
    Lines.emplace_back();
    SaveLinesToFile(Lines, FileName, TLinkRule::Refuse);
  } catch (const EJobInterrupted&) {
    throw;
  } catch (const std::exception& Error) {
    throw EResultBlockError(FileName, Error.what());
  }
}

void TSkavixCore::CheckResultFileWritable(const std::string& FileName) const {
  if (!ResultFilesEnabled || FileName.empty()) return;
  CheckFileWritable(FileName, TLinkRule::Refuse);
}

void TSkavixCore::DeleteResultFiles() const {
  // unlink, not remove: a folder of the same name is left alone. The
  // outcome is not checked; a job then appends to the file still there.
  if (!ValidationFile.empty()) unlink(ValidationFile.c_str());
  if (!BenchmarkFile.empty()) unlink(BenchmarkFile.c_str());
}

void TSkavixCore::SaveReportToFile(const std::string& FileName) const {
  SaveLinesToFile(ReportLines.Lines(), FileName);
}

// The results files' names, the blocks appended to them and the saved report.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/PerformanceCounter.h"
#include "results/ResultFiles.h"
#include "results/TextFile.h"
#include "session/SkavixCore.h"
#include "support/FakeView.h"
#include "support/TestFiles.h"
#include "sysinfo/SystemInfoUnit.h"

namespace {

namespace fs = std::filesystem;
using Kind = TSkavixJobs::TResultBlockKind;

TEST(ResultFiles, MachineTag) {
  using T = TProcessorTarget;
  using V = TProcessorVendor;
  const struct {
    T Target;
    V Vendor;
    int Family;
    int Model;
    const char* Tag;
  } Cases[] = {
      {T::Dothan, V::Intel, 6, 13, "Dothan"},
      {T::Yonah, V::Intel, 6, 14, "Yonah"},
      {T::AMD_64X2, V::AMD, 15, 35, "AMD_64X2"},
      {T::Blended_SSE2, V::Intel, 6, 15, "Blended_SSE2_Intel_F6_M15"},
      {T::Blended_SSE, V::AMD, 15, 255, "Blended_SSE_AMD_F15_M255"},
      {T::Blended_IA32, V::Centaur, 6, 9, "Blended_IA32_Centaur (VIA)_F6_M9"},
      {T::Blended_MMX, V::NSC, 5, 4, "Blended_MMX_National Semiconductor_F5_M4"},
      {T::RTLReplacement, V::Unknown, 0, 0, "RTLReplacement_Unknown_F0_M0"},
  };
  for (const auto& Case : Cases) {
    TProcessorInfo Info;
    Info.Vendor = Case.Vendor;
    Info.Family = static_cast<std::uint8_t>(Case.Family);
    Info.Model = static_cast<std::uint8_t>(Case.Model);
    EXPECT_EQ(MachineTag(Case.Target, Info), Case.Tag);
  }
}

// The names are fixed at start-up from the processor facts and stay as they
// are, whatever is selected and wherever the current directory moves.
TEST(ResultFiles, NamesAreFixedAtStartUp) {
  const TProcessorInfo SavedInfo = ProcessorInfo;
  const TProcessorTarget SavedTarget = ProcessorTarget;
  ProcessorInfo.Vendor = TProcessorVendor::Centaur;
  ProcessorInfo.Family = 6;
  ProcessorInfo.Model = 9;
  ProcessorTarget = TProcessorTarget::Blended_IA32;
  TFakeView View;
  TSkavixCore Core(View);
  Core.FormCreate();
  ProcessorInfo = SavedInfo;
  ProcessorTarget = SavedTarget;

  const std::string Version = ProgramVersionText();
  const auto Check = [&] {
    EXPECT_EQ(Core.State().ValidationFileName(),
              "SkaviX_" + Version + "_Validation_Blended_IA32_Centaur (VIA)_F6_M9.txt");
    EXPECT_EQ(Core.State().BenchmarkFileName(),
              "SkaviX_" + Version + "_Benchmark_Blended_IA32_Centaur (VIA)_F6_M9.txt");
    EXPECT_EQ(Core.State().ResultsFileName(),
              "SkaviX_" + Version + "_Results_Blended_IA32_Centaur (VIA)_F6_M9.txt");
  };
  Check();
  Core.Jobs().SelectIndex(41);
  TScopedWorkingDirectory Elsewhere;
  Check();
}

// The header's date and time follow the user's locale from the
// environment; the tests fix it to "C".
class ResultBlock : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* Value = std::getenv("LC_ALL")) SavedLocale = Value;
    setenv("LC_ALL", "C", 1);
    Core.FormCreate();
  }
  void TearDown() override {
    if (SavedLocale) {
      setenv("LC_ALL", SavedLocale->c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
  }
  std::optional<std::string> SavedLocale;

  [[nodiscard]] std::string Append(Kind BlockKind, const std::string& FileName) {
    try {
      Core.Jobs().AppendResultBlock(BlockKind, FileName);
    } catch (const std::exception& Error) {
      return Error.what();
    }
    return "";
  }

  TScopedWorkingDirectory Folder;
  TFakeView View;
  TSkavixCore Core{View};
};

// Header line 1 under the "C" locale: date as %m/%d/%y, time as %H:%M:%S.
void ExpectHeaderLine1(const std::string& Line, const std::string& Job) {
  const std::string DateTime = "[00/00/00 00:00:00] ";  // 0: any digit
  bool Matches = Line.size() > DateTime.size();
  for (std::size_t I = 0; Matches && I < DateTime.size(); ++I) {
    Matches = DateTime[I] == '0' ? std::isdigit(static_cast<unsigned char>(Line[I])) != 0
                                 : Line[I] == DateTime[I];
  }
  EXPECT_TRUE(Matches) << Line;
  const std::string Rest = "Running \"skavix_unit_tests\" " + Job + " version " +
                           ProgramVersionText() + " with compiler settings: \"" +
                           CompilerSettingsText() + "\".";
  EXPECT_EQ(Line.substr(std::min(Line.size(), DateTime.size())), Rest);
}

std::string HeaderLine2() {
  return "OS: \"" + WindowsVersionText() + "\". CPU :\"" + ProcessorDescription() + " / " +
         InstructionSetText() + "\".";
}

TEST_F(ResultBlock, NewFileHoldsOneBlockWithCrLfLines) {
  Core.Jobs().Report().Add("Skavix_Ref_a\t0\tPassed");
  Core.Jobs().Report().Add("Skavix_Ref_b\t4\tFailed");
  ASSERT_EQ(Append(Kind::Validation, "v.txt"), "");

  const std::string Bytes = ReadFileBytes("v.txt");
  const std::vector<std::string> Lines = LoadLinesFromFile("v.txt");
  ASSERT_EQ(Lines.size(), 5U);
  ExpectHeaderLine1(Lines[0], "validation");
  EXPECT_EQ(Lines[1], HeaderLine2());
  EXPECT_EQ(Bytes, Lines[0] + "\r\n" + Lines[1] +
                       "\r\nSkavix_Ref_a\t0\tPassed\r\nSkavix_Ref_b\t4\tFailed\r\n\r\n");
  EXPECT_EQ(Core.State().Report().Count(), 2);
}

TEST_F(ResultBlock, LaterBlocksFollowTheEarlierOnesUnchanged) {
  Core.Jobs().Report().Add("first\t0");
  ASSERT_EQ(Append(Kind::Benchmark, "b.txt"), "");
  const std::string FirstBlock = ReadFileBytes("b.txt");
  Core.ClearButtonClick();
  ASSERT_EQ(Append(Kind::Benchmark, "b.txt"), "");  // an empty report: three lines

  const std::string Bytes = ReadFileBytes("b.txt");
  ASSERT_EQ(Bytes.substr(0, FirstBlock.size()), FirstBlock);
  const std::vector<std::string> Lines = LoadLinesFromFile("b.txt");
  ASSERT_EQ(Lines.size(), 7U);
  EXPECT_EQ(Lines[2], "first\t0");
  ExpectHeaderLine1(Lines[4], "benchmark");
  EXPECT_EQ(Lines[5], HeaderLine2());
  EXPECT_EQ(Lines[6], "");
  EXPECT_EQ(Bytes.substr(Bytes.size() - 4), "\r\n\r\n");
}

// The list the block is composed in is filled afresh from the target file
// each time: one file's content never reaches the other.
TEST_F(ResultBlock, FilesOfTheTwoJobsStaySeparate) {
  Core.Jobs().Report().Add("bench\t0");
  ASSERT_EQ(Append(Kind::Benchmark, "b.txt"), "");
  ASSERT_EQ(Append(Kind::Validation, "v.txt"), "");
  const std::vector<std::string> Lines = LoadLinesFromFile("v.txt");
  ASSERT_EQ(Lines.size(), 4U);
  ExpectHeaderLine1(Lines[0], "validation");
  EXPECT_EQ(Lines[2], "bench\t0");
  EXPECT_EQ(LoadLinesFromFile("b.txt").size(), 4U);
}

TEST_F(ResultBlock, UnwritableFileKeepsItsContentAndTheReportItsLines) {
  const std::string Old = "[old block]\r\nOS: \"x\"\r\nline\r\n\r\n";
  WriteFileBytes("v.txt", Old);
  fs::permissions("v.txt", fs::perms(0444));
  Core.Jobs().Report().Add("Skavix_Ref_a\t0\tPassed");
  EXPECT_EQ(Append(Kind::Validation, "v.txt"), "Cannot create file \"v.txt\". Permission denied");
  EXPECT_EQ(ReadFileBytes("v.txt"), Old);
  EXPECT_EQ(Core.State().Report().Lines(), std::vector<std::string>{"Skavix_Ref_a\t0\tPassed"});
  try {
    Core.Jobs().AppendResultBlock(Kind::Validation, "v.txt");
  } catch (const EResultBlockError& Error) {
    EXPECT_EQ(Error.FileName, "v.txt");  // the console names it when it gives the report anyway
  }
}

// A name that is no plain file is refused, by the check before a job and
// by the block writer alike: nothing is read (a FIFO would hang, /dev/zero
// never end) and nothing written (a link's target stays as it was).
TEST_F(ResultBlock, NamesThatAreNoPlainFileAreRefused) {
  fs::create_directory("real");
  WriteFileBytes("real/target.txt", "someone else's\n");
  fs::create_symlink("real/target.txt", "link.txt");
  fs::create_symlink("/dev/zero", "zero.txt");
  fs::create_symlink("absent", "dangling.txt");
  ASSERT_EQ(mkfifo("fifo.txt", 0644), 0);
  fs::create_directory("folder.txt");
  const bool Device = mknod("null.txt", S_IFCHR | 0666, makedev(1, 3)) == 0;  // superuser only
  const struct {
    const char* Name;
    const char* Reason;
  } Cases[] = {
      {"link.txt", "It is a symbolic link, not a plain file"},
      {"zero.txt", "It is a symbolic link, not a plain file"},
      {"dangling.txt", "It is a symbolic link, not a plain file"},
      {"fifo.txt", "It is a FIFO, not a plain file"},
      {"folder.txt", "Is a directory"},
      {"null.txt", "It is a device, not a plain file"},
  };
  const auto Before = FolderEntries(Folder.Path());
  for (const auto& Case : Cases) {
    if (std::string(Case.Name) == "null.txt" && !Device) continue;
    const std::string Expected =
        "Cannot create file \"" + std::string(Case.Name) + "\". " + Case.Reason;
    EXPECT_EQ(Append(Kind::Benchmark, Case.Name), Expected);
    try {
      Core.Jobs().CheckResultFileWritable(Case.Name);
      ADD_FAILURE() << Case.Name << " not refused";
    } catch (const EFileError& Error) {
      EXPECT_EQ(Error.what(), Expected);
    }
  }
  EXPECT_EQ(ReadFileBytes("real/target.txt"), "someone else's\n");
  EXPECT_EQ(FolderEntries(Folder.Path()), Before);
}

// The jobs that end with a block check their file first: refused, they do
// not start (no line, captions as they were).
TEST_F(ResultBlock, JobsWithAnUnusableFileDoNotStart) {
  fs::create_directory(Core.State().ValidationFileName());
  fs::create_symlink("elsewhere", Core.State().BenchmarkFileName());
  EXPECT_THROW(Core.ValidateAllButtonClick(), EFileError);
  EXPECT_THROW(Core.RunAllBenchmarksButtonClick(), EFileError);
  EXPECT_THROW(Core.BenchTestButtonClick(), EFileError);
  EXPECT_EQ(Core.State().Report().Count(), 0);
  EXPECT_EQ(Core.State().ButtonCaption(TButtonId::ValidateAllButton), "Validate All");
  EXPECT_EQ(Core.State().ButtonCaption(TButtonId::RunAllBenchmarksButton), "Benchmark All");
  EXPECT_EQ(Core.State().ButtonCaption(TButtonId::BenchTestButton), "Bench Test");
  EXPECT_EQ(Core.State().RadioIndex(), 0);
}

// Two writers of one file at the same time: each appends to what the other
// wrote, no block is lost.
TEST_F(ResultBlock, ConcurrentWritersLoseNoBlock) {
  constexpr int BlocksEach = 10;
  (void)HeaderLine2();  // the clock is measured once, before the threads
  TFakeView OtherView;
  TSkavixCore Other(OtherView);
  Other.FormCreate();
  Core.Jobs().Report().Add("first\t0");
  Other.Jobs().Report().Add("second\t0");
  const auto Writer = [](TSkavixCore& Writing) {
    for (int I = 0; I < BlocksEach; ++I)
      Writing.Jobs().AppendResultBlock(Kind::Benchmark, "race.txt");
  };
  std::thread First(Writer, std::ref(Core));
  std::thread Second(Writer, std::ref(Other));
  First.join();
  Second.join();
  const std::vector<std::string> Lines = LoadLinesFromFile("race.txt");
  EXPECT_EQ(std::count(Lines.begin(), Lines.end(), "first\t0"), BlocksEach);
  EXPECT_EQ(std::count(Lines.begin(), Lines.end(), "second\t0"), BlocksEach);
  EXPECT_EQ(Lines.size(), 4U * 2 * BlocksEach);
  EXPECT_EQ(FolderEntries(Folder.Path()), std::vector<std::string>{"race.txt"});
}

// A writer that finds the file taken waits, says so after a second, and
// then appends its block.
TEST_F(ResultBlock, SecondWriterWaitsAndSaysSo) {
  (void)HeaderLine2();
  auto Held = std::make_unique<TFolderLock>("w.txt", nullptr);
  Core.Jobs().Report().Add("late\t0");
  std::thread Writer([this] { Core.Jobs().AppendResultBlock(Kind::Validation, "w.txt"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(1300));
  EXPECT_FALSE(FileExists("w.txt"));
  Held.reset();
  Writer.join();
  ASSERT_EQ(View.Notices.size(), 1U);
  EXPECT_EQ(View.Notices[0], "Waiting for another program writing \"w.txt\"");
  EXPECT_EQ(LoadLinesFromFile("w.txt").size(), 4U);
  EXPECT_EQ(Core.State().StatusText(), "");
}

TEST_F(ResultBlock, FrontEndWithoutResultFilesWritesNone) {
  Core.Jobs().SetResultFilesEnabled(false);
  Core.Jobs().Report().Add("Skavix_Ref_a\t0\tPassed");
  EXPECT_EQ(Append(Kind::Validation, "v.txt"), "");
  EXPECT_TRUE(fs::is_empty(Folder.Path()));
}

// Start-up that stops at the counter frequency makes neither the names nor
// the list: a block is refused rather than written under no name.
TEST(ResultBlockAfterFailedStartUp, IsRefusedAndWritesNothing) {
  class TFailingCounter final : public ICounterSource {
   public:
    bool ReadCounter(std::int64_t& /*Value*/) override { return false; }
    bool ReadFrequency(std::int64_t& /*Value*/) override { return false; }
  } Counter;
  TScopedWorkingDirectory Folder;
  TFakeView View;
  TSkavixCore Core(View);
  ICounterSource* const Previous = SetCounterSource(&Counter);
  EXPECT_THROW(Core.FormCreate({"-V"}), std::exception);
  SetCounterSource(Previous);
  EXPECT_EQ(Core.State().ValidationFileName(), "");
  EXPECT_FALSE(Core.State().CommandLinePosted());
  EXPECT_THROW(Core.Jobs().AppendResultBlock(Kind::Validation, Core.State().ValidationFileName()),
               std::runtime_error);
  EXPECT_THROW(Core.Jobs().AppendResultBlock(Kind::Validation, "v.txt"), std::runtime_error);
  EXPECT_TRUE(fs::is_empty(Folder.Path()));
}

TEST(SaveReport, WritesTheReportLinesAsTheyAre) {
  TScopedWorkingDirectory Folder;
  TFakeView View;
  TSkavixCore Core(View);
  Core.FormCreate();
  Core.Jobs().SaveReportToFile("empty.txt");
  EXPECT_TRUE(FileExists("empty.txt"));
  EXPECT_EQ(ReadFileBytes("empty.txt"), "");

  Core.Jobs().Report().Add("Skavix_Ref_a\t0\t1234\t5678\t6912");
  Core.Jobs().Report().Add("Skavix_Ref_b\tFailed");
  Core.Jobs().SaveReportToFile("typed name without extension");
  EXPECT_EQ(ReadFileBytes("typed name without extension"),
            "Skavix_Ref_a\t0\t1234\t5678\t6912\r\nSkavix_Ref_b\tFailed\r\n");

  try {
    Core.Jobs().SaveReportToFile("missing/r.txt");
    ADD_FAILURE() << "no error";
  } catch (const EFileError& Error) {
    EXPECT_STREQ(Error.what(), "Cannot create file \"missing/r.txt\". No such file or directory");
  }
  EXPECT_EQ(Core.State().Report().Count(), 2);
}

}  // namespace

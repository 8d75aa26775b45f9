// Loading and saving lists of lines, and the safe replacement of a file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "results/TextFile.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;

std::string ErrorText(const std::vector<std::string>& Lines, const std::string& FileName) {
  try {
    SaveLinesToFile(Lines, FileName);
  } catch (const EFileError& Error) {
    return Error.what();
  }
  return "no error";
}

TEST(TextFile, LinesEndAtCrLfLfOrCr) {
  const struct {
    const char* Bytes;
    std::vector<std::string> Lines;
  } Cases[] = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\r\rb\r\n\r\n", {"a", "", "b", ""}},
      {"a\n\r\nb", {"a", "", "b"}},
      {"\r\n", {""}},
      {"\tx\t1\r\n", {"\tx\t1"}},
  };
  TScopedWorkingDirectory Folder;
  for (const auto& Case : Cases) {
    WriteFileBytes("in.txt", Case.Bytes);
    EXPECT_EQ(LoadLinesFromFile("in.txt"), Case.Lines) << testing::PrintToString(Case.Bytes);
  }
}

TEST(TextFile, MissingFileCannotBeOpened) {
  TScopedWorkingDirectory Folder;
  EXPECT_FALSE(FileExists("absent.txt"));
  try {
    (void)LoadLinesFromFile("absent.txt");
    ADD_FAILURE() << "no error";
  } catch (const EFileError& Error) {
    EXPECT_STREQ(Error.what(), "Cannot open file \"absent.txt\". No such file or directory");
  }
}

TEST(TextFile, SaveReplacesTheWholeContentWithCrLfLines) {
  TScopedWorkingDirectory Folder;
  WriteFileBytes("out.txt", "a much longer old content\nthat must go entirely\n");
  SaveLinesToFile({"one\t1", "", "three"}, "out.txt");
  EXPECT_EQ(ReadFileBytes("out.txt"), "one\t1\r\n\r\nthree\r\n");
  SaveLinesToFile({}, "out.txt");
  EXPECT_TRUE(FileExists("out.txt"));
  EXPECT_EQ(ReadFileBytes("out.txt"), "");
  EXPECT_EQ(FolderEntries(Folder.Path()), std::vector<std::string>{"out.txt"});
}

TEST(TextFile, SaveKeepsPermissionsAndGivesNewFilesTheUsualOnes) {
  TScopedWorkingDirectory Folder;
  const mode_t OldMask = umask(022);
  SaveLinesToFile({"x"}, "new.txt");
  umask(OldMask);
  EXPECT_EQ(fs::status("new.txt").permissions(), fs::perms(0644));

  WriteFileBytes("kept.txt", "old\r\n");
  fs::permissions("kept.txt", fs::perms(0640));
  SaveLinesToFile({"new"}, "kept.txt");
  EXPECT_EQ(fs::status("kept.txt").permissions(), fs::perms(0640));
  EXPECT_EQ(ReadFileBytes("kept.txt"), "new\r\n");
}

TEST(TextFile, SymbolicLinkStaysALink) {
  TScopedWorkingDirectory Folder;
  fs::create_directory("real");
  WriteFileBytes("real/target.txt", "old\r\n");
  fs::create_symlink("real/target.txt", "link.txt");
  SaveLinesToFile({"new"}, "link.txt");
  EXPECT_TRUE(fs::is_symlink("link.txt"));
  EXPECT_EQ(ReadFileBytes("real/target.txt"), "new\r\n");
}

// A writer killed between naming its temporary file and the rename leaves
// ".<name>.<pid>"; the next writer removes it once that process is gone,
// and leaves those of living writers and of other names alone.
TEST(TextFile, NextWriterRemovesTemporariesOfEndedWriters) {
  TScopedWorkingDirectory Folder;
  const pid_t Child = fork();
  if (Child == 0) _exit(0);
  ASSERT_GT(Child, 0);
  ASSERT_EQ(waitpid(Child, nullptr, 0), Child);
  const std::string Ended = ".out.txt." + std::to_string(Child);
  const std::string Living = ".out.txt." + std::to_string(getppid());
  for (const std::string& Name : {Ended, Living, std::string(".out.txt.x1"),
                                  std::string(".other.txt.") + std::to_string(Child)}) {
    WriteFileBytes(Name, "partial");
  }
  SaveLinesToFile({"x"}, "out.txt");
  EXPECT_EQ(FolderEntries(Folder.Path()),
            (std::vector<std::string>{".other.txt." + std::to_string(Child), Living, ".out.txt.x1",
                                      "out.txt"}));
}

// A read-only file is refused before anything is written, even for the
// superuser, whom the permission bits would not stop.
TEST(TextFile, ReadOnlyFileIsNeverReplaced) {
  TScopedWorkingDirectory Folder;
  const std::string Old = "first\r\nsecond\r\n";
  WriteFileBytes("ro.txt", Old);
  fs::permissions("ro.txt", fs::perms(0444));
  EXPECT_EQ(ErrorText({"new"}, "ro.txt"), "Cannot create file \"ro.txt\". Permission denied");
  EXPECT_EQ(ReadFileBytes("ro.txt"), Old);
  EXPECT_EQ(fs::status("ro.txt").permissions(), fs::perms(0444));
  EXPECT_EQ(FolderEntries(Folder.Path()), std::vector<std::string>{"ro.txt"});
}

TEST(TextFile, UncreatableFilesRaiseTheCreateError) {
  TScopedWorkingDirectory Folder;
  fs::create_directory("folder.txt");
  EXPECT_EQ(ErrorText({"x"}, "no/such/folder.txt"),
            "Cannot create file \"no/such/folder.txt\". No such file or directory");
  EXPECT_EQ(ErrorText({"x"}, "folder.txt"), "Cannot create file \"folder.txt\". Is a directory");
}

// A write that fails half-way (here the file-size limit) leaves the old
// content whole and no temporary file behind; the error names the file and
// the system's cause.
TEST(TextFile, FailedWriteKeepsTheOldContent) {
  TScopedWorkingDirectory Folder;
  const std::string Old = "old content\r\n";
  WriteFileBytes("big.txt", Old);

  rlimit Saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &Saved), 0);
  const auto PreviousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit Small = Saved;
  Small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &Small), 0);
  const std::string Error = ErrorText({std::string(1000, 'x')}, "big.txt");
  setrlimit(RLIMIT_FSIZE, &Saved);
  std::signal(SIGXFSZ, PreviousHandler);

  EXPECT_EQ(Error, "Failed to Save Stream: cannot write \"big.txt\": File too large");
  EXPECT_EQ(ReadFileBytes("big.txt"), Old);
  EXPECT_EQ(FolderEntries(Folder.Path()), std::vector<std::string>{"big.txt"});
}

// A whole document is read only from a plain file of bounded size: a
// device, a FIFO or a folder never gets a read (which might not end).
TEST(TextFile, WholeReadsTakeOnlyBoundedPlainFiles) {
  TScopedWorkingDirectory Folder;
  WriteFileBytes("ten.txt", "0123456789");
  WriteFileBytes("eleven.txt", "0123456789A");
  fs::create_symlink("ten.txt", "link.txt");
  fs::create_directory("folder");
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  const struct {
    const char* Name;
    const char* Result;
  } Cases[] = {
      {"ten.txt", "0123456789"},
      {"link.txt", "0123456789"},
      {"eleven.txt", "cannot read eleven.txt: it is larger than 10 bytes"},
      {"missing.txt", "cannot read missing.txt: No such file or directory"},
      {"fifo", "cannot read fifo: It is a FIFO, not a plain file"},
      {"/dev/zero", "cannot read /dev/zero: It is a device, not a plain file"},
      {"folder", "cannot read folder: Is a directory"},
  };
  for (const auto& Case : Cases) {
    std::string Result;
    try {
      Result = ReadPlainFile(Case.Name, 10);
    } catch (const EFileError& Error) {
      Result = Error.what();
    }
    EXPECT_EQ(Result, Case.Result) << Case.Name;
  }
}

}  // namespace

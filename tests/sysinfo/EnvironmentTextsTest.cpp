// The build, program-version and operating-system texts.
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/OSError.h"
#include "platform/UserLocale.h"
#include "sysinfo/RecordedMachine.h"
#include "sysinfo/SystemInfoUnit.h"

namespace {

// Reads raw bytes through stream-buffer iterators, which neither skip blanks nor translate line
// ends, so offsets found in the result are file offsets. A file that cannot be opened gives an
// empty string, not an error.
std::string ReadWholeFile(const std::string& FileName) {
  std::ifstream File(FileName, std::ios::binary);
  return {std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>()};
}

// A file in the temporary folder, removed with the object.
class TScratchFile {
 public:
  // The process number keeps test programs running side by side apart, and the counter, raised
  // before use, keeps the objects of one process apart.
  explicit TScratchFile(const std::string& Contents)
      : Name((std::filesystem::temp_directory_path() /
              ("skavix-version-" + std::to_string(getpid()) + "-" + std::to_string(++Serial)))
                 .string()) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a test opens it by name.
    std::ofstream(Name, std::ios::binary) << Contents;
  }
  ~TScratchFile() { std::filesystem::remove(Name); }
  // A copy would name the same file, and whichever object died first would remove it under the
  // other.
  TScratchFile(const TScratchFile&) = delete;
  TScratchFile& operator=(const TScratchFile&) = delete;
  const std::string Name;

 private:
  static inline int Serial = 0;
};

// The head of the version note: sizes of name and descriptor, type, name.
// Put together at run time, so that the bytes occur in no constant of this
// program.
std::string VersionNoteHead() {
  // The reads through volatile keep the compiler from folding the words into a constant, which
  // could put a second copy of the header into the program and make the search ambiguous. The 9
  // counts the eight letters of the name and its NUL.
  static volatile std::uint32_t Words[3] = {9, 8, 1};
  std::string Head;
  for (const volatile std::uint32_t& Word : Words) {
    const std::uint32_t Value = Word;
    Head.append(reinterpret_cast<const char*>(&Value), 4);
  }
  Head += "SkavixBV";
  // One NUL ends the name and three pad its 9 bytes to 12, so the whole header is 12 + 12 = 24
  // bytes long.
  Head.append(4, '\0');
  return Head;
}

// This test program with its version note's owner or numbers changed.
std::string ThisProgramWithNote(const std::string& Owner, std::uint32_t High, std::uint32_t Low) {
  std::string Program = ReadWholeFile("/proc/self/exe");
  const std::string Header = VersionNoteHead();
  const std::size_t At = Program.find(Header);
  // Patching needs one unambiguous place: no match, or a second match, gives an empty string,
  // which the caller can test for.
  if (At == std::string::npos || Program.find(Header, At + 1) != std::string::npos) return {};
  // The name starts after the three 4-byte words. Owner must be 8 characters long, or the bytes
  // behind it would shift and the offsets 24 and 28 below would miss the numbers.
  Program.replace(At + 12, 8, Owner);
  std::memcpy(Program.data() + At + 24, &High, 4);
  std::memcpy(Program.data() + At + 28, &Low, 4);
  return Program;
}

TEST(ProgramVersion, ReadBackFromTheProgramFile) {
  EXPECT_EQ(ProgramVersionText(), "1.3.1");
  EXPECT_EQ(FileVersionText("/proc/self/exe"), "1.3.1");

  // Each word holds two 16-bit numbers, high half first: 0x0002FFFF is 2 and 65535, 0x012C0007 is
  // 300 and 7. The 65535 also shows that the halves are read unsigned.
  const std::string Renumbered = ThisProgramWithNote("SkavixBV", 0x0002FFFF, 0x012C0007);
  ASSERT_FALSE(Renumbered.empty()) << "version note not found exactly once";
  const TScratchFile Patched(Renumbered);
  EXPECT_EQ(FileVersionText(Patched.Name), "2.65535.300");  // the build number is not shown
}

TEST(ProgramVersion, AFileWithoutOurVersionGivesZeros) {
  const std::string Program = ReadWholeFile("/proc/self/exe");
  // The owner differs in its last letter alone. The numbers are 1, 3, 1 and 24, so a reader that
  // ignored the owner would answer 1.3.1 and not zeros.
  const TScratchFile OtherOwner(ThisProgramWithNote("SkavixBW", 0x00010003, 0x00010018));
  const TScratchFile HeaderOnly(Program.substr(0, 64));  // sections lie past the end
  // The right name and a version in plain text, but without the structure of a program file around
  // them.
  const TScratchFile Text("SkavixBV 1.3.1.24\n");
  const TScratchFile Empty("");
  for (const std::string& FileName :
       {OtherOwner.Name, HeaderOnly.Name, Text.Name, Empty.Name, std::string("/bin/true"),
        std::string("/nonexistent/program"), std::string("/proc/self")}) {
    EXPECT_EQ(FileVersionText(FileName), "0.0.0") << FileName;
  }
}

TEST(BuildTexts, NameTheCompilerAndItsSettings) {
  const std::string Name = CompilerNameText();
  // The compiler's name may itself contain a blank, as "GNU C++" does, so the version starts after
  // the last blank.
  const std::size_t Blank = Name.rfind(' ');
  ASSERT_NE(Blank, std::string::npos) << Name;
  EXPECT_TRUE(Name.substr(0, Blank) == "GNU C++" || Name.substr(0, Blank) == "Clang") << Name;
  const std::string Version = Name.substr(Blank + 1);
  EXPECT_EQ(std::count(Version.begin(), Version.end(), '.'), 2) << Name;
  EXPECT_EQ(Version.find_first_not_of("0123456789."), std::string::npos) << Name;

  const std::string Settings = CompilerSettingsText();
  ASSERT_EQ(Settings.size(), 8U) << Settings;
  // "R? Q? O?": each letter, its sign, a blank between.
  for (std::size_t At = 0; At < 8; At += 3) {
    // At takes the values 0, 3 and 6, so At / 3 picks R, Q and O in turn.
    EXPECT_EQ(Settings[At], "RQO"[At / 3]) << Settings;
    EXPECT_TRUE(Settings[At + 1] == '+' || Settings[At + 1] == '-') << Settings;
    // The last pair ends at index 7, so no blank follows it.
    if (At + 2 < 8) {
      EXPECT_EQ(Settings[At + 2], ' ') << Settings;
    }
  }
#if defined(__OPTIMIZE__)
  // The expected sign comes from the options this test file is compiled with, so the tested unit
  // has to be built with the same optimization setting.
  EXPECT_EQ(Settings.substr(6), "O+");
#else
  EXPECT_EQ(Settings.substr(6), "O-");
#endif
#if !defined(_GLIBCXX_ASSERTIONS) && !defined(_GLIBCXX_DEBUG)
  EXPECT_EQ(Settings.substr(0, 2), "R-");
#endif
}

TEST(OperatingSystemText, OnThisMachine) {
  utsname Kernel{};
  ASSERT_EQ(uname(&Kernel), 0);
  const std::string Text = WindowsVersionText();
  // Name, " (Linux.", three numbers, ") ", the kernel's version text.
  const std::size_t Open = Text.find(" (Linux.");
  ASSERT_NE(Open, std::string::npos) << Text;
  // The search starts at Open because the system's name can contain ") " itself, as in "Debian
  // GNU/Linux 11 (bullseye) (Linux.5.10.0) ".
  const std::size_t Close = Text.find(") ", Open);
  ASSERT_NE(Close, std::string::npos) << Text;
  // The 8 is the length of " (Linux.".
  const std::string Numbers = Text.substr(Open + 8, Close - Open - 8);
  EXPECT_EQ(Text.substr(Close + 2), Kernel.version);
  EXPECT_EQ(std::count(Numbers.begin(), Numbers.end(), '.'), 2) << Text;
  EXPECT_EQ(Numbers.find_first_not_of("0123456789."), std::string::npos) << Text;
  // Compares the first two numbers alone, since a missing third one is filled with 0: release
  // "6.9-rc2" gives "6.9.0", which does not begin the release, while "6.9" does.
  EXPECT_EQ(std::string(Kernel.release).rfind(Numbers.substr(0, Numbers.rfind('.')), 0), 0U);
  if (std::filesystem::exists("/etc/os-release")) {
    EXPECT_EQ(Text.substr(0, Open), PrettyNameFromOsRelease(ReadWholeFile("/etc/os-release")));
    EXPECT_NE(Open, 0U);
  }
}

TEST(OperatingSystemText, ShapeAndFailure) {
  TRecordedProcessor Processor;
  TScriptedSystem System;
  const TRecordedMachineScope Scope(Processor, System);
  EXPECT_EQ(WindowsVersionText(),
            "Debian GNU/Linux 11 (bullseye) (Linux.5.10.0) #1 SMP Debian 5.10.162-1 (2023-01-21)");
  System.Name.clear();
  System.Release = "6.9-rc2";
  System.Version.clear();
  // An empty name and an empty version text leave their blanks standing, one in front and one at
  // the end.
  EXPECT_EQ(WindowsVersionText(), " (Linux.6.9.0) ");

  System.KernelError = ENOSYS;
  try {
    WindowsVersionText();
    ADD_FAILURE() << "no error";
  } catch (const EOSError& Error) {
    EXPECT_EQ(Error.Code(), ENOSYS);
    EXPECT_STREQ(Error.what(), "System Error.  Code: 38.\nFunction not implemented");
  }
}

TEST(OperatingSystemText, KernelReleaseNumbers) {
  const std::pair<const char*, const char*> Cases[] = {
      {"6.18.44-fc-v4990", "6.18.44"},
      {"6.1.0-18-amd64", "6.1.0"},
      {"5.10", "5.10.0"},
      {"4.19.0.12", "4.19.0"},
      {"6.9-rc2", "6.9.0"},
      {"", "0.0.0"},
      {"abc", "0.0.0"},
  };
  for (const auto& [Release, Numbers] : Cases) {
    EXPECT_EQ(KernelReleaseNumbers(Release), Numbers) << Release;
  }
}

TEST(OperatingSystemText, PrettyNameFromOsRelease) {
  const std::pair<const char*, const char*> Cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"PRETTY_NAME='Alpine Linux v3.19'\n", "Alpine Linux v3.19"},
      {"PRETTY_NAME=Arch\n", "Arch"},
      {"PRETTY_NAME=\"Say \\\"hi\\\" \\\\ \\$HOME\"\r\n", "Say \"hi\" \\ $HOME"},
      {"# PRETTY_NAME=\"commented\"\nNAME=Other\n", ""},
      {"MY_PRETTY_NAME=\"not it\"\n", ""},
      {"PRETTY_NAME=\"first\"\nPRETTY_NAME=\"last\"", "last"},
      {"", ""},
  };
  for (const auto& [Text, Name] : Cases) {
    // The last assignment wins, quotes and backslash escapes are resolved, a carriage return
    // before the line end is dropped, and a commented line or a longer key does not count.
    EXPECT_EQ(PrettyNameFromOsRelease(Text), Name) << Text;
  }
}

TEST(ProcessorDescriptionText, ClockWithOneDecimalAndTheUsersSeparator) {
  // Rounding can carry into the whole part: 1999.95001 becomes 2000,0. The separator may be
  // several bytes long. The last text is split into two literals because the 7 would otherwise be
  // read as part of the hexadecimal escape.
  const std::tuple<double, const char*, const char*> Cases[] = {
      {2445.406027, ".", "2445.4"},
      {1999.95001, ",", "2000,0"},
      {0.04, ",", "0,0"},
      {3000.0, ".", "3000.0"},
      {866.66, "\xD9\xAB",
       "866\xD9\xAB"
       "7"},
  };
  for (const auto& [Value, Separator, Text] : Cases) {
    EXPECT_EQ(FixedDecimals(Value, 1, Separator), Text) << Value;
  }
}

TEST(ProcessorDescriptionText, InstructionSetOfThisMachine) {
  // The identification fixed at load lists what this x86-64 processor has.
  const std::string Text = InstructionSetText();
  EXPECT_NE(Text.find(" MMX SSE SSE2"), std::string::npos) << Text;
  EXPECT_EQ(Text.rfind(VendorName(ProcessorInfo.Vendor), 0), 0U) << Text;
}

}  // namespace

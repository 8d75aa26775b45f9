// The chart program and the window program as a user starts them: --help and
// --version with no display, and the chart's refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QColor>
#include <QImage>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/RunProgram.h"

namespace {

// No display, no platform named: what a server or a CI job has.
const std::vector<std::string> NoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

// Runs a program to its end and returns its exit code and both output streams. Every run made
// through here lacks a display, so a program that opened a window before reading its arguments
// would show it in the error text or the exit code.
TProgramRun Start(const char* Program, const std::vector<std::string>& Arguments) {
  return RunProgram(Program, Arguments, TProgramOptions{"", "", NoDisplay, 30});
}

// Runs each program once with --version and once with --help. Both must end with code 0 and leave
// the error stream empty, so that neither a missing display nor the toolkit adds a warning.
TEST(QtPrograms, HelpAndVersionEndAtOnceWithoutADisplay) {
  struct TCase {
    const char* Program;
    const char* Name;
    std::vector<std::string> HelpTexts;
  };
  // The help texts are searched for one by one, so their order and the words between them may
  // change without breaking the test.
  const TCase Cases[] = {
      {SKAVIX_BV_PATH,
       "SkavixBV",
       {"--version", "--help", "--screenshot <FILE>", "-C  delete", "-B  run Benchmark All",
        "-V  run Validate All", "skavix --help"}},
      {SKAVIX_CHART_PATH,
       "SkavixChart",
       {"--measure <MEASURE>", "REPORT", "IMAGE", "[WIDTH HEIGHT]", "--format json"}},
  };
  for (const TCase& Case : Cases) {
    TProgramRun Result = Start(Case.Program, {"--version"});
    EXPECT_EQ(Result.ExitCode, 0) << Case.Name << Result.Err;
    // rfind with position 0 can match only at the very start, which makes this a prefix test:
    // nothing may be printed before the name and version.
    EXPECT_EQ(Result.Out.rfind(std::string(Case.Name) + " 1.3.1 (file version 1.3.1.24)\n", 0), 0U)
        << Result.Out;
    // The leading line break requires each of these entries to begin a line of its own.
    EXPECT_NE(Result.Out.find("\nCompiler: GNU C++ "), std::string::npos) << Result.Out;
    EXPECT_NE(Result.Out.find("\nBuild settings: R- Q- O+"), std::string::npos) << Result.Out;
    EXPECT_NE(Result.Out.find("\nQt 6."), std::string::npos) << Result.Out;
    EXPECT_EQ(Result.Err, "") << "no toolkit warnings";

    Result = Start(Case.Program, {"--help"});
    EXPECT_EQ(Result.ExitCode, 0) << Case.Name << Result.Err;
    for (const std::string& Text : Case.HelpTexts) {
      EXPECT_NE(Result.Out.find(Text), std::string::npos) << Case.Name << ": " << Text << "\n"
                                                          << Result.Out;
    }
    EXPECT_EQ(Result.Err, "");
  }
  // The window's help comes before its switches: -B does not start a job.
  const TProgramRun Result = Start(SKAVIX_BV_PATH, {"-B", "--help"});
  EXPECT_EQ(Result.ExitCode, 0);
}

// A word that is no switch leaves the window open, as ever; offscreen (no
// display, or the platform named) the program first says where the window went.
TEST(QtPrograms, WithoutADisplayAnOpenWindowSaysWhereItRuns) {
  TTempDir Dir;
  // A bare name takes the variable away, while an entry with a value sets it. The loop thus covers
  // both ways to the offscreen window: no platform named, and offscreen asked for.
  const std::vector<std::string> OffscreenNamed = {"DISPLAY", "WAYLAND_DISPLAY",
                                                   "QT_QPA_PLATFORM=offscreen"};
  for (const std::vector<std::string>& Environment : {NoDisplay, OffscreenNamed}) {
    // Three near misses: a plain word, -B with two dashes, and a longer word that begins like -B.
    // None may start a job or end the program.
    TProgramProcess Window(SKAVIX_BV_PATH, {"test", "--B", "-Bench"},
                           TProgramOptions{"", Dir.Path(), Environment, 30});
    // Stops the test at once, since the calls below need a running process.
    ASSERT_TRUE(Window.Started());
    // False means the program was still running after 1.5 seconds, which is the wanted result. The
    // wait also gives it time to write the message read next.
    EXPECT_FALSE(Window.WaitFor(std::chrono::milliseconds(1500))) << Window.Err();
    EXPECT_NE(Window.Err().find("SkavixBV: no display: the window runs offscreen"),
              std::string::npos)
        << Environment.back() << ": " << Window.Err();
    EXPECT_NE(Window.Err().find("the console program is skavix"), std::string::npos);
    Window.Close();
  }
}

TEST(ChartProgram, RefusesWhatItCannotDrawWithFileAndLine) {
  TTempDir Dir;
  struct TCase {
    std::string Name;
    std::string Content;
    std::string Message;
  };
  const TCase Cases[] = {
      {"garbage.bin", std::string("\x89PNG\r\n\x1a\n\0\0", 10), "garbage.bin:1: not a report line"},
      {"empty.txt", "", "empty.txt: no benchmark lines to draw"},
      {"validation.txt",
       "[22.12.26 10:22:05] Running \"skavix\" validation version 1.3.1 with compiler settings: "
       "\"R- Q- O+\".\r\nOS: \"x\". CPU :\"y, 1.0 MHz / z\".\r\nSkavix_Ref_a\t0\tPassed\r\n\r\n",
       "validation.txt: no benchmark lines to draw (1 report lines read)"},
      {"broken.txt", "Skavix_Ref_a\t0\t300\t500\t800\nSkavix_Ref_b\t4\t300\t500\n",
       "broken.txt:2: not a report line"},
  };
  for (const TCase& Case : Cases) {
    const std::string Input = Dir.Path() + "/" + Case.Name;
    WriteFileBytes(Input, Case.Content);
    const std::string Image = Dir.Path() + "/" + Case.Name + ".png";
    const TProgramRun Result = Start(SKAVIX_CHART_PATH, {Input, Image});
    EXPECT_EQ(Result.ExitCode, 2) << Case.Name;
    // The message must begin with the program's name and the full path, so it is compared as a
    // prefix.
    EXPECT_EQ(Result.Err.rfind("SkavixChart: " + Dir.Path() + "/" + Case.Message, 0), 0U)
        << Result.Err;
    EXPECT_FALSE(std::filesystem::exists(Image)) << "no empty chart";
  }
  // A file that does not exist has its own message, but the same exit code as unreadable content.
  const TProgramRun Missing =
      Start(SKAVIX_CHART_PATH, {Dir.Path() + "/none.txt", Dir.Path() + "/x.png"});
  EXPECT_EQ(Missing.ExitCode, 2);
  EXPECT_EQ(Missing.Err.rfind("SkavixChart: cannot read " + Dir.Path() + "/none.txt", 0), 0U)
      << Missing.Err;
}

// Input without end (a device, a FIFO: the read would never finish), a file
// beyond the size limit, image sizes beyond the limits and outputs that
// cannot be written: each refused before any drawing, exit code 2, no image.
TEST(ChartProgram, RefusesEndlessInputsSizesAndOutputsBeforeDrawing) {
  TTempDir Dir;
  const std::string Report = Dir.Path() + "/report.txt";
  WriteFileBytes(Report, "Skavix_Ref_a\t0\t300\t500\t800\n");
  // Nothing ever writes to this FIFO, so a program that opened it for plain reading would hang. It
  // must look at the kind of file first.
  ASSERT_EQ(mkfifo((Dir.Path() + "/fifo").c_str(), 0600), 0);
  // resize_file works only on a file that exists, so an empty one is made first. 300U << 20U is
  // 300 MiB, above the 256 MiB in the message.
  WriteFileBytes(Dir.Path() + "/huge.txt", "");
  std::filesystem::resize_file(Dir.Path() + "/huge.txt", 300U << 20U);  // sparse: no disk used
  const std::string Png = Dir.Path() + "/chart.png";
  // Each case breaks one rule and keeps the rest valid where it can: 8001 x 600 is one pixel too
  // wide at a good height. The pair -1 -1 must be read as a size and refused as one, not taken for
  // switches. The messages are fragments, because the full text holds the temporary path.
  const struct {
    std::vector<std::string> Arguments;
    std::string Message;
  } Cases[] = {
      {{"/dev/zero", Png}, "cannot read /dev/zero: It is a device, not a plain file"},
      {{Dir.Path() + "/fifo", Png}, "It is a FIFO, not a plain file"},
      {{Dir.Path() + "/huge.txt", Png}, "huge.txt: it is larger than 256 MiB"},
      {{Report, Png, "100000", "100000"},
       "the size must be 200 to 8000 pixels wide and 150 to 8000 high, not 100000 x 100000"},
      {{Report, Png, "-1", "-1"}, "the size must be 200 to 8000 pixels wide"},
      {{Report, Png, "8001", "600"}, "not 8001 x 600"},
      {{Report, Dir.Path() + "/missing/chart.png"},
       "missing/chart.png\". No such file or directory"},
      {{Report, Dir.Path() + "/chart.xyz"}, "chart.xyz: no image kind .xyz (.png or .svg)"},
  };
  for (const auto& Case : Cases) {
    const TProgramRun Result = Start(SKAVIX_CHART_PATH, Case.Arguments);
    EXPECT_EQ(Result.ExitCode, 2) << Case.Message << "\n" << Result.Err;
    EXPECT_EQ(Result.Err.rfind("SkavixChart: ", 0), 0U) << Result.Err;
    EXPECT_NE(Result.Err.find(Case.Message), std::string::npos) << Result.Err;
    // Qt prints QPainter warnings when painting on an unusable image; their absence shows that the
    // refusal came before any drawing.
    EXPECT_EQ(Result.Err.find("QPainter"), std::string::npos) << Result.Err;
  }
  // Most cases name this same image, so one check after the loop covers them together.
  EXPECT_FALSE(std::filesystem::exists(Png));
  EXPECT_FALSE(std::filesystem::exists(Dir.Path() + "/chart.xyz"));
}

// How many pixels of each copy's colour an image holds: the bars' areas.
std::map<QRgb, long long> CopyColourPixels(const QImage& Image) {
  // These must equal the colours the chart gives copies a to d; after a change of palette nothing
  // would be counted.
  const QRgb Copies[] = {QColor(31, 119, 180).rgb(), QColor(255, 127, 14).rgb(),
                         QColor(44, 160, 44).rgb(), QColor(148, 103, 189).rgb()};
  std::map<QRgb, long long> Count;
  for (int Y = 0; Y < Image.height(); ++Y) {
    for (int X = 0; X < Image.width(); ++X) {
      // Forces full opacity, as QColor::rgb() gives it, so only red, green and blue decide. The
      // match is exact: blended pixels on smoothed edges are left out.
      const QRgb Pixel = Image.pixel(X, Y) | 0xFF000000U;
      for (const QRgb Copy : Copies) {
        // The entry is created by the first match, so a colour missing from the image has no key
        // at all. The size of the map is then the number of copies drawn.
        if (Pixel == Copy) ++Count[Copy];
      }
    }
  }
  return Count;
}

// Draws the same four results from a report block and from JSON, then a third input with one lower
// bar, and compares the coloured areas in the images.
TEST(ChartProgram, JsonAndReportTextDrawTheSameBarsWithoutWarnings) {
  TTempDir Dir;
  WriteFileBytes(Dir.Path() + "/block.txt",
                 "[22.12.26 10:22:05] Running \"skavix\" benchmark version 1.3.1 with compiler "
                 "settings: \"R- Q- O+\".\r\n"
                 "OS: \"Linux\". CPU :\"AMD EPYC (AuthenticAMD), 2445.0 MHz, 8 logical CPUs / AMD "
                 "MMX\".\r\n"
                 "Skavix_MVR_Pas_19_b\t8\t100\t150\t250\r\n"
                 "Skavix_MVR_Pas_19_a\t0\t120\t140\t260\r\n"
                 "Skavix_Ref_a\t0\t300\t500\t800\r\n"
                 "Skavix_Ref_c\t8\t310\t480\t790\r\n\r\n");
  WriteFileBytes(
      Dir.Path() + "/run.json",
      R"({"context": {"processor": "AMD EPYC (AuthenticAMD), 2445.0 MHz", "date_time": "2026-12-22T10:22:05+0000"},
 "job": "benchmark", "records": [
 {"name": "Skavix_MVR_Pas_19_b", "align": "8", "subbench1": 100, "subbench2": 150, "total": 250, "verdict": "Passed"},
 {"name": "Skavix_MVR_Pas_19_a", "align": "0", "subbench1": 120, "subbench2": 140, "total": 260, "verdict": "Passed"},
 {"name": "Skavix_Ref_a", "align": "0", "subbench1": 300, "subbench2": 500, "total": 800, "verdict": "Passed"},
 {"name": "Skavix_Ref_c", "align": "8", "subbench1": 310, "subbench2": 480, "total": 790, "verdict": "Passed"}]})");
  // One bar lower: the count must see it.
  WriteFileBytes(Dir.Path() + "/lower.txt",
                 "Skavix_MVR_Pas_19_b\t8\t100\t150\t250\nSkavix_MVR_Pas_19_a\t0\t120\t140\t260\n"
                 "Skavix_Ref_a\t0\t300\t100\t400\nSkavix_Ref_c\t8\t310\t480\t790\n");
  std::vector<std::map<QRgb, long long>> Areas;
  for (const char* Input : {"block.txt", "run.json", "lower.txt"}) {
    const std::string Image = Dir.Path() + "/" + Input + ".png";
    const TProgramRun Result =
        Start(SKAVIX_CHART_PATH, {Dir.Path() + "/" + Input, Image, "800", "500"});
    // Ends the test on failure, because the comparisons below index Areas by input and need all
    // three entries.
    ASSERT_EQ(Result.ExitCode, 0) << Result.Err;
    EXPECT_EQ(Result.Err, "") << "no toolkit warnings";
    const QImage Png(QString::fromStdString(Image));
    ASSERT_EQ(Png.size(), QSize(800, 500));
    Areas.push_back(CopyColourPixels(Png));
  }
  ASSERT_EQ(Areas[0].size(), 3U);  // bars and legend of copies a to c; no copy d
  // Equal maps mean the same colours with the same pixel counts, so the two input formats must
  // agree to the pixel.
  EXPECT_EQ(Areas[0], Areas[1]);
  const QRgb CopyA = QColor(31, 119, 180).rgb();
  // Ref_a falls from 800 to 400. Under the axis rule checked in ChartFormTest the top would also
  // fall, from 900 to 800, and make the other bar of copy a taller. Together the two go from
  // 1060/900, about 1.18 axis heights, to 660/800, about 0.83, so the area still shrinks.
  EXPECT_LT(Areas[2][CopyA], Areas[0][CopyA]);
}

TEST(ChartProgram, OptionsThatDoNotFitTheInputAreRefused) {
  TTempDir Dir;
  WriteFileBytes(Dir.Path() + "/report.txt", "Skavix_Ref_a\t0\t300\t500\t800\n");
  // A sweep with an empty list is enough: the refusal expected is about the option, not about the
  // missing curves.
  WriteFileBytes(Dir.Path() + "/sweep.json", R"({"job": "sweep", "sweeps": []})");
  const std::string Report = Dir.Path() + "/report.txt";
  const std::string Sweep = Dir.Path() + "/sweep.json";
  struct TCase {
    std::vector<std::string> Arguments;
    const char* Message;
  };
  // Each option is valid in itself but belongs to another kind of input, so the program must know
  // what the file holds before it can judge the option.
  const TCase Cases[] = {
      {{Report, "--algorithm", "Skavix_Ref"}, "--algorithm needs a sweep"},
      {{Sweep, "--measure", "subbench2"}, "--measure does not fit a sweep"},
      {{Sweep, "--cost", Report}, "--cost needs a precise run"},
  };
  for (const TCase& Case : Cases) {
    std::vector<std::string> Arguments = Case.Arguments;
    // The image path goes in right after the input, which keeps the two positional arguments ahead
    // of the option and its value. Arguments is a copy because the case is const.
    Arguments.insert(Arguments.begin() + 1, Dir.Path() + "/x.png");
    const TProgramRun Result = Start(SKAVIX_CHART_PATH, Arguments);
    EXPECT_EQ(Result.ExitCode, 2) << Case.Message;
    EXPECT_NE(Result.Err.find(Case.Message), std::string::npos) << Result.Err;
    EXPECT_FALSE(std::filesystem::exists(Dir.Path() + "/x.png"));
  }
}

}  // namespace

// What the console tells its user besides the results: the progress bar,
// the rows as candidates finish, the closing summary, --help and --version.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "SkavixProgram.h"
#include "measurement/Registry.h"
#include "reporting/ConsoleTable.h"
#include "reporting/ConsoleView.h"
#include "reporting/PlainProgress.h"
#include "support/RunProgram.h"

namespace {

TEST(ConsoleProgress, TheBarFitsTheWidthAndDropsWhatDoesNotFit) {
  struct TCase {
    int Columns;
    int Done;
    double Elapsed;
    std::string Expected;
  };
  const std::string Name = "Skavix_MVR_Pas_16_a";
  const std::string Status = "Running Validate17";
  const TCase Cases[] = {
      // Nothing finished yet: no estimate.
      {80, 0, 3.0,
       "validate 0/73 [....................] 0:03 Skavix_MVR_Pas_16_a Running Validate1"},
      // 10 of 73 in 50 s: 63 more at 5 s each.
      {80, 10, 50.0,
       "validate 10/73 [##..................] 0:50 ETA 5:15 Skavix_MVR_Pas_16_a Running"},
      // Narrow: the bar is shorter, the candidate is cut.
      {50, 10, 50.0, "validate 10/73 [#...........] 0:50 ETA 5:15 Skavi"},
      // Too narrow for the bar: count and times alone.
      {30, 10, 50.0, "validate 10/73 0:50 ETA 5:15"},
      {12, 10, 50.0, "validate 10"},
      // Done: a full bar, no estimate, hours shown past an hour.
      {100, 73, 3725.0,
       "validate 73/73 [#########################] 1:02:05 Skavix_MVR_Pas_16_a Running Validate17"},
  };
  for (const TCase& Case : Cases) {
    const std::string Text = TConsoleView::ProgressText("validate", Case.Done, 73, Name, Status,
                                                        Case.Elapsed, Case.Columns);
    EXPECT_EQ(Text, Case.Expected) << Case.Columns;
    EXPECT_LE(Text.size(), static_cast<std::size_t>(Case.Columns - 1));
  }
}

TEST(ConsoleProgress, WithoutATerminalEachCandidateGetsOneLineThenTheSummary) {
  TTempDir Dir;
  const TProgramRun Run =
      Skavix({"validate", "--filter", "^Skavix_MVR_Pas_21_[ab]$", "--show-errors"}, Dir.Path());
  ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
  const std::vector<std::string> Lines = LinesOf(Run.Err);
  ASSERT_EQ(Lines.size(), 4U) << Run.Err;
  EXPECT_TRUE(std::regex_match(
      Lines[0], std::regex(R"(\[1/2 0:\d\d, ETA 0:\d\d\] Skavix_MVR_Pas_21_b\t8\tPassed)")))
      << Lines[0];
  EXPECT_TRUE(
      std::regex_match(Lines[1], std::regex(R"(\[2/2 0:\d\d\] Skavix_MVR_Pas_21_a\t0\tPassed)")))
      << Lines[1];
  EXPECT_TRUE(std::regex_match(
      Lines[2],
      std::regex(R"(validate: 2 candidates, 2 passed, 0 failed, in 0:\d\d \(\d+\.\d s\))")))
      << Lines[2];
  EXPECT_EQ(Lines[3], "results file: none written (a run over --filter writes none)");
  EXPECT_EQ(Run.Err.find('\r'), std::string::npos) << "no bar without a terminal";
  // Standard output holds the report alone, as before.
  EXPECT_EQ(Run.Out, "Skavix_MVR_Pas_21_b\t8\tPassed\nSkavix_MVR_Pas_21_a\t0\tPassed\n");
}

// What a stream received, read back from its start.
std::string ContentOf(std::FILE* Stream) {
  std::rewind(Stream);
  std::string Text;
  for (int C = std::fgetc(Stream); C != EOF; C = std::fgetc(Stream)) Text += static_cast<char>(C);
  return Text;
}

TEST(ConsoleProgress, PlainLinesComeAtMostEveryTenSecondsAndTheCloseNamesTheOutput) {
  using TClock = TPlainProgress::TClock;
  const TClock::time_point Start{};
  double Now = 0.0;
  const auto Clock = [&Start, &Now] {
    return Start + std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(Now));
  };
  for (const bool Lines : {true, false}) {
    std::FILE* Stream = std::tmpfile();
    ASSERT_NE(Stream, nullptr);
    Now = 0.0;
    TPlainProgress Progress("precise", Lines, Stream, 10.0, Clock);
    // At 9.9 s too early; at 10 s due; 15 s is 5 s after it; 20 s due again.
    for (const double At : {0.0, 9.9, 10.0, 15.0, 20.0}) {
      Now = At;
      Progress.Update("round " + std::to_string(static_cast<int>(At)));
    }
    Now = 72.5;
    Progress.Close(TPlainProgress::WrittenText("run.json", "json"));
    const std::string Expected = std::string(Lines ? "precise: 0:10, round 10\n"
                                                     "precise: 0:20, round 20\n"
                                                   : "") +
                                 "precise: done in 1:12 (72.5 s), wrote run.json (json)\n";
    EXPECT_EQ(ContentOf(Stream), Expected);
    std::fclose(Stream);
  }
  EXPECT_EQ(TPlainProgress::WrittenText("", "console"), "standard output (console table)");
}

// The longest line of Text.
std::size_t LongestLine(const std::string& Text) {
  std::size_t Longest = 0;
  std::istringstream Lines(Text);
  for (std::string Line; std::getline(Lines, Line);)
    Longest = std::max(Longest, DisplayWidth(Line));
  return Longest;
}

TEST(ConsoleTables, FitTheWidthByNarrowerHeadingsThenByWrappingRows) {
  const std::vector<std::string> Header = {"Name", "Digit", "SubBench1 ns/call [95% CI]", "n"};
  const std::vector<std::vector<std::string>> Rows = {
      {"Skavix_MVR_Pas_21_a", "0", "6.876 [6.867, 6.891]", "431"},
      {"Baseline_SSE2", "C", "failed: access violation"},
      {"  a note under the row, as wide as it needs"},
  };
  TTableLayout Layout;
  Layout.RightAligned = {false, false, false, true};
  Layout.NamePrefix = "Skavix_";
  struct TCase {
    int Width;
    std::string Expected;
  };
  const TCase Cases[] = {
      // No limit, or room enough: one line per row, as a file gets it.
      {0,
       "Name                 Digit  SubBench1 ns/call [95% CI]    n\n"
       "Skavix_MVR_Pas_21_a  0      6.876 [6.867, 6.891]        431\n"
       "Baseline_SSE2        C      failed: access violation\n"
       "  a note under the row, as wide as it needs\n"},
      // Narrower: the prefix goes (said once), the heading takes two lines.
      {52,
       "(names without their prefix Skavix_)\n"
       "                      SubBench1 ns/call\n"
       "Name           Digit  [95% CI]                    n\n"
       "MVR_Pas_21_a   0      6.876 [6.867, 6.891]      431\n"
       "Baseline_SSE2  C      failed: access violation\n"
       "  a note under the row, as wide as it needs\n"},
      // Narrower still: each row wraps by design, its columns at one place,
      // a continuation with nothing in it left out.
      {40,
       "(names without their prefix Skavix_)\n"
       "Name           Digit\n"
       "    SubBench1 ns/call\n"
       "    [95% CI]                    n\n"
       "MVR_Pas_21_a   0\n"
       "    6.876 [6.867, 6.891]      431\n"
       "Baseline_SSE2  C\n"
       "    failed: access violation\n"
       "  a note under the row, as wide as it\n"
       "      needs\n"},
  };
  for (const TCase& Case : Cases) {
    const std::string Table = FitTable(Header, Rows, Layout, Case.Width);
    EXPECT_EQ(Table, Case.Expected) << "width " << Case.Width << "\n" << Table;
    if (Case.Width > 0) {
      EXPECT_LE(LongestLine(Table), static_cast<std::size_t>(Case.Width));
    }
  }
  // Prose breaks between words, continuations further in than the line.
  EXPECT_EQ(FitProse("  one two three four\nfive\n", 16), "  one two three\n    four\nfive\n");
  EXPECT_EQ(FitProse("one two three", 0), "one two three");
  // The spacing within a piece stays; a bracketed group is not broken.
  EXPECT_EQ(FitProse("  ab  cd    ef [1, 2]\n", 16), "  ab  cd    ef\n    [1, 2]\n");
  EXPECT_EQ(FitProse("ab [1, 2, 3, 4]", 10), "ab\n  [1, 2, 3, 4]");
}

TEST(ConsoleProgress, AlignCheckSaysWhyItWritesNoFileAndPrintsNoRows) {
  const TProgramRun Run = Skavix({"align-check"});
  ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
  const std::vector<std::string> Lines = LinesOf(Run.Err);
  ASSERT_EQ(Lines.size(), 2U) << Run.Err;
  // It lists the copies and says what it found; nothing passes or fails.
  EXPECT_EQ(
      Lines[0].rfind(
          "align-check: " + std::to_string(CandidateCount) + " candidates listed, in 0:00", 0),
      0U)
      << Lines[0];
  EXPECT_NE(Lines[0].find("; found an alignment clash: copies of Skavix_MVR_Pas_"),
            std::string::npos)
      << Lines[0];
  EXPECT_EQ(Lines[1], "results file: none written (align-check writes no results file)");
}

TEST(ConsoleHelp, EveryCommandNamesItsValuesInOneStyleAndGivesAnExample) {
  const std::vector<std::vector<std::string>> Commands = {
      {"list"},       {"validate"},      {"benchmark"},  {"align-check"},  {"test-case"},
      {"sysinfo"},    {"search"},        {"verify"},     {"sweep"},        {"cost"},
      {"precise"},    {"compare"},       {"db"},         {"db", "import"}, {"db", "compare"},
      {"completion"}, {"db", "history"}, {"db", "check"}};
  for (std::vector<std::string> Command : Commands) {
    Command.emplace_back("--help");
    const TProgramRun Run = Skavix(Command);
    EXPECT_EQ(Run.ExitCode, 0) << Command[0] << Run.Err;
    EXPECT_NE(Run.Out.find("\nExample:\n  skavix " + Command[0]), std::string::npos) << Run.Out;
    // The parser's own type names, checks and exclusions make way for the
    // value's name and words; the help says what it means, not where to read it.
    for (const char* Foreign :
         {" TEXT", " UINT", " FLOAT", " INT", ":{", " in [", "Excludes:", "see README"}) {
      EXPECT_EQ(Run.Out.find(Foreign), std::string::npos) << Foreign << "\n" << Run.Out;
    }
    for (const std::string& Line : LinesOf(Run.Out)) {
      EXPECT_LE(Line.size(), 100U) << Line;
      // Every option that takes a value says its default.
      if (Line.find("--output FILE") != std::string::npos ||
          Line.find("--filter REGEX") != std::string::npos) {
        EXPECT_NE(Run.Out.find("default", Run.Out.find(Line)), std::string::npos) << Line;
      }
    }
  }
  const TProgramRun Sweep = Skavix({"sweep", "--help"});
  EXPECT_NE(Sweep.Out.find("--budget SECONDS"), std::string::npos) << Sweep.Out;
  EXPECT_NE(Sweep.Out.find("(default: 120)"), std::string::npos) << Sweep.Out;
  // A word that is no command is named, with the commands there are.
  for (const std::vector<std::string>& Arguments :
       {std::vector<std::string>{"frobnicate"}, std::vector<std::string>{}}) {
    const TProgramRun Run = Skavix(Arguments);
    EXPECT_EQ(Run.ExitCode, 2);
    EXPECT_NE(Run.Err.find("the commands are list, validate, benchmark"), std::string::npos)
        << Run.Err;
    EXPECT_EQ(Run.Err.find("check-loaded"), std::string::npos) << "a hidden command: " << Run.Err;
    if (!Arguments.empty()) {
      EXPECT_NE(Run.Err.find("unknown command \"frobnicate\""), std::string::npos) << Run.Err;
    }
  }
}

TEST(ConsoleHelp, VersionAndHelpExitAtOnceWithTheirTexts) {
  TProgramRun Run = Skavix({"--version"});
  EXPECT_EQ(Run.ExitCode, 0) << Run.Err;
  const std::vector<std::string> Version = LinesOf(Run.Out);
  ASSERT_EQ(Version.size(), 3U) << Run.Out;
  EXPECT_EQ(Version[0], "skavix 1.3.1 (file version 1.3.1.24)");
  EXPECT_EQ(Version[1].rfind("Compiler: GNU C++ ", 0), 0U) << Version[1];
  EXPECT_EQ(Version[2].rfind("Build settings: R- Q- O+", 0), 0U) << Version[2];

  Run = Skavix({"benchmark", "--help"});
  EXPECT_EQ(Run.ExitCode, 0) << Run.Err;
  for (const char* Text :
       {"--filter REGEX", "--repetitions N", "--output FILE", "times its scale", "halves to even",
        "SubBench1: scale 2650, 3280000 calls a run; one unit = 0.1150 ns per call",
        "SubBench2: scale 1340, 581000 calls a run; one unit = 1.2845 ns per call",
        "repeat spread"}) {
    EXPECT_NE(Run.Out.find(Text), std::string::npos) << Text << "\n" << Run.Out;
  }
  // Only validation shows validation failures.
  EXPECT_EQ(Run.Out.find("--show-errors"), std::string::npos) << Run.Out;
  Run = Skavix({"validate", "--help"});
  EXPECT_NE(Run.Out.find("--show-errors"), std::string::npos) << Run.Out;
  Run = Skavix({"search", "--help"});
  for (const char* Text : {"--batch FILE", "--candidate NAME", "--filter REGEX"}) {
    EXPECT_NE(Run.Out.find(Text), std::string::npos) << Text << "\n" << Run.Out;
  }
}

// The completion that `skavix completion bash` prints, run in a real bash:
// what it offers after the words typed so far.
TEST(ConsoleHelp, BashCompletionOffersTheCommandsOptionsAndValuesThereAre) {
  TTempDir Dir;
  const TProgramRun Script = Skavix({"completion", "bash"});
  ASSERT_EQ(Script.ExitCode, 0) << Script.Err;
  WriteFileBytes(Dir.Path() + "/skavix.bash", Script.Out);
  struct TCase {
    std::string Words;  // after "skavix", the last one being completed
    std::vector<std::string> Offered;
    std::vector<std::string> NotOffered;
  };
  const TCase Cases[] = {
      {"", {"list", "validate", "db", "completion"}, {"check-loaded", "--filter"}},
      {"db ", {"import", "machines", "runs", "compare", "report"}, {"list"}},
      {"db compare --", {"--base", "--head", "--alpha", "--db"}, {"--load"}},
      {"benchmark --re", {"--repetitions"}, {"--filter"}},
      {"benchmark --format ", {"console", "csv", "json"}, {"markdown"}},
      {"precise --format m", {"markdown"}, {"csv"}},
      {"compare --pair a --", {"--relative-to"}, {}},
  };
  for (const TCase& Case : Cases) {
    // The words as bash splits the line, with an empty last word after a space.
    const std::string Line = "skavix " + Case.Words;
    const std::string Shell =
        "source skavix.bash; compopt() { :; }; read -ra COMP_WORDS <<<'" + Line + "'; " +
        (Line.back() == ' ' ? "COMP_WORDS+=(''); " : "") +
        "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _skavix; printf '%s\\n' \"${COMPREPLY[@]}\"";
    const TProgramRun Run =
        RunProgram("/bin/bash", {"-c", Shell}, TProgramOptions{"", Dir.Path(), {}, 60});
    ASSERT_EQ(Run.ExitCode, 0) << Case.Words << Run.Err;
    const std::vector<std::string> Offered = LinesOf(Run.Out);
    for (const std::string& Word : Case.Offered) {
      EXPECT_NE(std::find(Offered.begin(), Offered.end(), Word), Offered.end())
          << "'" << Case.Words << "' should offer " << Word << ":\n"
          << Run.Out;
    }
    for (const std::string& Word : Case.NotOffered) {
      EXPECT_EQ(std::find(Offered.begin(), Offered.end(), Word), Offered.end())
          << "'" << Case.Words << "' offers " << Word;
    }
  }
}

// What a 100-column terminal shows: every line of every table and listing
// within its width (tabs stop at every eighth column).
TEST(ConsoleWidth, EveryTableAndListingFitsAHundredColumnTerminal) {
  TTempDir Dir;
  ASSERT_EQ(Skavix({"db", "import", Fixtures + "/precise.json", Fixtures + "/precise-slower.json",
                    Fixtures + "/SkaviX_1.3.1_Benchmark_Blended_SSE2_AMD_F25_M1.txt",
                    Fixtures + "/SkaviX_1.3.1_Benchmark_Blended_SSE2_AMD_F26_M68.txt",
                    Fixtures + "/SkaviX_1.3.1_Validation_Blended_SSE2_AMD_F25_M1.txt"},
                   Dir.Path())
                .ExitCode,
            0);
  const std::string Precise = Fixtures + "/precise.json";
  const std::vector<std::vector<std::string>> Commands = {
      {"sysinfo"},
      {"list", "--baselines", "--offsets"},
      {"validate", "--filter", "^Skavix_MVR_Pas_21_a$|^fx_read_null$", "--baselines", "--no-file",
       "--load", std::string(SKAVIX_FIXTURES_DIR) + "/misbehaving.so"},
      {"db", "machines"},
      {"db", "runs"},
      {"db", "compare", "--base", "run:3", "--head", "run:4"},
      {"db", "compare", "--base", "run:1", "--head", "run:2"},
      {"compare", Precise, Fixtures + "/precise-slower.json"},
      {"compare", Precise, "--pair", "Skavix_MVR_Pas_21_a", "Skavix_WPN_IA32_1_a"},
      {"verify", "--load", std::string(SKAVIX_FIXTURES_DIR) + "/subtle.so", "--filter", "^fx_",
       "--cases", "2000"},
  };
  // The widest the line reaches on the screen: a carriage return goes back
  // to its start (the progress bar), an escape sequence takes no room.
  const auto Shown = [](const std::string& Line) {
    std::size_t Column = 0;
    std::size_t Widest = 0;
    bool Escape = false;
    for (const char C : Line) {
      if (Escape) {
        Escape = !std::isalpha(static_cast<unsigned char>(C));
        continue;
      }
      if (C == '\033') {
        Escape = true;
      } else if (C == '\r') {
        Column = 0;
      } else {
        Column = C == '\t' ? (Column / 8 + 1) * 8
                           : Column + ((static_cast<unsigned char>(C) & 0xC0U) != 0x80U ? 1 : 0);
      }
      Widest = std::max(Widest, Column);
    }
    return Widest;
  };
  for (const std::vector<std::string>& Command : Commands) {
    TProgramOptions Options{"", Dir.Path(), {"LC_ALL=C"}, 120};
    Options.TerminalColumns = 100;
    const TProgramRun Run = RunProgram(SKAVIX_CLI_PATH, Command, Options);
    // 4: compared and undecided (benchmark scores alone decide nothing).
    EXPECT_TRUE(Run.ExitCode <= 1 || Run.ExitCode == 4)
        << Command[0] << " " << Command[1] << " " << Run.ExitCode << Run.Out;
    EXPECT_GT(LinesOf(Run.Out).size(), 2U) << Command[0] << Run.Out;
    for (const std::string& Line : LinesOf(Run.Out)) {
      EXPECT_LE(Shown(Line), 100U) << Command[0] << " " << Command[1] << ":\n" << Line;
    }
  }
}

// At a terminal the bar counts every subject the job times, names the one
// that runs (a baseline and a loaded routine too) and is gone before the
// table starts.
TEST(ConsoleProgress, TheBarNamesEverySubjectAndLeavesBeforeTheTable) {
  TTempDir Dir;
  TProgramOptions Options{"", Dir.Path(), {"LC_ALL=C"}, 300};
  Options.TerminalColumns = 100;
  const TProgramRun Run =
      RunProgram(SKAVIX_CLI_PATH,
                 {"benchmark", "--filter", "^Skavix_MVR_Pas_21_a$|^fx_plain$", "--baselines",
                  "--no-file", "--load", std::string(SKAVIX_FIXTURES_DIR) + "/good.so"},
                 Options);
  ASSERT_EQ(Run.ExitCode, 0) << Run.Out;
  const std::size_t Subjects = 1 + 4 + 1;  // the candidate, the baselines, the loaded routine
  for (const std::string Name :
       {"Skavix_MVR_Pas_21_a", "Baseline_strcasestr", "Baseline_SSE2", "fx_plain"}) {
    EXPECT_TRUE(std::regex_search(
        Run.Out, std::regex("\rbenchmark [0-9]/" + std::to_string(Subjects) +
                            " \\[[#.]+\\] [0-9:]+( ETA [0-9:]+)? " + Name + "( |\033)")))
        << Name << "\n"
        << Run.Out;
  }
  const std::size_t Table = Run.Out.find("Function Name");
  ASSERT_NE(Table, std::string::npos) << Run.Out;
  EXPECT_TRUE(Run.Out.compare(Table - 4, 4, "\r\033[K") == 0 || Run.Out[Table - 1] == '\n')
      << Run.Out.substr(Table - 60, 80);
}

// Two copies once each: an alignment spread and no repeat spread.
TEST(ConsoleAnalyses, BenchmarkCarriesTheSpreadsInCsvAndOnStandardError) {
  TTempDir Dir;
  const TProgramRun Run =
      Skavix({"benchmark", "--filter", "^Skavix_MVR_Pas_21_[ab]$", "--format", "csv"}, Dir.Path());
  ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
  const std::vector<std::string> Out = LinesOf(Run.Out);
  ASSERT_EQ(Out.size(), 7U) << Run.Out;
  EXPECT_EQ(Out[0], "name,align,subbench1,subbench2,total,kind");
  EXPECT_EQ(Out[3], "");
  EXPECT_EQ(Out[4],
            "analysis,first_name,second_name,first_value,second_value,spread_percent,verdict");
  EXPECT_EQ(Out[5], "repeat_spread,,,,,,");
  EXPECT_NE(Run.Err.find("largest repeat spread: none"), std::string::npos) << Run.Err;
  // The sorted table, the faster copy first.
  std::vector<std::string> Names;
  std::vector<std::string> Totals;
  for (const std::string& Line : {Out[1], Out[2]}) {
    std::smatch Row;
    ASSERT_TRUE(std::regex_match(
        Line, Row, std::regex(R"((Skavix_MVR_Pas_21_[ab]),[0-9a-f],\d+,\d+,(\d+),candidate)")))
        << Line;
    Names.push_back(Row[1].str());
    Totals.push_back(Row[2].str());
  }
  EXPECT_NE(Names[0], Names[1]);
  const double A = std::stod(Totals[0]);
  const double B = std::stod(Totals[1]);
  EXPECT_LE(A, B);
  // Which copy is faster, and by how much, is the machine's to say; a busy one
  // can even time both alike, and a spread of 0 is never shown.
  if (A == B) {
    EXPECT_EQ(Out[6], "alignment_spread,,,,,,");
    EXPECT_NE(Run.Err.find("largest alignment spread: none"), std::string::npos) << Run.Err;
  } else {
    // The spread of the two totals, with one decimal (a spread halfway between
    // two tenths may go either way).
    std::smatch Row;
    ASSERT_TRUE(std::regex_match(
        Out[6], Row, std::regex(R"(alignment_spread,([^,]*,[^,]*,[^,]*,[^,]*),(\d+\.\d),)")))
        << Out[6];
    EXPECT_EQ(Row[1].str(), Names[0] + ',' + Names[1] + ',' + Totals[0] + ',' + Totals[1]);
    const std::string Spread = Row[2].str();
    EXPECT_NEAR(std::stod(Spread), 100.0 * (B - A) / ((A + B) / 2), 0.05 + 1e-9) << Out[6];
    EXPECT_NE(Run.Err.find("largest alignment spread: " + Spread + " %, " + Names[0] + ' ' +
                           Totals[0] + " against " + Names[1] + ' ' + Totals[1]),
              std::string::npos)
        << Run.Err;
  }
  EXPECT_NE(Run.Err.find("benchmark: 2 candidates, 2 with scores, 0 failed"), std::string::npos)
      << Run.Err;
}

}  // namespace

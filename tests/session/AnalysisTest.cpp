// The spread analyses of the report and Align Check: reading lines back, the
// spread and its grading, the tie rules, and the clash of address digits.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "measurement/Registry.h"
#include "platform/UserLocale.h"
#include "session/Analysis.h"
#include "session/SkavixCore.h"
#include "support/FakeCounter.h"
#include "support/FakeView.h"

namespace {

TEST(ReportLineFields, CharPosAndTheFieldsOfALine) {
  EXPECT_EQ(CharPos('\t', ""), 0);
  EXPECT_EQ(CharPos('\t', "abc"), 0);
  EXPECT_EQ(CharPos('\t', "\tabc"), 1);
  EXPECT_EQ(CharPos('b', "abcb"), 2);
  EXPECT_EQ(CharPos('\0', std::string_view("a\0b", 3)), 2);

  const std::string Line = "Skavix_Ref_a\t0\t123\t456\t579";
  EXPECT_EQ(LineName(Line), "Skavix_Ref_a");
  EXPECT_EQ(BaseName(LineName(Line)), "Skavix_Ref");
  EXPECT_EQ(LastField(Line), "579");
  EXPECT_EQ(ValueText("X_a\t0\t1\t2\t123456"), "12345");
  EXPECT_EQ(ValueText("X_a\tPassed"), "Passe");
  EXPECT_EQ(BaseName("a"), "");
}

TEST(ReportLineFields, TextToFloatReadsNumbersOnly) {
  struct TCase {
    const char* Text;
    std::optional<double> Value;
  };
  const std::vector<TCase> Cases = {
      {"12345", 12345.0},
      {"0", 0.0},
      {" 42 ", 42.0},
      {"-5", -5.0},
      {"1.5", 1.5},
      {".5", 0.5},
      {"2.", 2.0},
      {"1e3", 1000.0},
      {"", std::nullopt},
      {"A", std::nullopt},
      {"Passe", std::nullopt},
      {"Faile", std::nullopt},
      {"1,5", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"0x1A", std::nullopt},
      {"1e", std::nullopt},
      {"-", std::nullopt},
      {"1 2", std::nullopt},
      {"1e999", std::nullopt},
  };
  for (const TCase& Case : Cases) EXPECT_EQ(TextToFloat(Case.Text), Case.Value) << Case.Text;
}

class AnalysisTest : public ::testing::Test {
 protected:
  void SetUp() override { Core.FormCreate(); }
  void TearDown() override { CurrentCandidate = CandidateTable[0].Function; }

  void Fill(const std::vector<std::string>& Lines) {
    Core.Jobs().Report().Clear();
    for (const std::string& Line : Lines) Core.Jobs().Report().Add(Line);
  }
  std::string Text(TEditBoxId Edit) const { return Core.State().Edit(Edit).Text; }
  std::optional<TColor> Color(TEditBoxId Edit) const { return Core.State().Edit(Edit).Color; }

  TFakeView View;
  TSkavixCore Core{View};
};

std::string Line(const std::string& Name, const std::string& Total) {
  return Name + "\t0\t1\t1\t" + Total;
}

TEST_F(AnalysisTest, RepeatSpreadGradesTheLargestSpreadOfOneCandidate) {
  struct TCase {
    const char* A;
    const char* B;
    const char* Shown;
    TColor Grade;
  };
  const std::vector<TCase> Cases = {
      {"1000", "1100", "9.5", RedColor},     // 100 * 100 / 1050 = 9.52
      {"1000", "1015", "1.5", GreenColor},   // 1.49
      {"1000", "1020", "2.0", GreenColor},   // 1.98
      {"1000", "1030", "3.0", YellowColor},  // 2.96
      {"1000", "1050", "4.9", YellowColor},  // 4.88
      {"1000", "1060", "5.8", RedColor},     // 5.83
      // At the grade boundaries: exactly 2.0 and 5.0 keep the lower grade,
      // just above them (shown rounded to the boundary) the next one.
      {"101", "99", "2.0", GreenColor},       // 100 * 2 / 100 = 2.0
      {"10101", "9899", "2.0", YellowColor},  // 2.02
      {"1025", "975", "5.0", YellowColor},    // 100 * 50 / 1000 = 5.0
      {"10251", "9749", "5.0", RedColor},     // 5.02
      {"1000", "1000", "0.0", GreenColor},
      {"123456", "12345", "0.0", GreenColor},  // six digits are read as five
      {"9999", "9999", "0.0", GreenColor},
  };
  for (const TCase& Case : Cases) {
    Fill({Line("Skavix_Ref_a", Case.A), Line("Other_a", "1"), Line("Skavix_Ref_a", Case.B)});
    const int Repaints = View.Repaints;
    Core.Jobs().AnalyseRepeatSpread();
    EXPECT_EQ(Text(TEditBoxId::MaxSpreadBenchPercentageEdit), Case.Shown)
        << Case.A << " " << Case.B;
    EXPECT_EQ(Color(TEditBoxId::MaxSpreadBenchPercentageEdit), Case.Grade)
        << Case.A << " " << Case.B;
    EXPECT_EQ(Text(TEditBoxId::SpreadBench1Edit), std::string(Case.A).substr(0, 5));
    EXPECT_EQ(Text(TEditBoxId::SpreadBench2Edit), Case.B);
    EXPECT_EQ(Text(TEditBoxId::FunctionNameEdit), "Skavix_Ref_a");
    EXPECT_EQ(View.Repaints - Repaints, 1);
  }
  // Failure lines of one candidate compare as 9999 and 9999.
  Fill({"X_a\tFailed\t9999\t9999\t9999", "X_a\tFailed\t9999\t9999\t9999"});
  Core.Jobs().AnalyseRepeatSpread();
  EXPECT_EQ(Text(TEditBoxId::MaxSpreadBenchPercentageEdit), "0.0");
  EXPECT_EQ(Color(TEditBoxId::MaxSpreadBenchPercentageEdit), GreenColor);

  // No pair of one name: the boxes are emptied and the colour is the form's.
  Fill({Line("X_a", "1000"), Line("X_b", "2000")});
  Core.Jobs().AnalyseRepeatSpread();
  EXPECT_EQ(Text(TEditBoxId::MaxSpreadBenchPercentageEdit), "");
  EXPECT_EQ(Text(TEditBoxId::FunctionNameEdit), "");
  EXPECT_EQ(Color(TEditBoxId::MaxSpreadBenchPercentageEdit), std::nullopt);

  // Fewer than two lines: nothing changes.
  Fill({Line("X_a", "1000"), Line("X_a", "1100")});
  Core.Jobs().AnalyseRepeatSpread();
  Fill({Line("Y_a", "1")});
  Core.Jobs().AnalyseRepeatSpread();
  EXPECT_EQ(Text(TEditBoxId::FunctionNameEdit), "X_a");
  EXPECT_EQ(Color(TEditBoxId::MaxSpreadBenchPercentageEdit), RedColor);
}

// Makes a locale whose decimal separator is a comma the user's numeric
// locale in the environment, as a user's regional settings would, for its
// lifetime; Loaded is false if this system cannot build one.
class TCommaDecimalSeparator {
 public:
  TCommaDecimalSeparator() {
    if (mkdtemp(Dir) == nullptr) return;
    const std::string Source = std::string(Dir) + "/comma.def";
    std::ofstream(Source) << "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\n"
                             "grouping 3;3\nEND LC_NUMERIC\n";
    const std::string Command =
        "localedef -c -i " + Source + " -f ANSI_X3.4-1968 " + Dir + "/comma >/dev/null 2>&1";
    if (std::system(Command.c_str()) == -1) return;
    for (const char* Name : {"LOCPATH", "LC_ALL", "LC_NUMERIC"}) {
      if (const char* Value = std::getenv(Name)) Saved.emplace_back(Name, Value);
    }
    setenv("LOCPATH", Dir, 1);
    unsetenv("LC_ALL");
    setenv("LC_NUMERIC", "comma", 1);
    Loaded = UserDecimalSeparator() == ",";
  }
  ~TCommaDecimalSeparator() {
    for (const char* Name : {"LOCPATH", "LC_ALL", "LC_NUMERIC"}) unsetenv(Name);
    for (const auto& [Name, Value] : Saved) setenv(Name.c_str(), Value.c_str(), 1);
    std::filesystem::remove_all(Dir);
  }
  TCommaDecimalSeparator(const TCommaDecimalSeparator&) = delete;
  TCommaDecimalSeparator& operator=(const TCommaDecimalSeparator&) = delete;

  bool Loaded = false;

 private:
  char Dir[32] = "/tmp/skavix-locale-XXXXXX";
  std::vector<std::pair<std::string, std::string>> Saved;
};

TEST_F(AnalysisTest, NumbersUseTheUsersDecimalSeparator) {
  const TCommaDecimalSeparator Comma;
  if (!Comma.Loaded) GTEST_SKIP() << "no locale with a decimal comma";
  EXPECT_EQ(TextToFloat("1,5"), 1.5);
  EXPECT_EQ(TextToFloat("1.5"), std::nullopt);
  Fill({Line("X_a", "1000"), Line("X_a", "1100")});
  Core.Jobs().AnalyseRepeatSpread();
  Core.Jobs().AnalyseAlignSpread();
  EXPECT_EQ(Text(TEditBoxId::MaxSpreadBenchPercentageEdit), "9,5");
  EXPECT_EQ(Text(TEditBoxId::AlignMaxSpreadBenchPercentageEdit), "9,5");
  // The program's own C locale plays no part.
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
}

TEST_F(AnalysisTest, EqualSpreadsShowTheLastRepeatPairButTheFirstAlignPair) {
  Fill({Line("A_a", "1000"), Line("B_a", "1000"), Line("A_a", "1100"), Line("B_a", "1100")});
  Core.Jobs().AnalyseRepeatSpread();
  Core.Jobs().AnalyseAlignSpread();
  EXPECT_EQ(Text(TEditBoxId::FunctionNameEdit), "B_a");
  EXPECT_EQ(Text(TEditBoxId::AlignFunctionName1Edit), "A_a");
  EXPECT_EQ(Text(TEditBoxId::AlignFunctionName2Edit), "A_a");
  EXPECT_EQ(Text(TEditBoxId::AlignMaxSpreadBenchPercentageEdit), "9.5");
  EXPECT_EQ(Text(TEditBoxId::AlignSpreadBench1Edit), "1000");
  EXPECT_EQ(Text(TEditBoxId::AlignSpreadBench2Edit), "1100");
}

TEST_F(AnalysisTest, TheCoreNamesWhatTheBoxesShow) {
  Fill({Line("A_a", "1000"), Line("A_b", "1100"), Line("A_a", "1100")});
  Core.Jobs().AnalyseRepeatSpread();
  Core.Jobs().AnalyseAlignSpread();
  const double Percent = Spread(1000, 1100);
  EXPECT_EQ(Core.State().RepeatSpread(),
            (TSpreadResult{"A_a", "A_a", "1000", "1100", Percent, "9.5", RedColor}));
  EXPECT_EQ(Core.State().AlignSpread(),
            (TSpreadResult{"A_a", "A_b", "1000", "1100", Percent, "9.5", std::nullopt}));
  // One line changes nothing; no pair clears both, as it empties the boxes.
  Fill({Line("A_a", "1")});
  Core.Jobs().AnalyseRepeatSpread();
  EXPECT_TRUE(Core.State().RepeatSpread().has_value());
  Fill({Line("X_a", "1"), Line("Y_b", "2")});
  Core.Jobs().AnalyseRepeatSpread();
  Core.Jobs().AnalyseAlignSpread();
  EXPECT_FALSE(Core.State().RepeatSpread().has_value());
  EXPECT_FALSE(Core.State().AlignSpread().has_value());
  EXPECT_EQ(Text(TEditBoxId::MaxSpreadBenchPercentageEdit), "");
  // Start-up empties the boxes, and with them what the core names.
  Fill({Line("A_a", "1000"), Line("A_a", "1100")});
  Core.Jobs().AnalyseRepeatSpread();
  Core.FormCreate();
  EXPECT_FALSE(Core.State().RepeatSpread().has_value());
}

TEST_F(AnalysisTest, AlignSpreadComparesOnlyCopiesOfOneAlgorithm) {
  struct TCase {
    std::vector<std::string> Lines;
    const char* Name1;
    const char* Name2;
    const char* Shown;
  };
  const std::vector<TCase> Cases = {
      // equal totals of two copies: a spread of 0 is never shown
      {{Line("Alg_a", "1000"), Line("Alg_b", "1000")}, "", "", ""},
      // different algorithms never pair, however far apart
      {{Line("Alg_a", "1000"), Line("Other_a", "5000"), Line("Alg_b", "1010")},
       "Alg_a",
       "Alg_b",
       "1.0"},
      // names that end in no copy letter a .. d do not qualify
      {{Line("Alg_e", "1000"), Line("Alg_f", "2000"), Line("Alg_A", "3000")}, "", "", ""},
      {{Line("Alg_d", "1000"), Line("Alg_e", "2000")}, "", "", ""},
      // the largest spread of all qualifying pairs
      {{Line("P_a", "100"), Line("P_b", "104"), Line("Q_c", "200"), Line("P_c", "98"),
        Line("Q_d", "220")},
       "Q_c",
       "Q_d",
       "9.5"},
  };
  for (const TCase& Case : Cases) {
    Fill(Case.Lines);
    Core.Jobs().AnalyseAlignSpread();
    EXPECT_EQ(Text(TEditBoxId::AlignFunctionName1Edit), Case.Name1) << Case.Lines[0];
    EXPECT_EQ(Text(TEditBoxId::AlignFunctionName2Edit), Case.Name2) << Case.Lines[0];
    EXPECT_EQ(Text(TEditBoxId::AlignMaxSpreadBenchPercentageEdit), Case.Shown) << Case.Lines[0];
    EXPECT_EQ(Color(TEditBoxId::AlignMaxSpreadBenchPercentageEdit), std::nullopt);
  }
}

TEST_F(AnalysisTest, TwoLinesWithoutFiguresAreNoPair) {
  // Lines whose value texts are no numbers (verdicts, Align Check letters)
  // hold no figure and pair with nothing; two that read 0 (Align Check
  // digits "0") are passed over too.
  struct TCase {
    std::vector<std::string> Lines;
    const char* RepeatShown;
    const char* RepeatName;
    const char* AlignShown;
  };
  const std::vector<TCase> Cases = {
      {{"Skavix_Ref_a\t0\tPassed", "Skavix_Ref_a\t0\tPassed"}, "", "", ""},
      {{"Skavix_Ref_a\t0", "Skavix_Ref_b\tC", "Skavix_Ref_c\t0"}, "", "", ""},
      // the pairs of figures around them are still judged
      {{"A_a\t0\tPassed", Line("B_a", "1000"), "A_a\t0\tPassed", "A_b\t0\tFailed",
        Line("B_a", "1100"), Line("B_b", "1000")},
       "9.5",
       "B_a",
       "9.5"},
      {{"A_a\t0\tPassed", Line("A_a", "1000")}, "", "", ""},
      {{"A_a\t0\tPassed", Line("A_a", "1000"), Line("A_a", "1100")}, "9.5", "A_a", "9.5"},
  };
  for (const TCase& Case : Cases) {
    Fill(Case.Lines);
    EXPECT_NO_THROW(Core.Jobs().AnalyseRepeatSpread()) << Case.Lines[0];
    EXPECT_NO_THROW(Core.Jobs().AnalyseAlignSpread()) << Case.Lines[0];
    EXPECT_EQ(Text(TEditBoxId::MaxSpreadBenchPercentageEdit), Case.RepeatShown) << Case.Lines[0];
    EXPECT_EQ(Text(TEditBoxId::FunctionNameEdit), Case.RepeatName) << Case.Lines[0];
    EXPECT_EQ(Text(TEditBoxId::AlignMaxSpreadBenchPercentageEdit), Case.AlignShown)
        << Case.Lines[0];
    EXPECT_EQ(RepeatSpreadOf(Core.State().Report()).has_value(), *Case.RepeatShown != '\0');
  }
  // Two values that add up to 0 and are not both 0 still have no spread.
  EXPECT_THROW(Spread(5.0, -5.0), std::runtime_error);

  // An Align Check digit that reads as a number is no figure either: the
  // record behind the line tells (Align Check, then Benchmark on copy b).
  Core.Jobs().Report().Clear();
  Core.Jobs().Report().Add(TResultRecord(TAlignRecord{"A_a", '4'}));
  Core.Jobs().Report().Add(Line("A_b", "1000"));
  Core.Jobs().AnalyseAlignSpread();
  EXPECT_EQ(Text(TEditBoxId::AlignMaxSpreadBenchPercentageEdit), "");
}

// The first algorithm, in index order, two of whose copies share an address
// digit; empty if the copies of every algorithm lie apart.
std::string FirstRealClash(int Below = CandidateCount) {
  for (int I = 0; I < Below; ++I) {
    const std::string Name = CandidateTable[static_cast<std::size_t>(I)].Name;
    for (int J = I + 1; J < CandidateCount; ++J) {
      const std::string Other = CandidateTable[static_cast<std::size_t>(J)].Name;
      if (BaseName(Other) == BaseName(Name) &&
          AlignDigit(CandidateTable[static_cast<std::size_t>(I)].Function) ==
              AlignDigit(CandidateTable[static_cast<std::size_t>(J)].Function)) {
        return std::string(BaseName(Name));
      }
    }
  }
  return "";
}

TEST_F(AnalysisTest, AlignCheckListsEveryCandidateWithItsDigit) {
  Core.AlignCheckButtonClick();
  ASSERT_EQ(Core.State().Report().Count(), CandidateCount);
  for (int I = 0; I < CandidateCount; ++I) {
    const TCandidateEntry& Entry = CandidateTable[static_cast<std::size_t>(I)];
    EXPECT_EQ(Core.State().Report().Line(I),
              std::string(Entry.Name) + '\t' + AlignDigit(Entry.Function));
  }
  EXPECT_EQ(Core.State().Report().Line(3), "Skavix_Ref_d\tC");
  EXPECT_EQ(Core.State().RadioIndex(), CandidateCount - 1);
  const std::string Clash = FirstRealClash();
  EXPECT_EQ(Text(TEditBoxId::AlignCheckEdit), Clash);
  EXPECT_EQ(Color(TEditBoxId::AlignCheckEdit), Clash.empty() ? GreenColor : RedColor);

  // A second press: groups of eight lines are judged on the latest line of
  // each copy, so only the single-copy algorithm (two lines of one copy)
  // clashes, unless a real clash comes before it.
  Core.AlignCheckButtonClick();
  ASSERT_EQ(Core.State().Report().Count(), 2 * CandidateCount);
  const auto* Single =
      std::find_if(CandidateAlgorithms.begin(), CandidateAlgorithms.end(),
                   [](const TAlgorithmLine& Line) { return Line.Placement.Copies == 1; });
  ASSERT_NE(Single, CandidateAlgorithms.end());
  const std::string Earlier = FirstRealClash(CandidateIndexOf(std::string(Single->Name) + "_a"));
  EXPECT_EQ(Text(TEditBoxId::AlignCheckEdit), Earlier.empty() ? Single->Name : Earlier);
  EXPECT_EQ(Color(TEditBoxId::AlignCheckEdit), RedColor);
}

TEST_F(AnalysisTest, AlignCheckFindsTheFirstGroupWhoseCopiesShareADigit) {
  // Lines already in the report come first and are judged first; a group
  // without a clash leaves the verdict to the candidates' own lines.
  const std::string Real = FirstRealClash();
  struct TCase {
    std::vector<std::string> Lines;
    std::string Clash;
  };
  const std::vector<TCase> Cases = {
      {{"Alg_a\t0", "Alg_b\t4", "Alg_c\t8", "Alg_d\tC"}, Real},
      {{"Alg_a\t0", "Alg_b\t4", "Alg_c\t0"}, "Alg"},
      {{"Other_a\t1", "Alg_a\t8", "Alg_d\t8", "Other_b\t1"}, "Other"},
      // one copy listed twice clashes with itself while the group has up to four lines
      {{"Solo_a\t4", "Solo_a\t4"}, "Solo"},
      // a fifth, stale line of a copy: the latest line per copy counts
      {{"Alg_a\t8", "Alg_a\t0", "Alg_b\t4", "Alg_c\t8", "Alg_d\tC"}, Real},
      {{"Alg_a\t0", "Alg_b\t4", "Alg_c\t8", "Alg_d\tC", "Alg_a\t0"}, Real},
      {{"Alg_a\t0", "Alg_b\t0", "Alg_c\t8", "Alg_d\tC", "Alg_a\t0"}, "Alg"},
      // a TAB at the end gives no digit, and no digit clashes
      {{"Alg_a\t", "Alg_b\t"}, Real},
      // without an underscore the whole name is the group key
      {{"Plain\t1", "Plaix\t1", "Plain\t1"}, "Plain"},
      // benchmark failure lines: the digit is the "F" of "Failed"
      {{"Alg_a\tFailed\t9999\t9999\t9999", "Alg_b\tFailed\t9999\t9999\t9999"}, "Alg"},
  };
  for (const TCase& Case : Cases) {
    Core.FormCreate();
    for (const std::string& Line : Case.Lines) Core.Jobs().Report().Add(Line);
    Core.AlignCheckButtonClick();
    EXPECT_EQ(Core.State().Report().Count(), static_cast<int>(Case.Lines.size()) + CandidateCount);
    EXPECT_EQ(Text(TEditBoxId::AlignCheckEdit), Case.Clash) << Case.Lines[0];
    EXPECT_EQ(Color(TEditBoxId::AlignCheckEdit), Case.Clash.empty() ? GreenColor : RedColor)
        << Case.Lines[0];
  }
}

}  // namespace

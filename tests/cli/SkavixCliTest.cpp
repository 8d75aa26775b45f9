// The console program, run as a user runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "SkavixProgram.h"
#include "measurement/Registry.h"
#include "support/RunProgram.h"

namespace {

// The lines follow the table's order, and the indexes 0, 3 and 36 are pinned here. A candidate
// added after them needs no change in this test; one put in before them shifts the lines and fails
// it.
TEST(SkavixCli, ListsEveryCandidateWithItsAlignDigit) {
  const TProgramRun Run = Skavix({"list"});
  ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
  const std::vector<std::string> Lines = LinesOf(Run.Out);
  ASSERT_EQ(Lines.size(), CandidateTable.size());
  EXPECT_EQ(Lines[0], "0\tSkavix_Ref_a\t0");
  EXPECT_EQ(Lines[3], "3\tSkavix_Ref_d\tC");
  EXPECT_EQ(Lines[36].substr(0, 22), "36\tSkavix_MVR_MMX_7_a\t");
}

// --offsets puts each candidate's entry offset modulo 64 after its align
// digit; the offset agrees with the digit (offset mod 16 is the digit). Its
// loop head's offset follows: a number for the labelled assembly loops, "-"
// for the compiled ones.
TEST(SkavixCli, OffsetsStandAfterTheAlignDigit) {
  const TProgramRun Run = Skavix({"list", "--offsets"});
  ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
  const std::vector<std::string> Lines = LinesOf(Run.Out);
  ASSERT_EQ(Lines.size(), CandidateTable.size());
  // Kept by name, because the offsets of this run are compared below with those of three further
  // runs: align-check and validate in JSON and on the console. That holds only as long as an
  // offset modulo 64 is the same each time the program starts.
  std::map<std::string, int> Offsets;
  std::map<std::string, std::string> LoopHeads;
  for (const std::string& Line : Lines) {
    std::istringstream Fields(Line);
    int Index = 0;
    std::string Name;
    char Digit = 0;
    int Offset = -1;
    std::string LoopHead;
    // The loop head is read as text since it may be "-". A line with fewer than five fields fails
    // here, before its values are used.
    ASSERT_TRUE(Fields >> Index >> Name >> Digit >> Offset >> LoopHead) << Line;
    // An offset of 44 gives 44 % 16 = 12, the digit C; an offset of 56 gives 8.
    EXPECT_EQ("0123456789ABCDEF"[Offset % 16], Digit) << Line;
    EXPECT_LT(Offset, 64) << Line;
    Offsets[Name] = Offset;
    LoopHeads[Name] = LoopHead;
  }
  EXPECT_EQ(LoopHeads["Skavix_MVR_Pas_21_a"], "-");
  EXPECT_EQ(LoopHeads["Skavix_MVR_MMX_5_a"], "-");
  for (const char* Labelled :
       {"Skavix_WPN_IA32_1_c", "Skavix_MVR_IA32_11_a", "Skavix_MVR_MMX_7_a"}) {
    const std::string& Text = LoopHeads[Labelled];
    // operator[] makes an empty entry for a name that was not listed, and all_of is true for an
    // empty text, so a missing candidate must be caught before the digit check.
    ASSERT_FALSE(Text.empty()) << Labelled;
    EXPECT_TRUE(std::all_of(Text.begin(), Text.end(), [](char C) { return C >= '0' && C <= '9'; }))
        << Labelled << ": " << Text;
    EXPECT_LT(std::stoi(Text), 64) << Labelled;
  }
  const TProgramRun Check = Skavix({"align-check", "--offsets", "--format", "csv"});
  ASSERT_EQ(Check.ExitCode, 0) << Check.Err;
  const std::vector<std::string> Rows = LinesOf(Check.Out);
  ASSERT_EQ(Rows.size(), CandidateTable.size() + 1);  // the header and one row each
  EXPECT_EQ(Rows[0], "name,align,entry_offset_mod64,loop_head_offset_mod64,kind");
  // The csv leaves the loop head's cell empty, hence the two commas, where the console line
  // further down shows "-".
  EXPECT_EQ(Rows[1], "Skavix_Ref_a,0," + std::to_string(Offsets["Skavix_Ref_a"]) + ",,candidate");
  TTempDir Dir;
  const TProgramRun Json =
      Skavix({"validate", "--filter", "^Skavix_MVR_Pas_21_b$", "--format", "json"},
             TProgramOptions{"", Dir.Path(), {}, 600});
  ASSERT_EQ(Json.ExitCode, 0) << Json.Err;
  // The JSON record carries the offset without being asked; the console line below shows it
  // because of --offsets.
  EXPECT_EQ(nlohmann::json::parse(Json.Out)["records"][0]["entry_offset_mod64"],
            Offsets["Skavix_MVR_Pas_21_b"]);
  const TProgramRun Console = Skavix({"validate", "--filter", "^Skavix_MVR_Pas_21_b$", "--offsets"},
                                     TProgramOptions{"", Dir.Path(), {}, 600});
  ASSERT_EQ(Console.ExitCode, 0) << Console.Err;
  // The whole output is compared, so the order of the fields is fixed: name, align digit, entry
  // offset, loop head, verdict.
  EXPECT_EQ(Console.Out, "Skavix_MVR_Pas_21_b\t8\t" +
                             std::to_string(Offsets["Skavix_MVR_Pas_21_b"]) + "\t-\tPassed\n");
}

// The positions count from 1: in AZBZZ the first ZZ starts at the fourth character. The candidates
// answer one per line, in the order they were named.
TEST(SkavixCli, SearchOnTheCommandLine) {
  TProgramRun Run = Skavix(
      {"search", "--candidate", "Skavix_Ref_a", "--candidate", "Skavix_Ref_c", "ZZ", "AZBZZ", "1"});
  ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
  EXPECT_EQ(Run.Out, "Skavix_Ref_a\t4\nSkavix_Ref_c\t4\n");
  // The "--" ends the options; without it the parser could take -22 for an option instead of the
  // offset. The hex words are kip and abcdefgh.
  Run = Skavix({"search", "--hex", "--candidate", "Skavix_Ref_a", "--", "6b6970",
                "6162636465666768", "-22"});
  ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
  EXPECT_EQ(Run.Out, "Skavix_Ref_a\t0\n");
}

TEST(SkavixCli, BatchResultsFollowTheContract) {
  // SubStr, S, Offset and the position the contract gives.
  const std::string Batch =
      "# empty strings, NUL bytes, offsets 0, negative and past the end\n"
      "5a5a 415a425a5a 1\n"      // ZZ in AZBZZ: 4
      "- 61 1\n"                 // empty substring: 0
      "61 - 1\n"                 // in the empty string: 0
      "- - 1\n"                  // both empty: 0
      "00 4142434445 1\n"        // NUL is a character, not the end: 0
      "00000000 0100000000 1\n"  // NUL bytes inside: 2
      "42 4142434445 0\n"        // offset 0: 0
      "42 4142434445 -7\n"       // negative offset: 0
      "42 4142434445 2\n"        // at the offset: 2
      "42 4142434445 3\n"        // past the match: 0
      "42 4142434445 99\n"       // past the end: 0
      "e4 c4 1\n"                // bytes above 0x7F do not fold: 0
      "\n"
      "6b4950 6162636465666768 1\n"       // kIP not in abcdefgh: 0
      "6b4950 616263646566676b6970 1\n";  // kIP in abcdefgkip: 8
  // One entry per case, 14 in all. The note and the empty line in the batch are no cases and get
  // no row of output.
  const std::vector<std::string> Expected = {"4", "0", "0", "0", "0", "2", "0",
                                             "0", "2", "0", "0", "0", "0", "8"};
  const TProgramRun Run = Skavix({"search", "--batch", "-", "--filter", "^Skavix_Ref_"},
                                 TProgramOptions{Batch, "", {}, 60});
  ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
  const std::vector<std::string> Lines = LinesOf(Run.Out);
  ASSERT_EQ(Lines.size(), Expected.size() + 1);
  // The columns go up from index 0, the opposite of validate and verify, which start at the last
  // index.
  EXPECT_EQ(Lines[0], "line\tSkavix_Ref_a\tSkavix_Ref_b\tSkavix_Ref_c\tSkavix_Ref_d");
  // Each reference must give the same position, so the expected row is the value four times,
  // "\t4\t4\t4\t4" for the first case. The text before the first tab, the line column, is cut off
  // and not compared.
  for (std::size_t I = 0; I < Expected.size(); ++I) {
    std::string Row;
    for (int Copy = 0; Copy < 4; ++Copy) (Row += '\t') += Expected[I];
    EXPECT_EQ(Lines[I + 1].substr(Lines[I + 1].find('\t')), Row) << Lines[I + 1];
  }
}

// Checks three things for each bad batch: exit code 2, an error that names the line, and that the
// output holds only what came before that line.
TEST(SkavixCli, BadInputNamesTheLineAndExitsWith2) {
  struct TBadInput {
    // Passed as the program's standard input, which "--batch -" reads.
    std::string Batch;
    // A part of the error text is enough; it is searched for in the error output, not compared
    // whole.
    std::string Message;
    std::string Answered = {};  // the lines before the bad one, answered as they were read
  };
  const TBadInput Cases[] = {
      {"41 4142 1\n415 41 1\n", "line 2 substring: odd number of hex digits",
       "line\tSkavix_Ref_a\n1\t1\n"},
      {"41 4142\n", "line 1: expected \"HEXSUB HEXSTRING OFFSET\""},
      {"41 4142 1 7\n", "line 1: expected"},
      {"41 4142 2147483648\n", "line 1: offset \"2147483648\" is not a 32-bit integer"},
      {"41 4142 1.5\n", "line 1: offset \"1.5\" is not a 32-bit integer"},
      {"\n\n4g 41 1\n", "line 3 substring: \"4g\" is not hexadecimal"},
  };
  for (const TBadInput& Case : Cases) {
    const TProgramRun Run = Skavix({"search", "--batch", "-", "--candidate", "Skavix_Ref_a"},
                                   TProgramOptions{Case.Batch, "", {}, 60});
    EXPECT_EQ(Run.ExitCode, 2) << Case.Batch;
    EXPECT_NE(Run.Err.find(Case.Message), std::string::npos) << Run.Err;
    EXPECT_EQ(Run.Out, Case.Answered) << "nothing is printed for the bad line and after it";
  }
  // An offset on the command line gets the same refusal as one in a batch, only without a line
  // number.
  TProgramRun Run = Skavix({"search", "--candidate", "Skavix_Ref_a", "a", "b", "x"});
  EXPECT_EQ(Run.ExitCode, 2);
  EXPECT_NE(Run.Err.find("offset \"x\" is not a 32-bit integer"), std::string::npos) << Run.Err;
  Run = Skavix({"search", "--candidate", "NoSuchCandidate", "a", "b", "1"});
  EXPECT_EQ(Run.ExitCode, 2);
  EXPECT_NE(Run.Err.find("no candidate named NoSuchCandidate"), std::string::npos) << Run.Err;
  // A lone parenthesis is no valid regular expression: a usage error like the wrong values and the
  // unknown command after it. Only the exit code is checked for these.
  Run = Skavix({"validate", "--filter", "("});
  EXPECT_EQ(Run.ExitCode, 2);
  Run = Skavix({"benchmark", "--repetitions", "0"});
  EXPECT_EQ(Run.ExitCode, 2);
  Run = Skavix({"frobnicate"});
  EXPECT_EQ(Run.ExitCode, 2);
}

TEST(SkavixCli, ValidateWithAFilterTakesExactlyTheMatchingNames) {
  TTempDir Dir;
  const TProgramRun Run =
      Skavix({"validate", "--filter", "^Skavix_MVR_(Pas_21_b|MMX_7_a)$", "--format", "json"},
             TProgramOptions{"", Dir.Path(), {}, 600});
  ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
  const nlohmann::json Document = nlohmann::json::parse(Run.Out);
  EXPECT_EQ(Document["job"], "validation");
  // The version is written out here and again in the sysinfo test, so a new version number needs
  // both changed.
  EXPECT_EQ(Document["context"]["program_version"], "1.3.1");
  // These values differ from one computer to another, so only their presence is checked.
  for (const char* Field : {"compiler", "compiler_settings", "processor", "operating_system",
                            "instruction_sets", "date_time"}) {
    EXPECT_TRUE(Document["context"].contains(Field)) << Field;
  }
  const nlohmann::json& Records = Document["records"];
  // The anchors in the filter matter: without ^ and $ a pattern also takes longer names that
  // contain it, and the count could go over 2.
  ASSERT_EQ(Records.size(), 2U);
  EXPECT_EQ(Records[0]["name"], "Skavix_MVR_Pas_21_b");  // the window's order: last index down to 0
  EXPECT_EQ(Records[0]["align"], "8");
  EXPECT_EQ(Records[0]["verdict"], "Passed");
  EXPECT_EQ(Records[1]["name"], "Skavix_MVR_MMX_7_a");
  EXPECT_EQ(Records[1]["align"], "0");
  EXPECT_EQ(Records[1]["verdict"], "Passed");
  EXPECT_TRUE(std::filesystem::is_empty(Dir.Path()));  // no results file for a filtered run
}

// No time can be known in advance, so the test checks the document against itself: the scores
// against the run times, the analyses against the two records, and the load warning against the
// JSON.
TEST(SkavixCli, BenchmarkJsonCarriesScoresAndRunTimes) {
  TTempDir Dir;
  const TProgramRun Run = Skavix(
      {"benchmark", "--filter", "^Skavix_MVR_Pas_21_a$", "--repetitions", "2", "--format", "json"},
      TProgramOptions{"", Dir.Path(), {}, 600});
  ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
  const nlohmann::json Document = nlohmann::json::parse(Run.Out);
  const nlohmann::json& Records = Document["records"];
  ASSERT_EQ(Records.size(), 2U);  // two repetitions of one candidate
  for (const nlohmann::json& Record : Records) {
    EXPECT_EQ(Record["name"], "Skavix_MVR_Pas_21_a");
    EXPECT_EQ(Record["align"], "0");
    EXPECT_EQ(Record["verdict"], "Passed");
    const long long Sub1 = Record["subbench1"];
    const long long Sub2 = Record["subbench2"];
    EXPECT_EQ(Record["total"], Sub1 + Sub2);
    // The score is the fastest of the ten runs, scaled.
    for (const auto& [Field, Score, Scale] : {std::tuple{"subbench1_run_seconds", Sub1, 2650.0},
                                              std::tuple{"subbench2_run_seconds", Sub2, 1340.0}}) {
      const std::vector<double> Seconds = Record[Field];
      ASSERT_EQ(Seconds.size(), 10U) << Field;
      const double Fastest = *std::min_element(Seconds.begin(), Seconds.end());
      // The score is a whole number, so the scaled time may be off by up to half a point: a
      // fastest run of 0.2 s gives 0.2 * 2650 = 530 for the first sub-benchmark.
      EXPECT_NEAR(Fastest * Scale, static_cast<double>(Score), 0.5) << Field;
    }
  }
  // The two runs of one candidate make the repeat spread, and the alignment
  // spread too (two lines of one copy count as copies of the algorithm),
  // unless they are equal.
  const nlohmann::json& Repeat = Document["analyses"]["repeat_spread"];
  EXPECT_EQ(Repeat["names"], nlohmann::json({"Skavix_MVR_Pas_21_a", "Skavix_MVR_Pas_21_a"}));
  // How busy the host was, in the JSON and in the summary, by the rule it names.
  const nlohmann::json& Load = Document["host_load"];
  EXPECT_EQ(Load["allowed_processors"], Document["context"]["allowed_processors"]);
  EXPECT_EQ(Load["load_average_start"].size(), 3U);
  EXPECT_EQ(Load["load_average_end"].size(), 3U);
  EXPECT_NE(Load["busy_rule"].get<std::string>().find("allowed processors"), std::string::npos);
  EXPECT_NE(Run.Err.find("\nhost: load average "), std::string::npos) << Run.Err;
  // Holds in both directions: a busy host must be warned about, and a host that is not busy must
  // not be. The test therefore passes under either load.
  EXPECT_EQ(Run.Err.find("\nwarning: the host was busy") != std::string::npos,
            Load["busy"].get<bool>())
      << Run.Err;
  const double A = Records[0]["total"];
  const double B = Records[1]["total"];
  // The values stand in the order of the records, not sorted by speed, in line with the names
  // above.
  EXPECT_EQ(Repeat["values"], nlohmann::json({A, B}));
  // The JSON gives the spread to one decimal; its colour comes from the
  // spread itself (2.04 % is yellow though it reads 2.0), whichever run was faster.
  const double Percent = Repeat["percent"];
  // The difference as a share of the mean of both: totals of 1000 and 1030 give 100 * 30 / 1015 =
  // 2.96, which the JSON shows as 3.0 and which is yellow. fabs makes the order of the two runs
  // irrelevant.
  const double Exact = 100.0 * std::fabs(B - A) / ((A + B) / 2);
  // Rounding to one decimal moves the value by 0.05 at most.
  EXPECT_NEAR(Percent, Exact, 0.05);
  // Both limits belong to the better colour: exactly 2 % is still green and exactly 5 % still
  // yellow.
  const char* Verdict = Exact <= 2.0 ? "green" : Exact <= 5.0 ? "yellow" : "red";
  EXPECT_EQ(Repeat["verdict"], Verdict);
  const nlohmann::json& Align = Document["analyses"]["alignment_spread"];
  if (Percent > 0) {
    EXPECT_EQ(Align["names"], Repeat["names"]);
    EXPECT_EQ(Align["percent"], Repeat["percent"]);
    // The alignment spread repeats the names and the percentage but is given no colour.
    EXPECT_TRUE(Align["verdict"].is_null());
  } else {
    // Two equal totals leave no alignment spread: the whole entry is null, not a spread of 0.
    EXPECT_TRUE(Align.is_null());
  }
  // Runs over a filter write no results file.
  EXPECT_TRUE(std::filesystem::is_empty(Dir.Path()));
}

// Each kind of job in the three formats: the CSV rows and the JSON records
// hold the console's lines, field for field where a run repeats them.
struct TFormatJob {
  // The name in the JSON document's "job", which can differ from the command: validate reports
  // "validation". It also names the test case and marks out align-check, whose console output
  // needs its own handling.
  const char* Job;
  // Holds no --format, as the test appends that itself, once for csv and once for json.
  std::vector<std::string> Arguments;
  const char* CsvHeader;
  // The tab-separated fields of a console line; a csv row has one more, the kind. It also picks
  // the further checks: 3 fields end in a verdict, 5 hold scores.
  std::size_t FieldCount;
  bool Repeatable;  // false: the scores differ from run to run
};

// GoogleTest finds this by argument-dependent lookup and prints the job's name in its messages
// instead of the bytes of the struct. It has to stay in the namespace of TFormatJob to be found.
void PrintTo(const TFormatJob& Job, std::ostream* Out) {
  *Out << Job.Job;
}

// Starts with one empty field, so the result is never empty: an empty line gives one empty field,
// "a,,b" gives three, and a separator at the end adds an empty last field. Quotes have no meaning
// here.
std::vector<std::string> SplitAt(const std::string& Line, char Separator) {
  std::vector<std::string> Fields(1);
  for (const char C : Line) {
    if (C == Separator) {
      Fields.emplace_back();
    } else {
      Fields.back() += C;
    }
  }
  return Fields;
}

// Carries nothing but the parameter; the folder is made in the test, so each job gets its own.
class SkavixCliFormats : public ::testing::TestWithParam<TFormatJob> {};

TEST_P(SkavixCliFormats, ConsoleCsvAndJsonHoldTheSameLines) {
  const TFormatJob& Job = GetParam();
  TTempDir Dir;
  // Uses EXPECT and not ASSERT for the exit code because the lambda returns a value, while a
  // failing ASSERT returns without one. After a failure the output still comes back, and the
  // checks below judge it.
  const auto Run = [&](const std::vector<std::string>& Format) {
    std::vector<std::string> Arguments = Job.Arguments;
    Arguments.insert(Arguments.end(), Format.begin(), Format.end());
    TProgramRun Result = Skavix(Arguments, TProgramOptions{"", Dir.Path(), {}, 600});
    EXPECT_EQ(Result.ExitCode, 0) << Result.Err;
    return Result.Out;
  };
  std::vector<std::string> Console = LinesOf(Run({}));
  // align-check ends its console output with a line on the clashes, which has no row in the csv
  // and no record in the JSON. It is checked and removed here, or the counts below would be off by
  // one.
  if (std::string(Job.Job) == "align-check") {
    ASSERT_FALSE(Console.empty());
    EXPECT_TRUE(Console.back() == "No alignment clash" ||
                Console.back().rfind("Alignment clash: ", 0) == 0)
        << Console.back();
    Console.pop_back();
  }
  std::vector<std::string> Csv = LinesOf(Run({"--format", "csv"}));
  // A benchmark's analyses follow as a table of their own after an empty line.
  Csv.erase(std::find(Csv.begin(), Csv.end(), std::string()), Csv.end());
  const nlohmann::json Document = nlohmann::json::parse(Run({"--format", "json"}));
  ASSERT_FALSE(Console.empty());
  ASSERT_EQ(Csv.size(), Console.size() + 1);
  EXPECT_EQ(Csv[0], Job.CsvHeader);
  EXPECT_EQ(Document["job"], Job.Job);
  const nlohmann::json& Records = Document["records"];
  ASSERT_EQ(Records.size(), Console.size());
  for (std::size_t I = 0; I < Console.size(); ++I) {
    const std::vector<std::string> Fields = SplitAt(Console[I], '\t');
    std::vector<std::string> Row = SplitAt(Csv[I + 1], ',');
    ASSERT_EQ(Fields.size(), Job.FieldCount) << Console[I];
    // CSV rows end in the kind of routine.
    ASSERT_EQ(Row.size(), Job.FieldCount + 1) << Csv[I + 1];
    EXPECT_EQ(Row.back(), "candidate");
    // The console line has no kind, so it is taken off before the two are compared field by field.
    Row.pop_back();
    if (Job.Repeatable) {
      EXPECT_EQ(Row, Fields);
    } else {
      // The scores come from separate runs, so only the name and the align digit can be expected
      // to agree.
      EXPECT_EQ(Row[0], Fields[0]);
      EXPECT_EQ(Row[1], Fields[1]);
    }
    EXPECT_EQ(Records[I]["name"], Fields[0]);
    EXPECT_EQ(Records[I]["align"], Fields[1]);
    if (Job.FieldCount == 3) {
      EXPECT_EQ(Records[I]["verdict"], Fields[2]);
    }
    if (Job.FieldCount == 5) {
      const long long Total = Records[I]["total"];
      EXPECT_EQ(Total, Records[I]["subbench1"].get<long long>() +
                           Records[I]["subbench2"].get<long long>());
      // The calls per run are fixed by the benchmark, not by the speed of the host: 3280000 for
      // the first part and 581000 for the second.
      EXPECT_EQ(Records[I]["subbench1_calls_per_run"], 10000LL * 82 * 4);
      EXPECT_EQ(Records[I]["subbench2_calls_per_run"], 1000LL * 83 * 7);
    }
  }
}

// A further job is one more row. Its csv header must name FieldCount columns and then the kind, as
// validation does with 3 + 1.
INSTANTIATE_TEST_SUITE_P(
    EachJob, SkavixCliFormats,
    ::testing::Values(TFormatJob{"validation",
                                 {"validate", "--filter", "^Skavix_MVR_Pas_21_b$", "--no-file"},
                                 "name,align,verdict,kind",
                                 3,
                                 true},
                      TFormatJob{"benchmark",
                                 {"benchmark", "--filter", "^Skavix_MVR_Pas_21_a$", "--no-file"},
                                 "name,align,subbench1,subbench2,total,kind",
                                 5,
                                 false},
                      TFormatJob{"align-check", {"align-check"}, "name,align,kind", 2, true}),
    [](const ::testing::TestParamInfo<TFormatJob>& Info) {
      std::string Name = Info.param.Job;
      // GoogleTest allows only letters, digits and underscores in the name of a test case, so
      // align-check becomes aligncheck. The names must stay distinct after this.
      std::erase(Name, '-');
      return Name;
    });

TEST(SkavixCli, ListsTheBaselinesWithWhetherTheyRunHere) {
  const TProgramRun Run = Skavix({"list", "--baselines"});
  ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
  const std::vector<std::string> Lines = LinesOf(Run.Out);
  ASSERT_EQ(Lines.size(), 4U);
  // rfind with position 0 looks at the start of the line only, so this is a test for a prefix.
  EXPECT_EQ(Lines[0].rfind("Baseline_strcasestr\t", 0), 0U);
  EXPECT_NE(Lines[0].find("\tavailable\t"), std::string::npos);
  EXPECT_NE(Lines[0].find("does not keep the contract"), std::string::npos);
  EXPECT_EQ(Lines[1].rfind("Baseline_SSE2\t", 0), 0U);
  // AVX2 either runs here or says why it does not.
  EXPECT_EQ(Lines[2].rfind("Baseline_AVX2\t", 0), 0U);
  // The result depends on the processor the test runs on, so both answers pass, but a line that
  // says neither fails.
  EXPECT_TRUE(Lines[2].find("\tavailable\t") != std::string::npos ||
              Lines[2].find("\t-\tnot available: ") != std::string::npos)
      << Lines[2];
  // So does AVX-512, with the processor's or the system's reason.
  EXPECT_EQ(Lines[3].rfind("Baseline_AVX512\t", 0), 0U);
  EXPECT_TRUE(Lines[3].find("\tavailable\t") != std::string::npos ||
              Lines[3].find("\t-\tnot available: the processor has no AVX-512") !=
                  std::string::npos ||
              Lines[3].find("\t-\tnot available: the operating system") != std::string::npos)
      << Lines[3];

  // Each placed at 0 modulo 64 in this program too, whether it runs here or not.
  const TProgramRun Offsets = Skavix({"list", "--baselines", "--offsets"});
  ASSERT_EQ(Offsets.ExitCode, 0) << Offsets.Err;
  const std::vector<std::string> Placed = LinesOf(Offsets.Out);
  ASSERT_EQ(Placed.size(), 4U);
  for (const std::string& Line : Placed) {
    const std::vector<std::string> Fields = SplitAt(Line, '\t');
    // Stops before the fields are indexed; a shorter line would be read past its end.
    ASSERT_GE(Fields.size(), 5U) << Line;
    // Field 2 is the entry offset and field 3 the loop head, which the baselines do not have.
    EXPECT_EQ(Fields[2], "0") << Line;
    EXPECT_EQ(Fields[3], "-") << Line;
  }
}

// The baselines come after the candidates, marked as such in every format,
// and stay out of the results file; strcasestr's expected failure does not
// fail the run, and its line says where it failed.
// --show-errors shows the failure trap's text for a baseline and for a
// loaded routine (validated in its child) as for a candidate, a NUL as \0.
TEST(SkavixCli, ShowErrorsCoversBaselinesAndLoadedRoutinesAndShowsANul) {
  TTempDir Dir;
  // The filter picks the loaded routine alone; the baselines come in through --baselines although
  // their names do not match it.
  const TProgramRun Run =
      Skavix({"validate", "--filter", "^fx_read_null$", "--baselines", "--no-file", "--show-errors",
              "--load", std::string(SKAVIX_FIXTURES_DIR) + "/misbehaving.so"},
             TProgramOptions{"", Dir.Path(), {"LC_ALL=C"}, 300});
  // The loaded routine's failure makes the exit code 1. With strcasestr's expected failure alone,
  // validate ends with 0, as the next test shows.
  EXPECT_EQ(Run.ExitCode, 1) << Run.Err;
  for (const char* Box :
       {"Error: Function failed in Validate1 SubString: \\0 String: ABCDE Offset: 1\n",
        "Error: Function failed in Validate1 SubString: a String: a Offset: 1\n"}) {
    EXPECT_NE(Run.Err.find(Box), std::string::npos) << Box << "\n" << Run.Err;
  }
}

TEST(SkavixCli, BaselinesFollowTheCandidatesWithTheirKind) {
  TTempDir Dir;
  // One folder for all three runs, so the check at the end covers each of them.
  const TProgramOptions InDir{"", Dir.Path(), {}, 600};
  const TProgramRun Json = Skavix(
      {"benchmark", "--filter", "^Skavix_MVR_Pas_21_a$", "--baselines", "--format", "json"}, InDir);
  ASSERT_EQ(Json.ExitCode, 0) << Json.Err;
  const nlohmann::json Records = nlohmann::json::parse(Json.Out)["records"];
  // The candidate and all four baselines: one that cannot run here keeps its record and its place,
  // so the names can be checked by index.
  ASSERT_EQ(Records.size(), 5U);
  EXPECT_EQ(Records[0]["name"], "Skavix_MVR_Pas_21_a");
  EXPECT_EQ(Records[0]["kind"], "candidate");
  const char* const Names[] = {"Baseline_strcasestr", "Baseline_SSE2", "Baseline_AVX2",
                               "Baseline_AVX512"};
  for (std::size_t I = 1; I < 5; ++I) {
    const nlohmann::json& Record = Records[I];
    EXPECT_EQ(Record["name"], Names[I - 1]);
    EXPECT_EQ(Record["kind"], "baseline");
    // On a processor without the instructions the record has a reason in place of scores, and the
    // checks below would fail on it.
    if (!Record["available"].get<bool>()) {
      EXPECT_TRUE(Record["unavailable_reason"].is_string());
      continue;
    }
    // This includes strcasestr: in a benchmark its verdict is Passed, while the validate run below
    // reports Failed for it.
    EXPECT_EQ(Record["verdict"], "Passed");
    EXPECT_GT(Record["subbench1"].get<long long>(), 0);
    EXPECT_EQ(Record["subbench2_run_seconds"].size(), 10U);
  }

  const TProgramRun Csv = Skavix(
      {"validate", "--filter", "^Skavix_MVR_Pas_21_a$", "--baselines", "--format", "csv"}, InDir);
  ASSERT_EQ(Csv.ExitCode, 0) << Csv.Err;
  const std::vector<std::string> Rows = LinesOf(Csv.Out);
  // Only the rows that are indexed below are required, so the test does not depend on what this
  // host prints for AVX2 and AVX-512.
  ASSERT_GE(Rows.size(), 4U);
  EXPECT_EQ(Rows[0], "name,align,verdict,kind");
  EXPECT_EQ(Rows[1], "Skavix_MVR_Pas_21_a,0,Passed,candidate");
  EXPECT_EQ(Rows[2].substr(0, 20), "Baseline_strcasestr,");
  // The tail ",Failed,baseline" is 16 characters long, and so is the one with Passed. The align
  // digit between name and tail is left unchecked.
  EXPECT_EQ(Rows[2].substr(Rows[2].size() - 16), ",Failed,baseline");
  EXPECT_EQ(Rows[3].substr(0, 14), "Baseline_SSE2,");
  EXPECT_EQ(Rows[3].substr(Rows[3].size() - 16), ",Passed,baseline");

  const TProgramRun Text =
      Skavix({"validate", "--filter", "^Skavix_MVR_Pas_21_a$", "--baselines", "--no-file"}, InDir);
  ASSERT_EQ(Text.ExitCode, 0) << Text.Err;
  const std::vector<std::string> Lines = LinesOf(Text.Out);
  ASSERT_GE(Lines.size(), 4U);
  // The console separates the baselines with a heading, so they start one line later than in the
  // csv, apart from its header.
  EXPECT_EQ(Lines[1], "Baselines (not candidates):");
  // The name and its tab are 20 characters. Character 20, the align digit, is skipped, and the
  // comparison below goes on from 21.
  EXPECT_EQ(Lines[2].substr(0, 20), "Baseline_strcasestr\t");
  // The case, with the NUL shown, what the baseline returned and the reference's answer.
  EXPECT_EQ(
      Lines[2].substr(21),
      "\tFailed\tValidate1 (SubStr \"\\0\", S \"ABCDE\", Offset 1): returned 1, the reference 0");
  // Two of the runs had no --no-file, so the empty folder shows that a filter alone keeps the
  // results file from being written.
  EXPECT_TRUE(std::filesystem::is_empty(Dir.Path()));
}

TEST(SkavixCli, PreciseRunMeasuresTheBaselinesAfterTheCandidates) {
  TTempDir Dir;
  const TProgramRun Run = Skavix({"precise", "--filter", "^Skavix_MVR_Pas_21_a$", "--baselines",
                                  "--budget", "2", "--min-rounds", "2", "--format", "csv"},
                                 TProgramOptions{"", Dir.Path(), {}, 600});
  ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
  const std::vector<std::string> Rows = LinesOf(Run.Out);
  std::vector<std::string> Subjects;
  // Starts at 1 to pass over the header.
  for (std::size_t I = 1; I < Rows.size(); ++I) {
    // A subject has several rows, one after the other. What stands before ",SubBench" names the
    // subject, and a row is added only when this differs from the last one, which leaves each
    // subject once, in the order measured. A subject whose rows were scattered would appear again
    // and upset the positions checked below.
    const std::string Subject = Rows[I].substr(0, Rows[I].find(",SubBench"));
    if (Subjects.empty() || Subjects.back() != Subject) Subjects.push_back(Subject);
  }
  // The candidate, strcasestr and SSE2 are enough; whether more follow depends on the processor.
  ASSERT_GE(Subjects.size(), 3U) << Run.Out;
  EXPECT_EQ(Subjects[0].substr(0, 30), "Skavix_MVR_Pas_21_a,candidate,");
  EXPECT_EQ(Subjects[1].substr(0, 29), "Baseline_strcasestr,baseline,");
  EXPECT_EQ(Subjects[2].substr(0, 23), "Baseline_SSE2,baseline,");
}

// Options the parser would take silently: a seed that is no 64-bit number
// (-1 wrapped, 2^70 cut down) and an empty pattern (which matches every
// name) are usage errors before any work.
TEST(SkavixCli, NonsenseOptionsAreUsageErrors) {
  // The text of the message up to the refused value. Rows that use it alone do not check that the
  // value is quoted.
  const char* Seed = "--seed: a seed is a whole number from 0 to 18446744073709551615, not ";
  const char* Empty = "--filter: an empty pattern would pick every name";
  // The seeds include 18446744073709551616, the first number that no longer fits in 64 bits, and
  // 1e3, which is no plain whole number. The empty pattern is tried on each command listed with
  // it, so that none of them lets it through. The last row has two numbers that are valid alone
  // but contradict each other.
  const struct {
    std::vector<std::string> Arguments;
    std::string Message;
  } Cases[] = {
      {{"verify", "--seed", "-1"}, std::string(Seed) + "-1"},
      {{"verify", "--seed", "1180591620717411303424"},
       std::string(Seed) + "1180591620717411303424"},
      {{"sweep", "--seed", "18446744073709551616"}, Seed},
      {{"precise", "--seed", "1e3"}, Seed},
      {{"validate", "--filter", ""}, Empty},
      {{"benchmark", "--filter", ""}, Empty},
      {{"verify", "--filter", ""}, Empty},
      {{"search", "--filter", "", "a", "a", "1"}, Empty},
      {{"sweep", "--filter", ""}, Empty},
      {{"cost", "--filter", ""}, Empty},
      {{"precise", "--filter", ""}, Empty},
      {{"sweep", "--min-rounds", "10", "--max-rounds", "3"}, "is more than --max-rounds 3"},
  };
  for (const auto& Case : Cases) {
    const TProgramRun Run = Skavix(Case.Arguments);
    EXPECT_EQ(Run.ExitCode, 2) << Case.Arguments[0] << Run.Err;
    EXPECT_NE(Run.Err.find(Case.Message), std::string::npos) << Run.Err;
    // An empty output shows that the options were refused before a single result was printed.
    EXPECT_EQ(Run.Out, "");
  }
  // The largest seed itself must still be accepted; one candidate and ten cases keep this run
  // short.
  const TProgramRun Largest =
      Skavix({"verify", "--filter", "Ref_a$", "--cases", "10", "--seed", "18446744073709551615"});
  EXPECT_EQ(Largest.ExitCode, 0) << Largest.Err;
}

// Ctrl-C, and a hang-up (the terminal or the SSH session closed) alike: the
// job stops, says so and writes nothing.
TEST(SkavixCli, InterruptsStopAJobWithoutWritingABlock) {
  for (const int Signal : {SIGINT, SIGHUP}) {
    TTempDir Dir;
    TProgramProcess Job(SKAVIX_CLI_PATH, {"validate"}, TProgramOptions{"", Dir.Path(), {}, 120});
    // Gives the program time to start and get into its work. A signal that came before it was
    // ready to handle it would end it by the system's default, without the message. The job must
    // also last longer than this wait, which is why all candidates are validated.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    Job.Signal(Signal);
    const std::optional<int> Code = Job.WaitFor(std::chrono::seconds(60));
    // An empty result means that the job was still running after 60 seconds; the code must not be
    // read then.
    ASSERT_TRUE(Code) << Signal;
    // Both signals give 130 here, also SIGHUP, unlike a search waiting for its batch, which ends
    // with 128 + the signal.
    EXPECT_EQ(*Code, 130) << Signal << Job.Err();
    EXPECT_NE(Job.Err().find("interrupted; no results were written"), std::string::npos)
        << Job.Err();
    EXPECT_EQ(Job.Out(), "");
    // This run has neither a filter nor --no-file, so it is the interrupt that keeps the folder
    // empty.
    EXPECT_TRUE(std::filesystem::is_empty(Dir.Path()));
  }
}

TEST(SkavixCli, VerifyPrintsOneVerdictPerCandidate) {
  TProgramRun Run =
      Skavix({"verify", "--filter", "^Skavix_Ref_[ab]$", "--cases", "200", "--seed", "7"});
  ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
  const std::vector<std::string> Lines = LinesOf(Run.Out);
  ASSERT_EQ(Lines.size(), 2U);
  // Ref_b comes first because the candidates are taken from the last index down.
  EXPECT_EQ(Lines[0].substr(0, 22), "Skavix_Ref_b\t4\tPassed\t");
  EXPECT_NE(Lines[0].find(" 200 random cases, seed 7"), std::string::npos) << Lines[0];
  EXPECT_EQ(Lines[1].substr(0, 22), "Skavix_Ref_a\t0\tPassed\t");
  Run = Skavix({"verify", "--cases", "0"});
  // A count of zero would check nothing, so it is refused as a usage error.
  EXPECT_EQ(Run.ExitCode, 2);
  // A count or a time, not both.
  Run = Skavix({"verify", "--cases", "10", "--budget", "1"});
  EXPECT_EQ(Run.ExitCode, 2);
  EXPECT_NE(Run.Err.find("--budget"), std::string::npos) << Run.Err;
}

// The baselines after the candidates, each as it keeps the contract or not,
// or not available with the reason; every format through --output, with a
// row per subject as it finishes and the summary last.
TEST(SkavixCli, VerifyChecksTheBaselinesInEveryFormat) {
  TTempDir Dir;
  const std::string Csv = Dir.Path() + "/verify.csv";
  TProgramRun Run = Skavix({"verify", "--filter", "^Skavix_Ref_a$", "--cases", "50", "--baselines",
                            "--format", "csv", "--output", Csv});
  ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
  // With --output the rows go to the file and the standard output stays empty; the progress and
  // the summary go to the error output, which is checked below.
  EXPECT_EQ(Run.Out, "");
  const std::vector<std::string> Rows = LinesOf(ReadFileBytes(Csv));
  // The header, one candidate and four baselines.
  ASSERT_EQ(Rows.size(), 6U) << ReadFileBytes(Csv);
  EXPECT_EQ(Rows[0], "name,align,kind,verdict,calls,random_cases,seed,detail");
  EXPECT_EQ(Rows[1].rfind("Skavix_Ref_a,0,candidate,Passed,", 0), 0U) << Rows[1];
  // The exit code above is 0 all the same, since this failure is expected.
  EXPECT_NE(Rows[2].find("Baseline_strcasestr,0,baseline,Failed,"), std::string::npos);
  EXPECT_NE(Rows[2].find("(expected: it does not keep the contract)"), std::string::npos);
  for (std::size_t I = 3; I < Rows.size(); ++I) {
    const bool Runs = Rows[I].find(",baseline,Passed,") != std::string::npos;
    // A baseline that cannot run leaves the align digit, the calls and the random cases empty but
    // keeps the seed, here 1 because none was given.
    const bool Missing = Rows[I].find(",,baseline,not available,,,1,") != std::string::npos;
    EXPECT_TRUE(Runs || Missing) << Rows[I];
  }
  const std::vector<std::string> Err = LinesOf(Run.Err);
  // Makes sure that the last two lines exist before they are indexed from the end.
  ASSERT_GE(Err.size(), 3U) << Run.Err;
  EXPECT_EQ(Err[0].rfind("[1/", 0), 0U) << Run.Err;
  EXPECT_NE(Err[0].find("] Skavix_Ref_a\t0\tPassed\t"), std::string::npos) << Run.Err;
  // The summary is the last line but one; the note on the written file follows it.
  EXPECT_EQ(Err[Err.size() - 2].rfind("verify: 1 candidate and 4 baselines, ", 0), 0U) << Run.Err;
  EXPECT_NE(Err[Err.size() - 2].find(" failed (1 of them expected)"), std::string::npos);
  EXPECT_NE(Err.back().find("wrote " + Csv + " (csv)"), std::string::npos) << Run.Err;

  Run = Skavix({"verify", "--filter", "^Skavix_Ref_a$", "--cases", "50", "--seed", "9",
                "--baselines", "--format", "json"});
  ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
  const nlohmann::json Json = nlohmann::json::parse(Run.Out);
  EXPECT_EQ(Json["job"], "verify");
  EXPECT_EQ(Json["seed"], 9);
  EXPECT_EQ(Json["cases"], 50);
  EXPECT_TRUE(Json["context"]["processor"].is_string());
  const nlohmann::json& Records = Json["records"];
  // One less than the lines of the csv and the console, as the JSON has neither a header nor a
  // heading.
  ASSERT_EQ(Records.size(), 5U);
  EXPECT_EQ(Records[0]["kind"], "candidate");
  EXPECT_EQ(Records[0]["random_cases"], 50);
  // Record 1 is strcasestr, the one baseline whose failure is expected. The loop below starts at 2
  // for that reason.
  EXPECT_TRUE(Records[1]["expected_failure"].get<bool>());
  EXPECT_EQ(Records[1]["failure"]["stage"], "edge cases");
  for (std::size_t I = 2; I < Records.size(); ++I) {
    const nlohmann::json& Record = Records[I];
    EXPECT_EQ(Record["verdict"], Record["available"].get<bool>() ? "Passed" : "not available");
  }

  // The console lines: the baselines under their own heading.
  Run = Skavix({"verify", "--filter", "^Skavix_Ref_a$", "--cases", "50", "--baselines"});
  ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
  const std::vector<std::string> Lines = LinesOf(Run.Out);
  // One candidate, the heading and four baselines; a baseline that is not available still has its
  // line.
  ASSERT_EQ(Lines.size(), 6U) << Run.Out;
  EXPECT_EQ(Lines[1], "Baselines (not candidates):");
  EXPECT_EQ(Lines.back().rfind("Baseline_AVX512\t", 0), 0U);
}

TEST(SkavixCli, LinksNoQtAndRunsWithoutADisplay) {
  // ldd lists the shared libraries the program needs, including those needed by other libraries,
  // so an indirect dependency on Qt is found as well.
  const TProgramRun Ldd = RunProgram("/usr/bin/ldd", {SKAVIX_CLI_PATH});
  ASSERT_EQ(Ldd.ExitCode, 0);
  EXPECT_EQ(Ldd.Out.find("libQt"), std::string::npos) << Ldd.Out;
  const TProgramRun Run = Skavix(
      {"sysinfo"}, TProgramOptions{"", "", {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}, 60});
  ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
  EXPECT_NE(Run.Out.find("Caption: Skavix B & V for Quillmor Version 1.3.1"), std::string::npos);
  EXPECT_NE(Run.Out.find("Benchmark file: SkaviX_1.3.1_Benchmark_"), std::string::npos) << Run.Out;
}

}  // namespace

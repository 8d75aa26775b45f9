// The console's three formats for every kind of job, made from the records
// behind the report's lines.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "measurement/LoopHeadOffsets.h"
#include "measurement/Registry.h"
#include "reporting/ReportExport.h"

namespace {

using nlohmann::json;

// Gives a passed record whose total is worked out from its two scores, so a case passes only
// those: 399 and 1 come out as 400. The run times are two for the first sub-benchmark and one for
// the second, which shows up a writer that mixes the two lists. They are halves, quarters and
// eighths, which a double holds exactly, so the JSON can be compared with plain equality.
TBenchmarkRecord Benchmark(const std::string& Name, char Align, double S1, double S2) {
  TBenchmarkRecord R;
  R.Name = Name;
  R.Align = Align;
  R.SubBench1 = S1;
  R.SubBench2 = S2;
  R.Total = S1 + S2;
  R.SubBench1Seconds = {0.5, 0.25};
  R.SubBench2Seconds = {0.125};
  R.SubBench1CallsPerRun = 330;
  R.SubBench2CallsPerRun = 77;
  return R;
}

// The align digit is set although the expected outputs don't show it: console and CSV put Failed
// in its place, the JSON has null. The scores stay unset here, and the 9999 in the text formats
// and the null in the JSON follow from the Failed flag.
TBenchmarkRecord FailedBenchmark(const std::string& Name) {
  TBenchmarkRecord R;
  R.Name = Name;
  R.Align = '4';
  R.Failed = true;
  return R;
}

// Takes the records through a TReport and JobResultOf, so the formats are tested on a result built
// from a report and not on one filled by hand. JobResultOf gets no clash, so the clash is set
// afterwards; left empty, it is written as "No alignment clash" on the console and as null in the
// JSON.
TJobResult ResultOf(TJobKind Kind, const std::vector<TResultRecord>& Records,
                    const std::string& AlignClash = "") {
  TReport Report;
  for (const TResultRecord& Record : Records) Report.Add(Record);
  TJobResult Result = JobResultOf(Kind, Report);
  Result.AlignClash = AlignClash;
  return Result;
}

// The baselines after the candidates: strcasestr failing where it is
// expected to, AVX2 not available.
TJobResult WithBaselines(TJobResult Result) {
  TBaselineResult Library;
  Library.Name = "Baseline_strcasestr";
  // This flag makes the failure an expected one: HasFailure passes over it, and the JSON gives it
  // as keeps_contract false.
  Library.KeepsContract = false;
  // The NUL is appended as a single char, because a literal turned into a std::string ends at its
  // first NUL and the rest of the text would be lost. The console is expected to show it as a
  // backslash and a zero, the JSON to keep the byte itself.
  Library.Record = TValidationRecord{
      "Baseline_strcasestr",
      '4',
      false,
      1,
      std::string("Function failed in Validate1 SubString: ") + '\0' + " String: ABCDE Offset: 1",
      false};
  // An unavailable baseline gets no record. The console gives its reason instead of a verdict, the
  // CSV has no row for it, and its JSON object has neither a verdict nor a failed case.
  // KeepsContract is left at its default, which the JSON expects to be true.
  TBaselineResult Vector;
  Vector.Name = "Baseline_AVX2";
  Vector.Available = false;
  Vector.Unavailable = "the processor has no AVX2";
  Result.Baselines = {Library, Vector};
  return Result;
}

// An aggregate that FormatCases fills by position, so a field added or moved here must be added or
// moved in each case there.
struct TFormatCase {
  const char* What;
  TJobResult Result;
  std::string Console;
  std::string Csv;
  // The JSON document's job and records (its context is checked once below).
  json Job;
  // Expected without the entry and loop head offsets, which the test takes out of the actual
  // records before it compares.
  json Records;
  json AlignClash;  // only in align-check documents
};

// Two tests walk these cases. FailuresAreRecordsThatFailed derives its expectation from Job and
// from the exact text of What, so renaming the baselines case, or adding a validation or benchmark
// case in which everything passes, means changing that test too.
std::vector<TFormatCase> FormatCases() {
  const TValidationRecord Passed{"Skavix_Ref_a", '0', true, 0, "", false};
  // The comma and the quotes in the name are there for the CSV, which must put the field in quotes
  // and double each quote inside it. The console writes the same name unchanged.
  const TValidationRecord Failed{
      "Skavix_X,\"q\"_b", 'C', false, 14, "Function failed in Validate14", false};
  // A failure with the last flag set and no text: the JSON still names the case, 8, but gives null
  // for the failure text instead of an empty string.
  const TValidationRecord Raised{"Skavix_Y_c", '8', false, 8, "", true};
  // The expected JSON lists are spelled with json::array because nlohmann's brace lists guess
  // between array and object, and empty braces would not give the empty list that a failed
  // benchmark has for its run times.
  return {
      {"validation", ResultOf(TJobKind::Validation, {Passed, Failed, Raised}),
       "Skavix_Ref_a\t0\tPassed\nSkavix_X,\"q\"_b\tC\tFailed\nSkavix_Y_c\t8\tFailed\n",
       "name,align,verdict,kind\nSkavix_Ref_a,0,Passed,candidate\n"
       "\"Skavix_X,\"\"q\"\"_b\",C,Failed,candidate\nSkavix_Y_c,8,Failed,candidate\n",
       "validation",
       json::array({{{"name", "Skavix_Ref_a"},
                     {"align", "0"},
                     {"verdict", "Passed"},
                     {"kind", "candidate"}},
                    {{"name", "Skavix_X,\"q\"_b"},
                     {"align", "C"},
                     {"verdict", "Failed"},
                     {"failed_case", 14},
                     {"failure_text", "Function failed in Validate14"},
                     {"kind", "candidate"}},
                    {{"name", "Skavix_Y_c"},
                     {"align", "8"},
                     {"verdict", "Failed"},
                     {"failed_case", 8},
                     {"failure_text", nullptr},
                     {"kind", "candidate"}}}),
       nullptr},
      {"benchmark",
       ResultOf(TJobKind::Benchmark,
                {Benchmark("Skavix_Ref_a", '0', 399, 1), FailedBenchmark("Skavix_Ref_b")}),
       "Skavix_Ref_a\t0\t399\t1\t400\nSkavix_Ref_b\tFailed\t9999\t9999\t9999\n",
       "name,align,subbench1,subbench2,total,kind\nSkavix_Ref_a,0,399,1,400,candidate\n"
       "Skavix_Ref_b,Failed,9999,9999,9999,candidate\n",
       "benchmark",
       json::array({{{"name", "Skavix_Ref_a"},
                     {"align", "0"},
                     {"subbench1", 399},
                     {"subbench2", 1},
                     {"total", 400},
                     {"verdict", "Passed"},
                     {"subbench1_run_seconds", {0.5, 0.25}},
                     {"subbench2_run_seconds", {0.125}},
                     {"subbench1_calls_per_run", 330},
                     {"subbench2_calls_per_run", 77},
                     {"kind", "candidate"}},
                    {{"name", "Skavix_Ref_b"},
                     {"align", nullptr},
                     {"subbench1", nullptr},
                     {"subbench2", nullptr},
                     {"total", nullptr},
                     {"verdict", "Failed"},
                     {"subbench1_run_seconds", json::array()},
                     {"subbench2_run_seconds", json::array()},
                     {"subbench1_calls_per_run", 0},
                     {"subbench2_calls_per_run", 0},
                     {"kind", "candidate"}}}),
       nullptr},
      {"align check with a clash",
       ResultOf(TJobKind::AlignCheck,
                {TAlignRecord{"Skavix_Ref_a", '0'}, TAlignRecord{"Skavix_Ref_b", '0'}},
                "Skavix_Ref"),
       "Skavix_Ref_a\t0\nSkavix_Ref_b\t0\nAlignment clash: Skavix_Ref\n",
       "name,align,kind\nSkavix_Ref_a,0,candidate\nSkavix_Ref_b,0,candidate\n", "align-check",
       json::array({{{"name", "Skavix_Ref_a"}, {"align", "0"}, {"kind", "candidate"}},
                    {{"name", "Skavix_Ref_b"}, {"align", "0"}, {"kind", "candidate"}}}),
       "Skavix_Ref"},
      {"align check without a clash",
       ResultOf(TJobKind::AlignCheck, {TAlignRecord{"Skavix_WPN_Pas_1_a", 'F'}}),
       "Skavix_WPN_Pas_1_a\tF\nNo alignment clash\n",
       "name,align,kind\nSkavix_WPN_Pas_1_a,F,candidate\n", "align-check",
       json::array({{{"name", "Skavix_WPN_Pas_1_a"}, {"align", "F"}, {"kind", "candidate"}}}),
       nullptr},
      {"validation with baselines", WithBaselines(ResultOf(TJobKind::Validation, {Passed})),
       "Skavix_Ref_a\t0\tPassed\nBaselines (not candidates):\n"
       "Baseline_strcasestr\t4\tFailed\tFunction failed in Validate1 SubString: \\0 String: "
       "ABCDE Offset: 1\nBaseline_AVX2\tnot available\tthe processor has no AVX2\n",
       "name,align,verdict,kind\nSkavix_Ref_a,0,Passed,candidate\n"
       "Baseline_strcasestr,4,Failed,baseline\n",
       "validation",
       json::array({{{"name", "Skavix_Ref_a"},
                     {"align", "0"},
                     {"verdict", "Passed"},
                     {"kind", "candidate"}},
                    {{"name", "Baseline_strcasestr"},
                     {"align", "4"},
                     {"verdict", "Failed"},
                     {"failed_case", 1},
                     {"failure_text", std::string("Function failed in Validate1 SubString: ") +
                                          '\0' + " String: ABCDE Offset: 1"},
                     {"kind", "baseline"},
                     {"available", true},
                     {"unavailable_reason", nullptr},
                     {"keeps_contract", false}},
                    {{"name", "Baseline_AVX2"},
                     {"align", nullptr},
                     {"kind", "baseline"},
                     {"available", false},
                     {"unavailable_reason", "the processor has no AVX2"},
                     {"keeps_contract", true}}}),
       nullptr},
  };
}

TEST(ReportExport, EachFormatOfEachJob) {
  for (const TFormatCase& Case : FormatCases()) {
    SCOPED_TRACE(Case.What);
    EXPECT_EQ(FormatJobResult(Case.Result, TOutputFormat::Console), Case.Console);
    EXPECT_EQ(FormatJobResult(Case.Result, TOutputFormat::Csv), Case.Csv);
    // Comparing the parsed document leaves the order of keys and the white space free; the two
    // text formats above must match to the byte.
    const json Document = json::parse(FormatJobResult(Case.Result, TOutputFormat::Json));
    EXPECT_EQ(Document["job"], Case.Job);
    // Each record's entry and loop head offsets depend on this build (see below).
    json Records = Document["records"];
    // Erasing a key that an object doesn't have does nothing, so the loop needs no exception for
    // records without offsets.
    for (json& Record : Records) {
      Record.erase("entry_offset_mod64");
      Record.erase("loop_head_offset_mod64");
    }
    EXPECT_EQ(Records, Case.Records);
    // The key belongs to align checks alone, and there it is present even without a clash, with
    // null as its value.
    EXPECT_EQ(Document.contains("align_clash"), Case.Job == "align-check");
    // The guard is needed: Document is const, and operator[] on a const json must not be used with
    // a key that is absent.
    if (Case.Job == "align-check") {
      EXPECT_EQ(Document["align_clash"], Case.AlignClash);
    }
    // A literal, so a new program version has to be entered here as well.
    EXPECT_EQ(Document["context"]["program_version"], "1.3.1");
  }
}

// A record's entry offset modulo 64: a benchmark's from its entry address,
// any other from the candidate of its name; none for a name no candidate has.
// The loop head's offset follows it, known only for a labelled loop. Console
// and CSV show both after the align digit only when asked.
TEST(ReportExport, EntryOffsetsFollowTheAlignDigit) {
  TBenchmarkRecord Placed = Benchmark("Skavix_Ref_a", '4', 10, 20);
  Placed.EntryAddress = 0x12374;  // 52 modulo 64, 4 modulo 16
  // Where the linker puts this function differs between builds, so the expected offset is asked of
  // the candidate table and not written as a number.
  const int WpnB = EntryOffset64(CandidateTable[CandidateIndexOf("Skavix_WPN_IA32_1_b")].Function);
  const std::optional<int> WpnLoop = LoopHeadOffset64("Skavix_WPN_IA32_1_b");
  // Must stop the test here, since the optional is dereferenced below.
  ASSERT_TRUE(WpnLoop.has_value());
  const std::string B = std::to_string(WpnB);
  const std::string L = std::to_string(*WpnLoop);
  // One record for each source of the entry offset: an address of its own, no address but a
  // candidate's name, and a name that no candidate has.
  TJobResult Result = ResultOf(TJobKind::Benchmark, {Placed, FailedBenchmark("Skavix_WPN_IA32_1_b"),
                                                     Benchmark("Skavix_Nothing_a", '0', 1, 2)});
  const json Records = json::parse(FormatJobResult(Result, TOutputFormat::Json))["records"];
  // The made-up address gives 52, because 0x12374 is 74580 and 64 * 1165 is 74560 less 40 over;
  // the record's own address goes before the candidate of the same name.
  EXPECT_EQ(Records[0]["entry_offset_mod64"], 52);
  EXPECT_EQ(Records[1]["entry_offset_mod64"], WpnB);
  EXPECT_EQ(Records[2]["entry_offset_mod64"], nullptr);
  EXPECT_EQ(Records[0]["loop_head_offset_mod64"], nullptr);
  EXPECT_EQ(Records[1]["loop_head_offset_mod64"], *WpnLoop);
  EXPECT_EQ(Records[2]["loop_head_offset_mod64"], nullptr);
  EXPECT_EQ(FormatJobResult(Result, TOutputFormat::Console),
            "Skavix_Ref_a\t4\t10\t20\t30\nSkavix_WPN_IA32_1_b\tFailed\t9999\t9999\t9999\n"
            "Skavix_Nothing_a\t0\t1\t2\t3\n");
  // The JSON above carried the offsets with this switch still off; it changes the console and CSV
  // only, which are formatted again from the same result.
  Result.EntryOffsets = true;
  // An unknown loop head is a dash here and an empty field in the CSV, so the columns after it
  // keep their places: 4, 52, dash, 10 for the first record.
  EXPECT_EQ(FormatJobResult(Result, TOutputFormat::Console),
            "Skavix_Ref_a\t4\t52\t-\t10\t20\t30\nSkavix_WPN_IA32_1_b\tFailed\t" + B + "\t" + L +
                "\t9999\t9999\t9999\nSkavix_Nothing_a\t0\t1\t2\t3\n");
  EXPECT_EQ(FormatJobResult(Result, TOutputFormat::Csv),
            "name,align,entry_offset_mod64,loop_head_offset_mod64,subbench1,subbench2,total,kind\n"
            "Skavix_Ref_a,4,52,,10,20,30,candidate\nSkavix_WPN_IA32_1_b,Failed," +
                B + "," + L + ",9999,9999,9999,candidate\nSkavix_Nothing_a,0,1,2,3,candidate\n");
}

// HasFailure is written with a leading :: throughout, because inside a TEST body the plain name
// finds the static member of testing::Test first, which takes no argument. Align checks have no
// verdicts, so even the case with a clash counts as no failure.
TEST(ReportExport, FailuresAreRecordsThatFailed) {
  for (const TFormatCase& Case : FormatCases()) {
    SCOPED_TRACE(Case.What);
    // strcasestr's failure is expected: it alone fails nothing.
    EXPECT_EQ(::HasFailure(Case.Result),
              Case.Job != "align-check" && std::string(Case.What) != "validation with baselines");
  }
  EXPECT_FALSE(::HasFailure(ResultOf(TJobKind::Benchmark, {Benchmark("Skavix_Ref_a", '0', 1, 2)})));
  // A baseline that keeps the contract and fails does.
  TJobResult Vector = ResultOf(TJobKind::Benchmark, {Benchmark("Skavix_Ref_a", '0', 1, 2)});
  // KeepsContract stays at its default, unlike in WithBaselines, so this failure counts although
  // the only candidate passed.
  TBaselineResult Failed;
  Failed.Name = "Baseline_SSE2";
  Failed.Record = FailedBenchmark("Baseline_SSE2");
  Vector.Baselines.push_back(Failed);
  EXPECT_TRUE(::HasFailure(Vector));
}

TEST(ReportExport, ALineWithoutARecordIsShownAsItIs) {
  TReport Report;
  Report.Add("Skavix_Ref_a\t0\tPassed");  // text, as a user's report holds it
  Report.Add(TValidationRecord{"Skavix_Ref_b", '4', true, 0, "", false});
  const TJobResult Result = JobResultOf(TJobKind::Validation, Report);
  EXPECT_FALSE(::HasFailure(Result));
  // The text line goes into the CSV with its tabs and without a kind, and it keeps its place
  // before the record that follows it.
  EXPECT_EQ(FormatJobResult(Result, TOutputFormat::Csv),
            "name,align,verdict,kind\nSkavix_Ref_a\t0\tPassed\nSkavix_Ref_b,4,Passed,candidate\n");
  const json Records = json::parse(FormatJobResult(Result, TOutputFormat::Json))["records"];
  // The whole object is compared, so a text line must give the key "line" and nothing else, not
  // even the offsets.
  EXPECT_EQ(Records[0], (json{{"line", "Skavix_Ref_a\t0\tPassed"}}));
}

TEST(ReportExport, FailureTextsThatAreNoUtf8StillMakeAJsonDocument) {
  // The length is given because of the NUL in the middle: 11 characters, the byte E4, the NUL, 9
  // characters and the byte FF make 23.
  const TValidationRecord Record{
      "Skavix_Ref_a", '0', false, 2, std::string("SubString: \xE4\0 String: \xFF", 23), false};
  const std::string Text =
      FormatJobResult(ResultOf(TJobKind::Validation, {Record}), TOutputFormat::Json);
  const json Document = json::parse(Text);
  // Each of the two bad bytes becomes U+FFFD, three bytes in UTF-8, so 23 grows by 4 to 27; the
  // NUL is valid and stays.
  EXPECT_EQ(Document["records"][0]["failure_text"],
            std::string("SubString: \xEF\xBF\xBD\0 String: \xEF\xBF\xBD", 27));
}

}  // namespace

// skavix precise and skavix compare, run as a user runs them. The runs are
// tiny (few rounds, a sliver of the passes): these tests check what the
// program writes and how it ends, never how fast anything is.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "SkavixProgram.h"
#include "results/PackedSeries.h"
#include "results/PreciseFile.h"
#include "support/RunProgram.h"
#include "support/TestFiles.h"

namespace {

using nlohmann::json;

// Rounds enough for Mann-Whitney to see a doubled time, each sample 1/1000
// of the benchmark's passes.
std::vector<std::string> QuickRun(const std::string& Format, int Rounds = 12) {
  // The same value for the least and the most rounds fixes their number, so tests can expect exact
  // sample counts. The filter's value must stay at index 2, where one test overwrites it.
  return {"precise",
          "--filter",
          "^Skavix_Ref_[ab]$",
          "--max-rounds",
          std::to_string(Rounds),
          "--min-rounds",
          std::to_string(Rounds),
          "--pass-divisor",
          "1000",
          "--seed",
          "3",
          "--format",
          Format};
}

// A run of QuickRun's two subjects is a pair: it exits as compare --pair of
// its file does, 0 the same, 1 faster or slower, 4 undecided (never 2).
bool PairExit(int Code) {
  return Code == 0 || Code == 1 || Code == 4;
}

class PreciseCli : public ::testing::Test {
 protected:
  // One run's JSON, shared by the tests that only read or compare it.
  static void SetUpTestSuite() {
    const TProgramRun Run = Skavix(QuickRun("json"));
    ASSERT_TRUE(PairExit(Run.ExitCode)) << Run.ExitCode << Run.Err;
    Document = json::parse(Run.Out);
    ExitCode = Run.ExitCode;
  }
  std::string Write(const std::string& Name, const std::string& Text) const {
    std::string Path = Folder.Path() + "/" + Name;
    WriteFileBytes(Path, Text);
    return Path;
  }
  static json Document;
  static int ExitCode;
  TTempDir Folder;
};

json PreciseCli::Document;
int PreciseCli::ExitCode = 0;

// A document as files of version 1 held it: every sample in ns per call
// (unpacked, or computed from the ticks as the sampler computes it).
json InNs(json Run) {
  Run["schema_version"] = 1;
  const json& SubBenches = Run["context"]["sub_benchmarks"];
  const auto Calls = [&SubBenches](std::size_t B) {
    return SubBenches[B]["passes_per_sample"].get<double>() *
           SubBenches[B]["calls_per_pass"].get<int>();
  };
  const auto Ns = [](const json& Ticks, double Calls) {
    std::vector<double> Out;
    for (const json& T : Ticks) {
      Out.push_back(static_cast<double>(T.get<std::int64_t>()) / 1e9 * 1e9 / Calls);
    }
    return Out;
  };
  for (json& Subject : Run["subjects"]) {
    for (std::size_t B = 0; B < 2; ++B) {
      json& Raw = Subject["sub_benchmarks"][B]["raw"];
      if (Raw.contains("samples_packed")) {
        Raw["samples_ns"] = UnpackedSeries(BytesOfBase64(Raw["samples_packed"], "test"), "test");
        Raw.erase("samples_packed");
        continue;
      }
      if (!Raw.contains("samples_ticks")) continue;
      std::vector<std::int64_t> Ticks = Raw["samples_ticks"];
      for (std::int64_t& T : Ticks) T += Raw["ticks_base"].get<std::int64_t>();
      Raw["samples_ns"] = Ns(Ticks, Calls(B));
      Raw.erase("samples_ticks");
      Raw.erase("ticks_base");
    }
  }
  for (json& Subject : Run["subjects"]) {
    if (!Subject.contains("round_ranges")) continue;
    std::vector<int> Rounds;
    for (const json& Range : Subject["round_ranges"]) {
      const int Step = Range.size() == 3 ? Range[2].get<int>() : 1;
      for (int Round = Range[0]; Round <= Range[1].get<int>(); Round += Step)
        Rounds.push_back(Round);
    }
    Subject["rounds"] = Rounds;
    Subject.erase("round_ranges");
  }
  json& Anchor = Run["context"]["anchor_samples"];
  if (Anchor.contains("further_per_round_ticks")) {
    json PerSub = json::array();
    for (std::size_t B = 0; B < 2; ++B) {
      json Rounds = json::array();
      for (json Round : Anchor["further_per_round_ticks"][B]) {
        for (json& T : Round)
          T = T.get<std::int64_t>() + Anchor["further_ticks_base"][B].get<std::int64_t>();
        Rounds.push_back(Ns(Round, Calls(B)));
      }
      PerSub.push_back(Rounds);
    }
    Anchor["further_per_round_ns"] = PerSub;
    Anchor.erase("further_per_round_ticks");
    Anchor.erase("further_ticks_base");
  }
  return Run;
}

TEST_F(PreciseCli, ARunOfTwoSubjectsExitsAsComparePairOfItsFile) {
  // The run lists Skavix_Ref_b first: the pair is Skavix_Ref_a against it.
  const std::string Run = Write("run.json", Document.dump());
  const TProgramRun Pair = Skavix({"compare", Run, "--pair", "Skavix_Ref_b", "Skavix_Ref_a"});
  EXPECT_EQ(Pair.ExitCode, ExitCode) << Pair.Out << Pair.Err;
}

TEST_F(PreciseCli, JsonKeepsEverySampleWithUnitsInTheFieldNames) {
  EXPECT_EQ(Document["schema"], "skavix-precise-run");
  EXPECT_EQ(Document["schema_version"], PreciseSchemaVersion);
  const json& Context = Document["context"];
  EXPECT_EQ(Context["seed"], 3);
  EXPECT_EQ(Context["rounds"], 12);
  EXPECT_EQ(Context["warmup_rounds"], 1);
  EXPECT_EQ(Context["sub_benchmarks"][0]["passes_per_sample"], 10);
  EXPECT_EQ(Context["sub_benchmarks"][1]["calls_per_pass"], 83 * 7);
  EXPECT_EQ(Context["calibration"]["per_round_ns"].size(), 12U);
  EXPECT_TRUE(Context.contains("budget_seconds"));
  EXPECT_TRUE(Context.contains("elapsed_seconds"));
  EXPECT_EQ(Context["load_average_start"].size(), 3U);
  EXPECT_EQ(Context["drift"]["min_rounds"], 40);  // 12 rounds: too few to say
  EXPECT_EQ(Context["drift"]["worst"], "");
  ASSERT_EQ(Document["subjects"].size(), 2U);
  const json& Subject = Document["subjects"][0];
  EXPECT_EQ(Subject["name"], "Skavix_Ref_b");  // the window's order, last index first
  EXPECT_EQ(Subject["kind"], "candidate");
  EXPECT_EQ(Subject["align_digit"], "4");
  EXPECT_TRUE(Subject["entry_offset_mod64"].is_number_integer());
  EXPECT_EQ(Subject["round_ranges"], json::parse("[[1, 12]]"));  // every round
  // The samples as the counter's ticks, the normalised ones derived on
  // reading; read back, and as a file of version 1 in ns, to the same figures.
  const TPreciseRun Back = PreciseRunFromJson(Document);
  const TPreciseRun Older = PreciseRunFromJson(InNs(Document));
  for (std::size_t B = 0; B < 2; ++B) {
    const json& Raw = Subject["sub_benchmarks"][B]["raw"];
    EXPECT_EQ(Back.Subjects[0].SubBench[B].Raw.Summary.Median, Raw["median_ns"].get<double>());
    EXPECT_EQ(Back.Subjects[0].SubBench[B].Raw.SamplesNs,
              Older.Subjects[0].SubBench[B].Raw.SamplesNs);
    EXPECT_EQ(Back.Subjects[0].SubBench[B].Normalised.Summary.Median,
              Subject["sub_benchmarks"][B]["normalised"]["median_ns"].get<double>());
  }
  EXPECT_EQ(Document.dump().find('\n'), std::string::npos);
  for (const json& Measurement : Subject["sub_benchmarks"]) {
    const json& Raw = Measurement["raw"];
    EXPECT_EQ(UnpackedSeries(BytesOfBase64(Raw["samples_packed"], "test"), "test").size(), 12U);
    EXPECT_FALSE(Raw.contains("samples_ns"));
    EXPECT_EQ(Raw["samples_count"], 12);
    EXPECT_LE(Raw["ci_low_ns"].get<double>(), Raw["median_ns"].get<double>());
    EXPECT_GE(Raw["ci_high_ns"].get<double>(), Raw["median_ns"].get<double>());
    EXPECT_LE(Raw["min_ns"].get<double>(), Raw["ci_low_ns"].get<double>());
    EXPECT_FALSE(Measurement["normalised"].contains("samples_ns"));
  }
  // The copies a and b are compared in both sub-benchmarks.
  EXPECT_EQ(Document["copy_comparisons"].size(), 2U);
}

TEST_F(PreciseCli, ConsoleCsvAndMarkdownHaveAHeaderAndOneRowPerCandidate) {
  struct TCase {
    std::string Format;
    std::string Header;
    int Rows;  // lines that name a candidate
  };
  for (const TCase& Case :
       {TCase{"console", "Align  SubBench1 ns/call [95% CI]", 2},
        TCase{"csv", "name,kind,align_digit,entry_offset_mod64,sub_benchmark,", 4},
        TCase{"markdown", "| Name | Align | SubBench1 ns/call [95% CI] |", 2}}) {
    const TProgramRun Run = Skavix(QuickRun(Case.Format, 3));
    ASSERT_TRUE(PairExit(Run.ExitCode)) << Run.Err;
    EXPECT_NE(Run.Out.find(Case.Header), std::string::npos) << Case.Format << "\n" << Run.Out;
    int Rows = 0;
    for (std::size_t At = Run.Out.find("\nSkavix_Ref_"); At != std::string::npos;
         At = Run.Out.find("\nSkavix_Ref_", At + 1)) {
      ++Rows;
    }
    for (std::size_t At = Run.Out.find("\n| Skavix_Ref_"); At != std::string::npos;
         At = Run.Out.find("\n| Skavix_Ref_", At + 1)) {
      ++Rows;
    }
    EXPECT_EQ(Rows, Case.Rows) << Case.Format << "\n" << Run.Out;
    if (Case.Format != "csv") {
      EXPECT_NE(Run.Out.find("Seed 3:"), std::string::npos);
      EXPECT_NE(Run.Out.find("Noise floor: calibration kernel"), std::string::npos);
    }
  }
}

TEST_F(PreciseCli, ARunComparedWithItselfOrItsHalvesDiffersNowhere) {
  const std::string A = Write("a.json", Document.dump());
  // The same file on both sides gives equal samples, so this verdict does not depend on how noisy
  // the shared run was.
  const TProgramRun Same = Skavix({"compare", A, A});
  EXPECT_EQ(Same.ExitCode, 0) << Same.Out << Same.Err;
  EXPECT_NE(Same.Out.find("0 faster, 0 slower, 2 unchanged"), std::string::npos) << Same.Out;
  // Six rounds against six of a tiny run on a loaded machine can differ by a
  // few percent for real; the halves must not differ by a quarter.
  const TProgramRun Halves = Skavix({"compare", "--halves", "--threshold", "25", A});
  EXPECT_EQ(Halves.ExitCode, 0) << Halves.Out << Halves.Err;
  // The split goes by odd and even round numbers, 1, 3, 5 against 2, 4, 6, so a slow change of
  // speed during the run falls on both halves about alike.
  EXPECT_NE(Halves.Out.find("the odd rounds"), std::string::npos);
}

// By default the program starts again with address randomisation off, so
// that every run places stack, heap and libraries alike; the run's context
// says how the measuring process ran, read from that process itself.
TEST_F(PreciseCli, RunsWithAddressRandomisationOffUnlessAskedToKeepIt) {
  const json& Context = Document["context"];
  if (Context["address_randomisation"] == "on") {
    // Only where the system refuses the change, and then it says why.
    EXPECT_NE(Context["address_randomisation_note"], "");
  } else {
    EXPECT_EQ(Context["address_randomisation"], "off");
    EXPECT_EQ(Context["address_randomisation_note"], "");
  }
  // The restart happens before anything is measured or written: one header
  // on standard error, the whole document in the output file.
  const std::string Output = Folder.Path() + "/run.json";
  std::vector<std::string> Arguments = QuickRun("json", 2);
  Arguments.insert(Arguments.end(), {"--output", Output});
  const TProgramRun Run = Skavix(Arguments);
  ASSERT_TRUE(PairExit(Run.ExitCode)) << Run.Err;
  EXPECT_EQ(Run.Err.find("skavix: precise run"), Run.Err.rfind("skavix: precise run")) << Run.Err;
  EXPECT_EQ(json::parse(ReadFileBytes(Output))["context"]["rounds"], 2);

  Arguments = QuickRun("json", 2);
  Arguments.insert(Arguments.end(), {"--address-randomisation", "on"});
  const TProgramRun Kept = Skavix(Arguments);
  ASSERT_TRUE(PairExit(Kept.ExitCode)) << Kept.Err;
  const bool OffForAll = ReadFileBytes("/proc/sys/kernel/randomize_va_space").starts_with("0");
  EXPECT_EQ(json::parse(Kept.Out)["context"]["address_randomisation"], OffForAll ? "off" : "on");
  EXPECT_EQ(Skavix({"precise", "--address-randomisation", "maybe"}).ExitCode, 2);
}

// Rounds as the files and the database pack them: ranges of rounds a step
// apart, back to the same rounds; rounds that do not rise are refused.
TEST(PreciseSamplesPacked, RoundsAndSamplesComeBackExactly) {
  for (const std::vector<int>& Rounds :
       {std::vector<int>{}, std::vector<int>{7}, std::vector<int>{1, 2, 3, 4, 5},
        std::vector<int>{1, 2, 3, 12, 21, 30, 31}, std::vector<int>{2, 4, 5, 9}}) {
    EXPECT_EQ(UnpackedRounds(PackedRounds(Rounds), "test"), Rounds) << PackedRounds(Rounds);
  }
  EXPECT_EQ(PackedRounds({1, 2, 3, 12, 21, 30}), json::parse("[[1, 3], [12, 30, 9]]"));
  for (const char* Bad : {"[[3, 1]]", "[[1, 4], [4, 6]]", "[[0, 2]]", "[[1, 6, 4]]", "[[1]]"}) {
    EXPECT_THROW(static_cast<void>(UnpackedRounds(json::parse(Bad), "test")), EPreciseFileError)
        << Bad;
  }
  // Samples as ticks where they read back exactly (a sampler's), else in ns.
  const double Calls = 10.0 * 328;
  std::vector<double> Sampled;
  for (const std::int64_t Ticks : {1000000, 1000123, 999999, 1250000})
    Sampled.push_back(static_cast<double>(Ticks) / 1e9 * 1e9 / Calls);
  const json Packed = PackedSamples(Sampled, Calls);
  EXPECT_EQ(Packed["ticks_base"], 999999);
  EXPECT_EQ(Packed["samples_ticks"], json::parse("[1, 124, 0, 250001]"));
  EXPECT_EQ(UnpackedSamples(Packed, "test"), Sampled);
  const std::vector<double> Other = {7.123456789, 7.5};
  EXPECT_EQ(PackedSamples(Other, Calls), json({{"samples_ns", Other}}));
  EXPECT_EQ(UnpackedSamples(PackedSamples(Other, Calls), "test"), Other);
}

TEST_F(PreciseCli, FilesOfAnotherKindOrVersionAreRefusedWithExit2) {
  json Future = Document;
  Future["schema_version"] = PreciseSchemaVersion + 1;
  json Broken = Document;
  Broken["subjects"][0].erase("round_ranges");
  json Cost = {{"job", "cost"}, {"schema_version", 1}, {"records", json::array()}};
  const std::string Good = Write("good.json", Document.dump());
  struct TCase {
    std::string Text;
    std::string Message;
  };
  for (const TCase& Case : {TCase{"not json at all", "is not a JSON document"},
                            TCase{R"({"lines": []})", "is not a precise run like"},
                            TCase{Future.dump(), "unknown schema version"},
                            TCase{Broken.dump(), "no field \"rounds\""}}) {
    const std::string Bad = Write("bad.json", Case.Text);
    const TProgramRun Run = Skavix({"compare", Good, Bad});
    EXPECT_EQ(Run.ExitCode, 2) << Case.Text;
    EXPECT_NE(Run.Err.find(Case.Message), std::string::npos) << Run.Err;
    EXPECT_TRUE(Run.Out.empty()) << Run.Out;
  }
  EXPECT_EQ(Skavix({"compare", Good, Folder.Path() + "/missing.json"}).ExitCode, 2);
  const TProgramRun Neither = Skavix({"compare", Write("x.json", "[1]"), Write("y.json", "{}")});
  EXPECT_EQ(Neither.ExitCode, 2);
  EXPECT_NE(Neither.Err.find("is neither a precise run"), std::string::npos) << Neither.Err;
  const TProgramRun Mixed = Skavix({"compare", Good, Write("cost.json", Cost.dump())});
  EXPECT_EQ(Mixed.ExitCode, 2);
  EXPECT_NE(Mixed.Err.find("is not a precise run like"), std::string::npos) << Mixed.Err;
}

// A run of Rounds rounds made from the shared document: both subjects'
// samples from Sample(subject, round), the calibration steady.
json MadeDocument(const json& Base, int Rounds, const std::function<double(int, int)>& Sample) {
  json Run = InNs(Base);
  Run["context"]["rounds"] = Rounds;
  Run["context"]["calibration"]["per_round_ns"] = std::vector<double>(Rounds, 5e5);
  if (Run["context"].contains("processes")) {
    const int Processes = Run["context"]["processes"]["count"].get<int>();
    std::vector<int> PerRound;
    for (int Round = 1; Round <= Rounds && Processes > 1; ++Round) {
      PerRound.push_back((Round - 1) % Processes);
    }
    Run["context"]["processes"]["per_round"] = PerRound;
  }
  for (std::size_t K = 0; K < Run["subjects"].size(); ++K) {
    std::vector<int> Numbers;
    std::vector<double> Samples;
    for (int Round = 1; Round <= Rounds; ++Round) {
      Numbers.push_back(Round);
      Samples.push_back(Sample(static_cast<int>(K), Round));
    }
    Run["subjects"][K]["rounds"] = Numbers;
    for (json& Measurement : Run["subjects"][K]["sub_benchmarks"]) {
      Measurement["raw"]["samples_ns"] = Samples;
    }
  }
  return Run;
}

// About 1% of noise that repeats.
double Wobble(int Subject, int Round) {
  // Stays between 0.99 and 1.01 and uses no random source, so the samples are the same on every
  // run. The subject shifts the phase: in round 1 subject 0 gets about 1.0099 and subject 1 about
  // 1.0091, so the noise of two subjects does not simply cancel in their ratio.
  return 1.0 + 0.01 * std::sin(1.7 * Round + 0.3 * Subject);
}

TEST_F(PreciseCli, TheAnchorsFurtherSamplesAreKeptAndReadBackToTheSameFigures) {
  std::vector<std::string> Arguments = QuickRun("json");
  Arguments[2] = "^Skavix_Ref_[abc]$";
  Arguments.insert(Arguments.end(), {"--anchor-samples", "3"});
  const TProgramRun Run = Skavix(Arguments);
  ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
  const json Written = json::parse(Run.Out);
  const json& Samples = Written["context"]["anchor_samples"];
  EXPECT_EQ(Samples["subject"], Written["context"]["relative_to"]);
  EXPECT_EQ(Samples["per_round"], 3);
  for (const json& PerRound : Samples["further_per_round_ticks"]) {
    ASSERT_EQ(PerRound.size(), 12U);  // up to two each: some find no place away from another
    for (const json& Further : PerRound) EXPECT_LE(Further.size(), 2U);
  }
  const TPreciseRun Back = PreciseRunFromJson(Written);
  ASSERT_EQ(Back.Subjects.size(), 3U);
  for (std::size_t K = 0; K < 3; ++K) {
    for (std::size_t B = 0; B < 2; ++B) {
      EXPECT_DOUBLE_EQ(Back.Subjects[K].SubBench[B].Relative.Summary.Median,
                       Written["subjects"][K]["sub_benchmarks"][B]["relative"]["median_ratio"]);
    }
  }
  // Files of older builds have one sample of the anchor per round.
  json Older = Written;
  Older["context"].erase("anchor_samples");
  EXPECT_EQ(PreciseRunFromJson(Older).Context.AnchorSamplesPerRound, 1);
  json Short = Written;
  Short["context"]["anchor_samples"]["further_per_round_ticks"][1].erase(0);
  EXPECT_THROW(static_cast<void>(PreciseRunFromJson(Short)), EPreciseFileError);
}

// A reader's anchor and kept slow rounds go into the one analysis of the
// run read: the anchor's own relative figures are 1, the others' are their
// times over the anchor's; an anchor the run did not measure is refused.
TEST_F(PreciseCli, TheReadersAnchorIsTheOneTheFiguresAreRelativeTo) {
  const std::string Asked = Document["subjects"][1]["name"];
  ASSERT_NE(Document["context"]["relative_to"], Asked);
  const TPreciseRun Run = PreciseRunFromJson(Document, {Asked, true});
  EXPECT_EQ(Run.Context.RelativeTo, Asked);
  EXPECT_TRUE(Run.Context.KeepSlowRounds);
  for (std::size_t B = 0; B < 2; ++B) {
    EXPECT_DOUBLE_EQ(Run.Subjects[1].SubBench[B].Relative.Summary.Median, 1.0);
    EXPECT_NE(Run.Subjects[0].SubBench[B].Relative.Summary.Median,
              PreciseRunFromJson(Document).Subjects[0].SubBench[B].Relative.Summary.Median);
  }
  EXPECT_THROW(static_cast<void>(PreciseRunFromJson(Document, {"Skavix_Ref_z", false})),
               EPreciseFileError);
}

// Made samples, not the shared run's: a tiny run on a loaded machine can
// spread by more than a factor of two, and the doubling must stand out.
TEST_F(PreciseCli, ADoubledTimeIsFlaggedAndTheExitCodeSaysSo) {
  // Both samplers use the same noise, so it cancels between the files: subject 1 goes from 100 * w
  // to 200 * w, a ratio of exactly 2, while subject 0 does not change. That is the "1 slower, 1
  // unchanged" and the 2.0000 expected below.
  const auto Steady = [](int Subject, int Round) { return 100.0 * Wobble(Subject, Round); };
  const auto Doubled = [](int Subject, int Round) {
    return (Subject == 1 ? 200.0 : 100.0) * Wobble(Subject, Round);
  };
  const std::string A = Write("a.json", MadeDocument(Document, 12, Steady).dump());
  const std::string B = Write("b.json", MadeDocument(Document, 12, Doubled).dump());
  const TProgramRun Run = Skavix({"compare", A, B});
  EXPECT_EQ(Run.ExitCode, 1) << Run.Out << Run.Err;
  EXPECT_NE(Run.Out.find("0 faster, 1 slower, 1 unchanged"), std::string::npos) << Run.Out;
  EXPECT_NE(Run.Out.find("2.0000 ["), std::string::npos) << Run.Out;
  // A threshold above the difference flags nothing.
  EXPECT_EQ(Skavix({"compare", "--threshold", "150", A, B}).ExitCode, 0);
  // Samples taken otherwise cannot tell: undecided, and the note says why.
  json Longer = MadeDocument(Document, 12, Doubled);
  // The divisor and both pass counts change together to keep the file consistent: a tenth of the
  // divisor gives ten times the passes, 10 to 100 and 1 to 10.
  Longer["context"]["pass_divisor"] = 100;
  Longer["context"]["sub_benchmarks"][0]["passes_per_sample"] = 100;
  Longer["context"]["sub_benchmarks"][1]["passes_per_sample"] = 10;
  // A file of before the paired samples took every sample after a pass of
  // its own: its SubBench2 rows.
  json Older = MadeDocument(Document, 12, Steady);
  // The samples equal those in A, so only the missing field, which marks another way of sampling,
  // can make this comparison undecided.
  Older["context"].erase("paired_samples");
  // Run is a reference, so Longer and Older must outlive the loop over the cases.
  struct TCase {
    const json& Run;
    const char* Note;
  };
  for (const TCase& Case : {TCase{Longer,
                                  "Note: A took 1/1000 (10, 1) of the passes per sample "
                                  "(SubBench1, SubBench2) and B 1/100 (100, 10)"},
                            TCase{Older,
                                  "Note: A took its SubBench2 samples straight after the "
                                  "subject's SubBench1 sample and B after an untimed pass "
                                  "of their own"}}) {
    // Longer holds a clear doubling and Older no difference at all, yet both must end with code 4:
    // a difference in how the samples were taken overrides what they show.
    const TProgramRun Other = Skavix({"compare", A, Write("other.json", Case.Run.dump())});
    EXPECT_EQ(Other.ExitCode, 4) << Other.Out << Other.Err;
    EXPECT_NE(Other.Out.find(Case.Note), std::string::npos) << Other.Out;
    EXPECT_NE(Other.Out.find("0 faster, 0 slower, 0 unchanged, 2 undecided"), std::string::npos)
        << Other.Out;
  }
}

TEST_F(PreciseCli, RelativeFiguresAndThePairAreInEveryFormat) {
  // Without a baseline in the run, the first subject is the anchor.
  const json& Context = Document["context"];
  EXPECT_EQ(Context["relative_to"], "Skavix_Ref_b");
  EXPECT_TRUE(Context["slow_rounds"]["count"].is_number_integer());
  EXPECT_EQ(Context["slow_rounds"]["left_out"], true);
  EXPECT_EQ(Context["per_round_end_seconds"].size(), 12U);
  EXPECT_EQ(Context["processes"]["count"], 8);
  EXPECT_EQ(Context["processes"]["per_round"].size(), 12U);
  EXPECT_EQ(Context["paired_samples"], true);
  // Twelve rounds span far less than the least span: the run says so.
  EXPECT_EQ(Context["least_span_seconds"], 30.0);
  EXPECT_LT(Context["span_seconds"].get<double>(), 30.0);
  EXPECT_NE(Context["span_verdict"].get<std::string>().find("not enough variation seen"),
            std::string::npos);
  // Short of the target, but not stopped on its being out of reach.
  EXPECT_GT(Context["reach"]["subjects_short_count"].get<int>(), 0);
  EXPECT_EQ(Context["reach"]["verdict"], "");
  for (const json& Subject : Document["subjects"]) {
    const json& Relative = Subject["sub_benchmarks"][1]["relative"];
    EXPECT_GT(Relative["samples_count"].get<int>(), 0);
    EXPECT_LE(Relative["ci_low_ratio"].get<double>(), Relative["median_ratio"].get<double>());
    // Twelve rounds are too few for the stretches of the interval for another run.
    EXPECT_FALSE(Relative.contains("span_ci_low_ratio")) << Relative.dump();
  }
  const TProgramRun Console = Skavix(QuickRun("console", 3));
  ASSERT_TRUE(PairExit(Console.ExitCode)) << Console.Err;
  // The exit code is the verdict the pair's line names.
  const std::size_t Verdict = Console.Out.find("in the same rounds: ");
  ASSERT_NE(Verdict, std::string::npos) << Console.Out;
  const std::string Named = Console.Out.substr(Verdict + 20, 4);
  EXPECT_EQ(Console.ExitCode, Named == "the " ? 0 : (Named == "unde" ? 4 : 1)) << Named;
  for (const char* Text : {"SubBench1 relative [95% CI]", "over Skavix_Ref_b's in the same round",
                           "Pair Skavix_Ref_a / Skavix_Ref_b in the same rounds: ", "Slow rounds: ",
                           "Processes: 8 measured a seeded share of the rounds each",
                           "a subject's SubBench2 sample straight after its SubBench1 sample",
                           "Warning: not enough variation seen: the rounds span "}) {
    EXPECT_NE(Console.Out.find(Text), std::string::npos) << Text << "\n" << Console.Out;
  }
  const TProgramRun Csv = Skavix(QuickRun("csv", 3));
  EXPECT_NE(Csv.Out.find(",relative_to,relative_samples_count,relative_median_ratio,"),
            std::string::npos)
      << Csv.Out;

  // compare --pair: B against A in the same rounds.
  const auto Twice = [](int Subject, int Round) {
    return (Subject == 1 ? 200.0 : 100.0) * Wobble(0, Round);
  };
  const std::string Run = Write("pair.json", MadeDocument(Document, 20, Twice).dump());
  const TProgramRun Slower = Skavix({"compare", Run, "--pair", "Skavix_Ref_b", "Skavix_Ref_a"});
  EXPECT_EQ(Slower.ExitCode, 1) << Slower.Out << Slower.Err;
  EXPECT_NE(Slower.Out.find("Skavix_Ref_a: slower than Skavix_Ref_b"), std::string::npos)
      << Slower.Out;
  EXPECT_NE(Slower.Out.find("2.0000 [2.0000, 2.0000]"), std::string::npos) << Slower.Out;
  const TProgramRun Faster = Skavix({"compare", Run, "--pair", "Skavix_Ref_a", "Skavix_Ref_b"});
  EXPECT_EQ(Faster.ExitCode, 1);
  EXPECT_NE(Faster.Out.find("faster than"), std::string::npos) << Faster.Out;
  const TProgramRun Unknown = Skavix({"compare", Run, "--pair", "Skavix_Ref_a", "Nobody"});
  EXPECT_EQ(Unknown.ExitCode, 2);
  EXPECT_NE(Unknown.Err.find("no subject Nobody"), std::string::npos) << Unknown.Err;
}

TEST_F(PreciseCli, ADifferenceWithinTheRunsDriftIsUndecidedWithAnExitCodeOfItsOwn) {
  // In A, Skavix_Ref_a ran 10% slower in the second half of the run than
  // in the first; in B at that speed throughout. Relative to Skavix_Ref_b or
  // in times: within A's own drift.
  const auto Drifting = [](int Subject, int Round) {
    // For subject 1 samples lie near 100 in rounds 1 to 30 and near 110 in rounds 31 to 60, which
    // puts the run's median around 105.
    return 100.0 * Wobble(Subject, Round) * (Subject == 1 && Round > 30 ? 1.1 : 1.0);
  };
  const auto Slower = [](int Subject, int Round) {
    // Holds subject 1 near 110 throughout, about 5% above the median of the other file and so less
    // than that file's own 10% drift. Subject + 1 shifts the noise, so that the two files are not
    // copies of each other where the speed is equal.
    return 100.0 * Wobble(Subject + 1, Round) * (Subject == 1 ? 1.1 : 1.0);
  };
  // Sixty rounds pass the 40 that a statement on drift needs; with fewer there would be no drift
  // to hold the difference against.
  const std::string A = Write("a.json", MadeDocument(Document, 60, Drifting).dump());
  const std::string B = Write("b.json", MadeDocument(Document, 60, Slower).dump());
  for (const std::vector<std::string>& Arguments :
       {std::vector<std::string>{"compare", A, B},
        std::vector<std::string>{"compare", "--absolute", A, B}}) {
    const TProgramRun Run = Skavix(Arguments);
    EXPECT_EQ(Run.ExitCode, 4) << Run.Out << Run.Err;
    EXPECT_NE(Run.Out.find("0 faster, 0 slower, 1 unchanged, 1 undecided"), std::string::npos)
        << Run.Out;
    // Both sides are booleans: the line on relative figures must be missing exactly when
    // --absolute was given. In the first case Arguments[1] is the path of A, so the line must be
    // there.
    EXPECT_EQ(Run.Out.find("Relative figures: each subject over Skavix_Ref_b") == std::string::npos,
              Arguments[1] == "--absolute")
        << Run.Out;
  }
}

TEST_F(PreciseCli, MeaninglessInputAndNonsenseOptionsAreRefusedWithExit2) {
  const std::string Good = Write("good.json", Document.dump());
  json Empty = Document;
  Empty["subjects"] = json::array();
  json Disjoint = Document;
  for (json& Subject : Disjoint["subjects"])
    Subject["name"] = "Other_" + Subject["name"].get<std::string>();
  json Huge = InNs(Document);
  Huge["subjects"][0]["sub_benchmarks"][0]["raw"]["samples_ns"][3] = 1e308;
  json Negative = InNs(Document);
  Negative["subjects"][1]["sub_benchmarks"][1]["raw"]["samples_ns"][0] = -5.0;
  json Unplaced = Document;
  Unplaced["context"]["processes"]["per_round"] = {0, 1};
  struct TCase {
    std::vector<std::string> Arguments;
    std::string Message;  // on standard error
  };
  const std::vector<TCase> Cases = {
      {{"precise", "--budget", "nan"}, "a finite number is needed"},
      {{"precise", "--budget", "inf"}, "a finite number is needed"},
      {{"precise", "--target", "nan"}, "a finite number is needed"},
      {{"precise", "--min-rounds", "10", "--max-rounds", "3"}, "is more than --max-rounds 3"},
      {{"precise", "--filter", "^Skavix_Ref_a$", "--relative-to", "Skavix_Ref_b", "--max-rounds",
        "1", "--min-rounds", "1", "--pass-divisor", "1000"},
       "is not among the subjects"},
      {{"compare", "--threshold", "nan", Good, Good}, "a finite number is needed"},
      {{"compare", "--alpha", "nan", Good, Good}, "a finite number is needed"},
      {{"compare", Good, Write("empty.json", Empty.dump())}, "the run holds no subjects"},
      {{"compare", Good, Write("disjoint.json", Disjoint.dump())}, "no measured subject in common"},
      {{"compare", Good, Write("huge.json", Huge.dump())}, "a time of 1e+308 ns is no measurement"},
      {{"compare", Write("negative.json", Negative.dump()), Good}, "a time of -5 ns"},
      {{"compare", Good, Folder.Path()}, "is a folder, not a file"},
      {{"precise", "--processes", "0"}, "--processes"},
      {{"compare", Good, Write("unplaced.json", Unplaced.dump())}, "one process per round"},
      {{"compare", Folder.Path(), "--pair", "Skavix_Ref_a", "Skavix_Ref_b"}, "is a folder"},
  };
  for (const TCase& Case : Cases) {
    const TProgramRun Run = Skavix(Case.Arguments);
    EXPECT_EQ(Run.ExitCode, 2) << Case.Message << "\n" << Run.Err;
    EXPECT_NE(Run.Err.find(Case.Message), std::string::npos) << Run.Err;
    EXPECT_TRUE(Run.Out.empty()) << Run.Out;
  }
}

}  // namespace

// A with rounds 61 to 120 in the host's slow state (1.6 times as slow, and
// Skavix_Ref_a by 8% more there), B wholly in it: compare says each run's
// mix and compares A's slow state with B's, in every format, and db compare
// of the stored runs says the same; the run's JSON keeps every subject's
// figures per state.
TEST_F(PreciseCli, RunsInTheHostsStatesAreComparedInTheStateTheyShare) {
  const auto Host = [](bool Slow) {
    return [Slow](int Subject, int Round) {
      const bool InSlow = Slow || Round > 60;
      return 100.0 * Wobble(Subject, Round) * (InSlow ? 1.6 * (Subject == 1 ? 1.08 : 1.0) : 1.0);
    };
  };
  const json OfA = MadeDocument(Document, 120, Host(false));
  const std::string A = Write("a.json", OfA.dump());
  const std::string B = Write("b.json", MadeDocument(Document, 120, Host(true)).dump());
  const TProgramRun Console = Skavix({"compare", A, B});
  EXPECT_EQ(Console.ExitCode, 0) << Console.Out << Console.Err;
  // The speed of a run of two is the other subject's: 1.6 times 1.08.
  EXPECT_NE(Console.Out.find("Host states: A fast 50.0%, slow 50.0% of 120 rounds (the slow one "
                             "1.73x as slow)"),
            std::string::npos)
      << Console.Out;
  EXPECT_NE(Console.Out.find("; B one state in 120 rounds; compared in A's slow state (60 "
                             "rounds) and B's one state (120 rounds), where B's times are 1.00x "
                             "A's"),
            std::string::npos)
      << Console.Out;
  const TProgramRun Json = Skavix({"compare", A, B, "--format", "json"});
  const json States = json::parse(Json.Out)["host_states"];
  EXPECT_EQ(States["compared_a"], "slow");
  EXPECT_EQ(States["compared_b"], "one");
  EXPECT_EQ(States["shared"], true);
  EXPECT_EQ(States["a"][1]["rounds"], 60);
  EXPECT_EQ(States["b"].size(), 1U);

  // Stored, the runs are classed from their samples again: the same text.
  const std::string Database = Folder.Path() + "/r.sqlite";
  ASSERT_EQ(Skavix({"db", "--db", Database, "import", A, B}).ExitCode, 0);
  const TProgramRun Stored =
      Skavix({"db", "--db", Database, "compare", "--base", "run:1", "--head", "run:2"});
  EXPECT_EQ(Stored.ExitCode, Console.ExitCode) << Stored.Err;
  const std::size_t Second = Stored.Out.find('\n', Stored.Out.find('\n') + 1);
  ASSERT_NE(Second, std::string::npos) << Stored.Out;
  EXPECT_EQ(Stored.Out.substr(Second + 1), Console.Out);

  const json Written = PreciseRunToJson(PreciseRunFromJson(OfA));
  EXPECT_EQ(Written["context"]["host_states"]["states"].size(), 2U);
  for (const json& Shift : Written["context"]["host_states"]["slow_state_shift_percent"]) {
    EXPECT_NEAR(Shift.get<double>(), 8.0, 1.0);
  }
  const json& PerState = Written["subjects"][1]["sub_benchmarks"][0]["host_states"];
  ASSERT_EQ(PerState.size(), 2U) << PerState.dump();
  EXPECT_EQ(PerState[1]["state"], "slow");
  EXPECT_EQ(PerState[1]["relative"]["samples_count"], 60);
  EXPECT_NEAR(PerState[1]["relative"]["median_ratio"].get<double>() /
                  PerState[0]["relative"]["median_ratio"].get<double>(),
              1.08, 0.02);
  EXPECT_GT(PerState[0]["normalised"]["median_ns"].get<double>(), 0.0);
}

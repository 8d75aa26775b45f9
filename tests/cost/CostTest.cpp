// Counting instructions under Valgrind, on loops whose cost is known to the
// instruction, and comparing cost files exactly.
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/CostCommand.h"
#include "measurement/InstructionCost.h"
#include "platform/ChildProcess.h"
#include "platform/InstructionCounting.h"

// Known costs: clear the counter, K times (decrement, branch back), clear the
// result, return: 2K + 3 instructions, K conditional branches; the empty
// candidate's two (clear, return) leave 2K + 1.
#define SKAVIX_KNOWN_LOOP(NAME, K)                                                                 \
  extern "C" std::int32_t NAME(CountedString, CountedString, std::int32_t);                        \
  asm(".text\n.globl " #NAME "\n.type " #NAME ", @function\n.p2align 4\n" #NAME ":\n    movl $" #K \
      ", %ecx\n1:  decl %ecx\n    jnz 1b\n    xorl %eax, %eax\n"                                   \
      "    ret\n.size " #NAME ", .-" #NAME "\n");

SKAVIX_KNOWN_LOOP(Skavix_KnownLoop100, 100)
SKAVIX_KNOWN_LOOP(Skavix_KnownLoop1000, 1000)

namespace {

std::vector<TPreciseSubject> KnownLoops() {
  return {{"KnownLoop100", TSubjectKind::Candidate, '0', 0, &Skavix_KnownLoop100, std::nullopt},
          {"KnownLoop1000", TSubjectKind::Candidate, '0', 0, &Skavix_KnownLoop1000, std::nullopt}};
}

TEST(InstructionCost, KnownLoopsCostWhatTheirInstructionsSay) {
  if (!FindOnPath("valgrind")) GTEST_SKIP() << "valgrind is not installed";
  const TCostRun Run = MeasureCost(KnownLoops(), {}, nullptr);
  ASSERT_EQ(Run.Records.size(), 2U);
  EXPECT_EQ(Run.CallsPerPass, (std::array<int, 2>{82 * 4, 83 * 7}));
  for (std::size_t Sub = 0; Sub < 2; ++Sub) {
    const std::uint64_t Calls = static_cast<std::uint64_t>(Run.CallsPerPass[Sub]);
    const TCostCounts& Harness = Run.HarnessPerPass[Sub];
    for (const auto& [Record, K] :
         {std::pair{Run.Records.data(), 100U}, {&Run.Records[1], 1000U}}) {
      const TCostCounts& C = Record->PerPass[Sub];
      EXPECT_EQ(C.Instructions - Harness.Instructions, (2 * K + 1) * Calls) << Record->Subject.Name;
      EXPECT_EQ(C.ConditionalBranches - Harness.ConditionalBranches, K * Calls)
          << Record->Subject.Name;
    }
  }
}

TEST(InstructionCost, DumpParsing) {
  const TCallgrindDump Dump = ParseCallgrindDump(
      "version: 1\ncreator: callgrind-3.19.0\ndesc: Trigger: Client Request: skavix-cost 4 2\n"
      "events: Ir Dr Dw I1mr D1mr D1mw ILmr DLmr DLmw Bc Bcm Bi Bim\n"
      "summary: 6020 1003 1009 4 7 2 4 0 2 1001 10 3 1\ntotals: 1 2 3\n");
  EXPECT_EQ(Dump.Creator, "callgrind-3.19.0");
  EXPECT_EQ(Dump.Trigger, "skavix-cost 4 2");
  EXPECT_EQ(Dump.Counts, (TCostCounts{6020, 1001, 10, 3, 1, 7, 2}));
  // Events that a run did not simulate count 0; a summary that is no count is refused.
  EXPECT_EQ(ParseCallgrindDump("events: Ir\nsummary: 5\n").Counts, TCostCounts{5});
  for (const char* Bad : {"", "events: Ir\n", "summary: 5\n", "events: Ir\nsummary: 5x\n",
                          "events: Dr\nsummary: 5\n"}) {
    EXPECT_THROW(ParseCallgrindDump(Bad), std::runtime_error) << Bad;
  }
  // A run whose dumps miss a subject's region is refused, not read as zero.
  const TCallgrindDump Harness1{"", CostRegionLabel(-1, 0), {}};
  const TCallgrindDump Harness2{"", CostRegionLabel(-1, 1), {}};
  EXPECT_THROW(AssembleCostRun({Harness1, Harness2}, KnownLoops()), std::runtime_error);
}

// A cost file of two candidates whose passes count Instructions and
// Mispredicts, over a harness of 10 calls per pass that costs nothing.
TCostRun CostRun(std::uint64_t Instructions, std::uint64_t Mispredicts) {
  TCostRun Run;
  Run.Creator = "callgrind-3.19.0";
  Run.CallsPerPass = {10, 10};
  TCostCounts Counts;
  Counts.Instructions = Instructions;
  Counts.ConditionalMispredicts = Mispredicts;
  for (const char* Name : {"Skavix_Ref_a", "Skavix_Ref_b"}) {
    Run.Records.push_back(
        {{Name, TSubjectKind::Candidate, '0', 0, nullptr, std::nullopt}, {Counts, Counts}});
  }
  return Run;
}

nlohmann::json CostFile(std::uint64_t Instructions, std::uint64_t Mispredicts) {
  return CostRunToJson(CostRun(Instructions, Mispredicts), nlohmann::json::object());
}

TEST(InstructionCost, CostFilesReadBackWhatWasWritten) {
  TCostRun Run = CostRun(12345, 67);
  Run.Records[1].Subject.EntryOffsetMod64.reset();
  Run.Records[0].Subject.LoopHeadOffsetMod64 = 46;
  Run.Uncounted.push_back({"fx_crash", TSubjectKind::Loaded, "the counting run ended with 139"});
  const TCostRun Back = CostRunFromJson(CostRunToJson(Run, nlohmann::json::object()));
  ASSERT_EQ(Back.Uncounted.size(), 1U);
  EXPECT_EQ(Back.Uncounted[0].Name, "fx_crash");
  EXPECT_EQ(Back.Uncounted[0].Reason, "the counting run ended with 139");
  EXPECT_EQ(Back.Records[0].Subject.LoopHeadOffsetMod64, 46);
  EXPECT_FALSE(Back.Records[1].Subject.LoopHeadOffsetMod64.has_value());
  EXPECT_EQ(Back.Creator, Run.Creator);
  EXPECT_EQ(Back.CallsPerPass, Run.CallsPerPass);
  ASSERT_EQ(Back.Records.size(), 2U);
  EXPECT_EQ(Back.Records[1].Subject.Name, "Skavix_Ref_b");
  EXPECT_EQ(Back.Records[0].Subject.EntryOffsetMod64, 0);
  EXPECT_FALSE(Back.Records[1].Subject.EntryOffsetMod64.has_value());
  EXPECT_EQ(Back.Records[1].PerPass, Run.Records[1].PerPass);
  nlohmann::json Broken = CostFile(1, 1);
  Broken["records"][0]["subbench2"]["counts_per_pass"].erase("instructions");
  EXPECT_THROW(CostRunFromJson(Broken), ECostFileError);
  // A file written before the routines without a count were named reads.
  nlohmann::json Older = CostFile(1, 1);
  Older.erase("uncounted");
  EXPECT_TRUE(CostRunFromJson(Older).Uncounted.empty());
  Older["uncounted"] = {{{"name", "fx"}, {"kind", "nowhere"}, {"reason", "r"}}};
  EXPECT_THROW(CostRunFromJson(Older), ECostFileError);
}

TEST(InstructionCost, CompareNamesTheCountsThatDiffer) {
  struct TCase {
    const char* Count;
    const char* Named;
  };
  const TCase Cases[] = {
      {"simulated_conditional_mispredicts",
       "differs: SubBench2 conditional mispredictions (sim)\n"},
      {"instructions", "differs: SubBench2 instructions\n"},
  };
  for (const TCase& Case : Cases) {
    nlohmann::json B = CostFile(100, 3);
    B["records"][1]["subbench2"]["counts_per_pass"][Case.Count] =
        B["records"][1]["subbench2"]["counts_per_pass"][Case.Count].get<std::uint64_t>() + 1;
    std::ostringstream Out;
    EXPECT_EQ(CompareCostDocuments(CostFile(100, 3), B, Out), 1);
    EXPECT_NE(Out.str().find(std::string("Skavix_Ref_b\t") + "10.00"), std::string::npos);
    EXPECT_NE(Out.str().find(Case.Named), std::string::npos) << Out.str();
  }
}

TEST(InstructionCost, CompareFlagsEveryDifference) {
  std::ostringstream Out;
  EXPECT_EQ(CompareCostDocuments(CostFile(100, 3), CostFile(100, 3), Out), 0);
  EXPECT_NE(Out.str().find("2 the same, 0 different"), std::string::npos) << Out.str();
  // One simulated count differs, the instructions do not: still flagged.
  Out.str("");
  nlohmann::json B = CostFile(100, 3);
  B["records"][1]["subbench2"]["counts_per_pass"]["simulated_conditional_mispredicts"] = 4;
  EXPECT_EQ(CompareCostDocuments(CostFile(100, 3), B, Out), 1);
  EXPECT_NE(
      Out.str().find("Skavix_Ref_b\t10.00\t10.00\t0.00\t1.00\t10.00\t10.00\t0.00\t1.00\tdiffers"),
      std::string::npos)
      << Out.str();
  Out.str("");
  EXPECT_EQ(CompareCostDocuments(CostFile(100, 3), CostFile(150, 3), Out), 1);
  EXPECT_NE(Out.str().find("\t10.00\t15.00\t5.00\t1.50\t"), std::string::npos) << Out.str();
  // A candidate in one file only is a difference too.
  B = CostFile(100, 3);
  B["records"].erase(1);
  EXPECT_EQ(CompareCostDocuments(CostFile(100, 3), B, Out), 1);
  // Files of another kind or schema are refused.
  nlohmann::json Future = CostFile(100, 3);
  Future["schema_version"] = CostSchemaVersion + 1;
  EXPECT_THROW(CompareCostDocuments(Future, CostFile(100, 3), Out), ECostFileError);
  EXPECT_THROW(CompareCostDocuments(nlohmann::json{{"job", "benchmark"}}, CostFile(100, 3), Out),
               ECostFileError);
}

}  // namespace

// Started under valgrind by MeasureCost (with --worker), the binary counts
// its known loops instead of running the tests.
int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[argc - 1], "--worker") == 0) {
    if (!RunningUnderValgrind()) return 2;
    CountSubjectsInSimulator(KnownLoops());
    return 0;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

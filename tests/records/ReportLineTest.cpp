// The report's tab line and its one parser: every kind of line read back
// gives the record that writes it again, and text that is no report line
// gives none.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "records/Records.h"

namespace {

TEST(ReportLine, EveryKindOfLineReadsBackToTheRecordThatWritesIt) {
  for (const std::string Line : {
           "Skavix_Ref_a\t0\tPassed",
           "Skavix_MVR_Pas_16_b\tF\tFailed",
           "Skavix_MVR_Pas_21_a\t0\t51\t104\t155",
           "Skavix_WPN_IA32_1_a\tFailed\t9999\t9999\t9999",
           "Skavix_MVR_Pas_18_c\tA",
       }) {
    const std::optional<TResultRecord> Record = RecordOfReportLine(Line);
    ASSERT_TRUE(Record.has_value()) << Line;
    EXPECT_EQ(ReportLine(*Record), Line);
  }
  const std::optional<TResultRecord> Failure =
      RecordOfReportLine("Skavix_Ref_a\tFailed\t9999\t9999\t9999");
  ASSERT_TRUE(Failure && std::holds_alternative<TBenchmarkRecord>(*Failure));
  EXPECT_TRUE(std::get<TBenchmarkRecord>(*Failure).Failed);
  EXPECT_TRUE(IsFailure(*Failure));
}

TEST(ReportLine, TextThatIsNoReportLineGivesNoRecord) {
  for (const std::string Line : {
           "",
           "Skavix_Ref_a",
           "Skavix_Ref_a\t",
           "Skavix_Ref_a\ta",
           "Skavix_Ref_a\t10",
           "Skavix_Ref_a\t0\tpassed",
           "Skavix_Ref_a\t0\t1\t2",
           "Skavix_Ref_a\t0\t-3\t500\t497",
           "Skavix_Ref_a\t0\t3O0\t500\t800",
           "Skavix_Ref_a\tFailed\t9999\t9999\t9998",
           "Skavix_Ref_a\t0\t300\t500\t800\t",
           "Function Name\tAlign\tSubBench1\tSubBench2\tBench",
       }) {
    EXPECT_FALSE(RecordOfReportLine(Line).has_value()) << Line;
  }
}

}  // namespace

// Validate All on worker threads against the serial run, with test candidates
// that fail in different cases (and so draw different counts from the
// generator) among passing ones: the same block in the results file, the
// same console JSON, the same things shown in the same order, the generator
// left in the same state, and a second run in the same process alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "measurement/Registry.h"
#include "reporting/ReportExport.h"
#include "session/SkavixCore.h"
#include "support/RunProgram.h"
#include "support/TestFiles.h"
#include "support/ValidationCandidates.h"
#include "validation/Random.h"

namespace {

using namespace ValidationCandidates;

// Finds nothing once the pattern holds the byte 0xAB: where that first
// happens in Validate13 depends on the random bytes, so on the state the
// candidate's chain starts from.
std::int32_t MissesPatternsHoldingAB(CountedString SubStr, CountedString S, std::int32_t Offset) {
  const std::int32_t M = Length(SubStr);
  if (M > 0 && Length(S) > M && std::memchr(SubStr, 0xAB, static_cast<std::size_t>(M)) != nullptr) {
    return 0;
  }
  return Direct(SubStr, S, Offset);
}

// Misses a string of Length bytes or more in itself: Validate18 fails in one
// of its later passes for 2000, Validate21 for 3400.
template <std::int32_t Length>
std::int32_t MissesItselfFrom(CountedString SubStr, CountedString S, std::int32_t Offset) {
  if (SubStr == S && ::Length(S) >= Length) return 0;
  return Direct(SubStr, S, Offset);
}

// Validate All over these, in this order.
const std::vector<TValidationSubject>& MixedSubjects() {
  static const std::vector<TValidationSubject> Subjects = {
    // Fails only in the last range of Validate21: while that range still
    // runs, the next candidates' pieces start from states that assume it
    // passed, and must be run again.
    {"MissesItselfFrom3400", &MissesItselfFrom<3400>},
    {"MissesPatternsHoldingAB", &MissesPatternsHoldingAB},  // Validate13, part of its draws
    {"Passes_1", &Direct},
    {"IgnoresOffset", &IgnoresOffset},                  // Validate1, draws nothing
    {"FoldsByClearingBit20", &FoldsByClearingBit20},    // Validate2, right after
    {"MissesItselfFrom2000", &MissesItselfFrom<2000>},  // Validate18, pass 2000
#if !defined(__SANITIZE_THREAD__)
    // The fault guard throws out of a signal handler, which ThreadSanitizer's
    // own signal handling cannot pass on: its runs leave these two out.
    {"ReadsPastTheEnd", &ReadsPastTheEnd},          // Validate20: an access fault
    {"FaultsOnLongStrings", &FaultsOnLongStrings},  // Validate12: faults in the trap too
#endif
    {"Passes_2", &Direct},
    {"FitsItselfAtTwo", &FitsItselfAtTwo},  // Validate21, pass 2
  };
  return Subjects;
}

// Writes down everything the window would show, in order: the status text,
// the progress bar, the number of report lines and the button caption at
// every repaint, and every message box.
class TWatchingView final : public IMainView {
 public:
  void Repaint() override {
    const TProgress& P = Core->State().Progress();
    Shown.push_back(Core->State().StatusText() + " | " + std::to_string(P.Minimum) + " " +
                    std::to_string(P.Maximum) + " " + std::to_string(P.Position) + " | " +
                    std::to_string(Core->State().Report().Count()) + " | " +
                    Core->State().ButtonCaption(TButtonId::ValidateAllButton));
  }
  void MessageBox(const std::string& Caption, const std::string& Text) override {
    Shown.push_back("box " + Caption + ": " + Text);
  }
  [[nodiscard]] bool ShowErrorDialogChecked() const override { return true; }

  const TSkavixCore* Core = nullptr;
  std::vector<std::string> Shown;
};

// What one Validate All left behind.
struct TRunTrace {
  std::vector<std::string> Shown;
  std::string Block;  // the block it appended, the date and time taken out
  std::string Json;   // the console's JSON of the report, its date and time taken out
  std::vector<TProgressSet> ProgressSets;
  std::optional<TValidationFailure> LastFailure;
  std::uint32_t StateAfter = 0;
  CandidateFunction Current = nullptr;
};

std::string WithoutDateTime(std::string Text, const std::string& Field) {
  const std::size_t At = Text.find(Field);
  if (At == std::string::npos) return Text;
  const std::size_t End = Text.find_first_of("]\n", At + Field.size());
  return Text.erase(At + Field.size(), End - At - Field.size());
}

// The clock in the processor description, which every process measures for
// itself: two runs may differ in its last decimal, the more often the busier
// the machine.
std::string WithoutMeasuredClock(const std::string& Text) {
  return std::regex_replace(Text, std::regex(R"(\d+\.\d MHz)"), "MHz");
}

// A second Validate All in the same process: its random bytes follow on from
// wherever the first left the generator.
const std::vector<TValidationSubject>& SecondSubjects() {
  static const std::vector<TValidationSubject> Subjects = {
      {"MissesPatternsHoldingAB", &MissesPatternsHoldingAB},
      {"FitsItselfAtTwo", &FitsItselfAtTwo},
  };
  return Subjects;
}

// Runs Validate All over MixedSubjects, then over SecondSubjects, in one
// core, the generator starting at Start; returns what each run left.
std::vector<TRunTrace> ValidateTwice(std::uint32_t Start, int Workers) {
  const TScopedWorkingDirectory Folder;
  ProcessRandom() = TRandomGenerator(Start);
  TWatchingView View;
  TSkavixCore Core(View);
  View.Core = &Core;
  Core.FormCreate();
  std::vector<TRunTrace> Traces;
  std::size_t BlockStart = 0;
  for (const auto* Subjects : {&MixedSubjects(), &SecondSubjects()}) {
    View.Shown.clear();
    Core.ClearButtonClick();
    // The serial run keeps the reference results too: whether they are kept
    // changes nothing (ValidationTest shows it), and it makes this test quick.
    Core.ValidateAllOf(*Subjects, {Workers, true});
    TRunTrace Trace;
    Trace.Shown = View.Shown;
    const std::string File = ReadFileBytes(Core.State().ValidationFileName());
    // The first header line starts with "[date time]".
    Trace.Block = WithoutDateTime(File.substr(BlockStart), "[");
    BlockStart = File.size();
    Trace.Json =
        WithoutDateTime(FormatJobResult(JobResultOf(TJobKind::Validation, Core.State().Report()),
                                        TOutputFormat::Json),
                        "\"date_time\": ");
    Trace.ProgressSets = Core.State().ProgressSets();
    Trace.LastFailure = Core.State().LastValidationFailure();
    Trace.StateAfter = RandomState();
    Trace.Current = CurrentCandidate;
    Traces.push_back(std::move(Trace));
  }
  return Traces;
}

// The verdict of Name's line in a block.
std::string VerdictIn(const std::string& Block, const std::string& Name) {
  const std::size_t At = Block.find("\n" + Name + "\t");
  if (At == std::string::npos) return "";
  const std::size_t End = Block.find("\r\n", At + 1);  // the file's lines end in CR LF
  const std::string Line = Block.substr(At + 1, End - At - 1);
  return Line.substr(Line.rfind('\t') + 1);
}

// The first difference says more than a whole list of thousands of lines.
void ExpectSameLines(const std::vector<std::string>& Got,
                     const std::vector<std::string>& Expected) {
  for (std::size_t I = 0; I < Got.size() && I < Expected.size(); ++I) {
    if (Got[I] != Expected[I]) {
      ADD_FAILURE() << "first difference at " << I << ": \"" << Got[I] << "\" in place of \""
                    << Expected[I] << "\"";
      return;
    }
  }
  EXPECT_EQ(Got.size(), Expected.size());
}

void ExpectSameRun(const TRunTrace& Parallel, const TRunTrace& Serial) {
  EXPECT_EQ(Parallel.Block, Serial.Block);
  EXPECT_EQ(Parallel.Json, Serial.Json);
  ExpectSameLines(Parallel.Shown, Serial.Shown);
  EXPECT_TRUE(Parallel.ProgressSets == Serial.ProgressSets);
  ASSERT_EQ(Parallel.LastFailure.has_value(), Serial.LastFailure.has_value());
  if (Serial.LastFailure) {
    EXPECT_EQ(Parallel.LastFailure->Text, Serial.LastFailure->Text);
  }
  EXPECT_EQ(Parallel.StateAfter, Serial.StateAfter);
  EXPECT_EQ(Parallel.Current, Serial.Current);
}

TEST(ParallelValidation, SameBlockJsonAndViewAsTheSerialRunTwiceInARow) {
  const std::uint32_t Start = 0x2468ACE0U;
  const std::vector<TRunTrace> Serial = ValidateTwice(Start, 1);
  ASSERT_EQ(Serial.size(), 2U);
  // The mix does what it is there for: the verdicts and failing cases.
  const std::string& Block = Serial[0].Block;
  EXPECT_EQ(VerdictIn(Block, "MissesItselfFrom3400"), "Failed");
  EXPECT_EQ(VerdictIn(Block, "Passes_1"), "Passed");
#if !defined(__SANITIZE_THREAD__)
  EXPECT_EQ(VerdictIn(Block, "FaultsOnLongStrings"), "Failed");
#endif
  EXPECT_EQ(VerdictIn(Block, "Passes_2"), "Passed");
  EXPECT_NE(Serial[0].Json.find("Function failed in Validate13"), std::string::npos);
  EXPECT_NE(Serial[0].Json.find("Function failed in Validate18"), std::string::npos);
  EXPECT_NE(Serial[0].Json.find("Function failed in Validate21"), std::string::npos);
  EXPECT_NE(Serial[1].Json.find("Function failed in Validate13"), std::string::npos);

  const std::vector<TRunTrace> Parallel = ValidateTwice(Start, 4);
  ASSERT_EQ(Parallel.size(), 2U);
  {
    SCOPED_TRACE("first run");
    ExpectSameRun(Parallel[0], Serial[0]);
  }
  {
    SCOPED_TRACE("second run");
    ExpectSameRun(Parallel[1], Serial[1]);
  }
}

TEST(ParallelValidation, ConsoleJobsGiveTheSerialOutputAndRefuseNoWorkers) {
  const TTempDir Dir;
  const TProgramOptions Options{"", Dir.Path(), {}, 600};
  const std::vector<std::string> Validate = {"validate", "--filter",
                                             "^Skavix_MVR_(Pas_21_b|MMX_7_a)$", "--format", "json"};
  std::vector<std::string> Serial = Validate;
  Serial.insert(Serial.end(), {"--jobs", "1"});
  std::vector<std::string> Parallel = Validate;
  Parallel.insert(Parallel.end(), {"--jobs", "3"});
  const TProgramRun One = RunProgram(SKAVIX_CLI_PATH, Serial, Options);
  const TProgramRun Three = RunProgram(SKAVIX_CLI_PATH, Parallel, Options);
  ASSERT_EQ(One.ExitCode, 0) << One.Err;
  ASSERT_EQ(Three.ExitCode, 0) << Three.Err;
  // Two processes: each measures the clock and reads the time on its own.
  EXPECT_EQ(WithoutMeasuredClock(WithoutDateTime(Three.Out, "\"date_time\": ")),
            WithoutMeasuredClock(WithoutDateTime(One.Out, "\"date_time\": ")));
  for (const char* Jobs : {"0", "-2", "many"}) {
    const TProgramRun Refused =
        RunProgram(SKAVIX_CLI_PATH, {"validate", "--no-file", "--jobs", Jobs}, Options);
    EXPECT_EQ(Refused.ExitCode, 2) << Jobs;
  }
}

}  // namespace

// The console's JSON of a job's records: what the writer writes reads back
// to the same entries, and the parser refuses what no writer writes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "results/JobRecordsFile.h"

namespace {

// The name is passed separately because an entry may have no record to take it from; callers with
// a record pass the record's own name.
TJobRecordEntry Entry(TRecordSource Source, std::optional<TResultRecord> Record,
                      const std::string& Name) {
  TJobRecordEntry E;
  E.Source = Source;
  E.Record = std::move(Record);
  E.Name = Name;
  return E;
}

TRunContext Context() {
  TRunContext C;
  C.ProgramVersion = "1.3.1";
  C.Compiler = "GNU C++ 12.2.0";
  C.CompilerSettings = "R- Q- O+";
  C.Processor = "AMD EPYC (AuthenticAMD, type 0, family 019, model 01, stepping 1), 2445.4 MHz";
  C.AllowedProcessors = 8;
  C.OperatingSystem = "Linux";
  C.InstructionSets = "AMD MMX SSE SSE2 SSE3";
  C.DateTime = "2026-12-26T03:00:00+0000";
  return C;
}

// Goes through the text and not just the JSON value, so that escaping and number formatting are
// part of the round trip. The file name serves only the error messages.
TJobRecordsDocument ReadBack(const TJobRecordsDocument& Written) {
  return JobRecordsFromJson(ParseJsonDocument(JobRecordsToText(Written), "t.json"), "t.json");
}

TEST(JobRecordsFile, EveryKindOfEntryReadsBackAsWritten) {
  TBenchmarkRecord Scored{"Skavix_Ref_a", '4', 0, false, 300, 500, 800, {0.04, 0.05}, {0.11}, 7, 9};
  TBenchmarkRecord Failed;
  Failed.Name = "Skavix_WPN_IA32_1_a";
  Failed.Failed = true;
  // An entry for plain report text: it has the line and neither a record nor a name.
  TJobRecordEntry Line;
  Line.Line = "a line put in the report as text";
  TJobRecordEntry Unavailable = Entry(TRecordSource::Baseline, std::nullopt, "Baseline_AVX512");
  Unavailable.Available = false;
  Unavailable.UnavailableReason = "no AVX-512 here";
  TJobRecordEntry Baseline = Entry(TRecordSource::Baseline, Scored, "Skavix_Ref_a");
  Baseline.KeepsContract = false;
  // A loaded subject that gave no record. The align digit, the library and the reason therefore
  // have to stand in the entry itself.
  TJobRecordEntry Untimed = Entry(TRecordSource::Loaded, std::nullopt, "mine");
  Untimed.Align = 'C';
  Untimed.Library = "./libmine.so";
  Untimed.FailureReason = "crashed (Aborted, signal 6)";
  Untimed.EntryOffset = 12;
  TJobRecordEntry Placed = Entry(TRecordSource::Candidate, Scored, "Skavix_Ref_a");
  Placed.EntryOffset = 48;
  // Zero is a real offset, so it must come back as 0 and not as an absent value; the other entries
  // cover the absent one.
  Placed.LoopHead = 0;

  TJobRecordsDocument Benchmark;
  Benchmark.Job = TJobKind::Benchmark;
  Benchmark.Context = Context();
  // The lists are compared in order, so the mixture also shows that entries of different kinds
  // keep their places.
  Benchmark.Records = {Placed,      Entry(TRecordSource::Candidate, Failed, Failed.Name),
                       Line,        Baseline,
                       Unavailable, Untimed};
  const TJobRecordsDocument Back = ReadBack(Benchmark);
  EXPECT_EQ(Back.Records, Benchmark.Records);
  // The contexts are compared by the JSON they produce.
  EXPECT_EQ(RunContextToJson(Back.Context), RunContextToJson(Benchmark.Context));

  // An empty failure text and case 0 must come back for a pass, beside a failing record whose 14
  // bytes are 11 characters, the NUL, a space and an x.
  TValidationRecord Passed{"Skavix_Ref_a", '0', true, 0, "", false};
  // A failure text keeps the candidate's bytes, a NUL among them.
  TValidationRecord Failing{"Skavix_Ref_b", '4', false, 3, std::string("SubString: \0 x", 14),
                            false};
  // The entry without a record is used again, to show that a validation document holds it just as
  // a benchmark document does.
  TJobRecordEntry Refused = Untimed;
  TJobRecordsDocument Validation;
  Validation.Job = TJobKind::Validation;
  Validation.Records = {Entry(TRecordSource::Candidate, Passed, Passed.Name),
                        Entry(TRecordSource::Candidate, Failing, Failing.Name), Refused};
  EXPECT_EQ(ReadBack(Validation).Records, Validation.Records);

  TJobRecordsDocument Align;
  Align.Job = TJobKind::AlignCheck;
  Align.AlignClash = "Skavix_Ref";
  Align.Records = {
      Entry(TRecordSource::Candidate, TAlignRecord{"Skavix_Ref_a", '0'}, "Skavix_Ref_a")};
  // The entries and the clash are checked apart, since the clash belongs to the document and not
  // to an entry.
  EXPECT_EQ(ReadBack(Align).Records, Align.Records);
  EXPECT_EQ(ReadBack(Align).AlignClash, "Skavix_Ref");
}

TEST(JobRecordsFile, TheParserRefusesWhatNoWriterWritesNamingTheLine) {
  struct TCase {
    std::string Text;
    // The expected start of the error; empty means that the text must be accepted.
    std::string Message;
  };
  const TCase Cases[] = {
      {"{\"job\": \"benchmark\",\n \"job\": \"validation\"}",
       "f.json: the key \"job\" twice in one object"},
      {"{\"a\": {\"x\": 1}, \"b\": {\"x\": 1}}", ""},  // the same key in two objects is fine
      {"{\"records\": [1e999]}", "f.json: not valid JSON: number overflow"},
      {"{\"n\\u0000\": 1}", "f.json: a key holds a NUL"},
      {"{\n\n  \"records\": [,]}", "f.json:3: not valid JSON: "},
  };
  for (const TCase& Case : Cases) {
    try {
      static_cast<void>(ParseJsonDocument(Case.Text, "f.json"));
      // Reached only when the parser accepted the text, which is right just for the case with an
      // empty message.
      EXPECT_EQ(Case.Message, "") << Case.Text;
    } catch (const EJobRecordsError& Error) {
      EXPECT_EQ(std::string(Error.what()).rfind(Case.Message, 0), 0U)
          << Error.what() << "\nexpected: " << Case.Message;
      // An empty message is a prefix of any error text, so the check above would let a wrongly
      // refused text through; this one catches it.
      EXPECT_NE(Case.Message, "") << Error.what();
    }
  }
}

}  // namespace

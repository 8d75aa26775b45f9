/*
 * Turns a finished job's result into console text, CSV or JSON. Each writer walks the candidates
 * first, then the baselines, then the loaded routines; console and CSV build rows of text fields,
 * while JSON goes through typed entries that JobRecordsToText writes out. The result's Lines and
 * Records are parallel lists, and an empty record marks a line that is only text. JobReporter ties
 * the three writers together, and FormatJobResult picks one by format. HasFailure reads the same
 * result without formatting it, and BenchmarkScoresText stands apart, describing the scores from
 * the sub-benchmark definitions.
 */
#include "reporting/ReportExport.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "measurement/LoopHeadOffsets.h"
#include "measurement/Registry.h"
#include "measurement/SubBenchmarks.h"
#include "measurement/Workload.h"
#include "session/Analysis.h"

using nlohmann::json;

// Text without a comma, quote or line end is returned unchanged. Otherwise it is wrapped in quotes
// and each inner quote is doubled, so a"b becomes "a""b" and a reader can tell an inner quote from
// the closing one.
std::string CsvField(const std::string& Text) {
  if (Text.find_first_of(",\"\n\r") == std::string::npos) return Text;
  std::string Quoted = "\"";
  for (const char C : Text) {
    if (C == '"') Quoted += '"';
    Quoted += C;
  }
  return Quoted + "\"";
}

namespace {

// The entry offset modulo 64 of the candidate a record names (a benchmark
// record carries its entry address), if there is one.
std::optional<int> EntryOffsetOf(const TResultRecord& Record) {
  if (const auto* Benchmark = std::get_if<TBenchmarkRecord>(&Record)) {
    // The address stored in the record wins over the table. A zero address counts as not recorded
    // and falls through to the lookup by name.
    if (Benchmark->EntryAddress != 0) return EntryOffset64(Benchmark->EntryAddress);
  }
  const int Index = CandidateIndexOf(std::visit([](const auto& R) { return R.Name; }, Record));
  // A negative index means the name is not in the candidate table. It has to be turned away before
  // the cast to an unsigned index below, which would make it a huge one.
  if (Index < 0) return std::nullopt;
  return EntryOffset64(CandidateTable[static_cast<std::size_t>(Index)].Function);
}

// Where the hottest loop of the record's routine begins modulo 64, if that
// is known.
std::optional<int> LoopHeadOffsetOf(const TResultRecord& Record) {
  return LoopHeadOffset64(std::visit([](const auto& R) { return R.Name; }, Record));
}

// The fields of a record's line; with Offsets, the entry offset modulo 64 and
// the loop head's offset modulo 64 (UnknownLoopHead where it is not known)
// follow the align digit (or the failure mark).
std::vector<std::string> FieldsOf(const TResultRecord& Record, bool Offsets,
                                  const char* UnknownLoopHead) {
  std::vector<std::string> Fields = ReportFields(Record);
  const std::optional<int> Offset = Offsets ? EntryOffsetOf(Record) : std::nullopt;
  if (Offset) {
    const std::optional<int> LoopHead = LoopHeadOffsetOf(Record);
    // The insertion point is clamped to the end, so a record with fewer than two fields cannot
    // push the iterator past it. With offset 20 and loop head 36, name, digit, total becomes name,
    // digit, 20, 36, total.
    const auto At =
        Fields.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(Fields.size(), 2));
    Fields.insert(At, {std::to_string(*Offset),
                       LoopHead ? std::to_string(*LoopHead) : std::string(UnknownLoopHead)});
  }
  return Fields;
}

// The document's entry of a record, with the entry offset and loop head of its routine.
TJobRecordEntry EntryOf(const TResultRecord& Record, TRecordSource Source) {
  TJobRecordEntry Entry;
  Entry.Source = Source;
  Entry.Record = Record;
  Entry.Name = std::visit([](const auto& R) { return R.Name; }, Record);
  Entry.EntryOffset = EntryOffsetOf(Record);
  Entry.LoopHead = LoopHeadOffsetOf(Record);
  return Entry;
}

// A line put into the report as text has no record: it is shown as it is.
// The baselines follow the candidates, each with what it is and whether it
// runs here.
std::vector<TJobRecordEntry> Entries(const TJobResult& Result) {
  std::vector<TJobRecordEntry> Out;
  for (std::size_t I = 0; I < Result.Lines.size(); ++I) {
    // Records is indexed in step with Lines, and at() throws if it is the shorter of the two.
    // Whoever fills a result must keep one record slot, possibly empty, for each line.
    const std::optional<TResultRecord>& Record = Result.Records.at(I);
    if (!Record) {
      TJobRecordEntry Line;
      Line.Line = Result.Lines[I];
      Out.push_back(Line);
      continue;
    }
    Out.push_back(EntryOf(*Record, TRecordSource::Candidate));
  }
  for (const TBaselineResult& Baseline : Result.Baselines) {
    TJobRecordEntry Entry;
    // EntryOf replaces the whole entry, so it must run before the assignments below; done later,
    // it would wipe the availability, the reason and the contract flag. A baseline without a
    // record still gets an entry, carrying its name and why it is unavailable.
    if (Baseline.Record) Entry = EntryOf(*Baseline.Record, TRecordSource::Baseline);
    Entry.Source = TRecordSource::Baseline;
    Entry.Name = Baseline.Name;
    Entry.Available = Baseline.Available;
    Entry.UnavailableReason = Baseline.Unavailable;
    Entry.KeepsContract = Baseline.KeepsContract;
    Out.push_back(Entry);
  }
  for (const TLoadedResult& Loaded : Result.Loaded) {
    TJobRecordEntry Entry;
    if (Loaded.Record) {
      Entry = EntryOf(*Loaded.Record, TRecordSource::Loaded);
    } else {
      Entry.Source = TRecordSource::Loaded;
      Entry.Name = Loaded.Name;
      Entry.Align = Loaded.Align;
    }
    Entry.Library = Loaded.Library;
    // The offset kept with the loaded routine overrides the one EntryOf worked out, which may come
    // from looking the name up in the candidate table or be absent. A routine without a record
    // gets its offset here too.
    Entry.EntryOffset = Loaded.EntryOffset;
    Entry.FailureReason = Loaded.Reason;
    Out.push_back(Entry);
  }
  return Out;
}

// Each field is followed by a comma, even an empty one, so the columns stay in place and Kind
// always closes the row.
void WriteCsvRow(std::ostringstream& Out, const std::vector<std::string>& Fields,
                 const char* Kind) {
  for (const std::string& Field : Fields) Out << CsvField(Field) << ',';
  Out << Kind << '\n';
}

// A value text or percentage as a number, in JSON and CSV ("." separator).
json NumberOf(const std::string& Text) {
  const std::optional<double> Value = TextToFloat(Text);
  if (!Value) return nullptr;
  // A whole value is stored as an integer so that it prints without a fraction: "12" gives 12
  // rather than 12.0, while "1.5" stays 1.5. Text that does not parse has already become null.
  if (*Value == static_cast<double>(static_cast<long long>(*Value))) {
    return static_cast<long long>(*Value);
  }
  return *Value;
}

// Carries a finding over to the document's form, turning its two value texts into numbers. A value
// that does not parse is left empty, and no finding gives no entry.
std::optional<TJobFinding> FindingOf(const std::optional<TSpreadFinding>& Finding) {
  if (!Finding) return std::nullopt;
  return TJobFinding{Finding->Percent,
                     Finding->FirstName,
                     Finding->SecondName,
                     TextToFloat(Finding->FirstValue),
                     TextToFloat(Finding->SecondValue),
                     Finding->Verdict};
}

void WriteFindingCsv(std::ostringstream& Out, const char* Analysis,
                     const std::optional<TSpreadFinding>& Finding) {
  Out << Analysis;
  if (Finding) {
    Out << ',' << CsvField(Finding->FirstName) << ',' << CsvField(Finding->SecondName) << ','
        << NumberOf(Finding->FirstValue).dump() << ',' << NumberOf(Finding->SecondValue).dump()
        << ',' << json(Finding->Percent).dump() << ',' << Finding->Verdict;
  } else {
    // Six commas after the analysis name leave the other six of the seven columns empty, so the
    // row still matches its header.
    Out << ",,,,,,";
  }
  Out << '\n';
}

}  // namespace

std::string LoadedConsoleLine(const TLoadedResult& Loaded, bool Offsets) {
  std::vector<std::string> Fields;
  if (Loaded.Record) {
    Fields = ReportFields(*Loaded.Record);
  } else {
    // Without a record only the name and the align digit are known. They take the same first two
    // places as in a report line, so the offsets below can be inserted at position 2 in both
    // cases.
    Fields = {Loaded.Name, std::string(1, Loaded.Align)};
  }
  if (Offsets && Fields.size() >= 2) {
    Fields.insert(Fields.begin() + 2, {std::to_string(Loaded.EntryOffset), "-"});
  }
  std::string Line;
  for (std::size_t F = 0; F < Fields.size(); ++F) Line += (F > 0 ? "\t" : "") + Fields[F];
  const auto* Validation =
      Loaded.Record ? std::get_if<TValidationRecord>(&*Loaded.Record) : nullptr;
  // At most one explanation is appended. The routine's own reason comes first, and the
  // validation's failure text is used only when there is no such reason.
  if (!Loaded.Reason.empty()) {
    Line += '\t' + PrintableText(Loaded.Reason);
  } else if (Validation != nullptr && !Validation->FailureText.empty()) {
    Line += '\t' + PrintableText(FailureAccount(*Validation));
  }
  return Line;
}

std::string BaselineConsoleLine(const TBaselineResult& Baseline) {
  if (!Baseline.Record) return Baseline.Name + "\tnot available\t" + Baseline.Unavailable;
  std::string Line = ReportLine(*Baseline.Record);
  if (const auto* Validation = std::get_if<TValidationRecord>(&*Baseline.Record)) {
    if (!Validation->FailureText.empty()) Line += '\t' + PrintableText(FailureAccount(*Validation));
  }
  return Line;
}

// Copies only the lines and records out of the report. The baselines, loaded routines, analyses,
// host load, clash and offset switch keep their defaults until the caller sets them.
TJobResult JobResultOf(TJobKind Kind, const TReport& Report) {
  TJobResult Result;
  Result.Kind = Kind;
  Result.Lines = Report.Lines();
  Result.Records = Report.Records();
  return Result;
}

// A baseline counts only if it keeps the contract and has a record, so one that is unavailable
// here is no failure. A loaded routine counts as failed as soon as it has a reason, even without a
// record.
bool HasFailure(const TJobResult& Result) {
  return std::ranges::any_of(Result.Records,
                             [](const std::optional<TResultRecord>& Record) {
                               return Record && IsFailure(*Record);
                             }) ||
         std::ranges::any_of(Result.Baselines,
                             [](const TBaselineResult& Baseline) {
                               return Baseline.KeepsContract && Baseline.Record &&
                                      IsFailure(*Baseline.Record);
                             }) ||
         std::ranges::any_of(Result.Loaded, [](const TLoadedResult& Loaded) {
           return !Loaded.Reason.empty() || (Loaded.Record && IsFailure(*Loaded.Record));
         });
}

namespace {

std::string ConsoleText(const TJobResult& Result) {
  std::ostringstream Out;
  for (std::size_t I = 0; I < Result.Lines.size(); ++I) {
    const std::optional<TResultRecord>& Record = Result.Records.at(I);
    // Without offsets the report's own lines are printed untouched. With them, a line that has a
    // record is rebuilt from its fields, since the two extra values belong in the middle.
    if (!Result.EntryOffsets || !Record) {
      Out << Result.Lines[I] << '\n';
      continue;
    }
    const std::vector<std::string> Fields = FieldsOf(*Record, true, "-");
    for (std::size_t F = 0; F < Fields.size(); ++F) Out << (F > 0 ? "\t" : "") << Fields[F];
    Out << '\n';
  }
  if (Result.Kind == TJobKind::AlignCheck) {
    Out << (Result.AlignClash.empty() ? "No alignment clash"
                                      : "Alignment clash: " + Result.AlignClash)
        << '\n';
  }
  if (!Result.Baselines.empty()) Out << "Baselines (not candidates):\n";
  for (const TBaselineResult& Baseline : Result.Baselines) {
    Out << BaselineConsoleLine(Baseline) << '\n';
  }
  if (!Result.Loaded.empty()) Out << "Loaded routines:\n";
  for (const TLoadedResult& Loaded : Result.Loaded) {
    Out << LoadedConsoleLine(Loaded, Result.EntryOffsets) << '\n';
  }
  return Out.str();
}

std::string CsvText(const TJobResult& Result) {
  std::ostringstream Out;
  // These two header names must stay in step with the pair of values inserted after the align
  // digit in the rows below, which happens under the same switch.
  const char* const Offset =
      Result.EntryOffsets ? ",entry_offset_mod64,loop_head_offset_mod64" : "";
  switch (Result.Kind) {
    case TJobKind::Validation:
      Out << "name,align" << Offset << ",verdict,kind\n";
      break;
    case TJobKind::Benchmark:
      Out << "name,align" << Offset << ",subbench1,subbench2,total,kind\n";
      break;
    case TJobKind::AlignCheck:
      Out << "name,align" << Offset << ",kind\n";
      break;
  }
  for (std::size_t I = 0; I < Result.Lines.size(); ++I) {
    const std::optional<TResultRecord>& Record = Result.Records.at(I);
    if (!Record) {
      Out << CsvField(Result.Lines[I]) << '\n';  // a text line, as it is
      continue;
    }
    WriteCsvRow(Out, FieldsOf(*Record, Result.EntryOffsets, ""), "candidate");
  }
  // A baseline that cannot run here has no row (the other formats say why).
  for (const TBaselineResult& Baseline : Result.Baselines) {
    if (Baseline.Record) {
      WriteCsvRow(Out, FieldsOf(*Baseline.Record, Result.EntryOffsets, ""), "baseline");
    }
  }
  // A loaded routine that was not timed has its name and digit only.
  for (const TLoadedResult& Loaded : Result.Loaded) {
    std::vector<std::string> Fields =
        Loaded.Record ? ReportFields(*Loaded.Record)
                      : std::vector<std::string>{Loaded.Name, std::string(1, Loaded.Align)};
    // Pads the missing results with empty fields. In a benchmark, name and digit grow to 5 fields,
    // the offsets make 7 and the kind 8, matching the header. The resize must come before the
    // insertion, or it would cut the row back to 5.
    if (!Loaded.Record) Fields.resize(Result.Kind == TJobKind::Benchmark ? 5 : 3);
    if (Result.EntryOffsets)
      Fields.insert(Fields.begin() + 2, {std::to_string(Loaded.EntryOffset), ""});
    WriteCsvRow(Out, Fields, "loaded");
  }
  if (Result.Analyses) {
    // The analyses as a second table after one empty line.
    Out << "\nanalysis,first_name,second_name,first_value,second_value,spread_percent,"
           "verdict\n";
    WriteFindingCsv(Out, "repeat_spread", Result.Analyses->Repeat);
    WriteFindingCsv(Out, "alignment_spread", Result.Analyses->Align);
  }
  return Out.str();
}

// EntryOffsets is not consulted here, because the entries carry their offsets whatever the switch
// says. The findings are given in the order repeat, then alignment.
std::string JsonText(const TJobResult& Result) {
  TJobRecordsDocument Document;
  Document.Job = Result.Kind;
  Document.Context = ThisRunContext();
  Document.Records = Entries(Result);
  Document.AlignClash = Result.AlignClash;
  if (Result.Analyses) {
    Document.Analyses = {FindingOf(Result.Analyses->Repeat), FindingOf(Result.Analyses->Align)};
  }
  Document.HostLoad = Result.HostLoad;
  return JobRecordsToText(Document);
}

}  // namespace

// The reporter is a function-local static, built once on the first call, so the returned reference
// stays valid. The writers are given in the order console, CSV, JSON, and the fourth place is left
// null.
const TReporter<TJobResult>& JobReporter() {
  static const TReporter<TJobResult> Reporter({&ConsoleText, &CsvText, &JsonText, nullptr});
  return Reporter;
}

std::string FormatJobResult(const TJobResult& Result, TOutputFormat Format) {
  return JobReporter().Write(Result, Format);
}

// What --help says about the scores, from the sub-benchmarks' own figures.
std::string BenchmarkScoresText() {
  std::string Text =
      "\nScores: each sub-benchmark times ten runs over its half of the workload; its\n"
      "score is the fastest run in seconds times its scale, rounded to the nearest\n"
      "whole number (halves to even). Lower is faster; the total is the sum.\n";
  // The workload is built on demand, so that the call counts below are read from a filled one even
  // when no benchmark has run yet.
  if (BenchSubStrings.empty()) BuildBenchmarkWorkload();
  for (const TSubBenchDefinition& Definition : SubBenchDefinitions()) {
    const double Calls = static_cast<double>(Definition.CallsPerPass()) * Definition.Passes;
    char Line[200];
    // A score is seconds times scale, so one unit is 1/scale seconds for a whole run; dividing by
    // the calls and multiplying by 1e9 gives nanoseconds per call. With a scale of 100 and
    // 1,000,000 calls, one unit is 1e9 / 100 / 1e6 = 10 ns.
    std::snprintf(Line, sizeof Line,
                  "  %s: scale %.0f, %.0f calls a run; one unit = %.4f ns per call\n",
                  Definition.Name, Definition.Scale, Calls, 1e9 / Definition.Scale / Calls);
    Text += Line;
  }
  Text +=
      "After the job: the largest repeat spread (two runs of one candidate; green up to\n"
      "2.0 %, yellow up to 5.0 %, red above) and the largest alignment spread (two\n"
      "copies of one algorithm), on standard error and in the JSON and CSV output.";
  return Text;
}

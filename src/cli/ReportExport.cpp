/*
 * Turns a finished job into one string of console text, CSV or JSON. FormatJobResult is the way
 * in: it splits the job's report lines into fields and, for CSV and console, may add the entry
 * offset through WithEntryOffset, while JSON goes through Records, which looks the offset up
 * itself. Benchmark records also get their run times back by matching line texts. Values that are
 * missing or not numeric become null in JSON.
 */
#include "cli/ReportExport.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "core/Analysis.h"
#include "core/Registry.h"
#include "sysinfo/SystemInfoUnit.h"

using nlohmann::json;

// Quotes a field only when a comma, quote or line break in it would upset the table, and doubles
// the quotes inside: a"b becomes "a""b".
std::string CsvField(const std::string& Text) {
  if (Text.find_first_of(",\"\n\r") == std::string::npos) return Text;
  std::string Quoted = "\"";
  for (const char C : Text) {
    if (C == '"') Quoted += '"';
    Quoted += C;
  }
  return Quoted + "\"";
}

json JobContext() {
  char Stamp[32] = {};
  const std::time_t Now = std::time(nullptr);
  std::tm Local{};
  localtime_r(&Now, &Local);
  // Local time with its offset, such as +0100, takes 24 characters and the closing zero, which
  // fits the 32 bytes.
  std::strftime(Stamp, sizeof Stamp, "%Y-%m-%dT%H:%M:%S%z", &Local);
  return json{{"program_version", ProgramVersionText()},
              {"compiler", CompilerNameText()},
              {"compiler_settings", CompilerSettingsText()},
              {"processor", ProcessorDescription()},
              {"operating_system", WindowsVersionText()},
              {"instruction_sets", InstructionSetText()},
              {"date_time", Stamp}};
}

namespace {

json NumberOrNull(const std::vector<std::string>& Fields, std::size_t Index) {
  if (Index >= Fields.size()) return nullptr;
  try {
    std::size_t Used = 0;
    const long long Value = std::stoll(Fields[Index], &Used);
    // The whole field must be a number: stoll reads 12 from 12x and uses 2 of 3 characters, so the
    // result is null. Overflow throws and also ends as null.
    if (Used == Fields[Index].size()) return Value;
  } catch (const std::exception&) {
    // not a number: null
  }
  return nullptr;
}

// The entry offset modulo 64 of the candidate of that name, if there is one.
std::optional<int> EntryOffsetOf(const std::string& Name) {
  const int Index = CandidateIndexOf(Name);
  // Tested before the cast, which would turn a negative index into a huge one.
  if (Index < 0) return std::nullopt;
  return EntryOffset64(CandidateTable[static_cast<std::size_t>(Index)].Function);
}

// These words become the "job" value in the JSON, so changing one changes what readers of the
// exports see.
const char* KindName(TJobKind Kind) {
  switch (Kind) {
    case TJobKind::Validation:
      return "validation";
    case TJobKind::Benchmark:
      return "benchmark";
    case TJobKind::AlignCheck:
      return "align-check";
  }
  return "";
}

// One JSON record per report line; benchmark lines carry their run times,
// matched to the records of the job by the line's text, in order.
json Records(const TJobResult& Result) {
  // Made an array at once so that a job without lines gives [] and not null.
  json Out = json::array();
  // For each line text, how many of its records are already handed out. Repeated runs can produce
  // equal lines, and the text alone would give them all the first record's times.
  std::map<std::string, std::size_t> Used;
  for (const std::string& Line : Result.Lines) {
    const std::vector<std::string> F = SplitFields(Line);
    json Record;
    Record["name"] = F.empty() ? "" : F[0];
    // A failed line has "Failed" where the align digit would stand, so it has no align value.
    const bool Failure = F.size() > 1 && F[1] == "Failed";
    Record["align"] = (F.size() > 1 && !Failure) ? json(F[1]) : json(nullptr);
    const std::optional<int> Offset = EntryOffsetOf(F.empty() ? "" : F[0]);
    Record["entry_offset_mod64"] = Offset ? json(*Offset) : json(nullptr);
    if (Result.Kind == TJobKind::Benchmark) {
      Record["subbench1"] = Failure ? json(nullptr) : NumberOrNull(F, 2);
      Record["subbench2"] = Failure ? json(nullptr) : NumberOrNull(F, 3);
      Record["total"] = Failure ? json(nullptr) : NumberOrNull(F, 4);
      Record["verdict"] = Failure ? "Failed" : "Passed";
      json Times1 = json::array();
      json Times2 = json::array();
      std::size_t& Next = Used[Line];
      std::size_t Seen = 0;
      for (const TBenchmarkRecord& Run : Result.Records) {
        if (Run.Line != Line) continue;
        // Skips the records that earlier equal lines took. For the second of two equal lines Next
        // is 1: the first match has Seen 0 and is passed over, the second has Seen 1 and is taken.
        if (Seen++ == Next) {
          Times1 = Run.SubBench1Seconds;
          Times2 = Run.SubBench2Seconds;
          ++Next;
          // Needed for more than speed: Next has just grown, so the following equal record would
          // match as well and overwrite these times.
          break;
        }
      }
      // Both stay empty arrays when no record has this line's text.
      Record["subbench1_run_seconds"] = Times1;
      Record["subbench2_run_seconds"] = Times2;
    } else if (Result.Kind == TJobKind::Validation) {
      Record["verdict"] = F.size() > 2 ? json(F[2]) : json(nullptr);
    }
    Out.push_back(Record);
  }
  return Out;
}

// A value text or percentage as a number, in JSON and CSV ("." separator).
json NumberOf(const std::string& Text) {
  const std::optional<double> Value = TextToFloat(Text);
  if (!Value) return nullptr;
  // Whole values are stored as integers so that 12 is printed as 12 and not as 12.0.
  if (*Value == static_cast<double>(static_cast<long long>(*Value))) {
    return static_cast<long long>(*Value);
  }
  return *Value;
}

json FindingJson(const std::optional<TSpreadFinding>& Finding) {
  if (!Finding) return nullptr;
  return json{{"percent", Finding->Percent},
              {"names", {Finding->FirstName, Finding->SecondName}},
              {"values", {NumberOf(Finding->FirstValue), NumberOf(Finding->SecondValue)}},
              {"verdict", Finding->Verdict.empty() ? json(nullptr) : json(Finding->Verdict)}};
}

void WriteFindingCsv(std::ostringstream& Out, const char* Analysis,
                     const std::optional<TSpreadFinding>& Finding) {
  Out << Analysis;
  if (Finding) {
    Out << ',' << CsvField(Finding->FirstName) << ',' << CsvField(Finding->SecondName) << ','
        << NumberOf(Finding->FirstValue).dump() << ',' << NumberOf(Finding->SecondValue).dump()
        << ',' << json(Finding->Percent).dump() << ',' << Finding->Verdict;
  } else {
    // Six commas keep the seven columns of the header when there is no finding.
    Out << ",,,,,,";
  }
  Out << '\n';
}

}  // namespace

// The offset goes in after the name and align fields: name, 4, 100 with offset 32 becomes name, 4,
// 32, 100. A shorter line gets it at its end, and a name that is no candidate leaves the line as
// it was.
std::string WithEntryOffset(const std::string& Line) {
  std::vector<std::string> F = SplitFields(Line);
  const std::optional<int> Offset = EntryOffsetOf(F.empty() ? "" : F[0]);
  if (!Offset) return Line;
  F.insert(F.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(F.size(), 2)),
           std::to_string(*Offset));
  std::string Joined;
  for (std::size_t I = 0; I < F.size(); ++I) Joined += (I > 0 ? "\t" : "") + F[I];
  return Joined;
}

// Knows two shapes: "Failed" as the second field, or as the last of exactly three. It needs the
// line without the entry offset, which would move a third field to the fourth place.
bool IsFailureLine(const std::string& Line) {
  const std::vector<std::string> F = SplitFields(Line);
  return (F.size() > 1 && F[1] == "Failed") || (F.size() == 3 && F[2] == "Failed");
}

std::string FormatJobResult(const TJobResult& Result, TOutputFormat Format) {
  std::ostringstream Out;
  switch (Format) {
    case TOutputFormat::Console:
      for (const std::string& Line : Result.Lines) {
        Out << (Result.EntryOffsets ? WithEntryOffset(Line) : Line) << '\n';
      }
      if (Result.Kind == TJobKind::AlignCheck) {
        Out << (Result.AlignClash.empty() ? "No alignment clash"
                                          : "Alignment clash: " + Result.AlignClash)
            << '\n';
      }
      break;
    case TOutputFormat::Csv: {
      // Stands right after align in each header because WithEntryOffset inserts the value there;
      // the two places must change together.
      const char* const Offset = Result.EntryOffsets ? ",entry_offset_mod64" : "";
      switch (Result.Kind) {
        case TJobKind::Validation:
          Out << "name,align" << Offset << ",verdict\n";
          break;
        case TJobKind::Benchmark:
          Out << "name,align" << Offset << ",subbench1,subbench2,total\n";
          break;
        case TJobKind::AlignCheck:
          Out << "name,align" << Offset << "\n";
          break;
      }
      for (const std::string& Line : Result.Lines) {
        const std::vector<std::string> F =
            SplitFields(Result.EntryOffsets ? WithEntryOffset(Line) : Line);
        for (std::size_t I = 0; I < F.size(); ++I) Out << (I > 0 ? "," : "") << CsvField(F[I]);
        Out << '\n';
      }
      // The analyses have columns of their own, so a reader of the CSV has to split the text at
      // the empty line.
      if (Result.Analyses) {
        // The analyses as a second table after one empty line.
        Out << "\nanalysis,first_name,second_name,first_value,second_value,spread_percent,"
               "verdict\n";
        WriteFindingCsv(Out, "repeat_spread", Result.Analyses->Repeat);
        WriteFindingCsv(Out, "alignment_spread", Result.Analyses->Align);
      }
      break;
    }
    case TOutputFormat::Json: {
      json Document{
          {"job", KindName(Result.Kind)}, {"context", JobContext()}, {"records", Records(Result)}};
      // The key appears only for this kind of job, and null in it says that no clash was found.
      if (Result.Kind == TJobKind::AlignCheck) {
        Document["align_clash"] =
            Result.AlignClash.empty() ? json(nullptr) : json(Result.AlignClash);
      }
      if (Result.Analyses) {
        Document["analyses"] = {{"repeat_spread", FindingJson(Result.Analyses->Repeat)},
                                {"alignment_spread", FindingJson(Result.Analyses->Align)}};
      }
      // Indented by two spaces; dump throws if a string in the document is not valid UTF-8.
      Out << Document.dump(2) << '\n';
      break;
    }
  }
  return Out.str();
}

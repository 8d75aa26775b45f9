#include "cli/ReportExport.h"

#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "sysinfo/SystemInfoUnit.h"

using nlohmann::json;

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
    if (Used == Fields[Index].size()) return Value;
  } catch (const std::exception&) {
    // not a number: null
  }
  return nullptr;
}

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

// The JSON record of one report line; a benchmark line carries its run
// times, matched to Runs by the line's text, in order (Used counts the
// matches taken so far).
json LineRecord(TJobKind Kind, const std::string& Line, const std::vector<TBenchmarkRecord>& Runs,
                std::map<std::string, std::size_t>& Used) {
  const std::vector<std::string> F = SplitFields(Line);
  json Record;
  Record["name"] = F.empty() ? "" : F[0];
  const bool Failure = F.size() > 1 && F[1] == "Failed";
  Record["align"] = (F.size() > 1 && !Failure) ? json(F[1]) : json(nullptr);
  if (Kind == TJobKind::Benchmark) {
    Record["subbench1"] = Failure ? json(nullptr) : NumberOrNull(F, 2);
    Record["subbench2"] = Failure ? json(nullptr) : NumberOrNull(F, 3);
    Record["total"] = Failure ? json(nullptr) : NumberOrNull(F, 4);
    Record["verdict"] = Failure ? "Failed" : "Passed";
    json Times1 = json::array();
    json Times2 = json::array();
    std::size_t& Next = Used[Line];
    std::size_t Seen = 0;
    for (const TBenchmarkRecord& Run : Runs) {
      if (Run.Line != Line) continue;
      if (Seen++ == Next) {
        Times1 = Run.SubBench1Seconds;
        Times2 = Run.SubBench2Seconds;
        ++Next;
        break;
      }
    }
    Record["subbench1_run_seconds"] = Times1;
    Record["subbench2_run_seconds"] = Times2;
  } else if (Kind == TJobKind::Validation) {
    Record["verdict"] = F.size() > 2 ? json(F[2]) : json(nullptr);
  }
  return Record;
}

// One JSON record per report line, then one per baseline.
json Records(const TJobResult& Result) {
  json Out = json::array();
  std::map<std::string, std::size_t> Used;
  for (const std::string& Line : Result.Lines) {
    json Record = LineRecord(Result.Kind, Line, Result.Records, Used);
    Record["kind"] = "candidate";
    Out.push_back(Record);
  }
  for (const TBaselineResult& Baseline : Result.Baselines) {
    json Record;
    if (Baseline.Available) {
      std::map<std::string, std::size_t> Own;
      Record = LineRecord(Result.Kind, Baseline.Line, {Baseline.Record}, Own);
    } else {
      Record["name"] = Baseline.Name;
      Record["align"] = nullptr;
    }
    Record["kind"] = "baseline";
    Record["available"] = Baseline.Available;
    Record["unavailable_reason"] = Baseline.Available ? json(nullptr) : json(Baseline.Unavailable);
    Record["keeps_contract"] = Baseline.KeepsContract;
    if (Result.Kind == TJobKind::Validation) {
      Record["failure"] =
          Baseline.FailureText.empty() ? json(nullptr) : json(PrintableText(Baseline.FailureText));
    }
    Out.push_back(Record);
  }
  return Out;
}

void CsvRow(std::ostream& Out, const std::string& Line, const char* Kind) {
  for (const std::string& Field : SplitFields(Line)) Out << CsvField(Field) << ',';
  Out << Kind << '\n';
}

}  // namespace

bool IsFailureLine(const std::string& Line) {
  const std::vector<std::string> F = SplitFields(Line);
  return (F.size() > 1 && F[1] == "Failed") || (F.size() == 3 && F[2] == "Failed");
}

bool IsUnexpectedBaselineFailure(const TBaselineResult& Baseline) {
  return Baseline.Available && Baseline.KeepsContract && IsFailureLine(Baseline.Line);
}

std::string PrintableText(const std::string& Text) {
  std::string Out;
  for (const char C : Text) {
    const auto U = static_cast<unsigned char>(C);
    if (U >= 0x20 && U < 0x7F && U != '\\') {
      Out += C;
    } else {
      static const char Hex[] = "0123456789ABCDEF";
      Out += std::string("\\x") + Hex[U >> 4U] + Hex[U & 0xFU];
    }
  }
  return Out;
}

std::string FormatJobResult(const TJobResult& Result, TOutputFormat Format) {
  std::ostringstream Out;
  switch (Format) {
    case TOutputFormat::Console:
      for (const std::string& Line : Result.Lines) Out << Line << '\n';
      if (Result.Kind == TJobKind::AlignCheck) {
        Out << (Result.AlignClash.empty() ? "No alignment clash"
                                          : "Alignment clash: " + Result.AlignClash)
            << '\n';
      }
      if (!Result.Baselines.empty()) Out << "Baselines (not candidates):\n";
      for (const TBaselineResult& Baseline : Result.Baselines) {
        if (!Baseline.Available) {
          Out << Baseline.Name << "\tnot available\t" << Baseline.Unavailable << '\n';
        } else if (!Baseline.FailureText.empty()) {
          Out << Baseline.Line << '\t' << PrintableText(Baseline.FailureText) << '\n';
        } else {
          Out << Baseline.Line << '\n';
        }
      }
      break;
    case TOutputFormat::Csv: {
      switch (Result.Kind) {
        case TJobKind::Validation:
          Out << "name,align,verdict,kind\n";
          break;
        case TJobKind::Benchmark:
          Out << "name,align,subbench1,subbench2,total,kind\n";
          break;
        case TJobKind::AlignCheck:
          Out << "name,align,kind\n";
          break;
      }
      for (const std::string& Line : Result.Lines) CsvRow(Out, Line, "candidate");
      // A baseline that cannot run here has no row (the other formats say why).
      for (const TBaselineResult& Baseline : Result.Baselines) {
        if (Baseline.Available) CsvRow(Out, Baseline.Line, "baseline");
      }
      break;
    }
    case TOutputFormat::Json: {
      json Document{
          {"job", KindName(Result.Kind)}, {"context", JobContext()}, {"records", Records(Result)}};
      if (Result.Kind == TJobKind::AlignCheck) {
        Document["align_clash"] =
            Result.AlignClash.empty() ? json(nullptr) : json(Result.AlignClash);
      }
      Out << Document.dump(2) << '\n';
      break;
    }
  }
  return Out.str();
}

#include "results/ScanFile.h"

#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "results/PreciseFile.h"

namespace {

using nlohmann::json;

template <typename T>
T Field(const json& Object, const char* Name, const std::string& Where) {
  if (!Object.is_object()) throw EScanFileError(Where + ": not an object");
  const auto Found = Object.find(Name);
  if (Found == Object.end()) throw EScanFileError(Where + ": no field \"" + Name + "\"");
  try {
    return Found->get<T>();
  } catch (const json::exception&) {
    throw EScanFileError(Where + ": field \"" + Name + "\" has the wrong type");
  }
}

const json& Member(const json& Object, const char* Name, const std::string& Where) {
  if (!Object.is_object() || !Object.contains(Name)) {
    throw EScanFileError(Where + ": no field \"" + Name + "\"");
  }
  return Object.at(Name);
}

const json& List(const json& Object, const char* Name, const std::string& Where) {
  const json& Found = Member(Object, Name, Where);
  if (!Found.is_array()) throw EScanFileError(Where + ": field \"" + Name + "\" is no list");
  return Found;
}

json Number(double Value) {
  return std::isfinite(Value) ? json(Value) : json(nullptr);
}

json FigureToJson(const TScanFigure& Figure, const std::string& Subject, int SLength) {
  json Object = {{"subject", Subject}, {"failed", Figure.Failed}};
  if (Figure.Failed) {
    Object["error"] = Figure.Error;
    return Object;
  }
  Object["ns_per_call"] = Number(Figure.NsPerCall);
  Object["ci_low_ns"] = Number(Figure.Interval.Low);
  Object["ci_high_ns"] = Number(Figure.Interval.High);
  Object["half_width_percent"] = Number(Figure.HalfWidthPercent());
  Object["another_run_low_ns"] = Figure.AnotherRun ? Number(Figure.AnotherRun->Low) : json(nullptr);
  Object["another_run_high_ns"] =
      Figure.AnotherRun ? Number(Figure.AnotherRun->High) : json(nullptr);
  Object["ns_per_byte"] = Number(SLength > 0 ? Figure.NsPerCall / SLength : 0.0);
  Object["samples_count"] = Figure.Samples;
  return Object;
}

TScanFigure FigureFromJson(const json& Object, const std::string& Where) {
  TScanFigure Figure;
  Figure.Failed = Field<bool>(Object, "failed", Where);
  if (Figure.Failed) {
    Figure.Error = Field<std::string>(Object, "error", Where);
    return Figure;
  }
  Figure.NsPerCall = Field<double>(Object, "ns_per_call", Where);
  Figure.Interval.Low = Field<double>(Object, "ci_low_ns", Where);
  Figure.Interval.High = Field<double>(Object, "ci_high_ns", Where);
  Figure.Samples = Field<int>(Object, "samples_count", Where);
  if (!(Figure.NsPerCall >= 0.0) || !(Figure.Interval.Low <= Figure.NsPerCall) ||
      !(Figure.NsPerCall <= Figure.Interval.High) || Figure.Samples < 0) {
    throw EScanFileError(Where + ": the time and its interval are no measurement");
  }
  // Scans written before the winner map tied on it have none.
  const auto Low = Object.find("another_run_low_ns");
  const auto High = Object.find("another_run_high_ns");
  if (Low != Object.end() && High != Object.end() && !Low->is_null() && !High->is_null()) {
    const TInterval Another{Field<double>(Object, "another_run_low_ns", Where),
                            Field<double>(Object, "another_run_high_ns", Where)};
    if (!(Another.Low <= Figure.NsPerCall) || !(Figure.NsPerCall <= Another.High)) {
      throw EScanFileError(Where + ": the interval for another run does not hold the time");
    }
    Figure.AnotherRun = Another;
  }
  return Figure;
}

}  // namespace

json ScanRunToJson(const TScanRun& Scan) {
  const TScanContext& C = Scan.Context;
  json Places = json::array();
  for (const TMatchPlace Place : Scan.Grid.Places) Places.push_back(MatchPlaceName(Place));
  json Cases = json::array();
  for (const TMatchCase Case : Scan.Grid.Cases) Cases.push_back(MatchCaseName(Case));
  json Subjects = json::array();
  for (const TPreciseSubject& Subject : Scan.Subjects) {
    Subjects.push_back({{"name", Subject.Name},
                        {"kind", SubjectKindName(Subject.Kind)},
                        {"align", std::string(1, Subject.AlignDigit)}});
  }
  json Points = json::array();
  for (const TScanPointResult& Point : Scan.Points) {
    json Figures = json::array();
    for (std::size_t K = 0; K < Point.Figures.size() && K < Scan.Subjects.size(); ++K) {
      Figures.push_back(FigureToJson(Point.Figures[K], Scan.Subjects[K].Name, Point.Point.SLength));
    }
    json Tied = json::array();
    for (const int T : Point.Tied) Tied.push_back(Scan.Subjects[static_cast<std::size_t>(T)].Name);
    Points.push_back(
        {{"s_length_bytes", Point.Point.SLength},
         {"substr_length_bytes", Point.Point.SubStrLength},
         {"match", MatchPlaceName(Point.Point.Place)},
         {"match_case", MatchCaseName(Point.Point.Case)},
         {"seed", Point.Point.Seed},
         {"workload", WorkloadIdentityToJson(Point.Workload)},
         {"rounds", Point.Rounds},
         {"seconds", Point.Seconds},
         {"stop_reason", Point.StopReason},
         {"winner", Point.Winner >= 0
                        ? json(Scan.Subjects[static_cast<std::size_t>(Point.Winner)].Name)
                        : json(nullptr)},
         {"tied", Tied},
         {"figures", Figures}});
  }
  return {{"schema", ScanSchemaName},
          {"schema_version", ScanSchemaVersion},
          {"job", "scan"},
          {"context",
           {{"program_version", C.ProgramVersion},
            {"processor", C.Processor},
            {"date_time", C.DateTime},
            {"seed", C.Seed},
            {"cases_per_point", C.CasesPerPoint},
            {"target_half_width_percent", C.TargetHalfWidthPercent},
            {"level", C.Level},
            {"budget_seconds", C.BudgetSeconds},
            {"elapsed_seconds", C.ElapsedSeconds},
            {"load_average_start", C.LoadAverageStart},
            {"load_average_end", C.LoadAverageEnd},
            {"points_within_target_count", Scan.PointsWithinTarget()}}},
          {"grid",
           {{"s_length_bytes", Scan.Grid.SLengths},
            {"substr_length_bytes", Scan.Grid.SubStrLengths},
            {"match", Places},
            {"match_case", Cases}}},
          {"subjects", Subjects},
          {"points", Points}};
}

bool IsScanDocument(const json& Document) {
  return Document.is_object() && Document.value("schema", std::string()) == ScanSchemaName;
}

TScanRun ScanRunFromJson(const json& Document) {
  if (!IsScanDocument(Document)) throw EScanFileError("not a scan of skavix scan");
  if (Document.value("schema_version", 0) != ScanSchemaVersion) {
    throw EScanFileError("a scan of an unknown schema version (this program reads version " +
                         std::to_string(ScanSchemaVersion) + ")");
  }
  TScanRun Scan;
  TScanContext& C = Scan.Context;
  const json& Context = Member(Document, "context", "file");
  C.ProgramVersion = Field<std::string>(Context, "program_version", "context");
  C.Processor = Field<std::string>(Context, "processor", "context");
  C.DateTime = Field<std::string>(Context, "date_time", "context");
  C.Seed = Field<std::uint64_t>(Context, "seed", "context");
  C.CasesPerPoint = Field<int>(Context, "cases_per_point", "context");
  C.TargetHalfWidthPercent = Field<double>(Context, "target_half_width_percent", "context");
  C.Level = Field<double>(Context, "level", "context");
  C.BudgetSeconds = Field<double>(Context, "budget_seconds", "context");
  C.ElapsedSeconds = Field<double>(Context, "elapsed_seconds", "context");
  C.LoadAverageStart = Field<std::array<double, 3>>(Context, "load_average_start", "context");
  C.LoadAverageEnd = Field<std::array<double, 3>>(Context, "load_average_end", "context");
  const json& Grid = Member(Document, "grid", "file");
  Scan.Grid.SLengths = Field<std::vector<int>>(Grid, "s_length_bytes", "grid");
  Scan.Grid.SubStrLengths = Field<std::vector<int>>(Grid, "substr_length_bytes", "grid");
  for (const std::string& Name : Field<std::vector<std::string>>(Grid, "match", "grid")) {
    const std::optional<TMatchPlace> Place = MatchPlaceFromName(Name);
    if (!Place) throw EScanFileError("grid: unknown match place \"" + Name + "\"");
    Scan.Grid.Places.push_back(*Place);
  }
  for (const std::string& Name : Field<std::vector<std::string>>(Grid, "match_case", "grid")) {
    const std::optional<TMatchCase> Case = MatchCaseFromName(Name);
    if (!Case) throw EScanFileError("grid: unknown match case \"" + Name + "\"");
    Scan.Grid.Cases.push_back(*Case);
  }
  std::map<std::string, int> Index;
  for (const json& Subject : List(Document, "subjects", "file")) {
    const std::string Where = "subject " + std::to_string(Scan.Subjects.size() + 1);
    TPreciseSubject Read;
    Read.Name = Field<std::string>(Subject, "name", Where);
    const std::optional<TSubjectKind> Kind =
        SubjectKindFromName(Field<std::string>(Subject, "kind", Where));
    const std::string Align = Field<std::string>(Subject, "align", Where);
    if (!Kind || Align.size() != 1 || Read.Name.empty() || Index.contains(Read.Name)) {
      throw EScanFileError(Where + ": no name of its own, an unknown kind or no align digit");
    }
    Read.Kind = *Kind;
    Read.AlignDigit = Align[0];
    Index[Read.Name] = static_cast<int>(Scan.Subjects.size());
    Scan.Subjects.push_back(std::move(Read));
  }
  const auto SubjectIndex = [&Index](const std::string& Name, const std::string& Where) {
    const auto Found = Index.find(Name);
    if (Found == Index.end()) throw EScanFileError(Where + ": no subject " + Name);
    return Found->second;
  };
  for (const json& Point : List(Document, "points", "file")) {
    const std::string Where = "point " + std::to_string(Scan.Points.size() + 1);
    TScanPointResult Result;
    Result.Point.SLength = Field<int>(Point, "s_length_bytes", Where);
    Result.Point.SubStrLength = Field<int>(Point, "substr_length_bytes", Where);
    const std::optional<TMatchPlace> Place =
        MatchPlaceFromName(Field<std::string>(Point, "match", Where));
    const std::optional<TMatchCase> Case =
        MatchCaseFromName(Field<std::string>(Point, "match_case", Where));
    if (!Place || !Case || Result.Point.SLength < 1 || Result.Point.SubStrLength < 0) {
      throw EScanFileError(Where + ": no point of a grid");
    }
    Result.Point.Place = *Place;
    Result.Point.Case = *Case;
    Result.Point.Seed = Field<std::uint64_t>(Point, "seed", Where);
    try {
      Result.Workload = WorkloadIdentityFromJson(Member(Point, "workload", Where));
    } catch (const EPreciseFileError& Error) {
      throw EScanFileError(Where + ": " + Error.what());
    }
    Result.Rounds = Field<int>(Point, "rounds", Where);
    Result.Seconds = Field<double>(Point, "seconds", Where);
    Result.StopReason = Field<std::string>(Point, "stop_reason", Where);
    Result.Figures.resize(Scan.Subjects.size());
    std::vector<bool> Seen(Scan.Subjects.size(), false);
    for (const json& Figure : List(Point, "figures", Where)) {
      const int K = SubjectIndex(Field<std::string>(Figure, "subject", Where), Where);
      if (Seen[static_cast<std::size_t>(K)]) throw EScanFileError(Where + ": a subject twice");
      Seen[static_cast<std::size_t>(K)] = true;
      Result.Figures[static_cast<std::size_t>(K)] = FigureFromJson(Figure, Where);
    }
    for (std::size_t K = 0; K < Seen.size(); ++K) {
      if (!Seen[K]) throw EScanFileError(Where + ": no figure of " + Scan.Subjects[K].Name);
    }
    // The winner and the ties follow from the figures, whatever the file says.
    FindWinner(Result);
    Scan.Points.push_back(std::move(Result));
  }
  return Scan;
}

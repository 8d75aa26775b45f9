/*
 * Turns a scan run into a JSON document and reads such a document back. In memory a point's
 * figures stand in the order of the scan's subjects and the winner and ties are indexes into that
 * list; in the document all of them go by subject name. Reading therefore takes the subjects
 * before the points and keeps a map from name to index to put each figure in its place.
 * Enumerations are written as names and looked up again, an unknown name being refused. Values
 * that follow from others, such as the half width or the time per byte, are written for the
 * document's readers but not read back.
 */
#include "results/ScanFile.h"

#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "results/PreciseFile.h"

namespace {

using nlohmann::json;

// The document's keys, each spelled here only.
namespace Key {
constexpr const char* Subject = "subject";
constexpr const char* Failed = "failed";
constexpr const char* Error = "error";
constexpr const char* NsPerCall = "ns_per_call";
constexpr const char* LowNs = "ci_low_ns";
constexpr const char* HighNs = "ci_high_ns";
constexpr const char* HalfWidthPercent = "half_width_percent";
constexpr const char* AnotherRunLow = "another_run_low_ns";
constexpr const char* AnotherRunHigh = "another_run_high_ns";
constexpr const char* NsPerByte = "ns_per_byte";
constexpr const char* SamplesCount = "samples_count";
constexpr const char* Name = "name";
constexpr const char* Kind = "kind";
constexpr const char* Align = "align";
// Used at two levels, as are the three keys below: in the grid each holds the list of values
// scanned, in a point the one value of that point.
constexpr const char* SLength = "s_length_bytes";
constexpr const char* SubStrLength = "substr_length_bytes";
constexpr const char* Match = "match";
constexpr const char* MatchCase = "match_case";
constexpr const char* Seed = "seed";
constexpr const char* Workload = "workload";
constexpr const char* Rounds = "rounds";
constexpr const char* Seconds = "seconds";
constexpr const char* StopReason = "stop_reason";
constexpr const char* Winner = "winner";
constexpr const char* Tied = "tied";
constexpr const char* Figures = "figures";
constexpr const char* Schema = "schema";
constexpr const char* SchemaVersion = "schema_version";
constexpr const char* Job = "job";
constexpr const char* Context = "context";
constexpr const char* ProgramVersion = "program_version";
constexpr const char* Processor = "processor";
constexpr const char* DateTime = "date_time";
constexpr const char* CasesPerPoint = "cases_per_point";
constexpr const char* TargetHalfWidthPercent = "target_half_width_percent";
constexpr const char* Level = "level";
constexpr const char* BudgetSeconds = "budget_seconds";
constexpr const char* ElapsedSeconds = "elapsed_seconds";
constexpr const char* LoadAverageStart = "load_average_start";
constexpr const char* LoadAverageEnd = "load_average_end";
constexpr const char* PointsWithinTargetCount = "points_within_target_count";
constexpr const char* Grid = "grid";
constexpr const char* Subjects = "subjects";
constexpr const char* Points = "points";
}  // namespace Key

// The value of "job" that names a scan.
constexpr const char* ScanJob = "scan";

// The one way a scalar or a plain list is read. The conversion is the JSON library's, so a
// whole-number T also takes a fraction and cuts it (2.5 read as int gives 2), while null is no
// number and raises. Ranges are not looked at here; callers check those that matter. Where names
// the place in the document and starts the message.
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

// Gives a reference into Object, not a copy, so the document must outlive what is done with the
// result. The object test comes first because at() raises the library's own exception on other
// values.
const json& Member(const json& Object, const char* Name, const std::string& Where) {
  if (!Object.is_object() || !Object.contains(Name)) {
    throw EScanFileError(Where + ": no field \"" + Name + "\"");
  }
  return Object.at(Name);
}

// An empty list passes; callers that need entries must check for themselves.
const json& List(const json& Object, const char* Name, const std::string& Where) {
  const json& Found = Member(Object, Name, Where);
  if (!Found.is_array()) throw EScanFileError(Where + ": field \"" + Name + "\" is no list");
  return Found;
}

// JSON has no infinity or NaN, so these become null. The reader takes null for an absent interval
// only at the ends for another run; a null time or confidence limit is refused by FigureFromJson.
json Number(double Value) {
  return std::isfinite(Value) ? json(Value) : json(nullptr);
}

// A failed figure ends after its error text and has no time fields at all, which is why
// FigureFromJson must look at "failed" before anything else.
json FigureToJson(const TScanFigure& Figure, const std::string& Subject, int SLength) {
  json Object = {{Key::Subject, Subject}, {Key::Failed, Figure.Failed}};
  if (Figure.Failed) {
    Object[Key::Error] = Figure.Error;
    return Object;
  }
  Object[Key::NsPerCall] = Number(Figure.NsPerCall);
  Object[Key::LowNs] = Number(Figure.Interval.Low);
  Object[Key::HighNs] = Number(Figure.Interval.High);
  Object[Key::HalfWidthPercent] = Number(Figure.HalfWidthPercent());
  // Without an interval for another run both keys are still written, as null, so every timed
  // figure has the same set of fields.
  Object[Key::AnotherRunLow] = Figure.AnotherRun ? Number(Figure.AnotherRun->Low) : json(nullptr);
  Object[Key::AnotherRunHigh] = Figure.AnotherRun ? Number(Figure.AnotherRun->High) : json(nullptr);
  // For example 120 ns at a length of 60 bytes gives 2 ns per byte. A length of 0 gives 0 instead
  // of a division by zero.
  Object[Key::NsPerByte] = Number(SLength > 0 ? Figure.NsPerCall / SLength : 0.0);
  Object[Key::SamplesCount] = Figure.Samples;
  return Object;
}

// The counterpart of FigureToJson. The half width and the time per byte are passed over, since
// they follow from the time, the interval and the point's length.
TScanFigure FigureFromJson(const json& Object, const std::string& Where) {
  TScanFigure Figure;
  Figure.Failed = Field<bool>(Object, Key::Failed, Where);
  if (Figure.Failed) {
    Figure.Error = Field<std::string>(Object, Key::Error, Where);
    return Figure;
  }
  Figure.NsPerCall = Field<double>(Object, Key::NsPerCall, Where);
  Figure.Interval.Low = Field<double>(Object, Key::LowNs, Where);
  Figure.Interval.High = Field<double>(Object, Key::HighNs, Where);
  Figure.Samples = Field<int>(Object, Key::SamplesCount, Where);
  // The comparisons are negated so that a NaN, for which each of them is false, is refused too. A
  // time of 10 with the limits 9 and 12 passes; with the limits 11 and 12 it does not. A time
  // equal to a limit, and a time of 0, are accepted.
  if (!(Figure.NsPerCall >= 0.0) || !(Figure.Interval.Low <= Figure.NsPerCall) ||
      !(Figure.NsPerCall <= Figure.Interval.High) || Figure.Samples < 0) {
    throw EScanFileError(Where + ": the time and its interval are no measurement");
  }
  // Scans written before the winner map tied on it have none.
  const auto Low = Object.find(Key::AnotherRunLow);
  const auto High = Object.find(Key::AnotherRunHigh);
  // The interval is taken only when both ends are there. One end missing or null counts as no
  // interval, not as an error.
  if (Low != Object.end() && High != Object.end() && !Low->is_null() && !High->is_null()) {
    const TInterval Another{Field<double>(Object, Key::AnotherRunLow, Where),
                            Field<double>(Object, Key::AnotherRunHigh, Where)};
    // Same rule as for the confidence interval: the ends may equal the time but must not lie on
    // the wrong side of it.
    if (!(Another.Low <= Figure.NsPerCall) || !(Figure.NsPerCall <= Another.High)) {
      throw EScanFileError(Where + ": the interval for another run does not hold the time");
    }
    Figure.AnotherRun = Another;
  }
  return Figure;
}

}  // namespace

// Writes from the run as it is, without checking it. Each index in a point's winner and ties must
// be that of a subject in Scan.Subjects, because it is used to fetch the name.
json ScanRunToJson(const TScanRun& Scan) {
  const TScanContext& C = Scan.Context;
  // Started as an array, as are the lists below: a default json is null, and an empty list would
  // then be written as null, which the reader refuses.
  json Places = json::array();
  for (const TMatchPlace Place : Scan.Grid.Places) Places.push_back(MatchPlaceName(Place));
  json Cases = json::array();
  for (const TMatchCase Case : Scan.Grid.Cases) Cases.push_back(MatchCaseName(Case));
  json Subjects = json::array();
  for (const TPreciseSubject& Subject : Scan.Subjects) {
    // The align digit goes out as a string of one character; a bare char would become its number
    // in JSON. The subject's functions are not written.
    Subjects.push_back({{Key::Name, Subject.Name},
                        {Key::Kind, SubjectKindName(Subject.Kind)},
                        {Key::Align, std::string(1, Subject.AlignDigit)}});
  }
  json Points = json::array();
  for (const TScanPointResult& Point : Scan.Points) {
    json Figures = json::array();
    // Figure K belongs to subject K. Figures beyond the subjects have no name to go under and are
    // left out; a point with fewer figures than subjects is written as it stands, but
    // ScanRunFromJson refuses it.
    for (std::size_t K = 0; K < Point.Figures.size() && K < Scan.Subjects.size(); ++K) {
      Figures.push_back(FigureToJson(Point.Figures[K], Scan.Subjects[K].Name, Point.Point.SLength));
    }
    json Tied = json::array();
    for (const int T : Point.Tied) Tied.push_back(Scan.Subjects[static_cast<std::size_t>(T)].Name);
    // A negative winner index means there is none and is written as null. The winner and the ties
    // are here for other readers of the document; ScanRunFromJson works them out anew.
    Points.push_back(
        {{Key::SLength, Point.Point.SLength},
         {Key::SubStrLength, Point.Point.SubStrLength},
         {Key::Match, MatchPlaceName(Point.Point.Place)},
         {Key::MatchCase, MatchCaseName(Point.Point.Case)},
         {Key::Seed, Point.Point.Seed},
         {Key::Workload, WorkloadIdentityToJson(Point.Workload)},
         {Key::Rounds, Point.Rounds},
         {Key::Seconds, Point.Seconds},
         {Key::StopReason, Point.StopReason},
         {Key::Winner, Point.Winner >= 0
                           ? json(Scan.Subjects[static_cast<std::size_t>(Point.Winner)].Name)
                           : json(nullptr)},
         {Key::Tied, Tied},
         {Key::Figures, Figures}});
  }
  // The library makes an object of a brace list when every element is a pair starting with a
  // string, and an array otherwise. Keep that shape when adding a field here, or the whole level
  // turns into an array.
  return {{Key::Schema, ScanSchemaName},
          {Key::SchemaVersion, ScanSchemaVersion},
          {Key::Job, ScanJob},
          {Key::Context,
           {{Key::ProgramVersion, C.ProgramVersion},
            {Key::Processor, C.Processor},
            {Key::DateTime, C.DateTime},
            {Key::Seed, C.Seed},
            {Key::CasesPerPoint, C.CasesPerPoint},
            {Key::TargetHalfWidthPercent, C.TargetHalfWidthPercent},
            {Key::Level, C.Level},
            {Key::BudgetSeconds, C.BudgetSeconds},
            {Key::ElapsedSeconds, C.ElapsedSeconds},
            {Key::LoadAverageStart, C.LoadAverageStart},
            {Key::LoadAverageEnd, C.LoadAverageEnd},
            {Key::PointsWithinTargetCount, Scan.PointsWithinTarget()}}},
          {Key::Grid,
           {{Key::SLength, Scan.Grid.SLengths},
            {Key::SubStrLength, Scan.Grid.SubStrLengths},
            {Key::Match, Places},
            {Key::MatchCase, Cases}}},
          {Key::Subjects, Subjects},
          {Key::Points, Points}};
}

// The object test must come first: value() raises on anything that is not an object, while this
// function is to answer false for it.
bool IsScanDocument(const json& Document) {
  return Document.is_object() && Document.value(Key::Schema, std::string()) == ScanSchemaName;
}

// Reads in the order version, context, grid, subjects, points. The version is checked before any
// field is touched, and the subjects must be complete before the first point, whose figures refer
// to them by name.
TScanRun ScanRunFromJson(const json& Document) {
  if (!IsScanDocument(Document)) throw EScanFileError("not a scan of skavix scan");
  // A missing version is read as 0, which is not the current version 1, so such a document is
  // refused as well.
  if (Document.value(Key::SchemaVersion, 0) != ScanSchemaVersion) {
    throw EScanFileError("a scan of an unknown schema version (this program reads version " +
                         std::to_string(ScanSchemaVersion) + ")");
  }
  TScanRun Scan;
  TScanContext& C = Scan.Context;
  const json& Context = Member(Document, Key::Context, "file");
  C.ProgramVersion = Field<std::string>(Context, Key::ProgramVersion, Key::Context);
  C.Processor = Field<std::string>(Context, Key::Processor, Key::Context);
  C.DateTime = Field<std::string>(Context, Key::DateTime, Key::Context);
  C.Seed = Field<std::uint64_t>(Context, Key::Seed, Key::Context);
  C.CasesPerPoint = Field<int>(Context, Key::CasesPerPoint, Key::Context);
  C.TargetHalfWidthPercent = Field<double>(Context, Key::TargetHalfWidthPercent, Key::Context);
  C.Level = Field<double>(Context, Key::Level, Key::Context);
  C.BudgetSeconds = Field<double>(Context, Key::BudgetSeconds, Key::Context);
  C.ElapsedSeconds = Field<double>(Context, Key::ElapsedSeconds, Key::Context);
  // A list with fewer than three numbers makes the library raise, and Field reports that as a
  // wrong type.
  C.LoadAverageStart = Field<std::array<double, 3>>(Context, Key::LoadAverageStart, Key::Context);
  C.LoadAverageEnd = Field<std::array<double, 3>>(Context, Key::LoadAverageEnd, Key::Context);
  const json& Grid = Member(Document, Key::Grid, "file");
  // The grid is taken as the document gives it. The points read later are not compared with it,
  // neither in their number nor in their values.
  Scan.Grid.SLengths = Field<std::vector<int>>(Grid, Key::SLength, Key::Grid);
  Scan.Grid.SubStrLengths = Field<std::vector<int>>(Grid, Key::SubStrLength, Key::Grid);
  for (const std::string& Name : Field<std::vector<std::string>>(Grid, Key::Match, Key::Grid)) {
    const std::optional<TMatchPlace> Place = MatchPlaceFromName(Name);
    if (!Place) throw EScanFileError("grid: unknown match place \"" + Name + "\"");
    Scan.Grid.Places.push_back(*Place);
  }
  for (const std::string& Name : Field<std::vector<std::string>>(Grid, Key::MatchCase, Key::Grid)) {
    const std::optional<TMatchCase> Case = MatchCaseFromName(Name);
    if (!Case) throw EScanFileError("grid: unknown match case \"" + Name + "\"");
    Scan.Grid.Cases.push_back(*Case);
  }
  // From a subject's name to its position in Scan.Subjects, filled while the subjects are read and
  // used for the figures of each point.
  std::map<std::string, int> Index;
  for (const json& Subject : List(Document, Key::Subjects, "file")) {
    // Counts from 1 for the message: with two subjects already stored, the one being read is
    // "subject 3".
    const std::string Where = "subject " + std::to_string(Scan.Subjects.size() + 1);
    TPreciseSubject Read;
    Read.Name = Field<std::string>(Subject, Key::Name, Where);
    const std::optional<TSubjectKind> Kind =
        SubjectKindFromName(Field<std::string>(Subject, Key::Kind, Where));
    const std::string Align = Field<std::string>(Subject, Key::Align, Where);
    // A name must occur once only, because figures are assigned by name and a second subject of
    // the same name could not be told from the first.
    if (!Kind || Align.size() != 1 || Read.Name.empty() || Index.contains(Read.Name)) {
      throw EScanFileError(Where + ": no name of its own, an unknown kind or no align digit");
    }
    Read.Kind = *Kind;
    Read.AlignDigit = Align[0];
    // Must come before the push_back: the size is then still the position the subject will get (0
    // for the first), and Read.Name has not yet been moved away.
    Index[Read.Name] = static_cast<int>(Scan.Subjects.size());
    Scan.Subjects.push_back(std::move(Read));
  }
  const auto SubjectIndex = [&Index](const std::string& Name, const std::string& Where) {
    const auto Found = Index.find(Name);
    if (Found == Index.end()) throw EScanFileError(Where + ": no subject " + Name);
    return Found->second;
  };
  for (const json& Point : List(Document, Key::Points, "file")) {
    const std::string Where = "point " + std::to_string(Scan.Points.size() + 1);
    TScanPointResult Result;
    Result.Point.SLength = Field<int>(Point, Key::SLength, Where);
    Result.Point.SubStrLength = Field<int>(Point, Key::SubStrLength, Where);
    const std::optional<TMatchPlace> Place =
        MatchPlaceFromName(Field<std::string>(Point, Key::Match, Where));
    const std::optional<TMatchCase> Case =
        MatchCaseFromName(Field<std::string>(Point, Key::MatchCase, Where));
    // The text must have at least one byte; a substring length of 0 is allowed.
    if (!Place || !Case || Result.Point.SLength < 1 || Result.Point.SubStrLength < 0) {
      throw EScanFileError(Where + ": no point of a grid");
    }
    Result.Point.Place = *Place;
    Result.Point.Case = *Case;
    Result.Point.Seed = Field<std::uint64_t>(Point, Key::Seed, Where);
    // The workload has its own reader with its own exception type. It is turned into
    // EScanFileError here, with the point's number in front.
    try {
      Result.Workload = WorkloadIdentityFromJson(Member(Point, Key::Workload, Where));
    } catch (const EPreciseFileError& Error) {
      throw EScanFileError(Where + ": " + Error.what());
    }
    Result.Rounds = Field<int>(Point, Key::Rounds, Where);
    Result.Seconds = Field<double>(Point, Key::Seconds, Where);
    Result.StopReason = Field<std::string>(Point, Key::StopReason, Where);
    // One slot per subject from the start, so that the figures can come in any order in the file
    // and still end up at their subject's index.
    Result.Figures.resize(Scan.Subjects.size());
    // Tells a slot that was filled from one still at its default. With subjects A and B, the
    // figures B, A fill slots 1 and 0; A, A is refused as a subject twice; A alone is refused
    // below for having no figure of B.
    std::vector<bool> Seen(Scan.Subjects.size(), false);
    for (const json& Figure : List(Point, Key::Figures, Where)) {
      const int K = SubjectIndex(Field<std::string>(Figure, Key::Subject, Where), Where);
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

/*
 * Writes alignment sweeps as one JSON document and reads them back. A sweep holds a verdict, one
 * curve for each of two sub-benchmarks, the places of the copies and the whole precise run behind
 * them; the run's main figures are repeated in a short summary that the reader passes over. Curves
 * and sub-benchmark entries are matched by position, 0 and 1, in both directions. A curve's
 * fastest and slowest points are indexes in memory but offsets in the document, so reading must
 * have the points in their final order before it looks them up. The precise run is parsed only on
 * request.
 */
#include "results/SweepFile.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "measurement/SubBenchmarks.h"
#include "results/JsonFields.h"
#include "results/PreciseFile.h"

namespace {

using nlohmann::json;

// The document's keys, each spelled here only.
namespace Key {
constexpr const char* Job = "job";
constexpr const char* Context = "context";
constexpr const char* Sweeps = "sweeps";
constexpr const char* Algorithm = "algorithm";
constexpr const char* Verdict = "verdict";
constexpr const char* Run = "run";
constexpr const char* SubBenchmarks = "sub_benchmarks";
constexpr const char* Copies = "copies";
constexpr const char* PreciseRun = "precise_run";
constexpr const char* Name = "name";
constexpr const char* Points = "points";
constexpr const char* FastestOffset = "fastest_offset";
constexpr const char* SlowestOffset = "slowest_offset";
constexpr const char* Ratio = "ratio_slowest_to_fastest";
constexpr const char* RatioLow = "ratio_ci_low";
constexpr const char* RatioHigh = "ratio_ci_high";
constexpr const char* PValue = "p_value";
constexpr const char* Significant = "significant";
constexpr const char* SamplesCount = "samples_count";
constexpr const char* MedianNs = "median_ns";
constexpr const char* LowNs = "ci_low_ns";
constexpr const char* HighNs = "ci_high_ns";
constexpr const char* HalfWidthPercent = "half_width_percent";
constexpr const char* EntryOffset = "entry_offset_mod64";
constexpr const char* LoopHead = "loop_head_offset_mod64";
constexpr const char* Rank = "rank";
constexpr const char* Relative = "relative";
constexpr const char* MedianRatio = "median_ratio";
constexpr const char* LowRatio = "ci_low_ratio";
constexpr const char* HighRatio = "ci_high_ratio";
constexpr const char* RankOnCurve = "rank_on_curve";
constexpr const char* AgreesWithSweep = "agrees_with_sweep";
constexpr const char* AlignDigit = "align_digit";
// The run's summary: these of the precise run's context, and the count of
// its slow rounds.
constexpr const char* SlowRoundsCount = "slow_rounds_count";
// In the precise run's context this is an object; the sweep's summary takes only its count, under
// the key above.
constexpr const char* SlowRounds = "slow_rounds";
constexpr const char* Count = "count";
// RunSummaryJson fetches each of these with at(), so a name that PreciseContextToJson does not
// write raises when a sweep is written. The size must equal the number of names: a larger one
// would leave null pointers at the end, which would be used as keys.
constexpr std::array<const char*, 11> RunFields = {"seed",
                                                   "rounds",
                                                   "elapsed_seconds",
                                                   "stop_reason",
                                                   "level",
                                                   "alpha",
                                                   "load_average_start",
                                                   "load_average_end",
                                                   "address_randomisation",
                                                   "relative_to",
                                                   "noise_verdict"};
}  // namespace Key

// The value of "job" that names a sweep.
constexpr const char* SweepJob = "sweep";

// OptionalInt is the way back: it reads null as no value.
json OrNull(const std::optional<int>& Value) {
  return Value ? json(*Value) : json(nullptr);
}

// Gives an object that callers add their own fields to, so the summary's fields lie beside the
// point's or the copy's and not in an object of their own.
json SummaryJson(const TSampleSummary& Summary) {
  return json{{Key::SamplesCount, Summary.Count},
              {Key::MedianNs, Summary.Median},
              {Key::LowNs, Summary.MedianInterval.Low},
              {Key::HighNs, Summary.MedianInterval.High},
              {Key::HalfWidthPercent, Summary.HalfWidthPercent()}};
}

// The fields of the precise run's context a reader of the sweep wants at
// hand (the whole context is in "precise_run").
json RunSummaryJson(const TPreciseContext& Context) {
  // Built from the full JSON of the context, so the summary has the same spelling and values as
  // the context inside "precise_run".
  const json Whole = PreciseContextToJson(Context);
  json Summary;
  for (const char* Field : Key::RunFields) Summary[Field] = Whole.at(Field);
  Summary[Key::SlowRoundsCount] = Whole.at(Key::SlowRounds).at(Key::Count);
  return Summary;
}

// SubBench is the curve's position in the sweep and gives only the name; the reader goes by the
// position in the list, not by that name.
json CurveJson(const TSweepCurve& Curve, std::size_t SubBench) {
  json Points = json::array();
  for (const TSweepPoint& Point : Curve.Points) {
    json Entry = SummaryJson(Point.Summary);
    Entry[Key::EntryOffset] = Point.Offset;
    Entry[Key::LoopHead] = OrNull(Point.LoopHead);
    Entry[Key::Name] = Point.Name;
    Entry[Key::Rank] = Point.Rank;
    Entry[Key::Relative] = {{Key::MedianRatio, Point.Relative.Median},
                            {Key::LowRatio, Point.Relative.MedianInterval.Low},
                            {Key::HighRatio, Point.Relative.MedianInterval.High}};
    Points.push_back(Entry);
  }
  // Writes the offset and not the index, so the document stays right if its points are put in
  // another order. With points at 0, 16 and 32, index 2 becomes 32; a negative index, meaning no
  // such point, becomes null.
  const auto OffsetAt = [&](int Index) {
    return Index < 0 ? json(nullptr) : json(Curve.Points[static_cast<std::size_t>(Index)].Offset);
  };
  return json{{Key::Name, SubBenchNames.at(SubBench)},
              {Key::Points, Points},
              {Key::FastestOffset, OffsetAt(Curve.Fastest)},
              {Key::SlowestOffset, OffsetAt(Curve.Slowest)},
              {Key::Ratio, Curve.Ratio},
              {Key::RatioLow, Curve.RatioInterval.Low},
              {Key::RatioHigh, Curve.RatioInterval.High},
              {Key::PValue, Curve.PValue},
              {Key::Significant, Curve.Significant}};
}

// Both sub-benchmarks get an entry even when the copy was not timed, because CopyFromJson demands
// exactly two and tells them apart by position.
json CopyJson(const TSweepCopyPlace& Copy) {
  json PerBench = json::array();
  for (std::size_t B = 0; B < 2; ++B) {
    // A copy that was not timed starts from an empty object and so has no "median_ns". The reader
    // takes the absence of that field as the sign that there is no measurement.
    json Entry = Copy.Measured[B] ? SummaryJson(*Copy.Measured[B]) : json::object();
    Entry[Key::Name] = SubBenchNames.at(B);
    // Ranks on the curve count from 1; 0 stands for no rank and is written as null, which the
    // reader turns into 0 again.
    Entry[Key::RankOnCurve] = Copy.Rank[B] > 0 ? json(Copy.Rank[B]) : json(nullptr);
    // Agreement has a meaning only for a timed copy, so it is null otherwise instead of a false
    // that would look like a finding.
    Entry[Key::AgreesWithSweep] = Copy.Measured[B] ? json(Copy.AgreesWithSweep[B]) : json(nullptr);
    PerBench.push_back(Entry);
  }
  return json{{Key::Name, Copy.Name},
              {Key::AlignDigit, std::string(1, Copy.AlignDigit)},
              {Key::EntryOffset, Copy.Offset},
              {Key::LoopHead, OrNull(Copy.LoopHead)},
              {Key::SubBenchmarks, PerBench}};
}

// Needs both curves filled in. The copies may be empty, which gives an empty list.
json SweepJson(const TSweepResult& Sweep) {
  json SubBenches = json::array();
  for (std::size_t B = 0; B < 2; ++B) SubBenches.push_back(CurveJson(Sweep.Curves.at(B), B));
  json Copies = json::array();
  for (const TSweepCopyPlace& Copy : Sweep.Copies) Copies.push_back(CopyJson(Copy));
  return json{{Key::Algorithm, Sweep.Algorithm},
              {Key::Verdict, SweepVerdictName(Sweep.Verdict)},
              {Key::Run, RunSummaryJson(Sweep.Run.Context)},
              {Key::SubBenchmarks, SubBenches},
              {Key::Copies, Copies},
              // Every sample, as a precise run's document holds it.
              {Key::PreciseRun, PreciseRunToJson(Sweep.Run)}};
}

// ---- reading ----

template <typename T>
T Field(const json& Object, const char* Name, const std::string& Where) {
  // Fixes the error type, so that the shared field reader reports trouble as ESweepFileError and
  // the calls below need to name only the value's type.
  return FieldValue<T, ESweepFileError>(Object, Name, Where);
}

const json& ListOf(const json& Object, const char* Name, const std::string& Where) {
  return FieldList<ESweepFileError>(Object, Name, Where);
}

// A missing field and a null both mean no value. A field that is there with another value goes
// through Field.
std::optional<int> OptionalInt(const json& Object, const char* Name, const std::string& Where) {
  const auto Found = Object.find(Name);
  if (Found == Object.end() || Found->is_null()) return std::nullopt;
  return Field<int>(Object, Name, Where);
}

// The half width is not read, since TSampleSummary works it out from the median and the interval.
// The numbers are taken as they are, without a check that the interval holds the median.
TSampleSummary SummaryFromJson(const json& Object, const std::string& Where) {
  TSampleSummary Summary;
  Summary.Count = Field<int>(Object, Key::SamplesCount, Where);
  Summary.Median = Field<double>(Object, Key::MedianNs, Where);
  Summary.MedianInterval = {Field<double>(Object, Key::LowNs, Where),
                            Field<double>(Object, Key::HighNs, Where)};
  return Summary;
}

// The index of the point at Offset's offset; -1 for none.
int PointAt(const TSweepCurve& Curve, const std::optional<int>& Offset, const std::string& Where) {
  if (!Offset) return -1;
  // Takes the first point with that offset, should two have the same one.
  const auto Found = std::find_if(Curve.Points.begin(), Curve.Points.end(),
                                  [&](const TSweepPoint& P) { return P.Offset == *Offset; });
  // An offset that no point has is an error and not "none": the document would name a fastest or
  // slowest point it does not contain.
  if (Found == Curve.Points.end()) {
    throw ESweepFileError(Where + ": no point at offset " + std::to_string(*Offset));
  }
  return static_cast<int>(Found - Curve.Points.begin());
}

// Reads the points first, then sorts them, then turns the fastest and slowest offsets into
// indexes. The ranks, the ratio and its significance are taken from the document and not worked
// out again.
TSweepCurve CurveFromJson(const json& Object, const std::string& Where) {
  TSweepCurve Curve;
  for (const json& P : ListOf(Object, Key::Points, Where)) {
    const std::string At = Where + " point " + std::to_string(Curve.Points.size() + 1);
    TSweepPoint Point;
    Point.Summary = SummaryFromJson(P, At);
    Point.Offset = Field<int>(P, Key::EntryOffset, At);
    Point.LoopHead = OptionalInt(P, Key::LoopHead, At);
    Point.Name = Field<std::string>(P, Key::Name, At);
    Point.Rank = Field<int>(P, Key::Rank, At);
    // Files written before the figures relative to the anchor have none.
    if (const auto Relative = P.find(Key::Relative); Relative != P.end()) {
      // Once "relative" is there, all three of its fields are required. Without it Point.Relative
      // keeps its default values, and nothing here marks it as absent.
      Point.Relative.Median = Field<double>(*Relative, Key::MedianRatio, At);
      Point.Relative.MedianInterval = {Field<double>(*Relative, Key::LowRatio, At),
                                       Field<double>(*Relative, Key::HighRatio, At)};
    }
    Curve.Points.push_back(Point);
  }
  // Written by increasing offset; sorted again for documents made otherwise.
  std::stable_sort(Curve.Points.begin(), Curve.Points.end(),
                   [](const TSweepPoint& A, const TSweepPoint& B) { return A.Offset < B.Offset; });
  // Must follow the sort, which moves the points. For points written in the order 32, 0, 16 a
  // fastest offset of 16 is index 1 after sorting, while it would have been index 2 before.
  Curve.Fastest = PointAt(Curve, OptionalInt(Object, Key::FastestOffset, Where), Where);
  Curve.Slowest = PointAt(Curve, OptionalInt(Object, Key::SlowestOffset, Where), Where);
  Curve.Ratio = Field<double>(Object, Key::Ratio, Where);
  Curve.RatioInterval = {Field<double>(Object, Key::RatioLow, Where),
                         Field<double>(Object, Key::RatioHigh, Where)};
  Curve.PValue = Field<double>(Object, Key::PValue, Where);
  Curve.Significant = Field<bool>(Object, Key::Significant, Where);
  return Curve;
}

// The counterpart of CopyJson, with a rank and a measurement that may each be missing for a
// sub-benchmark.
TSweepCopyPlace CopyFromJson(const json& Object, const std::string& Where) {
  TSweepCopyPlace Copy;
  Copy.Name = Field<std::string>(Object, Key::Name, Where);
  const std::string Align = Field<std::string>(Object, Key::AlignDigit, Where);
  if (Align.size() != 1) throw ESweepFileError(Where + ": the align digit is one character");
  Copy.AlignDigit = Align[0];
  Copy.Offset = Field<int>(Object, Key::EntryOffset, Where);
  Copy.LoopHead = OptionalInt(Object, Key::LoopHead, Where);
  const json& PerBench = ListOf(Object, Key::SubBenchmarks, Where);
  // The count is checked before the loop indexes the entries. Their names are not compared: entry
  // 0 is taken as the first sub-benchmark, entry 1 as the second.
  if (PerBench.size() != 2) throw ESweepFileError(Where + ": not two sub-benchmarks");
  for (std::size_t B = 0; B < 2; ++B) {
    const json& Entry = PerBench[B];
    const std::string At = Where + " " + SubBenchNames.at(B);
    // Read before the test for a measurement, so a rank in the document is kept even where the
    // copy was not timed.
    Copy.Rank.at(B) = OptionalInt(Entry, Key::RankOnCurve, At).value_or(0);
    if (!Entry.contains(Key::MedianNs)) continue;  // not timed
    Copy.Measured.at(B) = SummaryFromJson(Entry, At);
    // Read for timed copies only; for the others the writer puts null here, which is no bool.
    Copy.AgreesWithSweep.at(B) = Field<bool>(Entry, Key::AgreesWithSweep, At);
  }
  return Copy;
}

// ReadRun says whether the precise run, with every sample, is parsed as well. The summary under
// "run" is not read: without the full run Sweep.Run stays at its default.
TSweepOfDocument SweepFromJson(const json& Object, const std::string& Where, bool ReadRun) {
  TSweepOfDocument Read;
  TSweepResult& Sweep = Read.Sweep;
  Sweep.Algorithm = Field<std::string>(Object, Key::Algorithm, Where);
  const std::optional<TSweepVerdict> Verdict =
      SweepVerdictFromName(Field<std::string>(Object, Key::Verdict, Where));
  if (!Verdict) throw ESweepFileError(Where + ": unknown verdict");
  Sweep.Verdict = *Verdict;
  const json& SubBenches = ListOf(Object, Key::SubBenchmarks, Where);
  if (SubBenches.size() != 2) throw ESweepFileError(Where + ": not two sub-benchmarks");
  for (std::size_t B = 0; B < 2; ++B) {
    Sweep.Curves.at(B) = CurveFromJson(SubBenches[B], Where + " " + SubBenchNames.at(B));
  }
  for (const json& Copy : ListOf(Object, Key::Copies, Where)) {
    Sweep.Copies.push_back(
        CopyFromJson(Copy, Where + " copy " + std::to_string(Sweep.Copies.size() + 1)));
  }
  // HasRun tells that the document contains the run, also when ReadRun is false and Sweep.Run was
  // left empty, so a caller can know that reading again with runs would give it. An error from
  // PreciseRunFromJson goes on unchanged, with its own type.
  if (const auto Run = Object.find(Key::PreciseRun); Run != Object.end()) {
    if (ReadRun) Sweep.Run = PreciseRunFromJson(*Run);
    Read.HasRun = true;
  }
  return Read;
}

}  // namespace

// Gives the whole file's text, indented by two spaces and ending in a newline. No sweeps give an
// empty list, which SweepDocumentFromJson accepts.
std::string SweepDocumentText(const std::vector<TSweepResult>& Sweeps, const TRunContext& Context) {
  json List = json::array();
  for (const TSweepResult& Sweep : Sweeps) List.push_back(SweepJson(Sweep));
  return json{{Key::Job, SweepJob}, {Key::Context, RunContextToJson(Context)}, {Key::Sweeps, List}}
             .dump(2) +
         '\n';
}

bool IsSweepDocument(const json& Document) {
  // The key must be known to exist before it is indexed, as [] on a const json does not allow a
  // missing one. A job that is not a string simply compares unequal.
  return Document.is_object() && Document.contains(Key::Job) && Document[Key::Job] == SweepJob;
}

// The context may be missing, the list of sweeps may not. ReadRuns is handed to each sweep; a
// caller that needs only curves and copies can pass false and save parsing the samples.
TSweepDocument SweepDocumentFromJson(const json& Document, bool ReadRuns) {
  if (!IsSweepDocument(Document)) throw ESweepFileError("not a sweep (skavix sweep --format json)");
  TSweepDocument Read;
  if (const auto Context = Document.find(Key::Context); Context != Document.end()) {
    Read.Context = RunContextFromJson(*Context);
  }
  const auto Sweeps = Document.find(Key::Sweeps);
  if (Sweeps == Document.end() || !Sweeps->is_array()) {
    throw ESweepFileError(std::string("a sweep without \"") + Key::Sweeps + "\"");
  }
  for (const json& Sweep : *Sweeps) {
    // Sweeps are numbered from 1 in messages, and the label grows on the way down, as in "sweep 2
    // copy 1".
    Read.Sweeps.push_back(
        SweepFromJson(Sweep, "sweep " + std::to_string(Read.Sweeps.size() + 1), ReadRuns));
  }
  return Read;
}

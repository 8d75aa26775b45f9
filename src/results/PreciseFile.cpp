/*
 * Writes a precise run as a JSON document and reads such documents back, those of earlier schema
 * versions included. PreciseRunToJson writes the context, the subjects with their samples and the
 * comparisons, derived figures among them. PreciseRunFromJson reads the context first, because the
 * subjects' rounds and ticks are checked and converted with it, then the subjects, then picks the
 * anchor. Last it has AnalysePrecise derive the figures anew, unless the caller wants those
 * written and the file holds them for each subject.
 */
#include "results/PreciseFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>

#include "measurement/HostStates.h"
#include "measurement/PreciseAnalysis.h"
#include "measurement/PreciseRunner.h"
#include "measurement/SubBenchmarks.h"
#include "results/JobRecordsFile.h"
#include "results/PackedSeries.h"
#include "results/TextFile.h"

namespace {

using nlohmann::json;

// The passes are made a double before multiplying, so a large product cannot overflow an int: 50
// passes of 200 calls give 10000.0. ReadContext must have filled both arrays before this is used
// in reading.
double CallsPerSample(const TPreciseContext& Context, std::size_t B) {
  return static_cast<double>(Context.PassesPerSample.at(B)) * Context.CallsPerPass.at(B);
}

// The interval that holds another run's median, in Unit (absent without
// one): its ends and half-width, of it the part more rounds do not narrow,
// and its parts (95% half-widths over stretches of time and over processes,
// each whole and lasting, in percent; how the lasting part between stretches
// falls as they grow).
void SpanToJson(const TSeries& Series, const std::string& Unit, json& Out) {
  // Without a span the fields are left out altogether, not written as null.
  if (!Series.Span) return;
  Out["span_ci_low_" + Unit] = Series.Span->Low;
  Out["span_ci_high_" + Unit] = Series.Span->High;
  Out["span_half_width_percent"] = Series.SpanHalfWidthPercent();
  Out["span_lasting_half_width_percent"] = Series.SpanLastingPercent;
  const TSpanParts& Parts = Series.SpanParts;
  // The parts are held as fractions and written in percent, 0.012 as 1.2; the falloff is no share
  // and goes out unscaled.
  Out["span_parts"] = {{"over_time_percent", 100.0 * Parts.OverTime},
                       {"over_processes_percent", 100.0 * Parts.OverProcesses},
                       {"lasting_over_time_percent", 100.0 * Parts.LastingOverTime},
                       {"lasting_over_processes_percent", 100.0 * Parts.LastingOverProcesses},
                       {"falloff", Parts.Falloff}};
}

// A series' summary; with Calls its samples too, as ticks where they read
// back exactly, else in ns per call.
json SummaryToJson(const TSeries& Series, std::optional<double> Calls = std::nullopt) {
  // "samples_count" counts every sample and "kept_samples_count" those the summary rests on.
  // HoldsWrittenFigures looks for the second to tell whether a file's figures can be taken as
  // written, so it must not be renamed.
  const TSampleSummary& Summary = Series.Summary;
  json Out{{"samples_count", Series.SamplesNs.size()},
           {"kept_samples_count", Summary.Count},
           {"min_ns", Summary.Min},
           {"median_ns", Summary.Median},
           {"ci_low_ns", Summary.MedianInterval.Low},
           {"ci_high_ns", Summary.MedianInterval.High},
           {"half_width_percent", Summary.HalfWidthPercent()},
           {"mean_ns", Summary.Mean},
           {"stddev_ns", Summary.StdDev},
           {"cv_percent", Summary.CvPercent},
           {"high_outliers_count", Summary.HighOutliers}};
  SpanToJson(Series, "ns", Out);
  // Only the raw series is written with Calls. The normalised one carries its summary alone, as
  // the reader takes samples from "raw" only.
  if (!Calls) return Out;
  // Packed (results/PackedSeries.h), about 2.6 characters a sample where
  // ticks as numbers take 5.
  Out["samples_packed"] = Base64Of(PackedSeries(Series.SamplesNs, *Calls));
  return Out;
}

// A series by its kept samples: their count, median and intervals, in Unit
// ("ratio" for relative figures, "ns" per call).
json KeptToJson(const TSeries& Series, const std::string& Unit = "ratio") {
  // Here "samples_count" is the kept count, unlike in SummaryToJson, where it counts all samples.
  // Unit ends the field names, giving "median_ratio" or "median_ns".
  const TSampleSummary& Summary = Series.Summary;
  json Out{{"samples_count", Summary.Count},
           {"median_" + Unit, Summary.Median},
           {"ci_low_" + Unit, Summary.MedianInterval.Low},
           {"ci_high_" + Unit, Summary.MedianInterval.High},
           {"half_width_percent", Summary.HalfWidthPercent()}};
  SpanToJson(Series, Unit, Out);
  return Out;
}

// A subject's figures in each of the host's states: the target's series
// (relative figures where the run has an anchor) and the times.
json StatesToJson(const TPreciseContext& Context, const TSubBenchMeasurement& Measurement,
                  bool Relative) {
  json Out = json::array();
  // ByState and the context's host states share their index, which is how an entry gets its
  // state's name.
  for (std::size_t State = 0; State < Measurement.ByState.size(); ++State) {
    const TStateSeries& Series = Measurement.ByState[State];
    // Only the series that verdicts rest on is written, under its own name, so a reader must look
    // for either key.
    const bool Raw = Context.Verdicts == TVerdictSeries::Raw;
    json Entry{
        {"state", HostStateName(Context, State)},
        {Raw ? "raw" : "normalised", KeptToJson(Raw ? Series.Raw : Series.Normalised, "ns")}};
    if (Relative) Entry["relative"] = KeptToJson(Series.Relative);
    Out.push_back(Entry);
  }
  return Out;
}

}  // namespace

// The list follows the order of Context.HostStates and is empty, not null, where there are none.
json HostStatesToJson(const TPreciseContext& Context) {
  json States = json::array();
  for (std::size_t State = 0; State < Context.HostStates.size(); ++State) {
    const THostState& Of = Context.HostStates[State];
    States.push_back({{"state", HostStateName(Context, State)},
                      {"rounds", Of.Rounds},
                      {"share", Of.Share},
                      {"speed", Of.Speed}});
  }
  return States;
}

namespace {

// ReadContext compares with the text "normalised" and takes anything else as raw, so the two must
// change together.
const char* VerdictName(TVerdictSeries Series) {
  return Series == TVerdictSeries::Raw ? "raw" : "normalised";
}

template <typename T>
T Field(const json& Object, const char* Name, const std::string& Where) {
  // On a json that is no object, find gives end(), so a wrong parent is reported as a missing
  // field too.
  const auto Found = Object.find(Name);
  if (Found == Object.end()) throw EPreciseFileError(Where + ": no field \"" + Name + "\"");
  try {
    // get converts between kinds of number, so a whole number is accepted for a double; text where
    // a number belongs raises the error below.
    return Found->get<T>();
  } catch (const json::exception&) {
    throw EPreciseFileError(Where + ": field \"" + Name + "\" has the wrong type");
  }
}

// The member Name of Object, without a copy.
const json& Member(const json& Object, const char* Name, const std::string& Where) {
  // The reference points into Object and is valid only as long as Object is. It serves nested
  // objects and lists, which Field would copy.
  const auto Found = Object.find(Name);
  if (Found == Object.end()) throw EPreciseFileError(Where + ": no field \"" + Name + "\"");
  return *Found;
}

// SpreadFromJson reads these same four names; a field added here needs its line there.
json SpreadToJson(const TLengthSpread& Spread) {
  return {
      {"min", Spread.Min}, {"median", Spread.Median}, {"max", Spread.Max}, {"mean", Spread.Mean}};
}

TLengthSpread SpreadFromJson(const json& Object, const std::string& Where) {
  // Where names the parent, so an error in either of the two spreads is reported as the
  // workload's.
  TLengthSpread Spread;
  Spread.Min = Field<std::int64_t>(Object, "min", Where);
  Spread.Median = Field<std::int64_t>(Object, "median", Where);
  Spread.Max = Field<std::int64_t>(Object, "max", Where);
  Spread.Mean = Field<double>(Object, "mean", Where);
  return Spread;
}

// The anchor's further samples: after the first (in the subject's own
// samples), one list per round and sub-benchmark; in ticks where every one
// reads back exactly.
json AnchorSamplesToJson(const TPreciseContext& Context) {
  json Out{{"subject", Context.AnchorSampled}, {"per_round", Context.AnchorSamplesPerRound}};
  // The outer index is the sub-benchmark, then come the rounds, then the samples of one round.
  // SampleTicks gives nothing for a round whose samples ticks would not reproduce.
  std::array<std::vector<std::vector<std::int64_t>>, 2> Ticks;
  // One choice for everything: a single inexact round in either sub-benchmark sends both out in
  // ns, so the file never mixes the two forms.
  bool Exact = true;
  for (std::size_t B = 0; B < 2 && Exact; ++B) {
    for (const std::vector<double>& Round : Context.AnchorFurtherNs.at(B)) {
      const auto Found = SampleTicks(Round, CallsPerSample(Context, B));
      if (!Found) {
        Exact = false;
        break;
      }
      Ticks.at(B).push_back(*Found);
    }
  }
  if (Exact) {
    // Over the fewest ticks of each sub-benchmark: fewer digits.
    std::array<std::int64_t, 2> Base{};
    // The fewest ticks must be known over all rounds before any is reduced. Rounds of 105, 103 and
    // of 110 give base 103 and become 2, 0 and 7.
    for (std::size_t B = 0; B < 2; ++B) {
      std::optional<std::int64_t> Least;
      for (const auto& Round : Ticks.at(B)) {
        for (const std::int64_t T : Round) Least = std::min(Least.value_or(T), T);
      }
      // A sub-benchmark without further samples has no least value and gets base 0.
      Base.at(B) = Least.value_or(0);
      for (auto& Round : Ticks.at(B)) {
        for (std::int64_t& T : Round) T -= Base.at(B);
      }
    }
    Out["further_ticks_base"] = Base;
    Out["further_per_round_ticks"] = Ticks;
  } else {
    Out["further_per_round_ns"] = Context.AnchorFurtherNs;
  }
  return Out;
}

// The calls of one sample of sub-benchmark B where samples come as ticks:
// the file must say its counter's rate, and the sub-benchmark its calls.
double SampleCalls(const json& ContextJson, const TPreciseContext& Context, std::size_t B,
                   const std::string& Where) {
  // Ticks mean nothing without the rate of their counter, and only the rate this program converts
  // by is accepted; an absent field is refused, not assumed.
  const auto Rate = ContextJson.find("sample_ticks_per_second");
  if (Rate == ContextJson.end() || !Rate->is_number_integer() ||
      *Rate != PreciseSampleTicksPerSecond) {
    throw EPreciseFileError(Where + ": samples in ticks need \"sample_ticks_per_second\": " +
                            std::to_string(PreciseSampleTicksPerSecond));
  }
  // ns per call divide by this number, so a zero from missing passes or calls must stop here.
  const double Calls = CallsPerSample(Context, B);
  if (!(Calls > 0.0))
    throw EPreciseFileError(Where + ": samples in ticks need the calls per sample");
  return Calls;
}

}  // namespace

json WorkloadIdentityToJson(const TWorkloadIdentity& Identity) {
  // WorkloadIdentityFromJson requires each of these fields, so none may be left out, even where a
  // value is zero.
  return {{"name", Identity.Name},
          {"hash", Identity.Hash},
          {"cases", Identity.Cases},
          {"s_length_bytes", SpreadToJson(Identity.SLength)},
          {"substr_length_bytes", SpreadToJson(Identity.SubStrLength)},
          {"match_share", Identity.MatchShare}};
}

TWorkloadIdentity WorkloadIdentityFromJson(const json& Object) {
  const std::string Where = "workload";
  // Asked first, so that a null or a list is named as such instead of as an object lacking "name".
  if (!Object.is_object()) throw EPreciseFileError(Where + ": not an object");
  TWorkloadIdentity Identity;
  Identity.Name = Field<std::string>(Object, "name", Where);
  Identity.Hash = Field<std::string>(Object, "hash", Where);
  Identity.Cases = Field<int>(Object, "cases", Where);
  Identity.SLength = SpreadFromJson(Member(Object, "s_length_bytes", Where), Where);
  Identity.SubStrLength = SpreadFromJson(Member(Object, "substr_length_bytes", Where), Where);
  Identity.MatchShare = Field<double>(Object, "match_share", Where);
  // Without a hash the workload could not be told from another, and without cases nothing was
  // measured.
  if (Identity.Hash.empty() || Identity.Cases < 1) {
    throw EPreciseFileError(Where + ": no hash or no cases");
  }
  return Identity;
}

// Holds both what was set or recorded and figures derived from it. ReadContext and
// ReadRoundRecords take back only part of these fields, so one added here that a later reading
// needs must be added there as well.
json PreciseContextToJson(const TPreciseContext& Context) {
  json SubBenches = json::array();
  // The reader goes by position, not by name, so the entries must stay in index order.
  for (std::size_t B = 0; B < 2; ++B) {
    SubBenches.push_back({{"name", SubBenchNames[B]},
                          {"passes_per_sample", Context.PassesPerSample[B]},
                          {"calls_per_pass", Context.CallsPerPass[B]}});
  }
  // Only the iterations and the rounds' times are read back; the median and the percentages are
  // there for whoever reads the file.
  json Calibration = {{"iterations", Context.CalibrationIterations},
                      {"median_ns", Context.Calibration.Median},
                      {"cv_percent", Context.Calibration.CvPercent},
                      {"half_width_percent", Context.Calibration.HalfWidthPercent()},
                      {"per_round_ns", Context.CalibrationNs}};
  // A braced list becomes a JSON object only where each element is a pair starting with a string;
  // one element of another shape turns the whole into an array. A negative pinned CPU is written
  // as null, which ReadContext turns back into -1, and "left_out" is the opposite of
  // KeepSlowRounds, reversed again on reading.
  json Object = {{"program_version", Context.ProgramVersion},
                 {"processor", Context.Processor},
                 {"date_time", Context.DateTime},
                 {"seed", Context.Seed},
                 {"rounds", Context.Rounds},
                 {"warmup_rounds", Context.WarmupRounds},
                 {"pass_divisor", Context.PassDivisor},
                 // A subject's SubBench2 sample straight after its SubBench1 sample,
                 // without an untimed pass of its own (absent in older files: false).
                 {"paired_samples", Context.PairedSamples},
                 {"sub_benchmarks", SubBenches},
                 {"budget_seconds", Context.BudgetSeconds},
                 {"elapsed_seconds", Context.ElapsedSeconds},
                 {"target_half_width_percent", Context.TargetHalfWidthPercent},
                 {"level", Context.Level},
                 {"alpha", Context.Alpha},
                 {"verdict_series", VerdictName(Context.Verdicts)},
                 {"stop_reason", Context.StopReason},
                 {"calibration", Calibration},
                 {"load_average_start", Context.LoadAverageStart},
                 {"load_average_end", Context.LoadAverageEnd},
                 {"pinned_cpu", Context.PinnedCpu >= 0 ? json(Context.PinnedCpu) : json(nullptr)},
                 {"address_randomisation", Context.AddressRandomisation},
                 {"address_randomisation_note", Context.AddressRandomisationNote},
                 // The figures the target and compare rest on: "relative" with an
                 // anchor (the anchor itself on verdict_series), else verdict_series.
                 {"target_series", Context.RelativeTo.empty() ? VerdictName(Context.Verdicts)
                                                              : std::string("relative")},
                 {"subjects_within_target_count", Context.SubjectsWithinTarget},
                 {"subjects_with_many_outliers_count", Context.SubjectsWithManyOutliers},
                 {"noise_verdict", Context.NoiseVerdict},
                 {"drift",
                  {{"min_rounds", DriftMinRounds},
                   {"limit_percent", DriftLimitPercent},
                   {"median_percent", Context.DriftMedianPercent},
                   {"worst_percent", Context.DriftWorstPercent},
                   {"worst", Context.DriftWorst},
                   {"subjects_over_limit_count", Context.SubjectsDrifting}}},
                 {"relative_to", Context.RelativeTo},
                 {"anchor_samples", AnchorSamplesToJson(Context)},
                 {"sample_ticks_per_second", PreciseSampleTicksPerSecond},
                 {"adaptive", Context.Adaptive},
                 {"per_round_end_seconds", Context.RoundEndSeconds},
                 // The target ends a run only after this span of its rounds
                 // (absent in older files: 0); span_verdict says where it fell short.
                 {"least_span_seconds", Context.LeastSpanSeconds},
                 {"span_seconds", MeasuredSpanSeconds(Context)},
                 {"span_verdict", Context.SpanVerdict},
                 // The subjects short of the target: the half-widths they reached
                 // and the part more rounds do not narrow; verdict: why a run
                 // stopped with stop_reason "target out of reach".
                 {"reach",
                  {{"subjects_short_count", Context.Reach.SubjectsShort},
                   {"half_width_median_percent", Context.Reach.HalfWidthMedianPercent},
                   {"half_width_worst_percent", Context.Reach.HalfWidthWorstPercent},
                   {"worst", Context.Reach.Worst},
                   {"lasting_half_width_median_percent", Context.Reach.LastingMedianPercent},
                   {"verdict", Context.Reach.Verdict}}},
                 {"processes",
                  {{"count", Context.Processes},
                   // 0-based, one per round; empty with one process.
                   {"per_round", Context.RoundProcesses},
                   // How far the medians depend on the processes: 95% half-widths.
                   {"median_percent", Context.ProcessSpreadMedianPercent},
                   {"worst_percent", Context.ProcessSpreadWorstPercent},
                   {"worst", Context.ProcessSpreadWorst},
                   {"subjects_over_limit_count", Context.SubjectsSpreadOverProcesses}}},
                 {"host_states",
                  {{"ratio", HostStateRatio},
                   {"match_ratio", HostStateMatchRatio},
                   {"min_rounds", HostStateMinRounds},
                   {"states", HostStatesToJson(Context)},
                   {"slow_state_shift_percent", Context.SlowStateShiftPercent}}},
                 {"slow_rounds",
                  {{"limit_percent", SlowRoundLimitPercent},
                   {"count", Context.SlowRounds.size()},
                   {"left_out", !Context.KeepSlowRounds},
                   // The rounds' ratios they were found by are derived on reading.
                   {"rounds", Context.SlowRounds}}}};
  // The fixed workload's runs have no such field.
  if (Context.Workload) Object["workload"] = WorkloadIdentityToJson(*Context.Workload);
  return Object;
}

json PreciseRunToJson(const TPreciseRun& Run) {
  json Subjects = json::array();
  // Failed subjects are written too, with their error and whatever rounds and samples they have.
  for (const TSubjectResult& Subject : Run.Subjects) {
    json Measurements = json::array();
    // Both entries are written even for a failed subject, as SubjectFromJson demands exactly two.
    for (std::size_t B = 0; B < 2; ++B) {
      const TSubBenchMeasurement& Measurement = Subject.SubBench[B];
      Measurements.push_back(
          {{"name", SubBenchNames[B]},
           {"score", Measurement.Score},
           {"raw", SummaryToJson(Measurement.Raw, CallsPerSample(Run.Context, B))},
           {"normalised", SummaryToJson(Measurement.Normalised)},
           {"relative", KeptToJson(Measurement.Relative)},
           {"host_states",
            StatesToJson(Run.Context, Measurement, !Run.Context.RelativeTo.empty())}});
    }
    // An unknown offset is written as null rather than left out: the reader requires
    // "entry_offset_mod64" to be present, though not to be a number.
    const std::optional<int>& Offset = Subject.Subject.EntryOffsetMod64;
    const std::optional<int>& LoopHead = Subject.Subject.LoopHeadOffsetMod64;
    Subjects.push_back({{"name", Subject.Subject.Name},
                        {"kind", SubjectKindName(Subject.Subject.Kind)},
                        {"align_digit", std::string(1, Subject.Subject.AlignDigit)},
                        {"entry_offset_mod64", Offset ? json(*Offset) : json(nullptr)},
                        {"loop_head_offset_mod64", LoopHead ? json(*LoopHead) : json(nullptr)},
                        {"failed", Subject.Failed},
                        {"error", Subject.Error},
                        {"round_ranges", PackedRounds(Subject.Rounds)},
                        {"sub_benchmarks", Measurements}});
    // A loaded routine names the library it came from.
    if (Subject.Subject.Kind == TSubjectKind::Loaded) {
      // back() is the subject just added; the field is left out for other kinds, and the reader
      // then takes an empty text.
      Subjects.back()["library"] = Subject.Subject.Library;
    }
  }
  json Comparisons = json::array();
  for (const TCopyComparison& Comparison : Run.CopyComparisons) {
    // The ratio is B over A, so above 1 means B took longer. PreciseRunFromJson does not read this
    // list.
    Comparisons.push_back(
        {{"sub_benchmark", SubBenchNames[static_cast<std::size_t>(Comparison.SubBench)]},
         {"a", Comparison.A},
         {"b", Comparison.B},
         {"ratio_b_to_a", Comparison.Ratio},
         {"ratio_ci_low", Comparison.RatioInterval.Low},
         {"ratio_ci_high", Comparison.RatioInterval.High},
         {"p_value", Comparison.PValue},
         {"significant", Comparison.Significant}});
  }
  // IsPreciseDocument recognises a file by "schema", and PreciseRunFromJson decides by
  // "schema_version" whether it can read it.
  return json{{"schema", PreciseSchemaName},
              {"schema_version", PreciseSchemaVersion},
              {"context", PreciseContextToJson(Run.Context)},
              {"subjects", Subjects},
              {"copy_comparisons", Comparisons}};
}

// Stands on its own, outside a run's document: the object carries its counter's rate and calls per
// sample, so UnpackedSamples needs no context. Samples that ticks would not reproduce go out as
// ns.
json PackedSamples(const std::vector<double>& SamplesNs, double CallsPerSample) {
  if (auto Ticks = SampleTicks(SamplesNs, CallsPerSample)) {
    // min_element of an empty list gives its end, which must not be dereferenced, so an empty
    // series takes base 0. Ticks of 1203, 1200 and 1207 give base 1200 and 3, 0, 7.
    const std::int64_t Base = Ticks->empty() ? 0 : *std::ranges::min_element(*Ticks);
    for (std::int64_t& T : *Ticks) T -= Base;
    return {{"calls_per_sample", CallsPerSample},
            {"ticks_per_second", PreciseSampleTicksPerSecond},
            {"ticks_base", Base},
            {"samples_ticks", *Ticks}};
  }
  return {{"samples_ns", SamplesNs}};
}

std::vector<double> UnpackedSamples(const json& Packed, const std::string& Where) {
  if (!Packed.is_object()) throw EPreciseFileError(Where + ": packed samples are no object");
  std::vector<double> Out;
  // The presence of "samples_ticks" decides the form; without it "samples_ns" is required.
  if (Packed.contains("samples_ticks")) {
    // Ticks of another rate are refused, not rescaled.
    if (Field<std::int64_t>(Packed, "ticks_per_second", Where) != PreciseSampleTicksPerSecond) {
      throw EPreciseFileError(Where + ": samples of a counter of another rate");
    }
    const double Calls = Field<double>(Packed, "calls_per_sample", Where);
    // Written as a negated comparison so that a NaN would be refused along with zero and negative
    // values.
    if (!(Calls > 0.0)) throw EPreciseFileError(Where + ": no calls per sample");
    Out = NsOfTicks(Field<std::vector<std::int64_t>>(Packed, "samples_ticks", Where),
                    Field<std::int64_t>(Packed, "ticks_base", Where), Calls, Where);
  } else {
    Out = Field<std::vector<double>>(Packed, "samples_ns", Where);
  }
  // Both forms pass the same check of their times, whichever way they were stored.
  CheckSampleTimes(Out, Where);
  return Out;
}

// Answers false instead of raising, so it can be asked of any JSON value. It says nothing of the
// version, which PreciseRunFromJson checks.
bool IsPreciseDocument(const json& Document) {
  if (!Document.is_object()) return false;
  const auto Schema = Document.find("schema");
  return Schema != Document.end() && Schema->is_string() && *Schema == PreciseSchemaName;
}

namespace {

// What was asked, the machine and what the rounds recorded, as far as the
// calibration and the load (a file's derived figures are not read: the
// analysis derives them anew).
void ReadContext(const json& ContextJson, TPreciseContext& Context) {
  // Fields taken with Field or Member are required and raise when absent; those read with value,
  // or after a find or contains, may be missing from a file.
  Context.ProgramVersion = Field<std::string>(ContextJson, "program_version", "context");
  Context.Processor = Field<std::string>(ContextJson, "processor", "context");
  // A date that is absent or no text is passed over and leaves DateTime as it was.
  if (ContextJson.contains("date_time") && ContextJson["date_time"].is_string()) {
    Context.DateTime = ContextJson["date_time"].get<std::string>();
  }
  Context.Seed = Field<std::uint64_t>(ContextJson, "seed", "context");
  Context.Rounds = Field<int>(ContextJson, "rounds", "context");
  Context.PassDivisor = Field<int>(ContextJson, "pass_divisor", "context");
  Context.BudgetSeconds = Field<double>(ContextJson, "budget_seconds", "context");
  Context.ElapsedSeconds = Field<double>(ContextJson, "elapsed_seconds", "context");
  Context.TargetHalfWidthPercent =
      Field<double>(ContextJson, "target_half_width_percent", "context");
  Context.Level = Field<double>(ContextJson, "level", "context");
  Context.Alpha = Field<double>(ContextJson, "alpha", "context");
  Context.Verdicts = Field<std::string>(ContextJson, "verdict_series", "context") == "normalised"
                         ? TVerdictSeries::Normalised
                         : TVerdictSeries::Raw;
  Context.StopReason = Field<std::string>(ContextJson, "stop_reason", "context");
  // Absent: the fixed workload.
  if (const auto Workload = ContextJson.find("workload"); Workload != ContextJson.end()) {
    Context.Workload = WorkloadIdentityFromJson(*Workload);
  }
  // Filled before any samples in ticks are read, since SampleCalls multiplies these two numbers. A
  // list of fewer than two entries leaves the rest at their defaults, and entries beyond the
  // second are ignored.
  const json& SubBenches = Member(ContextJson, "sub_benchmarks", "context");
  for (std::size_t B = 0; B < 2 && B < SubBenches.size(); ++B) {
    Context.PassesPerSample[B] = Field<int>(SubBenches[B], "passes_per_sample", "sub_benchmarks");
    Context.CallsPerPass[B] = Field<int>(SubBenches[B], "calls_per_pass", "sub_benchmarks");
  }
  const json& Calibration = Member(ContextJson, "calibration", "context");
  Context.CalibrationIterations = Field<std::int64_t>(Calibration, "iterations", "calibration");
  Context.CalibrationNs = Field<std::vector<double>>(Calibration, "per_round_ns", "calibration");
  // Times from a file are checked as they come in, before the analysis can rest on them.
  CheckSampleTimes(Context.CalibrationNs, "calibration");
  Context.LoadAverageStart =
      Field<std::array<double, 3>>(ContextJson, "load_average_start", "context");
  Context.LoadAverageEnd = Field<std::array<double, 3>>(ContextJson, "load_average_end", "context");
  const json& Pinned = Member(ContextJson, "pinned_cpu", "context");
  // The writer gives null for a run that was not pinned; anything that is no integer reads as -1.
  Context.PinnedCpu = Pinned.is_number_integer() ? Pinned.get<int>() : -1;
  // Files written before the field existed leave it empty (not known).
  Context.AddressRandomisation = ContextJson.value("address_randomisation", std::string());
  Context.AddressRandomisationNote = ContextJson.value("address_randomisation_note", std::string());
  const auto Slow = ContextJson.find("slow_rounds");
  if (Slow != ContextJson.end() && Slow->is_object()) {
    // The file says what was left out and the context what is kept, hence the negation. An object
    // without "left_out" counts as true, so the slow rounds are not kept.
    Context.KeepSlowRounds = !Slow->value("left_out", true);
  }
  Context.Adaptive = ContextJson.value("adaptive", false);
  Context.PairedSamples = ContextJson.value("paired_samples", false);
}

// The anchor's further samples, the processes and the rounds' end times
// (each absent in older files).
void ReadRoundRecords(const json& ContextJson, TPreciseContext& Context) {
  // Files written before the anchor was sampled several times per round
  // have one sample of it per round.
  const auto AnchorSamples = ContextJson.find("anchor_samples");
  // Without this object, or with something else in its place, the anchor's fields keep their
  // defaults.
  if (AnchorSamples != ContextJson.end() && AnchorSamples->is_object()) {
    const std::string Where = "anchor_samples";
    Context.AnchorSampled = Field<std::string>(*AnchorSamples, "subject", Where);
    Context.AnchorSamplesPerRound = Field<int>(*AnchorSamples, "per_round", Where);
    if (AnchorSamples->contains("further_per_round_ticks")) {
      const auto Ticks = Field<std::array<std::vector<std::vector<std::int64_t>>, 2>>(
          *AnchorSamples, "further_per_round_ticks", Where);
      // Files with ticks but no base hold them whole, so a base of 0 for each sub-benchmark
      // restores them unchanged.
      const auto Base =
          AnchorSamples->contains("further_ticks_base")
              ? Field<std::array<std::int64_t, 2>>(*AnchorSamples, "further_ticks_base", Where)
              : std::array<std::int64_t, 2>{};
      // Needs the passes and calls that ReadContext has read, so the two readers cannot change
      // places. For base 103, a stored 2 stands for 105 ticks, which NsOfTicks turns into ns per
      // call.
      for (std::size_t B = 0; B < 2; ++B) {
        for (const std::vector<std::int64_t>& Round : Ticks.at(B)) {
          Context.AnchorFurtherNs.at(B).push_back(
              NsOfTicks(Round, Base.at(B), SampleCalls(ContextJson, Context, B, Where), Where));
        }
      }
    } else {
      Context.AnchorFurtherNs = Field<std::array<std::vector<std::vector<double>>, 2>>(
          *AnchorSamples, "further_per_round_ns", Where);
    }
    for (const std::vector<std::vector<double>>& PerRound : Context.AnchorFurtherNs) {
      // An empty outer list means no further samples for that sub-benchmark. Otherwise there must
      // be one list for each round, as a list's position is the only thing that ties it to its
      // round.
      if (!PerRound.empty() && PerRound.size() != static_cast<std::size_t>(Context.Rounds)) {
        throw EPreciseFileError(Where + ": one list per round expected");
      }
      for (const std::vector<double>& Round : PerRound) CheckSampleTimes(Round, Where);
    }
  }
  // Files written before runs spread over processes were measured in one.
  const auto Processes = ContextJson.find("processes");
  if (Processes != ContextJson.end() && Processes->is_object()) {
    Context.Processes = Field<int>(*Processes, "count", "processes");
    Context.RoundProcesses = Field<std::vector<int>>(*Processes, "per_round", "processes");
    // Processes are numbered from 0, so with a count of 3 the numbers 0, 1 and 2 pass and 3 is
    // refused. An empty list is allowed whatever the count; a filled one needs an entry for each
    // round.
    const bool Valid =
        Context.Processes >= 1 && Context.Processes <= MaxProcesses &&
        (Context.RoundProcesses.empty() ||
         Context.RoundProcesses.size() == static_cast<std::size_t>(Context.Rounds)) &&
        std::all_of(
            Context.RoundProcesses.begin(), Context.RoundProcesses.end(),
            [&Context](int Process) { return Process >= 0 && Process < Context.Processes; });
    if (!Valid) {
      throw EPreciseFileError("processes: a count of 1 to " + std::to_string(MaxProcesses) +
                              " and one process per round expected");
    }
  }
  const auto Ends = ContextJson.find("per_round_end_seconds");
  // Anything but a list is passed over as if it were absent, while a list holding something other
  // than numbers is refused by Field.
  if (Ends != ContextJson.end() && Ends->is_array()) {
    Context.RoundEndSeconds =
        Field<std::vector<double>>(ContextJson, "per_round_end_seconds", "context");
  }
  if (ContextJson.contains("least_span_seconds")) {
    Context.LeastSpanSeconds = Field<double>(ContextJson, "least_span_seconds", "context");
    // A negative or endless span would make no sense as a least duration; 0 is valid and sets no
    // demand.
    if (!std::isfinite(Context.LeastSpanSeconds) || Context.LeastSpanSeconds < 0.0) {
      throw EPreciseFileError("least_span_seconds: a number of seconds of at least 0 expected");
    }
  }
}

// A series' summary as the document wrote it (what the run reported),
// checked as figures of a measurement.
TSampleSummary WrittenSummary(const json& Series, std::size_t Samples, const std::string& Where) {
  // Samples is the number of raw samples read for the same sub-benchmark, the most that the
  // summary can have kept.
  TSampleSummary Summary;
  Summary.Count = Field<int>(Series, "kept_samples_count", Where);
  Summary.Min = Field<double>(Series, "min_ns", Where);
  Summary.Median = Field<double>(Series, "median_ns", Where);
  Summary.MedianInterval = {Field<double>(Series, "ci_low_ns", Where),
                            Field<double>(Series, "ci_high_ns", Where)};
  Summary.Mean = Field<double>(Series, "mean_ns", Where);
  Summary.StdDev = Field<double>(Series, "stddev_ns", Where);
  Summary.CvPercent = Field<double>(Series, "cv_percent", Where);
  Summary.HighOutliers = Field<int>(Series, "high_outliers_count", Where);
  // The deviation and the variation in percent are held to the same limits as the times: finite,
  // not negative and at most LongestPlausibleNs.
  const bool Figures = std::ranges::all_of(
      std::array{Summary.Min, Summary.Median, Summary.MedianInterval.Low,
                 Summary.MedianInterval.High, Summary.Mean, Summary.StdDev, Summary.CvPercent},
      [](double Value) {
        return std::isfinite(Value) && Value >= 0.0 && Value <= LongestPlausibleNs;
      });
  // The counts must nest, outliers within kept and kept within all: of 50 samples, 48 kept pass
  // and 51 are refused. The median must lie in its own interval, ends included.
  if (!Figures || Summary.Count < 0 || static_cast<std::size_t>(Summary.Count) > Samples ||
      Summary.HighOutliers < 0 || Summary.HighOutliers > Summary.Count ||
      !(Summary.MedianInterval.Low <= Summary.Median &&
        Summary.Median <= Summary.MedianInterval.High)) {
    throw EPreciseFileError(Where + ": a summary whose figures are no measurement's");
  }
  return Summary;
}

// Whether every subject's summaries carry their figures (files written before
// the kept samples were counted do not: they are analysed anew).
bool HoldsWrittenFigures(const json& Document) {
  // Looks only for the presence of the figures; WrittenSummary checks their values later.
  const auto Holds = [](const json& Measurement, const char* Series) {
    const auto Found = Measurement.find(Series);
    return Found != Measurement.end() && Found->is_object() &&
           Found->contains("kept_samples_count");
  };
  // One subject without them is enough to have the whole run analysed anew, so that written and
  // fresh figures are never mixed. Failed subjects are asked as well.
  for (const json& Subject : Member(Document, "subjects", "file")) {
    const auto Measurements = Subject.find("sub_benchmarks");
    // Malformed subjects only answer false here; the proper error comes from SubjectFromJson,
    // which can name the subject.
    if (Measurements == Subject.end() || !Measurements->is_array()) return false;
    for (const json& Measurement : *Measurements) {
      if (!Measurement.is_object() || !Measurement.contains("score") ||
          !Holds(Measurement, "raw") || !Holds(Measurement, "normalised")) {
        return false;
      }
    }
  }
  return true;
}

// The figures of a subject's sub-benchmark as the document wrote them.
void ReadWrittenFigures(const json& Measurement, TSubBenchMeasurement& Into,
                        const std::string& Where) {
  // The raw samples must be in Into before this is called, as their number bounds both summaries;
  // the normalised series has no samples of its own in the file.
  const std::size_t Samples = Into.Raw.SamplesNs.size();
  // Only the two summaries and the score are taken over. The file's spans, relative figures and
  // figures by host state are not read.
  Into.Raw.Summary = WrittenSummary(Member(Measurement, "raw", Where), Samples, Where + " raw");
  Into.Normalised.Summary =
      WrittenSummary(Member(Measurement, "normalised", Where), Samples, Where + " normalised");
  Into.Score = Field<double>(Measurement, "score", Where);
  if (!std::isfinite(Into.Score) || Into.Score < 0.0) {
    throw EPreciseFileError(Where + ": a score that is no measurement's");
  }
}

TSubjectResult SubjectFromJson(const json& SubjectJson, const json& ContextJson,
                               const TPreciseContext& Context, bool WrittenFigures) {
  TSubjectResult Subject;
  // Read and checked before anything else, because every later error for this subject repeats the
  // name.
  const std::string Name = Field<std::string>(SubjectJson, "name", "subject");
  try {
    CheckRoutineName(Name);
  } catch (const EJobRecordsError& Error) {
    throw EPreciseFileError(std::string("a subject: ") + Error.what());  // not shown raw
  }
  const std::string Where = "subject " + Name;
  Subject.Subject.Name = Name;
  // The kind decides where a subject is shown and how it is treated, so an unknown one is refused
  // instead of given a default.
  const std::optional<TSubjectKind> Kind =
      SubjectKindFromName(Field<std::string>(SubjectJson, "kind", Where));
  if (!Kind) throw EPreciseFileError(Where + ": unknown kind");
  Subject.Subject.Kind = *Kind;
  Subject.Subject.Library = SubjectJson.value("library", std::string());
  const std::string Digit = Field<std::string>(SubjectJson, "align_digit", Where);
  // Text of any other length than one gives '?', so an odd digit does not make the file
  // unreadable.
  Subject.Subject.AlignDigit = Digit.size() == 1 ? Digit[0] : '?';
  const json& Offset = Member(SubjectJson, "entry_offset_mod64", Where);
  // null, the writer's sign for an unknown offset, leaves the optional empty.
  if (Offset.is_number_integer()) Subject.Subject.EntryOffsetMod64 = Offset.get<int>();
  // Files written before loop heads were known have no such field.
  const auto LoopHead = SubjectJson.find("loop_head_offset_mod64");
  if (LoopHead != SubjectJson.end() && LoopHead->is_number_integer()) {
    Subject.Subject.LoopHeadOffsetMod64 = LoopHead->get<int>();
  }
  Subject.Failed = Field<bool>(SubjectJson, "failed", Where);
  Subject.Error = Field<std::string>(SubjectJson, "error", Where);
  // Files of version 2 on give the rounds as ranges (checked as the rounds
  // are below).
  if (SubjectJson.contains("round_ranges")) {
    // Passes on the run's number of rounds, so Context.Rounds must have been read by now.
    Subject.Rounds = RoundsOfRanges(SubjectJson["round_ranges"], Context.Rounds, Where);
  } else {
    Subject.Rounds = Field<std::vector<int>>(SubjectJson, "rounds", Where);
  }
  const json& Measurements = Member(SubjectJson, "sub_benchmarks", Where);
  // The loop below indexes exactly two entries, so their number is settled before it runs.
  if (!Measurements.is_array() || Measurements.size() != 2) {
    throw EPreciseFileError(Where + ": two sub-benchmarks expected");
  }
  // Strictly rising and within the run: 1, 2, 4 passes, as a subject may miss rounds, while 1, 2,
  // 2 or a 0 is refused. Sample K belongs to round Rounds[K], so a repeat would give one round two
  // samples.
  for (std::size_t K = 0; K < Subject.Rounds.size(); ++K) {
    if (Subject.Rounds[K] < 1 || Subject.Rounds[K] > Context.Rounds ||
        (K > 0 && Subject.Rounds[K] <= Subject.Rounds[K - 1])) {
      throw EPreciseFileError(Where + ": rounds must rise from 1 to the run's " +
                              std::to_string(Context.Rounds));
    }
  }
  for (std::size_t B = 0; B < 2; ++B) {
    const json& Raw = Member(Measurements[B], "raw", Where);
    const bool Packed = Raw.contains("samples_packed");
    // Adds up the forms present: two or three would leave open which one holds. With none, the
    // last branch below asks for "samples_ns" and reports it missing.
    if (static_cast<int>(Packed) + static_cast<int>(Raw.contains("samples_ticks")) +
            static_cast<int>(Raw.contains("samples_ns")) >
        1) {
      throw EPreciseFileError(Where + ": samples given in more than one form");
    }
    // The packed form brings its own rate and calls. Plain ticks take both from the context
    // through SampleCalls, with base 0 where the file gives none, and ns are used as they stand.
    Subject.SubBench[B].Raw.SamplesNs =
        Packed ? UnpackedSeries(
                     BytesOfBase64(Field<std::string>(Raw, "samples_packed", Where), Where), Where)
        : Raw.contains("samples_ticks")
            ? NsOfTicks(
                  Field<std::vector<std::int64_t>>(Raw, "samples_ticks", Where),
                  Raw.contains("ticks_base") ? Field<std::int64_t>(Raw, "ticks_base", Where) : 0,
                  SampleCalls(ContextJson, Context, B, Where), Where)
            : Field<std::vector<double>>(Raw, "samples_ns", Where);
    // Samples and rounds are matched by position alone, so unequal lengths would tie samples to
    // the wrong rounds.
    if (Subject.SubBench[B].Raw.SamplesNs.size() != Subject.Rounds.size()) {
      throw EPreciseFileError(Where + ": one round per sample expected");
    }
    CheckSampleTimes(Subject.SubBench[B].Raw.SamplesNs, Where);
    // Comes after the samples, which bound the kept count. A failed subject's figures are not read
    // and stay at their defaults.
    if (WrittenFigures && !Subject.Failed) {
      ReadWrittenFigures(Measurements[B], Subject.SubBench[B], Where);
    }
  }
  return Subject;
}

// The anchor of the relative figures: the file's, the reader's, or for a
// file written before relative figures existed the one a run of the same
// subjects would take.
void ChooseAnchor(const json& ContextJson, const TPreciseReading& Reading, TPreciseRun& Run) {
  TPreciseContext& Context = Run.Context;
  const auto Anchor = ContextJson.find("relative_to");
  // An empty text in the file is taken as it is: it means a run without an anchor, and the default
  // is not put in its place.
  if (Anchor != ContextJson.end()) {
    Context.RelativeTo = Field<std::string>(ContextJson, "relative_to", "context");
  } else {
    const bool HasDefault =
        std::any_of(Run.Subjects.begin(), Run.Subjects.end(), [](const TSubjectResult& Subject) {
          return Subject.Subject.Name == DefaultRelativeAnchor;
        });
    // front() needs at least one subject, which PreciseRunFromJson makes sure of before it calls
    // this.
    Context.RelativeTo = HasDefault ? DefaultRelativeAnchor : Run.Subjects.front().Subject.Name;
  }
  // The reader's choice comes last and so wins over the file's. It must name a subject of this run
  // that did not fail, since figures relative to one without measurements could not be formed.
  if (!Reading.RelativeTo.empty()) {
    if (std::none_of(Run.Subjects.begin(), Run.Subjects.end(), [&Reading](const auto& Subject) {
          return Subject.Subject.Name == Reading.RelativeTo && !Subject.Failed;
        })) {
      throw EPreciseFileError("--relative-to " + Reading.RelativeTo +
                              ": no such measured subject in a run compared");
    }
    Context.RelativeTo = Reading.RelativeTo;
  }
}

}  // namespace

TPreciseRun PreciseRunFromJson(const json& Document, const TPreciseReading& Reading) {
  // Asked first, so a document of another sort is called that and not blamed for a missing field.
  if (!IsPreciseDocument(Document)) throw EPreciseFileError("not a precise-run file");
  const auto Version = Document.find("schema_version");
  // Versions from 1 up to this program's own are read, with the gaps of older ones filled field by
  // field; a newer one is refused, as its fields might mean something else.
  if (Version == Document.end() || !Version->is_number_integer() || *Version < 1 ||
      *Version > PreciseSchemaVersion) {
    throw EPreciseFileError(
        "a precise-run file of an unknown schema version (this program reads "
        "version " +
        std::to_string(PreciseSchemaVersion) + ")");
  }
  TPreciseRun Run;
  // Settled once for the whole run, before any subject is read, because each subject's reading and
  // the analysis at the end both depend on it.
  const bool WrittenFigures = Reading.WrittenFigures && HoldsWrittenFigures(Document);
  const json& ContextJson = Member(Document, "context", "file");
  // Fills the rounds and the calls per sample that the two steps after it check and convert with.
  ReadContext(ContextJson, Run.Context);
  ReadRoundRecords(ContextJson, Run.Context);
  for (const json& SubjectJson : Member(Document, "subjects", "file")) {
    Run.Subjects.push_back(SubjectFromJson(SubjectJson, ContextJson, Run.Context, WrittenFigures));
  }
  // Must come before ChooseAnchor, which may take the first subject.
  if (Run.Subjects.empty()) throw EPreciseFileError("the run holds no subjects");
  ChooseAnchor(ContextJson, Reading, Run);
  // Slow rounds are kept if either the file or the reader says so; a reader cannot have them left
  // out of a run that kept them. Set before the analysis, which is to see the final choice.
  Run.Context.KeepSlowRounds = Run.Context.KeepSlowRounds || Reading.KeepSlowRounds;
  // Needs the samples, the anchor and the choice on slow rounds in place. When it is skipped,
  // whatever the readers do not fill, such as the copy comparisons, stays at its default.
  if (!WrittenFigures) AnalysePrecise(Run);
  return Run;
}

json ReadJsonDocument(const std::string& Path) {
  // A folder or a FIFO would give a read error or wait for ever; a device
  // such as /dev/zero, or a file beyond the limit, would fill the memory.
  struct stat Status {};
  // A path that stat cannot look at is not refused here but goes on to ReadPlainFile.
  if (stat(Path.c_str(), &Status) == 0 && S_ISDIR(Status.st_mode)) {
    throw EPreciseFileError(Path + " is a folder, not a file");
  }
  std::string Text;  // parsed from memory: several times faster than from a stream
  try {
    // Reads no more than MaxDocumentBytes. Its own error type is turned into EPreciseFileError
    // with the same text, so callers have one type to catch.
    Text = ReadPlainFile(Path, MaxDocumentBytes);
  } catch (const EFileError& Error) {
    throw EPreciseFileError(Error.what());
  }
  try {
    // Only the syntax is settled here. Whether the document is a precise run is for
    // IsPreciseDocument to say, so other JSON files can be read this way too.
    return json::parse(Text);
  } catch (const json::exception&) {
    throw EPreciseFileError(Path + " is not a JSON document");
  }
}

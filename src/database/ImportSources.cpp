/*
 * Turns a results file or a JSON document into the records the import stores. A results file goes
 * block by block through ForEachBlockOfResultsFile, and RunOfBlock makes one TRunData of a block.
 * RunsOfJson parses a document, finds its kind and hands it to the matching Add function, which
 * fills the same TRunData, or to ScanOfDocument for a scan. Subjects are entered through
 * SubjectOf, and result and sample rows point to them by index, so rows have a meaning only beside
 * their own run's subject list. The readers' exceptions are passed on as EImportError.
 */
#include <algorithm>
#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "comparison/SweepComparison.h"
#include "database/ImportedRuns.h"
#include "measurement/PreciseRun.h"
#include "measurement/SubBenchmarks.h"
#include "results/CostFile.h"
#include "results/JobRecordsFile.h"
#include "results/PackedSeries.h"
#include "results/PreciseFile.h"
#include "results/ScanFile.h"
#include "results/SweepFile.h"

// Reading the sources into the import's records: a results file's blocks and
// each kind of JSON document skavix writes.

using nlohmann::json;

namespace {

// The text after the first Open up to the next Close. Without Open the result is empty; without
// Close it runs to the end of Text. Between("a [b] c", "[", "]") gives "b".
std::string Between(const std::string& Text, const std::string& Open, const std::string& Close) {
  const std::size_t Start = Text.find(Open);
  if (Start == std::string::npos) return {};
  const std::size_t From = Start + Open.size();
  const std::size_t End = Text.find(Close, From);
  return End == std::string::npos ? Text.substr(From) : Text.substr(From, End - From);
}

// "YYYY-MM-DD HH:MM:SS" of a date the program wrote: the JSON's ISO stamp,
// or a header's short date and long time in the forms the usual locales
// give (month/day/year, day.month.year, year-month-day). Nothing for any
// other form: such runs are ordered by when they were stored.
std::optional<std::string> SortableDate(const std::string& Text) {
  int A = 0;
  int B = 0;
  int C = 0;
  int H = 0;
  int M = 0;
  int S = 0;
  int Year = 0;
  int Month = 0;
  int Day = 0;
  char Sep = 0;
  // %*c skips the character between date and time without counting it, so six values are a full
  // match: "2024-03-05T14:07:09" gives 2024, 3, 5, 14, 7, 9. A date with slashes or dots fails at
  // the first '-' and goes on to the second form.
  if (std::sscanf(Text.c_str(), "%d-%d-%d%*c%d:%d:%d", &A, &B, &C, &H, &M, &S) == 6) {
    Year = A, Month = B, Day = C;
  } else if (std::sscanf(Text.c_str(), "%d%c%d%*c%d %d:%d:%d", &A, &Sep, &B, &C, &H, &M, &S) == 7) {
    // The first separator settles whether month or day comes first: "3/5/24 14:07:09" is 5 March,
    // "3.5.24 14:07:09" is 3 May.
    if (Sep == '/') {
      Month = A, Day = B, Year = C;
    } else if (Sep == '.') {
      Day = A, Month = B, Year = C;
    } else {
      return std::nullopt;
    }
    // Short dates may carry two digits of the year: 24 becomes 2024.
    if (Year < 100) Year += 2000;
  } else {
    return std::nullopt;
  }
  // A value out of range shows that the form was misread, as month 25 in "25/3/2024 10:00:00"; no
  // sort date is better than a wrong one. Second 60 passes, as a leap second has it.
  if (Month < 1 || Month > 12 || Day < 1 || Day > 31 || H > 23 || M > 59 || S > 60) {
    return std::nullopt;
  }
  std::array<char, 80> Out{};
  // Padded with zeros and with the largest unit first, so comparing two of these texts as strings
  // orders them by time.
  std::snprintf(Out.data(), Out.size(), "%04d-%02d-%02d %02d:%02d:%02d", Year, Month, Day, H, M, S);
  return std::string(Out.data());
}

// Adds one record's rows to Run, for results-file blocks and JSON job records alike. The kind,
// digit, entry offset and loop head are part of the subject's identity, so the same name with
// another offset becomes a subject of its own.
void AddRecord(TRunData& Run, const TResultRecord& Record, const std::string& Kind,
               std::optional<int> EntryOffset, std::optional<int> LoopHead) {
  if (const auto* Validation = std::get_if<TValidationRecord>(&Record)) {
    const std::size_t Subject =
        Run.SubjectOf({Validation->Name, Kind, Validation->Align, EntryOffset, LoopHead});
    std::string Note;
    // The note names the failed case only where there is a case number: case 12 with the text
    // "wrong result" gives "case 12: wrong result".
    if (!Validation->Passed && Validation->FailedCase > 0) {
      Note = "case " + std::to_string(Validation->FailedCase);
      if (!Validation->FailureText.empty()) Note += ": " + Validation->FailureText;
    }
    // A verdict is kept as a number, 1 for passed and 0 for failed, under sub-benchmark 0, which
    // stands for the whole.
    Run.Add(Subject, 0, "verdict", Validation->Passed ? 1.0 : 0.0, std::nullopt, std::nullopt,
            std::nullopt, Note);
  } else if (const auto* Benchmark = std::get_if<TBenchmarkRecord>(&Record)) {
    // A failed benchmark's digit is left out of the key, so its identity has "-" in that place and
    // differs from that of a timed run of the same name.
    const std::optional<char> Digit =
        Benchmark->Failed ? std::nullopt : std::optional<char>(Benchmark->Align);
    const std::size_t Subject =
        Run.SubjectOf({Benchmark->Name, Kind, Digit, EntryOffset, LoopHead});
    // The row "failed" takes the place of the three scores; returning here keeps the record's
    // figures from being stored as if they had been measured.
    if (Benchmark->Failed) {
      Run.Add(Subject, 0, "failed", 1.0);
      return;
    }
    Run.Add(Subject, 1, "score", Benchmark->SubBench1);
    Run.Add(Subject, 2, "score", Benchmark->SubBench2);
    Run.Add(Subject, 0, "score", Benchmark->Total);
  }
  // Align Check lines carry no result.
}

}  // namespace

// Passes the blocks through and changes only the type of the reader's exception, so callers have
// one kind of import error to handle. Take may already have received earlier blocks when the error
// comes, so the caller has to undo what it did with them.
void ForEachBlockOfResultsFile(const std::string& Text, const std::string& Name,
                               const std::function<void(TResultFileBlock&&)>& Take) {
  try {
    ForEachResultFileBlock(Text, Name, Take);
  } catch (const EChartInputError& Error) {
    throw EImportError(Error.what());
  }
}

// The run of one block of a results file; FileTag is the tag the file's name gives.
TRunData RunOfBlock(const TResultFileBlock& Block, const std::string& Name,
                    const std::string& FileTag) {
  TRunData Run;
  Run.Kind = Block.Validation ? "validation" : "benchmark";
  Run.DateText = Between(Block.HeaderLine1, "[", "] Running \"");
  Run.DateSort = SortableDate(Run.DateText);
  // The prefix keeps a block's hash apart from that of a JSON text, which has its own prefix. The
  // file's name and the block's line are not hashed, so the same block text under another file
  // name has the same hash.
  Run.SourceHash = Sha256Hex("results-file block\n" + Block.Text);
  // The name with the block's first line, such as "results.txt:41", tells apart the runs of one
  // file.
  Run.SourceName = Name + ':' + std::to_string(Block.FirstLine);
  Run.Build.ProgramVersion = Between(Block.HeaderLine1, " version ", " with compiler settings: ");
  Run.Build.Settings = Between(Block.HeaderLine1, "compiler settings: \"", "\"");
  const std::string Os = Between(Block.HeaderLine2, "OS: \"", "\". CPU :\"");
  const std::string& Header2 = Block.HeaderLine2;
  // The 9 is the length of the searched separator, so Cpu starts right after its closing quote
  // mark.
  std::string Cpu = Header2.substr(Header2.find("\". CPU :\"") + 9);
  // Drops the quote mark and full stop that end the header line; otherwise they would stay on the
  // instruction-set text.
  if (Cpu.size() >= 2 && Cpu.compare(Cpu.size() - 2, 2, "\".") == 0) Cpu.resize(Cpu.size() - 2);
  // Split at the last " / ", so that an earlier one within the processor's description stays part
  // of it: "A / B / SSE2" gives the processor "A / B" and the set "SSE2".
  const std::size_t Slash = Cpu.rfind(" / ");
  if (Run.Build.ProgramVersion.empty() || Slash == std::string::npos) {
    throw EImportError(
        Name + ':' + std::to_string(Block.FirstLine) +
        ": the header lines do not name the version, processor and instruction sets");
  }
  Run.Machine = MachineFactsOf(Cpu.substr(0, Slash), Os, Cpu.substr(Slash + 3));
  // The tag in the file's name wins over the one MachineFactsOf derives. This has to follow the
  // assignment of Run.Machine above, which would overwrite it.
  if (!FileTag.empty()) {
    Run.Machine.Tag = FileTag;
    Run.Machine.TagFromFileName = true;
  }
  for (const auto& [Line, Record] : Block.Records) AddRecord(Run, Record, "candidate", {}, {});
  return Run;
}

namespace {

// A key that is absent or holds something other than a string gives an empty text instead of an
// exception.
std::string Str(const json& Object, const char* Key) {
  const auto Found = Object.find(Key);
  return Found != Object.end() && Found->is_string() ? Found->get<std::string>() : std::string();
}

// The run's machine, build and date from its context.
void TakeContext(TRunData& Run, const TRunContext& Context) {
  Run.Machine = MachineFactsOf(Context.Processor, Context.OperatingSystem, Context.InstructionSets);
  Run.Build.ProgramVersion = Context.ProgramVersion;
  Run.Build.Compiler = Context.Compiler;
  Run.Build.Settings = Context.CompilerSettings;
  Run.Build.ExecutableHash = Context.ExecutableSha256;
  Run.DateText = Context.DateTime;
  Run.DateSort = SortableDate(Run.DateText);
  // Stays without a value where the context does not give the number, which differs from a stored
  // zero.
  if (Context.AllowedProcessors) Run.AllowedProcessors = *Context.AllowedProcessors;
}

// The context of a sweep's or a cost run's document, read by the rules of every context.
TRunContext ContextOf(const json& Document, const std::string& Name) {
  const auto Found = Document.find("context");
  // A document without a context is not refused here: the empty one leaves the version and
  // processor to the check at the end of RunsOfJson.
  if (Found == Document.end()) return {};
  try {
    return RunContextFromJson(*Found);
  } catch (const EJobRecordsError& Error) {
    throw EImportError(Name + ": " + Error.what());
  }
}

// The raw samples, packed; the normalised ones follow from them on reading.
void AddSamples(TRunData& Run, std::size_t Subject, int B, const TSubjectResult& Result,
                const TPreciseContext& Context) {
  const auto Sub = static_cast<std::size_t>(B);
  // The calls one sample covers: with 4 passes per sample and 1000 calls per pass, 4000. They are
  // packed with the raw nanoseconds, whose time is that of all these calls.
  const double Calls =
      static_cast<double>(Context.PassesPerSample.at(Sub)) * Context.CallsPerPass.at(Sub);
  Run.Samples.push_back({Subject, B + 1, PackedRounds(Result.Rounds).dump(),
                         PackedSeries(Result.SubBench.at(Sub).Raw.SamplesNs, Calls)});
}

// Adds the figures and packed samples of a precise run's subjects. It serves precise documents and
// the runs inside a sweep; as SubjectOf finds keys already entered, several calls on one Run share
// its subject list.
void AddPrecise(TRunData& Run, const TPreciseRun& Precise) {
  const std::array<TSubBenchDefinition, 2> Definitions = SubBenchDefinitions();
  for (const TSubjectResult& Result : Precise.Subjects) {
    const TPreciseSubject& S = Result.Subject;
    const std::size_t Subject = Run.SubjectOf(
        {S.Name, SubjectKindName(S.Kind), S.AlignDigit, S.EntryOffsetMod64, S.LoopHeadOffsetMod64});
    // The failure is one row for the whole subject, with the error as its note; the loop below
    // still runs to keep the samples.
    if (Result.Failed) {
      Run.Add(Subject, 0, "failed", 1.0, std::nullopt, std::nullopt, std::nullopt, Result.Error);
    }
    for (int B = 0; B < 2; ++B) {
      const TSubBenchMeasurement& M = Result.SubBench.at(static_cast<std::size_t>(B));
      // A failed subject's samples until it failed count among its rounds'
      // (which rounds ran slow): they are kept, its figures are not.
      if (Result.Failed) {
        AddSamples(Run, Subject, B, Result, Precise.Context);
        continue;
      }
      const TSampleSummary& Raw = M.Raw.Summary;
      Run.Add(Subject, B + 1, "median_ns", Raw.Median, Raw.MedianInterval.Low,
              Raw.MedianInterval.High, Raw.Count);
      const TSampleSummary& Norm = M.Normalised.Summary;
      Run.Add(Subject, B + 1, "median_ns_normalised", Norm.Median, Norm.MedianInterval.Low,
              Norm.MedianInterval.High, Norm.Count);
      Run.Add(Subject, B + 1, "score", M.Score);
      // The median on the benchmark's scale: ns per call times the calls of
      // a whole run, in seconds, times the score's scale.
      const TSubBenchDefinition& D = Definitions.at(static_cast<std::size_t>(B));
      // With 1000 calls per pass, 1000000 passes and a scale of 1 the factor is 1, so a median of
      // 5 ns scores 5. The interval's ends take the same factor and so keep their place around the
      // median.
      const double PerNs = 1e-9 * D.CallsPerPass() * D.Passes * D.Scale;
      Run.Add(Subject, B + 1, "median_score", Raw.Median * PerNs, Raw.MedianInterval.Low * PerNs,
              Raw.MedianInterval.High * PerNs, Raw.Count);
      AddSamples(Run, Subject, B, Result, Precise.Context);
    }
  }
}

// The precise document's context and its subjects as the store keeps them
// beside the samples (see the table precise_context).
void AddPreciseDocument(TRunData& Run, const json& Document, const TPreciseRun& Precise) {
  Run.PreciseContext = PackedText(Document.at("context").dump());
  for (const TSubjectResult& Result : Precise.Subjects) {
    const TPreciseSubject& S = Result.Subject;
    // AddPrecise has entered the same keys, so this finds their indexes and adds no subject. The
    // key must be built as it is there, or the position would point to a subject without samples.
    const std::size_t Position = Run.SubjectOf(
        {S.Name, SubjectKindName(S.Kind), S.AlignDigit, S.EntryOffsetMod64, S.LoopHeadOffsetMod64});
    json Subject = {{"position", Position}, {"failed", Result.Failed}, {"error", Result.Error}};
    if (S.Kind == TSubjectKind::Loaded) Subject["library"] = S.Library;
    Run.PreciseSubjects.push_back(std::move(Subject));
  }
}

// The run as its reader reads it; Reading.WrittenFigures takes the figures
// the run reported, without analysing it anew.
TPreciseRun PreciseOf(const json& Document, const std::string& Name,
                      const TPreciseReading& Reading = {}) {
  try {
    return PreciseRunFromJson(Document, Reading);
  } catch (const EPreciseFileError& Error) {
    throw EImportError(Name + ": " + Error.what());
  } catch (const json::exception& Error) {
    throw EImportError(Name + ": " + Error.what());
  }
}

// Fills Run from a precise document. Its context gives the processor but neither operating system
// nor instruction sets here, so those two are passed on empty.
void AddPreciseJson(TRunData& Run, const json& Document, const std::string& Name) {
  // Stored as the run reported it (db compare analyses the samples anew).
  TPreciseReading Reading;
  Reading.WrittenFigures = true;
  const TPreciseRun Precise = PreciseOf(Document, Name, Reading);
  Run.Kind = "precise";
  Run.Machine = MachineFactsOf(Precise.Context.Processor, "", "");
  Run.Build.ProgramVersion = Precise.Context.ProgramVersion;
  Run.DateText = Precise.Context.DateTime;
  Run.DateSort = SortableDate(Run.DateText);
  AddPrecise(Run, Precise);
  AddPreciseDocument(Run, Document, Precise);
  if (Precise.Context.Workload) {
    Run.Workload = WorkloadIdentityToJson(*Precise.Context.Workload).dump();
  }
}

// Each sweep's precise run, and per sub-benchmark its slowest offset over
// its fastest.
void AddSweepJson(TRunData& Run, const json& Document, const std::string& Name) {
  Run.Kind = "sweep";
  TakeContext(Run, ContextOf(Document, Name));
  TSweepDocument Read;
  try {
    Read = SweepDocumentFromJson(Document, true);
  } catch (const ESweepFileError& Error) {
    throw EImportError(Name + ": " + Error.what());
  } catch (const EPreciseFileError& Error) {
    throw EImportError(Name + ": " + Error.what());
  } catch (const json::exception& Error) {
    throw EImportError(Name + ": " + Error.what());
  }
  for (TSweepOfDocument& Sweep : Read.Sweeps) {
    // The figures and the curves both come from the precise run, so one sweep without it refuses
    // the whole document.
    if (!Sweep.HasRun) throw EImportError(Name + ": a sweep without its \"precise_run\"");
    const std::string& Algorithm = Sweep.Sweep.Algorithm;
    // Must come before AnalyseSweep, which is given the run by std::move. Algorithm refers to a
    // member beside the run and stays valid after the move.
    AddPrecise(Run, Sweep.Sweep.Run);
    const TSweepResult Result = AnalyseSweep(Algorithm, std::move(Sweep.Sweep.Run));
    // The ratio belongs to the sweep as a whole, so it gets a subject of kind "sweep" without
    // digit or offsets, apart from the subjects measured at single offsets.
    const std::size_t Subject = Run.SubjectOf({Algorithm, "sweep", {}, {}, {}});
    for (int B = 0; B < 2; ++B) {
      const TSweepCurve& Curve = Result.Curves.at(static_cast<std::size_t>(B));
      // A negative index means that the curve has no fastest point, so there is no ratio to store
      // and no offset to look up.
      if (Curve.Fastest < 0) continue;
      // Fastest and Slowest are indexes into the curve's points; the note is to show the offsets
      // themselves.
      const auto At = [&Curve](int Index) {
        return Curve.Points.at(static_cast<std::size_t>(Index)).Offset;
      };
      Run.Add(Subject, B + 1, "sweep_ratio", Curve.Ratio, Curve.RatioInterval.Low,
              Curve.RatioInterval.High, std::nullopt,
              "slowest at " + std::to_string(At(Curve.Slowest)) + ", fastest at " +
                  std::to_string(At(Curve.Fastest)) + ", " + SweepVerdictName(Result.Verdict) +
                  (Curve.Significant ? ", significant" : ""));
    }
  }
}

// Fills Run from a cost document: per subject and sub-benchmark the net instructions per call, as
// the cost run works them out, and the gross ones, straight from the count of a pass. With 50000
// instructions in a pass of 1000 calls the gross figure is 50.
void AddCostJson(TRunData& Run, const json& Document, const std::string& Name) {
  Run.Kind = "cost";
  TCostRun Cost;
  try {
    Cost = CostRunFromJson(Document);
  } catch (const std::exception& Error) {
    throw EImportError(Name + ": " + Error.what());
  }
  TakeContext(Run, ContextOf(Document, Name));
  if (Cost.Workload) Run.Workload = WorkloadIdentityToJson(*Cost.Workload).dump();
  for (const TCostRecord& Record : Cost.Records) {
    const TPreciseSubject& S = Record.Subject;
    const std::size_t Subject = Run.SubjectOf(
        {S.Name, SubjectKindName(S.Kind), S.AlignDigit, S.EntryOffsetMod64, S.LoopHeadOffsetMod64});
    for (int B = 0; B < 2; ++B) {
      const auto Index = static_cast<std::size_t>(B);
      Run.Add(Subject, B + 1, "instructions_per_call", Cost.NetInstructionsPerCall(Record, B));
      Run.Add(Subject, B + 1, "instructions_per_call_gross",
              PerCall(Record.PerPass.at(Index).Instructions, Cost.CallsPerPass.at(Index)));
    }
  }
}

// A benchmark's or a validation's records.
void AddJobRecordsJson(TRunData& Run, const json& Document, const std::string& Name,
                       const std::string& Job) {
  TJobRecordsDocument Records;
  try {
    Records = JobRecordsFromJson(Document, Name);
  } catch (const EJobRecordsError& Error) {
    throw EImportError(Error.what());
  }
  // Job is "benchmark" or "validation" here, as RunsOfJson has checked, and becomes the run's kind
  // unchanged.
  Run.Kind = Job;
  TakeContext(Run, Records.Context);
  for (const TJobRecordEntry& Entry : Records.Records) {
    if (Entry.Line || !Entry.Available) continue;  // a line without a record, a baseline not run
    const std::string Kind = RecordSourceName(Entry.Source);
    // An entry may be available and still have no record. The two branches below make one up from
    // its name, so that it goes through AddRecord like the others and is not lost.
    if (Entry.Record) {
      AddRecord(Run, *Entry.Record, Kind, Entry.EntryOffset, Entry.LoopHead);
    } else if (Records.Job == TJobKind::Validation) {
      // A loaded routine refused before its checks.
      TValidationRecord Refused;
      Refused.Name = Entry.Name;
      Refused.Align = Entry.Align.value_or('0');
      AddRecord(Run, Refused, Kind, Entry.EntryOffset, Entry.LoopHead);
    } else {
      // A loaded routine that was not timed.
      TBenchmarkRecord Failed;
      Failed.Name = Entry.Name;
      Failed.Failed = true;
      AddRecord(Run, Failed, Kind, Entry.EntryOffset, Entry.LoopHead);
    }
  }
}

TScanData ScanOfDocument(const json& Document, const std::string& Text, const std::string& Name) {
  TScanData Data;
  try {
    Data.Scan = ScanRunFromJson(Document);
  } catch (const EScanFileError& Error) {
    throw EImportError(Name + ": " + Error.what());
  }
  const TScanContext& C = Data.Scan.Context;
  // RunsOfJson returns a scan before its own check of these two, so the check is made here.
  if (C.ProgramVersion.empty() || C.Processor.empty()) {
    throw EImportError(Name + ": the scan does not name the program version and the processor");
  }
  Data.SourceHash = Sha256Hex("json\n" + Text);
  Data.SourceName = Name;
  Data.Machine = MachineFactsOf(C.Processor, "", "");
  Data.Build.ProgramVersion = C.ProgramVersion;
  Data.DateText = C.DateTime;
  Data.DateSort = SortableDate(Data.DateText);
  // Context and grid are kept as JSON text beside the scan that was read, so they can be put back
  // into a document later.
  Data.Context = Document.at("context").dump();
  Data.Grid = Document.at("grid").dump();
  return Data;
}

}  // namespace

// Finds the document's kind and makes its run. The vector holds one run, or none for a scan, which
// goes into Scan; callers have to look at both.
std::vector<TRunData> RunsOfJson(const std::string& Text, const std::string& Name,
                                 std::optional<TScanData>& Scan) {
  json Document;
  try {
    Document = ParseJsonDocument(Text, Name);
  } catch (const EJobRecordsError& Error) {
    throw EImportError(Error.what());
  }
  TRunData Run;
  // The hash is taken over the text as it came, not over the parsed document, so the same data
  // with other spacing counts as another source.
  Run.SourceHash = Sha256Hex("json\n" + Text);
  Run.SourceName = Name;
  // The document may be an array or a plain value, so the key is looked up only in an object.
  const std::string Job = Document.is_object() ? Str(Document, "job") : std::string();
  if (IsScanDocument(Document)) {
    Scan = ScanOfDocument(Document, Text, Name);
    return {};
  }
  if (IsPreciseDocument(Document)) {
    AddPreciseJson(Run, Document, Name);
  } else if (IsSweepDocument(Document)) {
    AddSweepJson(Run, Document, Name);
  } else if (IsCostDocument(Document)) {
    AddCostJson(Run, Document, Name);
  } else if ((Job == "benchmark" || Job == "validation") && IsJobRecordsDocument(Document)) {
    AddJobRecordsJson(Run, Document, Name, Job);
  } else {
    throw EImportError(Name +
                       ": JSON of no kind skavix writes (benchmark, validation, precise, "
                       "sweep, cost or scan)");
  }
  // One check for the kinds above, after their contexts have been taken: a run needs both a build
  // and a machine to belong to.
  if (Run.Build.ProgramVersion.empty() || Run.Machine.Processor.empty()) {
    throw EImportError(Name + ": the JSON does not name the program version and the processor");
  }
  std::vector<TRunData> Runs;
  Runs.push_back(std::move(Run));
  return Runs;
}

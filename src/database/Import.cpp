/*
 * Reads result texts and stores them as runs and scans with their machines, builds and subjects.
 * ImportFile hands a file's text to ImportText, which tells JSON from a results file by its first
 * character, opens one transaction and passes what it reads to StoreRun or StoreScan. These find
 * or create the machine, build and subjects by fingerprint or identity, and write the measured
 * rows in batches. A source hash already stored makes the run or scan count as present. New
 * subject ids join KnownSubjects after the commit, so a rollback leaves no id there without its
 * row.
 */
#include "database/Import.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "comparison/SweepComparison.h"
#include "database/ImportedRuns.h"
#include "measurement/PreciseRun.h"
#include "measurement/SubBenchmarks.h"
#include "results/ChartInput.h"
#include "results/CostFile.h"
#include "results/JobRecordsFile.h"
#include "results/PreciseFile.h"
#include "results/ScanFile.h"
#include "results/SweepFile.h"
#include "results/TextFile.h"

using nlohmann::json;

namespace {

// In UTC, with the largest unit first, so that the stamps sort as plain text whatever the time
// zone of the importing machine. gmtime_r fills the local Utc instead of a buffer shared by the
// process.
std::string ImportTime() {
  const std::time_t Now = std::time(nullptr);
  std::tm Utc{};
  gmtime_r(&Now, &Utc);
  std::array<char, 32> Stamp{};
  std::strftime(Stamp.data(), Stamp.size(), "%Y-%m-%d %H:%M:%S", &Utc);
  return Stamp.data();
}

// The number between a comma and Label: ", 16 logical CPUs" with the label "logical CPUs" gives
// 16. The first match counts, and no match gives nullopt. Label becomes part of the regex as it
// stands, so a character with a meaning there would act as one.
std::optional<int> CountBefore(const std::string& Text, const std::string& Label) {
  const std::regex Pattern(", ([0-9]+) " + Label);
  std::smatch Match;
  if (!std::regex_search(Text, Match, Pattern)) return std::nullopt;
  return std::stoi(Match[1]);
}

// ---- storing ----

std::string ClockBucket(const std::optional<double>& Mhz) {
  // The clock is measured afresh by every run and moves by tenths of a MHz:
  // to the nearest 100 MHz it is the same machine.
  return Mhz ? std::to_string(static_cast<long long>(std::llround(*Mhz / 100.0)) * 100) : "-";
}

// The dash holds the place of a missing number in the fingerprint text and in the machine's tag.
std::string OptText(const std::optional<int>& Value) {
  return Value ? std::to_string(*Value) : std::string("-");
}

// A missing value becomes a default TSqlValue, so it is not mistaken for a measured zero. The
// overloads differ in the type they take; this one widens int to the 64-bit integer the database
// values use.
TSqlValue Opt(const std::optional<int>& Value) {
  return Value ? TSqlValue(std::int64_t{*Value}) : TSqlValue();
}
TSqlValue Opt(const std::optional<double>& Value) {
  return Value ? TSqlValue(*Value) : TSqlValue();
}
TSqlValue Opt(const std::optional<std::int64_t>& Value) {
  return Value ? TSqlValue(*Value) : TSqlValue();
}

// Fields a later source may know where an earlier one did not: a stored
// row whose known fields agree is the same thing, and is completed.
struct TCompletable {
  // Stored and Given run in parallel, field for field, and an empty text means not known. Stored
  // must be no shorter than Given, since both methods index it by Given's positions.
  std::vector<std::string> Stored;
  std::vector<std::string> Given;
  // An unknown field agrees with whatever the other side has: stored {"Linux", ""} and given {"",
  // "AVX2"} agree. Two different known texts in the same place do not.
  [[nodiscard]] bool Agrees() const {
    for (std::size_t I = 0; I < Given.size(); ++I) {
      if (!Given[I].empty() && !Stored[I].empty() && Given[I] != Stored[I]) return false;
    }
    return true;
  }
  // Known stored texts stay and empty ones are filled from Given, so the pair above becomes
  // {"Linux", "AVX2"}. Where Given adds nothing the result equals Stored, by which the callers see
  // that no update is needed.
  [[nodiscard]] std::vector<std::string> Merged() const {
    std::vector<std::string> Out = Stored;
    for (std::size_t I = 0; I < Given.size(); ++I) {
      if (Out[I].empty()) Out[I] = Given[I];
    }
    return Out;
  }
};

// The line break keeps neighbouring fields apart, so that "ab" with "c" does not hash like "a"
// with "bc". The order of Parts counts: changing it changes the fingerprints and rows already
// stored would no longer be found by them.
std::string Joined(const std::string& Head, const std::vector<std::string>& Parts) {
  std::string Out = Head;
  for (const std::string& Part : Parts) Out += '\n' + Part;
  return Out;
}

// Finds the machine in two steps: rows with the same processor fingerprint are candidates, and the
// first whose operating system and instruction sets agree with the given ones is taken and
// completed. If none agrees, a new row is inserted.
std::int64_t MachineId(IDatabase& Db, const TMachineFacts& F) {
  // The description without its measured clock, which the bucket stands for.
  const std::size_t Clock = F.Processor.find(" MHz");
  // Cuts the number out and keeps the text around it: "X, 3593 MHz, 16 logical CPUs" becomes "X
  // MHz, 16 logical CPUs". Left in, a slightly different clock would make a new machine.
  std::string Ident = F.Processor;
  if (Clock != std::string::npos) {
    const std::size_t Comma = F.Processor.rfind(", ", Clock);
    Ident =
        F.Processor.substr(0, Comma == std::string::npos ? 0 : Comma) + F.Processor.substr(Clock);
  }
  // Covers the hardware facts without the two fields that may be completed later, so it stays the
  // same when they are. The clock enters as its bucket: 3593.3 MHz counts as 3600.
  const std::string ProcessorPrint =
      Sha256Hex(Joined(F.Vendor, {Ident, OptText(F.Family), OptText(F.Model), OptText(F.Stepping),
                                  ClockBucket(F.ClockMhz), OptText(F.LogicalCpus), OptText(F.Cores),
                                  OptText(F.Packages)}));
  const std::vector<std::string> Given = {F.OperatingSystem, F.InstructionSets};
  const std::vector<TSqlRow> Rows = Db.Query(
      "SELECT id, operating_system, instruction_sets, tag FROM machine WHERE "
      "processor_fingerprint = ? ORDER BY id DESC",
      {ProcessorPrint});
  for (const TSqlRow& Row : Rows) {
    const TCompletable Fields{{AsText(Row[1]), AsText(Row[2])}, Given};
    if (!Fields.Agrees()) continue;
    std::int64_t Id = AsInt(Row[0]);
    const std::vector<std::string> Merged = Fields.Merged();
    if (Merged != Fields.Stored) {
      // The full fingerprint covers the completable fields, so it has to be computed again
      // whenever one of them is filled in.
      const std::string Print = Sha256Hex(Joined(ProcessorPrint, Merged));
      const std::vector<TSqlRow> Same =
          Db.Query("SELECT id FROM machine WHERE fingerprint = ?", {Print});
      // Completing this row can make it equal to another one. That row is then used and this one
      // left as it is, since two rows cannot share a fingerprint.
      if (!Same.empty()) {
        Id = AsInt(Same[0][0]);
      } else {
        Db.Execute(
            "UPDATE machine SET operating_system = ?, instruction_sets = ?, fingerprint = ? "
            "WHERE id = ?",
            {Merged[0], Merged[1], Print, Id});
      }
    }
    // A tag marked as coming from a file name, or given to ImportText, replaces the stored one. A
    // tag derived from the processor's facts does not, so a chosen name survives later imports.
    if (F.TagFromFileName && AsText(Row[3]) != F.Tag) {
      Db.Execute("UPDATE machine SET tag = ? WHERE id = ?", {F.Tag, Id});
    }
    return Id;
  }
  const std::string Print = Sha256Hex(Joined(ProcessorPrint, Given));
  Db.Execute(
      "INSERT INTO machine (tag, fingerprint, processor_fingerprint, vendor, processor, family, "
      "model, stepping, clock_mhz, logical_cpus, cores, packages, operating_system, "
      "instruction_sets) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT "
      "(fingerprint) DO NOTHING",
      {F.Tag, Print, ProcessorPrint, F.Vendor, F.Processor, Opt(F.Family), Opt(F.Model),
       Opt(F.Stepping), Opt(F.ClockMhz), Opt(F.LogicalCpus), Opt(F.Cores), Opt(F.Packages),
       F.OperatingSystem, F.InstructionSets});
  // Read back by fingerprint, which gives the id whether the insert added the row or met an
  // existing one.
  return AsInt(Db.Query("SELECT id FROM machine WHERE fingerprint = ?", {Print}).at(0).at(0));
}

// The same scheme as MachineId with the program version as the key: the newest agreeing build is
// completed with the compiler, settings or executable hash it lacked. A different known value in
// one of them makes a separate build.
std::int64_t BuildId(IDatabase& Db, const TBuildFacts& F) {
  const std::vector<std::string> Given = {F.Compiler, F.Settings, F.ExecutableHash};
  const std::vector<TSqlRow> Rows = Db.Query(
      "SELECT id, compiler, compiler_settings, executable_hash FROM build WHERE program_version = "
      "? "
      "ORDER BY id DESC",
      {F.ProgramVersion});
  for (const TSqlRow& Row : Rows) {
    const TCompletable Fields{{AsText(Row[1]), AsText(Row[2]), AsText(Row[3])}, Given};
    if (!Fields.Agrees()) continue;
    const std::vector<std::string> Merged = Fields.Merged();
    if (Merged == Fields.Stored) return AsInt(Row[0]);
    const std::string Print = Sha256Hex(Joined(F.ProgramVersion, Merged));
    const std::vector<TSqlRow> Same =
        Db.Query("SELECT id FROM build WHERE fingerprint = ?", {Print});
    // The completed facts already have a row of their own, so that one is the build, and updating
    // this one would repeat its fingerprint.
    if (!Same.empty()) return AsInt(Same[0][0]);
    Db.Execute(
        "UPDATE build SET compiler = ?, compiler_settings = ?, executable_hash = ?, "
        "fingerprint = ? WHERE id = ?",
        {Merged[0], Merged[1], Merged[2], Print, AsInt(Row[0])});
    return AsInt(Row[0]);
  }
  const std::string Print = Sha256Hex(Joined(F.ProgramVersion, Given));
  Db.Execute(
      "INSERT INTO build (fingerprint, program_version, compiler, compiler_settings, "
      "executable_hash) VALUES (?, ?, ?, ?, ?) ON CONFLICT (fingerprint) DO NOTHING",
      {Print, F.ProgramVersion, F.Compiler, F.Settings, F.ExecutableHash});
  return AsInt(Db.Query("SELECT id FROM build WHERE fingerprint = ?", {Print}).at(0).at(0));
}

// Ids known from committed transactions, and those of this one.
struct TSubjectIds {
  // A reference to the importer's own map, which must stay alive and unchanged while this is in
  // use. New ids go to Added instead, because a rollback would take their rows away.
  const std::map<std::string, std::int64_t>& Known;
  std::map<std::string, std::int64_t> Added;
};

// Looks in both maps before asking the database, so a subject met in many runs costs its
// statements once. An insert that meets an existing identity does nothing, and the query after it
// finds the id in either case.
std::int64_t SubjectId(IDatabase& Db, const TSubjectKey& Key, TSubjectIds& Ids) {
  const std::string Identity = Key.Identity();
  const std::array<const std::map<std::string, std::int64_t>*, 2> Maps = {&Ids.Known, &Ids.Added};
  for (const auto* Map : Maps) {
    const auto Found = Map->find(Identity);
    if (Found != Map->end()) return Found->second;
  }
  Db.Execute(
      "INSERT INTO subject (identity, name, kind, align_digit, entry_offset_mod64, "
      "loop_head_mod64) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (identity) DO NOTHING",
      {Identity, Key.Name, Key.Kind,
       Key.Digit ? TSqlValue(std::string(1, *Key.Digit)) : TSqlValue(), Opt(Key.EntryOffset),
       Opt(Key.LoopHead)});
  const std::int64_t Id =
      AsInt(Db.Query("SELECT id FROM subject WHERE identity = ?", {Identity}).at(0).at(0));
  Ids.Added.emplace(Identity, Id);
  return Id;
}

// "INSERT INTO Table (Columns) VALUES (?, ...), ..." for Rows rows of Width values.
std::string BatchInsert(const std::string& Head, int Width, std::size_t Rows) {
  // With Width 2 and Rows 2 the text ends in "VALUES (?, ?), (?, ?)". Rows must be at least 1, or
  // nothing follows VALUES.
  std::string Row = "(";
  for (int I = 0; I < Width; ++I) Row += I == 0 ? "?" : ", ?";
  Row += ')';
  std::string Sql = Head + " VALUES ";
  for (std::size_t I = 0; I < Rows; ++I) Sql += (I == 0 ? "" : ", ") + Row;
  return Sql;
}

// Writes the rows in statements of up to 200. Append must add exactly Width values per row, in the
// column order of Head, or the placeholders and parameters no longer match. Empty Rows executes
// nothing.
template <typename TRow, typename TAppend>
void InsertInBatches(IDatabase& Db, const std::string& Head, int Width,
                     const std::vector<TRow>& Rows, TAppend Append) {
  constexpr std::size_t Batch = 200;
  // Statement texts by row count, so equal batches reuse one: 450 rows run as 200, 200 and 50 with
  // two texts built.
  std::map<std::size_t, std::string> Texts;
  TSqlParams Params;
  for (std::size_t Start = 0; Start < Rows.size(); Start += Batch) {
    const std::size_t Count = std::min(Batch, Rows.size() - Start);
    Params.clear();
    for (std::size_t I = Start; I < Start + Count; ++I) Append(Params, Rows[I]);
    auto Found = Texts.find(Count);
    if (Found == Texts.end()) Found = Texts.emplace(Count, BatchInsert(Head, Width, Count)).first;
    Db.Execute(Found->second, Params);
  }
}

// Stores the run; false when a run of the same source is already stored.
bool StoreRun(IDatabase& Db, const TRunData& Run, TSubjectIds& Ids) {
  // Machine and build come before the duplicate check because the run's row refers to them.
  // Importing a known source again can therefore still complete their fields or change the
  // machine's tag.
  const std::int64_t Machine = MachineId(Db, Run.Machine);
  const std::int64_t Build = BuildId(Db, Run.Build);
  const std::vector<TSqlRow> Added = Db.Query(
      "INSERT INTO run (kind, date_text, date_sort, machine_id, build_id, source_hash, "
      "source_name, allowed_processors, imported_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON "
      "CONFLICT (source_hash) DO NOTHING RETURNING id",
      {Run.Kind, Run.DateText, Run.DateSort ? TSqlValue(*Run.DateSort) : TSqlValue(), Machine,
       Build, Run.SourceHash, Run.SourceName, Opt(Run.AllowedProcessors), ImportTime()});
  // On a conflict RETURNING yields no row, so an empty answer means the source is already stored.
  // Leaving here keeps its results from being inserted a second time.
  if (Added.empty()) return false;
  const std::int64_t RunId = AsInt(Added[0][0]);
  // Database ids in the order of Run.Subjects. The result and sample rows carry positions in that
  // list, which are turned into ids through this vector.
  std::vector<std::int64_t> Subjects;
  Subjects.reserve(Run.Subjects.size());
  for (const TSubjectKey& Key : Run.Subjects) Subjects.push_back(SubjectId(Db, Key, Ids));
  InsertInBatches(Db,
                  "INSERT INTO result (run_id, subject_id, sub_benchmark, metric, value, "
                  "interval_low, interval_high, sample_count, note)",
                  9, Run.Results, [&](TSqlParams& P, const TResultRow& R) {
                    P.insert(P.end(), {RunId, Subjects[R.Subject], std::int64_t{R.SubBench},
                                       R.Metric, Opt(R.Value), Opt(R.Low), Opt(R.High),
                                       Opt(R.Count), R.Note.empty() ? TSqlValue() : R.Note});
                  });
  InsertInBatches(Db,
                  "INSERT INTO packed_series (run_id, subject_id, sub_benchmark, rounds, samples)",
                  5, Run.Samples, [&](TSqlParams& P, const TSeriesRow& S) {
                    P.insert(P.end(), {RunId, Subjects[S.Subject], std::int64_t{S.SubBench},
                                       S.Rounds, TSqlBytes{S.Samples}});
                  });
  if (!Run.PreciseContext.empty()) {
    json Stored = Run.PreciseSubjects;
    // A position holds within this run's list alone, so the stored JSON gets the database id in
    // its place. at() throws on a missing key or a position outside the list instead of storing a
    // wrong subject.
    for (json& Subject : Stored) {
      Subject["subject_id"] = Subjects.at(Subject.at("position").get<std::size_t>());
      Subject.erase("position");
    }
    // The context deflated; its text column stays empty.
    Db.Execute(
        "INSERT INTO precise_context (run_id, context, subjects, packed_context) VALUES (?, ?, ?, "
        "?)",
        {RunId, std::string(), Stored.dump(), TSqlBytes{Run.PreciseContext}});
  }
  if (!Run.Workload.empty()) {
    Db.Execute("INSERT INTO run_workload (run_id, workload) VALUES (?, ?)", {RunId, Run.Workload});
  }
  return true;
}

// A failed measurement has no figure, so its number is withheld and a leftover value cannot pass
// for a time.
TSqlValue Figure(bool Failed, double Value) {
  return Failed ? TSqlValue() : TSqlValue(Value);
}

// Stores the scan; false when a scan of the same source is already stored.
bool StoreScan(IDatabase& Db, const TScanData& Data, TSubjectIds& Ids) {
  const TScanRun& Scan = Data.Scan;
  const std::int64_t Machine = MachineId(Db, Data.Machine);
  const std::int64_t Build = BuildId(Db, Data.Build);
  // Resolved before the scan's row, unlike in StoreRun, because that row stores the id list itself
  // as JSON. The keys are made without entry offset and loop head.
  std::vector<std::int64_t> Subjects;
  Subjects.reserve(Scan.Subjects.size());
  for (const TPreciseSubject& S : Scan.Subjects) {
    Subjects.push_back(SubjectId(Db, {S.Name, SubjectKindName(S.Kind), S.AlignDigit, {}, {}}, Ids));
  }
  const std::vector<TSqlRow> Added = Db.Query(
      "INSERT INTO scan (date_text, date_sort, machine_id, build_id, source_hash, source_name, "
      "imported_at, context, grid, subjects) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT "
      "(source_hash) DO NOTHING RETURNING id",
      {Data.DateText, Data.DateSort ? TSqlValue(*Data.DateSort) : TSqlValue(), Machine, Build,
       Data.SourceHash, Data.SourceName, ImportTime(), Data.Context, Data.Grid,
       json(Subjects).dump()});
  if (Added.empty()) return false;
  const std::int64_t ScanId = AsInt(Added[0][0]);
  // InsertInBatches hands Append just the row, so the rows here are the indices 0, 1, 2 and so on.
  // The lambda then has both the point_index to store and the way to the point.
  std::vector<std::int64_t> Points(Scan.Points.size());
  for (std::size_t P = 0; P < Points.size(); ++P) Points[P] = static_cast<std::int64_t>(P);
  InsertInBatches(
      Db,
      "INSERT INTO scan_point (scan_id, point_index, s_length, substr_length, "
      "match_place, match_case, seed, workload, rounds, seconds, stop_reason, "
      "winner_id)",
      12, Points, [&](TSqlParams& Params, std::int64_t P) {
        const TScanPointResult& R = Scan.Points[static_cast<std::size_t>(P)];
        // The twelve values follow the column list above. The seed goes in as decimal text, and a
        // negative Winner, meaning no winner, leaves winner_id without a value.
        Params.insert(
            Params.end(),
            {ScanId, P, std::int64_t{R.Point.SLength}, std::int64_t{R.Point.SubStrLength},
             std::string(MatchPlaceName(R.Point.Place)), std::string(MatchCaseName(R.Point.Case)),
             std::to_string(R.Point.Seed), WorkloadIdentityToJson(R.Workload).dump(),
             std::int64_t{R.Rounds}, R.Seconds, R.StopReason,
             R.Winner >= 0 ? TSqlValue(Subjects[static_cast<std::size_t>(R.Winner)])
                           : TSqlValue()});
      });
  // Every subject's figure at every point, as (point, subject) pairs.
  std::vector<std::pair<std::size_t, std::size_t>> Figures;
  // With two points of three subjects this gives (0,0), (0,1), (0,2), (1,0), (1,1), (1,2). The
  // second number also indexes Subjects, so a point's Figures must be in the order of
  // Scan.Subjects.
  for (std::size_t P = 0; P < Scan.Points.size(); ++P) {
    for (std::size_t K = 0; K < Scan.Points[P].Figures.size(); ++K) Figures.emplace_back(P, K);
  }
  InsertInBatches(
      Db,
      "INSERT INTO scan_figure (scan_id, point_index, subject_id, failed, error, ns_per_call, "
      "interval_low, interval_high, another_run_low, another_run_high, sample_count)",
      11, Figures, [&](TSqlParams& Params, const std::pair<std::size_t, std::size_t>& At) {
        const TScanFigure& F = Scan.Points[At.first].Figures[At.second];
        // The interval for another run is optional even for a subject that succeeded, so its two
        // columns are decided apart from the other figures.
        const bool Another = !F.Failed && F.AnotherRun.has_value();
        Params.insert(Params.end(),
                      {ScanId, static_cast<std::int64_t>(At.first), Subjects[At.second],
                       std::int64_t{F.Failed ? 1 : 0}, F.Failed ? TSqlValue(F.Error) : TSqlValue(),
                       Figure(F.Failed, F.NsPerCall), Figure(F.Failed, F.Interval.Low),
                       Figure(F.Failed, F.Interval.High),
                       Another ? TSqlValue(F.AnotherRun->Low) : TSqlValue(),
                       Another ? TSqlValue(F.AnotherRun->High) : TSqlValue(),
                       F.Failed ? TSqlValue() : TSqlValue(std::int64_t{F.Samples})});
      });
  return true;
}

}  // namespace

// Takes the processor's description apart by its landmarks: " MHz" splits off the clock and the
// counts after it, ", type " marks the vendor and the family, model and stepping. Facts whose
// landmark is absent stay unset, and the tag is made from what was found.
TMachineFacts MachineFactsOf(const std::string& Processor, const std::string& OperatingSystem,
                             const std::string& InstructionSets) {
  TMachineFacts F;
  F.Processor = Processor;
  F.OperatingSystem = OperatingSystem;
  F.InstructionSets = InstructionSets;
  const std::size_t Mhz = Processor.find(" MHz");
  std::string Ident = Processor;
  if (Mhz != std::string::npos) {
    // Searches for a comma with a space, so a decimal comma does not count: in "X, 3593,3 MHz" the
    // clock text is "3593,3", which the loop below turns into "3593.3".
    const std::size_t Comma = Processor.rfind(", ", Mhz);
    const std::size_t From = Comma == std::string::npos ? 0 : Comma + 2;
    std::string Clock = Processor.substr(From, Mhz - From);
    for (char& C : Clock) C = C == ',' ? '.' : C;
    char* End = nullptr;
    const double Value = std::strtod(Clock.c_str(), &End);
    // strtod leaves End at the start when it read no number; the clock then stays unset instead of
    // becoming 0.
    if (End != Clock.c_str()) F.ClockMhz = Value;
    Ident = Processor.substr(0, Comma == std::string::npos ? 0 : Comma);
    const std::string Counts = Processor.substr(Mhz);
    F.LogicalCpus = CountBefore(Counts, "logical CPUs");
    F.Cores = CountBefore(Counts, "CPU cores");
    F.Packages = CountBefore(Counts, "physical CPUs");
  }
  const std::size_t Type = Ident.find(", type ");
  if (Type != std::string::npos) {
    // The vendor stands between the last " (" before the type and the type itself: "(GenuineIntel,
    // type 0" gives "GenuineIntel". Without a bracket it is taken from the start.
    const std::size_t Open = Ident.rfind(" (", Type);
    const std::size_t From = Open == std::string::npos ? 0 : Open + 2;
    F.Vendor = Ident.substr(From, Type - From);
    unsigned T = 0;
    unsigned Fam = 0;
    unsigned Mod = 0;
    unsigned Step = 0;
    // The numbers are read as hexadecimal, so family 19 is stored as 25. All four must read, or
    // none is kept.
    if (std::sscanf(Ident.c_str() + Type, ", type %x, family %x, model %x, stepping %x", &T, &Fam,
                    &Mod, &Step) == 4) {
      F.Family = static_cast<int>(Fam);
      F.Model = static_cast<int>(Mod);
      F.Stepping = static_cast<int>(Step);
    }
  }
  // The first word of the instruction sets names the vendor in the tag; where that text is empty
  // the processor's vendor string decides.
  std::string VendorWord = InstructionSets.substr(0, InstructionSets.find(' '));
  if (VendorWord.empty()) {
    VendorWord = F.Vendor == "GenuineIntel"   ? "Intel"
                 : F.Vendor == "AuthenticAMD" ? "AMD"
                 : F.Vendor.empty()           ? "Unknown"
                                              : F.Vendor;
  }
  // Family 25 and model 33 with the word AMD give "AMD_F25_M33". Unknown numbers show as dashes,
  // as in "Unknown_F-_M-".
  F.Tag = VendorWord + "_F" + OptText(F.Family) + "_M" + OptText(F.Model);
  return F;
}

// Matches the file name without its directories as a whole, and returns what stands between the
// kind and ".txt": an ending of "_Benchmark_Lab_PC.txt" gives "Lab_PC". Another form of name gives
// an empty text, meaning no tag.
std::string TagOfResultFileName(const std::string& Path) {
  static const std::regex Pattern(R"(SkaviX_[0-9.]+_(Validation|Benchmark)_(.+)\.txt)");
  const std::string Base =
      Path.substr(Path.rfind('/') == std::string::npos ? 0 : Path.rfind('/') + 1);
  std::smatch Match;
  if (!std::regex_match(Base, Match, Pattern)) return {};
  return Match[2];
}

// Lower-case hex, two digits per byte with the high half first, so 0xAF gives "af" and a digest 64
// characters. The stored fingerprints are compared as text, so this form has to stay the same.
std::string Sha256Hex(const std::string& Bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> Digest{};
  unsigned int Length = 0;
  if (EVP_Digest(Bytes.data(), Bytes.size(), Digest.data(), &Length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  static const char Hex[] = "0123456789abcdef";
  std::string Out;
  for (unsigned int I = 0; I < Length; ++I) {
    Out += Hex[Digest.at(I) >> 4U];
    Out += Hex[Digest.at(I) & 0xFU];
  }
  return Out;
}

TImportCount TImporter::ImportText(const std::string& Text, const std::string& Name,
                                   const std::string& Tag) {
  // A JSON document is read and checked whole before the write lock is
  // taken. A results file is read one block at a time inside the
  // transaction, each block's run stored as it is read, so that the memory
  // holds the file's text and one block; a line that does not read rolls
  // the transaction back, so the file stores nothing.
  const std::size_t First = Text.find_first_not_of(" \t\r\n");
  const bool Json = First != std::string::npos && Text[First] == '{';
  std::vector<TRunData> Runs;
  std::optional<TScanData> Scan;
  if (Json) Runs = RunsOfJson(Text, Name, Scan);
  const std::string FileTag = TagOfResultFileName(Name);
  TImportCount Count;
  // Holds a reference to KnownSubjects, which therefore must not change before the merge at the
  // end.
  TSubjectIds Ids{KnownSubjects, {}};
  TTransaction Transaction(Database);
  // Shared by both formats. A Tag given by the caller overrides the one read and is marked as if
  // from a file name, which lets MachineId replace the tag already stored.
  const auto Store = [&](TRunData& Run) {
    if (!Tag.empty()) {
      Run.Machine.Tag = Tag;
      Run.Machine.TagFromFileName = true;
    }
    if (StoreRun(Database, Run, Ids)) {
      ++Count.RunsAdded;
    } else {
      ++Count.RunsPresent;
    }
  };
  for (TRunData& Run : Runs) Store(Run);
  // A scan found in the JSON has tables of its own but counts with the runs in the result.
  if (Scan) {
    if (!Tag.empty()) {
      Scan->Machine.Tag = Tag;
      Scan->Machine.TagFromFileName = true;
    }
    if (StoreScan(Database, *Scan, Ids)) {
      ++Count.RunsAdded;
    } else {
      ++Count.RunsPresent;
    }
  }
  if (!Json) {
    ForEachBlockOfResultsFile(Text, Name, [&](TResultFileBlock&& Block) {
      TRunData Run = RunOfBlock(Block, Name, FileTag);
      Store(Run);
    });
  }
  Transaction.Commit();
  // After the commit, and not before: an exception earlier skips this line, and the next import
  // looks the subjects up again.
  KnownSubjects.merge(Ids.Added);
  return Count;
}

TImportCount TImporter::ImportFile(const std::string& Path) {
  // Only a plain file, and no larger than a reader takes: a FIFO or a device
  // is refused before anything is read, so nothing waits or fills the memory.
  std::string Text;
  try {
    Text = ReadPlainFile(Path, MaxDocumentBytes);
  } catch (const EFileError& Error) {
    // Callers get a refused or unreadable file as the import's own error type, with the reader's
    // message kept.
    throw EImportError(Error.what());
  }
  // The path serves as the name, from which the tag of a results file is read.
  return ImportText(Text, Path);
}

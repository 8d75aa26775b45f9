/*
 * Turns rows of the results database into plain structs and narrows lists of runs or scans by a
 * textual choice. Runs and scans share one struct and one ordering, so the filter, the sort and
 * the search for the latest serve both. Columns are read by position: a change to a SELECT list
 * has to be matched by the indexes in the loop below it. Choosing loads the complete list first
 * and then filters it in memory, part by part.
 */
#include "database/Catalogue.h"

#include <algorithm>
#include <cstdio>

std::vector<TStoredMachine> StoredMachines(IDatabase& Database) {
  std::vector<TStoredMachine> Machines;
  for (const TSqlRow& R : Database.Query(
           "SELECT m.id, m.tag, m.vendor, m.processor, m.family, m.model, m.stepping, "
           "m.clock_mhz, m.logical_cpus, m.cores, m.packages, m.operating_system, "
           "m.instruction_sets, (SELECT COUNT(*) FROM run r WHERE r.machine_id = m.id) + (SELECT "
           "COUNT(*) FROM scan s WHERE s.machine_id = m.id) FROM "
           "machine m ORDER BY m.tag, m.id",
           {})) {
    TStoredMachine M;
    M.Id = AsInt(R[0]);
    M.Tag = AsText(R[1]);
    M.Vendor = AsText(R[2]);
    M.Processor = AsText(R[3]);
    M.Family = AsOptionalInt(R[4]);
    M.Model = AsOptionalInt(R[5]);
    M.Stepping = AsOptionalInt(R[6]);
    M.ClockMhz = AsOptionalDouble(R[7]);
    M.LogicalCpus = AsOptionalInt(R[8]);
    M.Cores = AsOptionalInt(R[9]);
    M.Packages = AsOptionalInt(R[10]);
    M.OperatingSystem = AsText(R[11]);
    M.InstructionSets = AsText(R[12]);
    // The last column adds two subqueries, so a machine with 3 runs and 2 scans shows 5 here.
    M.Runs = AsInt(R[13]);
    Machines.push_back(std::move(M));
  }
  return Machines;
}

bool IsLater(const TStoredRun& A, const TStoredRun& B) {
  // Dates are compared as text and only when both are present and differ. With equal dates, ids 7
  // and 5 make 7 the later one.
  if (!A.DateSort.empty() && !B.DateSort.empty() && A.DateSort != B.DateSort) {
    return A.DateSort > B.DateSort;
  }
  return A.Id > B.Id;
}

std::vector<TStoredRun> StoredRuns(IDatabase& Database,
                                   const std::optional<std::string>& MachineTag) {
  const std::string Select =
      "SELECT r.id, r.kind, r.date_text, r.date_sort, r.machine_id, m.tag, r.build_id, "
      "b.program_version, b.compiler, b.compiler_settings, r.source_name, (SELECT COUNT(*) FROM "
      "result x WHERE x.run_id = r.id) FROM run r JOIN machine m ON m.id = r.machine_id JOIN "
      "build b ON b.id = r.build_id";
  // The tag is bound as a parameter, never spliced into the SQL, so quotes in a tag cannot change
  // the query. The inner joins leave out a run whose machine or build row is absent.
  const std::vector<TSqlRow> Rows = MachineTag
                                        ? Database.Query(Select + " WHERE m.tag = ?", {*MachineTag})
                                        : Database.Query(Select, {});
  std::vector<TStoredRun> Runs;
  for (const TSqlRow& R : Rows) {
    TStoredRun Run;
    Run.Id = AsInt(R[0]);
    Run.Kind = AsText(R[1]);
    Run.DateText = AsText(R[2]);
    Run.DateSort = AsText(R[3]);
    Run.MachineId = AsInt(R[4]);
    Run.MachineTag = AsText(R[5]);
    Run.BuildId = AsInt(R[6]);
    Run.ProgramVersion = AsText(R[7]);
    Run.Compiler = AsText(R[8]);
    Run.CompilerSettings = AsText(R[9]);
    Run.SourceName = AsText(R[10]);
    Run.Results = AsInt(R[11]);
    Runs.push_back(std::move(Run));
  }
  // The swapped arguments make the order ascending: the oldest run comes first and the latest
  // last.
  std::ranges::sort(Runs, [](const TStoredRun& A, const TStoredRun& B) { return IsLater(B, A); });
  return Runs;
}

std::vector<TStoredRun> StoredScans(IDatabase& Database,
                                    const std::optional<std::string>& MachineTag) {
  const std::string Select =
      "SELECT s.id, s.date_text, s.date_sort, s.machine_id, m.tag, s.build_id, "
      "b.program_version, b.compiler, b.compiler_settings, s.source_name, (SELECT COUNT(*) FROM "
      "scan_point p WHERE p.scan_id = s.id) FROM scan s JOIN machine m ON m.id = s.machine_id "
      "JOIN build b ON b.id = s.build_id";
  const std::vector<TSqlRow> Rows = MachineTag
                                        ? Database.Query(Select + " WHERE m.tag = ?", {*MachineTag})
                                        : Database.Query(Select, {});
  std::vector<TStoredRun> Scans;
  for (const TSqlRow& R : Rows) {
    TStoredRun Scan;
    Scan.Id = AsInt(R[0]);
    // The scan query selects no kind, so the constant supplies it and every later column sits one
    // index lower than in StoredRuns.
    Scan.Kind = "scan";
    Scan.DateText = AsText(R[1]);
    Scan.DateSort = AsText(R[2]);
    Scan.MachineId = AsInt(R[3]);
    Scan.MachineTag = AsText(R[4]);
    Scan.BuildId = AsInt(R[5]);
    Scan.ProgramVersion = AsText(R[6]);
    Scan.Compiler = AsText(R[7]);
    Scan.CompilerSettings = AsText(R[8]);
    Scan.SourceName = AsText(R[9]);
    Scan.Results = AsInt(R[10]);
    Scans.push_back(std::move(Scan));
  }
  std::ranges::sort(Scans, [](const TStoredRun& A, const TStoredRun& B) { return IsLater(B, A); });
  return Scans;
}

namespace {

// Runs (or scans) kept by Choice, whose own ids IdKey names ("run", "scan").
std::vector<TStoredRun> Chosen(std::vector<TStoredRun> Runs, const std::string& Choice,
                               const std::string& IdKey) {
  const std::string Noun = IdKey == "scan" ? "scans" : "runs";
  std::size_t Start = 0;
  // The test is <= so that an empty last part is still seen: "a," has size 2, the second pass
  // starts at 2, and its empty value raises the error. An empty Choice fails the same way. After
  // the last part Start is size + 1, which ends the loop.
  while (Start <= Choice.size()) {
    std::size_t End = Choice.find(',', Start);
    if (End == std::string::npos) End = Choice.size();
    const std::string Part = Choice.substr(Start, End - Start);
    Start = End + 1;
    // Only the first colon separates key from value, so "machine:lab:2" looks for the tag "lab:2".
    const std::size_t Colon = Part.find(':');
    const std::string Key = Colon == std::string::npos ? "machine" : Part.substr(0, Colon);
    const std::string Value = Colon == std::string::npos ? Part : Part.substr(Colon + 1);
    if (Value.empty()) {
      std::string Text = "an empty choice of ";
      Text.append(Noun).append(" in \"").append(Choice).append("\"");
      throw EDatabaseError(Text, 2);
    }
    // Each part removes what it does not match from what earlier parts left, which is how the
    // commas come to mean "and".
    std::erase_if(Runs, [&](const TStoredRun& Run) {
      if (Key == IdKey) return std::to_string(Run.Id) != Value;
      if (Key == "machine") return Run.MachineTag != Value;
      // A build matches by version text or by its id in decimal, so "build:12" keeps version "12"
      // as well as build 12.
      if (Key == "build")
        return Run.ProgramVersion != Value && std::to_string(Run.BuildId) != Value;
      return true;
    });
    // Tested outside the predicate, so an unknown key is reported even when no runs are left to
    // filter.
    if (Key != IdKey && Key != "machine" && Key != "build") {
      std::string Text = "\"";
      Text.append(Part).append("\": choose ").append(Noun).append(" by ").append(IdKey);
      throw EDatabaseError(Text + ":ID, machine:TAG or build:VERSION", 2);
    }
  }
  if (Runs.empty()) {
    throw EDatabaseError("no stored " + IdKey + " matches \"" + Choice + '"', 2);
  }
  return Runs;
}

}  // namespace

std::vector<TStoredRun> ChooseRuns(IDatabase& Database, const std::string& Choice) {
  return Chosen(StoredRuns(Database, std::nullopt), Choice, "run");
}

std::vector<TStoredRun> ChooseScans(IDatabase& Database, const std::string& Choice) {
  // With "scan" as the id key, "run:5" is refused here as an unknown key.
  return Chosen(StoredScans(Database, std::nullopt), Choice, "scan");
}

std::string BuildName(const TStoredRun& Run) {
  return Run.ProgramVersion + (Run.Compiler.empty() ? "" : ", " + Run.Compiler);
}

std::optional<TStoredRun> LatestOfKind(const std::vector<TStoredRun>& Runs,
                                       const std::string& Kind) {
  std::optional<TStoredRun> Latest;
  for (const TStoredRun& Run : Runs) {
    // The scan through the list makes no use of its order, so Runs may come unsorted.
    if (Run.Kind == Kind && (!Latest || IsLater(Run, *Latest))) Latest = Run;
  }
  return Latest;
}

std::string IsoDateOf(const TStoredRun& Run) {
  std::string Text = Run.DateText;
  int Year = 0;
  int Month = 0;
  int Day = 0;
  char T = 0;
  // All four conversions and the T must succeed; this tells ISO text from other date forms.
  if (std::sscanf(Text.c_str(), "%4d-%2d-%2d%c", &Year, &Month, &Day, &T) == 4 && T == 'T') {
    // In "2024-05-01T10:20:30+0200" the sign is at 19 and 19 + 5 is the size, so a colon goes in
    // at 22 and gives "+02:00". An offset that already has its colon is one longer and stays as it
    // is. Sign > 10 keeps the dashes of the date from being taken for an offset.
    const std::size_t Sign = Text.find_last_of("+-");
    if (Sign != std::string::npos && Sign + 5 == Text.size() && Sign > 10)
      Text.insert(Sign + 3, ":");
    return Text;
  }
  // Nineteen characters are a date, one separator and a time: "2024-05-01 10:20:30" becomes
  // "2024-05-01T10:20:30". With any other length the source's own text is returned unchanged.
  if (Run.DateSort.size() == 19) return Run.DateSort.substr(0, 10) + 'T' + Run.DateSort.substr(11);
  return Text;
}

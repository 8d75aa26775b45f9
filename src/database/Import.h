// Filling the results database: results files (every block with its two
// header lines), the console's benchmark and validation JSON, and the JSON
// of precise, sweep and cost runs. One transaction per file: a file that
// does not read stores nothing; a run already stored (the same source hash)
// is not stored again.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>

#include "database/Database.h"

// A file that cannot be imported; the text is "FILE:LINE: reason" (or
// "FILE: reason" where no line is to blame).
class EImportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a machine's description says, taken apart.
struct TMachineFacts {
  std::string Tag;
  bool TagFromFileName = false;  // a results file's name gave it (else it is derived)
  std::string Vendor;            // "GenuineIntel", "AuthenticAMD", ...
  std::string Processor;         // the whole processor description
  std::optional<int> Family, Model, Stepping;
  std::optional<double> ClockMhz;
  std::optional<int> LogicalCpus, Cores, Packages;
  std::string OperatingSystem;  // empty where the source does not say
  std::string InstructionSets;  // empty where the source does not say
};

// The processor description ("BRAND (VENDOR, type 0, family 19, model 1,
// stepping 1), 2445.0 MHz, 8 logical CPUs, ...") taken apart; the tag is
// derived ("AMD_F25_M1") from the instruction-set text's vendor word,
// family and model, as far as they are known.
TMachineFacts MachineFactsOf(const std::string& Processor, const std::string& OperatingSystem,
                             const std::string& InstructionSets);

// The machine tag of a results file's name ("SkaviX_1.3.1_Benchmark_TAG.txt"),
// empty for any other name.
std::string TagOfResultFileName(const std::string& Path);

// The SHA-256 of Bytes in hexadecimal.
std::string Sha256Hex(const std::string& Bytes);

struct TImportCount {
  int RunsAdded = 0;
  int RunsPresent = 0;  // already stored: nothing added for them
};

class TImporter {
 public:
  explicit TImporter(IDatabase& Db) : Database(Db) {}
  // Reads and stores the file in one transaction; raises EImportError for
  // a file that does not read (nothing of it stored), EDatabaseError.
  TImportCount ImportFile(const std::string& Path);
  // The same for a text already read (Name in messages and in the run).
  // A Tag given is the machine's tag as its results files name it (a job
  // stores its own result with the tag of the machine it runs on).
  TImportCount ImportText(const std::string& Text, const std::string& Name,
                          const std::string& Tag = {});

 private:
  IDatabase& Database;
  // Subjects' ids by identity, from transactions that were committed.
  std::map<std::string, std::int64_t> KnownSubjects;
};

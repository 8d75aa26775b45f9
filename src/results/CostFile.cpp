#include "results/CostFile.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "results/PreciseFile.h"

namespace {

using nlohmann::json;

// Rounded so that the JSON text is the same on every run and every library.
json Rounded(double Value) {
  return std::round(Value * 100.0) / 100.0;
}

json CountsJson(const TCostCounts& C) {
  return json{{"instructions", C.Instructions},
              {"simulated_conditional_branches", C.ConditionalBranches},
              {"simulated_conditional_mispredicts", C.ConditionalMispredicts},
              {"simulated_indirect_branches", C.IndirectBranches},
              {"simulated_indirect_mispredicts", C.IndirectMispredicts},
              {"simulated_l1_data_read_misses", C.L1DataReadMisses},
              {"simulated_l1_data_write_misses", C.L1DataWriteMisses}};
}

json SubBenchJson(const TCostCounts& C, const TCostCounts& Harness, int Calls) {
  return json{
      {"calls_per_pass", Calls},
      {"counts_per_pass", CountsJson(C)},
      {"instructions_per_call", Rounded(PerCall(C.Instructions, Calls))},
      {"net_instructions_per_call", Rounded(NetPerCall(C, Harness, Calls))},
      {"simulated_conditional_branches_per_call", Rounded(PerCall(C.ConditionalBranches, Calls))},
      {"simulated_conditional_mispredicts_per_call",
       Rounded(PerCall(C.ConditionalMispredicts, Calls))},
      {"simulated_l1_data_misses_per_call", Rounded(PerCall(C.L1DataMisses(), Calls))}};
}

const json& Member(const json& Object, const char* Name, const std::string& Where) {
  if (!Object.is_object()) throw ECostFileError(Where + " is not an object");
  const auto Found = Object.find(Name);
  if (Found == Object.end()) throw ECostFileError(Where + ": no field \"" + Name + "\"");
  return *Found;
}

template <typename T>
T Field(const json& Object, const char* Name, const std::string& Where) {
  try {
    return Member(Object, Name, Where).get<T>();
  } catch (const json::exception&) {
    throw ECostFileError(Where + ": field \"" + Name + "\" has the wrong type");
  }
}

TCostCounts CountsFromJson(const json& Sub, const std::string& Where) {
  const json& C = Member(Sub, "counts_per_pass", Where);
  const std::string In = Where + " counts_per_pass";
  return {Field<std::uint64_t>(C, "instructions", In),
          Field<std::uint64_t>(C, "simulated_conditional_branches", In),
          Field<std::uint64_t>(C, "simulated_conditional_mispredicts", In),
          Field<std::uint64_t>(C, "simulated_indirect_branches", In),
          Field<std::uint64_t>(C, "simulated_indirect_mispredicts", In),
          Field<std::uint64_t>(C, "simulated_l1_data_read_misses", In),
          Field<std::uint64_t>(C, "simulated_l1_data_write_misses", In)};
}

const char* SubBenchKey(std::size_t Sub) {
  return Sub == 0 ? "subbench1" : "subbench2";
}

}  // namespace

json CostRunToJson(const TCostRun& Run, json Context) {
  Context["simulator"] = Run.Creator;
  Context["valgrind_options"] = Run.Options;
  Context["counted_passes_per_sub_benchmark"] = 1;
  if (Run.Workload) Context["workload"] = WorkloadIdentityToJson(*Run.Workload);
  json Harness = json::object();
  json Records = json::array();
  const TCostCounts Zero{};
  for (std::size_t Sub = 0; Sub < 2; ++Sub) {
    Harness[SubBenchKey(Sub)] = SubBenchJson(Run.HarnessPerPass[Sub], Zero, Run.CallsPerPass[Sub]);
  }
  for (const TCostRecord& R : Run.Records) {
    const std::optional<int>& Offset = R.Subject.EntryOffsetMod64;
    const std::optional<int>& LoopHead = R.Subject.LoopHeadOffsetMod64;
    json Record{{"name", R.Subject.Name},
                {"kind", SubjectKindName(R.Subject.Kind)},
                {"align", std::string(1, R.Subject.AlignDigit)},
                {"entry_offset_mod64", Offset ? json(*Offset) : json(nullptr)},
                {"loop_head_offset_mod64", LoopHead ? json(*LoopHead) : json(nullptr)}};
    for (std::size_t Sub = 0; Sub < 2; ++Sub) {
      Record[SubBenchKey(Sub)] =
          SubBenchJson(R.PerPass[Sub], Run.HarnessPerPass[Sub], Run.CallsPerPass[Sub]);
    }
    Records.push_back(Record);
  }
  return json{{"schema_version", CostSchemaVersion},
              {"job", "cost"},
              {"context", Context},
              {"harness", Harness},
              {"records", Records}};
}

bool IsCostDocument(const json& Document) {
  return Document.is_object() && Document.contains("job") && Document["job"] == "cost";
}

TCostRun CostRunFromJson(const json& Document) {
  if (!IsCostDocument(Document)) throw ECostFileError("not a cost file of skavix cost");
  const json& Version = Member(Document, "schema_version", "the file");
  if (Version != CostSchemaVersion) {
    throw ECostFileError("a cost file of schema version " + Version.dump() +
                         "; this program reads version " + std::to_string(CostSchemaVersion));
  }
  TCostRun Run;
  const json& Context = Member(Document, "context", "the file");
  Run.Creator = Field<std::string>(Context, "simulator", "context");
  Run.Options = Field<std::vector<std::string>>(Context, "valgrind_options", "context");
  if (const auto Workload = Context.find("workload"); Workload != Context.end()) {
    try {
      Run.Workload = WorkloadIdentityFromJson(*Workload);
    } catch (const EPreciseFileError& Error) {
      throw ECostFileError(std::string("context: ") + Error.what());
    }
  }
  const json& Harness = Member(Document, "harness", "the file");
  for (std::size_t Sub = 0; Sub < 2; ++Sub) {
    const json& H = Member(Harness, SubBenchKey(Sub), "harness");
    Run.CallsPerPass.at(Sub) = Field<int>(H, "calls_per_pass", "harness");
    Run.HarnessPerPass.at(Sub) = CountsFromJson(H, "harness");
  }
  const json& Records = Member(Document, "records", "the file");
  if (!Records.is_array()) throw ECostFileError("the file: field \"records\" is no list");
  for (const json& R : Records) {
    TCostRecord Record;
    const std::string Where = "record " + std::to_string(Run.Records.size() + 1);
    Record.Subject.Name = Field<std::string>(R, "name", Where);
    const std::optional<TSubjectKind> Kind =
        SubjectKindFromName(Field<std::string>(R, "kind", Where));
    if (!Kind) throw ECostFileError(Where + ": unknown kind");
    Record.Subject.Kind = *Kind;
    const std::string Align = Field<std::string>(R, "align", Where);
    if (Align.size() != 1) throw ECostFileError(Where + ": the align digit is one character");
    Record.Subject.AlignDigit = Align[0];
    const json& Offset = Member(R, "entry_offset_mod64", Where);
    if (!Offset.is_null())
      Record.Subject.EntryOffsetMod64 = Field<int>(R, "entry_offset_mod64", Where);
    // Files written before loop heads were known have no such field.
    const auto LoopHead = R.find("loop_head_offset_mod64");
    if (LoopHead != R.end() && LoopHead->is_number_integer()) {
      Record.Subject.LoopHeadOffsetMod64 = LoopHead->get<int>();
    }
    for (std::size_t Sub = 0; Sub < 2; ++Sub) {
      const json& S = Member(R, SubBenchKey(Sub), Where);
      if (Field<int>(S, "calls_per_pass", Where) != Run.CallsPerPass.at(Sub)) {
        throw ECostFileError(Where + ": calls per pass differ from the harness's");
      }
      Record.PerPass.at(Sub) = CountsFromJson(S, Where);
    }
    Run.Records.push_back(std::move(Record));
  }
  return Run;
}

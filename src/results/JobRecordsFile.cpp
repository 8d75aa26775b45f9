/*
 * Turns a job's records into indented JSON text and reads such a document back. Writing passes
 * each entry to a visitor that picks the fields by record type. Reading takes two calls: one
 * parses the text and refuses repeated keys, the other checks the context and each record field by
 * field. Small helpers throw a bare reason, and the functions around them catch it and put the
 * context, record or file name in front. Both directions share the keys and the name functions, so
 * a field changed on one side has to be changed on the other.
 */
#include "results/JobRecordsFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <nlohmann/json.hpp>
#include <set>

#include "sysinfo/SystemInfoUnit.h"

using nlohmann::json;

namespace {

// The document's keys, each spelled here only.
namespace Key {
// Saved documents carry these spellings. After a change an older document seems to lack the field:
// a required one such as "records" is then refused, while an optional one such as "library" is
// read as empty without a message.
constexpr const char* Job = "job";
constexpr const char* Context = "context";
constexpr const char* Records = "records";
constexpr const char* AlignClash = "align_clash";
constexpr const char* Analyses = "analyses";
constexpr const char* RepeatSpread = "repeat_spread";
constexpr const char* AlignmentSpread = "alignment_spread";
constexpr const char* Percent = "percent";
constexpr const char* Names = "names";
constexpr const char* Values = "values";
constexpr const char* Line = "line";
constexpr const char* Name = "name";
constexpr const char* Align = "align";
constexpr const char* Verdict = "verdict";
constexpr const char* FailedCase = "failed_case";
constexpr const char* FailureText = "failure_text";
constexpr const char* SubBench1 = "subbench1";
constexpr const char* SubBench2 = "subbench2";
constexpr const char* Total = "total";
constexpr const char* SubBench1Seconds = "subbench1_run_seconds";
constexpr const char* SubBench2Seconds = "subbench2_run_seconds";
constexpr const char* SubBench1Calls = "subbench1_calls_per_run";
constexpr const char* SubBench2Calls = "subbench2_calls_per_run";
constexpr const char* EntryOffset = "entry_offset_mod64";
constexpr const char* LoopHead = "loop_head_offset_mod64";
constexpr const char* Kind = "kind";
constexpr const char* Available = "available";
constexpr const char* UnavailableReason = "unavailable_reason";
constexpr const char* KeepsContract = "keeps_contract";
constexpr const char* Library = "library";
constexpr const char* FailureReason = "failure_reason";
// The context's.
constexpr const char* ProgramVersion = "program_version";
constexpr const char* Compiler = "compiler";
constexpr const char* CompilerSettings = "compiler_settings";
constexpr const char* Processor = "processor";
constexpr const char* AllowedProcessors = "allowed_processors";
constexpr const char* OperatingSystem = "operating_system";
constexpr const char* InstructionSets = "instruction_sets";
constexpr const char* DateTime = "date_time";
constexpr const char* ExecutableSha256 = "executable_sha256";
}  // namespace Key

// The reader compares these two exactly, case included, so "passed" is refused.
constexpr const char* Passed = "Passed";
constexpr const char* Failed = "Failed";
// More processors than any machine this runs on has.
constexpr int MaxProcessors = 1 << 20;
// A timed run longer than this is no run of the benchmark.
constexpr double LongestRunSeconds = 1e6;
constexpr int MaxFailedCase = 1000;

// An empty text becomes null, and OptionalText turns null or a missing key back into an empty
// text, so a round trip keeps it.
json NullOr(const std::string& Text) {
  return Text.empty() ? json(nullptr) : json(Text);
}

// Offset 0 is a real value and is written as 0; only an absent one gives null.
json NullOr(const std::optional<int>& Value) {
  return Value ? json(*Value) : json(nullptr);
}

// A value as the writer gives it: whole numbers without a fraction.
json NumberOrNull(const std::optional<double>& Value) {
  if (!Value) return nullptr;
  // The cast drops the fraction, so the two sides are equal just for whole values: 12.0 is written
  // as 12, while 12.5 stays 12.5.
  if (*Value == static_cast<double>(static_cast<long long>(*Value))) {
    return static_cast<long long>(*Value);
  }
  return *Value;
}

json FindingToJson(const std::optional<TJobFinding>& Finding) {
  if (!Finding) return nullptr;
  // Names and values are lists of two in the same order: the first value belongs to the first
  // name. A value that is absent is written as null and keeps its place.
  return json{
      {Key::Percent, Finding->Percent},
      {Key::Names, {Finding->FirstName, Finding->SecondName}},
      {Key::Values, {NumberOrNull(Finding->FirstValue), NumberOrNull(Finding->SecondValue)}},
      {Key::Verdict, NullOr(Finding->Verdict)}};
}

std::string Digit(char Align) {
  // A char given to json directly would be stored as a number ('A' as 65); as a text of one
  // character it is what AlignDigitOf expects.
  return std::string(1, Align);
}

// The visitor for std::visit in EntryToJson: the overload chosen by the record's type decides
// which fields are written.
struct TRecordToJson {
  json operator()(const TValidationRecord& R) const {
    json Out{{Key::Name, R.Name},
             {Key::Align, Digit(R.Align)},
             {Key::Verdict, R.Passed ? Passed : Failed}};
    if (!R.Passed) {
      // Case 0 means that no case is known. The key is still written, as null, because for a
      // loaded routine EntryOf takes a missing key to mean that there is no record at all.
      Out[Key::FailedCase] = R.FailedCase == 0 ? json(nullptr) : json(R.FailedCase);
      Out[Key::FailureText] = NullOr(R.FailureText);
    }
    return Out;
  }
  json operator()(const TBenchmarkRecord& R) const {
    // Scores are whole numbers; JSON shows them without a fraction.
    const auto Score = [&R](double Value) {
      // Without the cast 812.0 would be written with its fraction, and WholeOf refuses a number
      // with a fraction when the document is read back.
      return R.Failed ? json(nullptr) : json(static_cast<long long>(Value));
    };
    return json{{Key::Name, R.Name},
                {Key::Align, R.Failed ? json(nullptr) : json(Digit(R.Align))},
                {Key::SubBench1, Score(R.SubBench1)},
                {Key::SubBench2, Score(R.SubBench2)},
                {Key::Total, Score(R.Total)},
                {Key::Verdict, R.Failed ? Failed : Passed},
                {Key::SubBench1Seconds, R.SubBench1Seconds},
                {Key::SubBench2Seconds, R.SubBench2Seconds},
                {Key::SubBench1Calls, R.SubBench1CallsPerRun},
                {Key::SubBench2Calls, R.SubBench2CallsPerRun}};
  }
  json operator()(const TAlignRecord& R) const {
    return json{{Key::Name, R.Name}, {Key::Align, Digit(R.Align)}};
  }
};

json EntryToJson(const TJobRecordEntry& Entry, TJobKind Job) {
  // A report line is written alone, without name, kind or offsets; EntryOf recognises it by the
  // missing name.
  if (Entry.Line) return json{{Key::Line, *Entry.Line}};
  // Each of the three branches assigns Out as a whole, so the fields common to them can be added
  // only afterwards. A loaded routine without a record gets the digit '0' if it has none, since
  // the reader refuses a validation entry without a digit and would take a benchmark entry with a
  // null digit for a failed record.
  json Out;
  if (Entry.Record) {
    Out = std::visit(TRecordToJson{}, *Entry.Record);
    Out[Key::EntryOffset] = NullOr(Entry.EntryOffset);
    Out[Key::LoopHead] = NullOr(Entry.LoopHead);
  } else if (Entry.Source == TRecordSource::Loaded) {
    // A loaded routine that failed its checks or was not timed.
    Out = json{{Key::Name, Entry.Name},
               {Key::Align, Digit(Entry.Align.value_or('0'))},
               {Key::Verdict, Failed}};
    // Null scores together with a digit are what lets EntryOf tell a loaded routine that was not
    // timed from a failed benchmark record, whose digit is null.
    if (Job == TJobKind::Benchmark) {
      for (const char* Score : {Key::SubBench1, Key::SubBench2, Key::Total}) Out[Score] = nullptr;
    }
    Out[Key::EntryOffset] = NullOr(Entry.EntryOffset);
  } else {
    Out = json{{Key::Name, Entry.Name}, {Key::Align, nullptr}};
  }
  Out[Key::Kind] = RecordSourceName(Entry.Source);
  if (Entry.Source == TRecordSource::Baseline) {
    Out[Key::Available] = Entry.Available;
    Out[Key::UnavailableReason] = Entry.Available ? json(nullptr) : json(Entry.UnavailableReason);
    Out[Key::KeepsContract] = Entry.KeepsContract;
  } else if (Entry.Source == TRecordSource::Loaded) {
    Out[Key::Library] = Entry.Library;
    Out[Key::FailureReason] = NullOr(Entry.FailureReason);
  }
  return Out;
}

// ---- reading ----

[[noreturn]] void Refuse(const std::string& Reason) {
  // The reason names neither file nor record; RunContextFromJson and JobRecordsFromJson catch it
  // and add where it happened.
  throw EJobRecordsError(Reason);
}

// Returns a pointer into the document, valid as long as the document is, or nullptr for a missing
// key. A key whose value is null gives a pointer to that null, so callers can tell the two apart.
const json* Find(const json& Object, const char* Name) {
  const auto Found = Object.find(Name);
  return Found == Object.end() ? nullptr : &*Found;
}

// Treats a missing key and a null alike. Code that must tell them apart tests the pointer itself,
// as BoolOf and the check for a refused loaded routine do.
bool IsNull(const json* Value) {
  return Value == nullptr || Value->is_null();
}

// What a text may hold besides printable bytes.
enum class TTextBytes {
  Any,         // a failure text: the candidate's bytes as they are, NUL too
  NoNul,       // a description
  NoControls,  // a name: no control character at all (a report line could not hold it)
};

// A text of at most Limit bytes, with the bytes Allowed.
std::string TextOf(const json& Value, const std::string& What, std::size_t Limit,
                   TTextBytes Allowed = TTextBytes::NoNul) {
  if (!Value.is_string()) Refuse(What + " is not a text");
  const std::string& Text = Value.get_ref<const std::string&>();
  // The limit counts bytes, not characters: a letter that takes two bytes in UTF-8 counts twice.
  if (Text.size() > Limit) {
    Refuse(What + " is longer than " + std::to_string(Limit) + " bytes (" +
           std::to_string(Text.size()) + ")");
  }
  for (const char C : Text) {
    if (C == '\0' && Allowed != TTextBytes::Any) Refuse(What + " holds a NUL");
    // Where char is signed, the bytes of a UTF-8 sequence are negative and would pass for control
    // characters without the cast; with it 0xC3 is 195 and is accepted.
    if (Allowed == TTextBytes::NoControls && static_cast<unsigned char>(C) < 0x20) {
      Refuse(What + " holds a control character");
    }
  }
  return Text;
}

std::string OptionalText(const json& Object, const char* Name,
                         TTextBytes Allowed = TTextBytes::NoNul) {
  const json* Value = Find(Object, Name);
  return IsNull(Value)
             ? std::string()
             : TextOf(*Value, std::string("\"") + Name + '"', MaxRecordTextBytes, Allowed);
}

// A whole number from Low to High.
std::int64_t WholeOf(const json& Value, const std::string& What, std::int64_t Low,
                     std::int64_t High) {
  std::optional<std::int64_t> Number;
  // The library keeps non-negative numbers it parses as unsigned. One above High leaves Number
  // empty and so is refused before a cast could turn it negative. A number with a fraction part,
  // even 5.0, matches neither branch and is refused too.
  if (Value.is_number_unsigned()) {
    const auto U = Value.get<std::uint64_t>();
    if (U <= static_cast<std::uint64_t>(High)) Number = static_cast<std::int64_t>(U);
  } else if (Value.is_number_integer()) {
    Number = Value.get<std::int64_t>();
  }
  if (!Number || *Number < Low || *Number > High) {
    Refuse(What + " is not a whole number from " + std::to_string(Low) + " to " +
           std::to_string(High));
  }
  return *Number;
}

// Missing and null both mean that no offset is known, which has to stay distinct from offset 0.
// The range is that of a remainder modulo 64.
std::optional<int> OptionalOffset(const json& Object, const char* Name) {
  const json* Value = Find(Object, Name);
  if (IsNull(Value)) return std::nullopt;
  return static_cast<int>(WholeOf(*Value, std::string("\"") + Name + '"', 0, 63));
}

bool BoolOf(const json& Object, const char* Name, bool Default) {
  const json* Value = Find(Object, Name);
  // Only a missing key gives the default; a null is refused as a value of the wrong type.
  if (Value == nullptr) return Default;
  if (!Value->is_boolean()) Refuse(std::string("\"") + Name + "\" is not true or false");
  return Value->get<bool>();
}

char AlignDigitOf(const json* Value) {
  if (Value == nullptr || !Value->is_string()) Refuse("has no align digit");
  const std::string& Text = Value->get_ref<const std::string&>();
  // Exactly one character, and capitals only: "A" is taken, "a" and "10" are refused.
  if (Text.size() != 1 ||
      !((Text[0] >= '0' && Text[0] <= '9') || (Text[0] >= 'A' && Text[0] <= 'F'))) {
    Refuse("has no align digit (0 to 9 or A to F)");
  }
  return Text[0];
}

// "YYYY-MM-DDTHH:MM:SS" with a zone "+HHMM" or "-HHMM" (or none).
bool IsStamp(const std::string& Text) {
  // In this pattern d stands for a digit and other characters for themselves. It has 19
  // characters, so a stamp has 19, or 24 with a zone: index 19 must then be a sign and 20 to 23
  // digits, as in "+0000".
  const std::string Form = "dddd-dd-ddTdd:dd:dd";
  if (Text.size() != Form.size() && Text.size() != Form.size() + 5) return false;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const char Want = I < Form.size() ? Form[I] : (I == Form.size() ? '+' : 'd');
    const char C = Text[I];
    const bool Fits = Want == 'd'   ? (C >= '0' && C <= '9')
                      : Want == '+' ? (C == '+' || C == '-')
                                    : C == Want;
    if (!Fits) return false;
  }
  // The loop has proved these places to be digits, so std::stoi cannot throw. Seconds may be 60,
  // which leaves room for a leap second.
  const int Month = std::stoi(Text.substr(5, 2));
  const int Day = std::stoi(Text.substr(8, 2));
  return Month >= 1 && Month <= 12 && Day >= 1 && Day <= 31 &&
         std::stoi(Text.substr(11, 2)) <= 23 && std::stoi(Text.substr(14, 2)) <= 59 &&
         std::stoi(Text.substr(17, 2)) <= 60;
}

std::vector<double> SecondsOf(const json& Object, const char* Name) {
  const json* Value = Find(Object, Name);
  if (IsNull(Value)) return {};
  if (!Value->is_array()) Refuse(std::string("\"") + Name + "\" is not a list of seconds");
  std::vector<double> Seconds;
  for (const json& Item : *Value) {
    // An item that is no number becomes -1 and is refused by the same test as a negative time.
    const double S = Item.is_number() ? Item.get<double>() : -1.0;
    if (!std::isfinite(S) || S < 0.0 || S > LongestRunSeconds) {
      Refuse(std::string("\"") + Name + "\" holds a time that is no run's (0 to 1e6 s)");
    }
    Seconds.push_back(S);
  }
  return Seconds;
}

TRecordSource SourceOf(const json& Object) {
  const json* Value = Find(Object, Key::Kind);
  if (Value == nullptr) return TRecordSource::Candidate;  // files of older builds
  const std::string Kind = TextOf(*Value, "\"kind\"", MaxRecordNameBytes);
  // A new source has to be added to this list as well as to RecordSourceName, or documents holding
  // it are written but refused here.
  for (const TRecordSource Source :
       {TRecordSource::Candidate, TRecordSource::Baseline, TRecordSource::Loaded}) {
    if (Kind == RecordSourceName(Source)) return Source;
  }
  Refuse("has the unknown kind \"" + Kind + "\" (candidate, baseline or loaded)");
}

// "Passed" or "Failed": whether it failed.
bool FailedOf(const json& Object) {
  const json* Value = Find(Object, Key::Verdict);
  if (Value == nullptr || !Value->is_string() || (*Value != Passed && *Value != Failed)) {
    Refuse("has no verdict (Passed or Failed)");
  }
  return *Value == Failed;
}

// Builds one entry in an order that matters: the source first, since it decides which fields are
// expected, then the fields of that source, and last the record by job kind. Several cases return
// early with Record empty. Name has already been checked by the caller, and is empty for a report
// line.
TJobRecordEntry EntryOf(const json& Object, TJobKind Job, const std::string& Name) {
  TJobRecordEntry Entry;
  Entry.Name = Name;
  // An object with both a line and a name is read as a routine, and its line is ignored.
  if (const json* Line = Find(Object, Key::Line);
      Line != nullptr && Find(Object, Key::Name) == nullptr) {
    Entry.Line = TextOf(*Line, "\"line\"", MaxRecordTextBytes);
    return Entry;
  }
  Entry.Source = SourceOf(Object);
  Entry.EntryOffset = OptionalOffset(Object, Key::EntryOffset);
  Entry.LoopHead = OptionalOffset(Object, Key::LoopHead);
  if (Entry.Source == TRecordSource::Baseline) {
    Entry.Available = BoolOf(Object, Key::Available, true);
    Entry.KeepsContract = BoolOf(Object, Key::KeepsContract, true);
    Entry.UnavailableReason = OptionalText(Object, Key::UnavailableReason);
    // An unavailable baseline was not run, so neither a digit nor a verdict is asked of it; the
    // writer gives its digit as null.
    if (!Entry.Available) return Entry;
  } else if (Entry.Source == TRecordSource::Loaded) {
    Entry.Library = OptionalText(Object, Key::Library);
    Entry.FailureReason = OptionalText(Object, Key::FailureReason, TTextBytes::Any);
  }
  const json* Align = Find(Object, Key::Align);
  // An align check has no verdict, so this has to return before FailedOf, which refuses a record
  // without one.
  if (Job == TJobKind::AlignCheck) {
    Entry.Record = TAlignRecord{Entry.Name, AlignDigitOf(Align)};
    return Entry;
  }
  const bool IsFailed = FailedOf(Object);
  // For a loaded routine that failed, a missing case key means that there is no record, while a
  // null one means a record whose case is not known. Testing with IsNull here would merge the two.
  if (Job == TJobKind::Validation) {
    // A loaded routine refused before its checks has no case.
    if (Entry.Source == TRecordSource::Loaded && IsFailed &&
        Find(Object, Key::FailedCase) == nullptr) {
      Entry.Align = AlignDigitOf(Align);
      return Entry;
    }
    TValidationRecord Record;
    Record.Name = Entry.Name;
    Record.Align = AlignDigitOf(Align);
    Record.Passed = !IsFailed;
    const json* Case = Find(Object, Key::FailedCase);
    // Passed records have no such key, and an unknown case is null; both leave the field at its
    // default.
    if (!IsNull(Case))
      Record.FailedCase =
          static_cast<std::int32_t>(WholeOf(*Case, "\"failed_case\"", 1, MaxFailedCase));
    Record.FailureText = OptionalText(Object, Key::FailureText, TTextBytes::Any);
    Entry.Record = Record;
    return Entry;
  }
  TBenchmarkRecord Record;
  Record.Name = Entry.Name;
  const json* Total = Find(Object, Key::Total);
  // A failed benchmark has a null total. With a digit it can only be a loaded routine that was not
  // timed, which stays without a record; with a null digit it becomes a failed record; with a
  // digit from another source it is refused.
  if (IsFailed && IsNull(Total)) {
    // A loaded routine that was not timed keeps its digit.
    if (Entry.Source == TRecordSource::Loaded && !IsNull(Align)) {
      Entry.Align = AlignDigitOf(Align);
      return Entry;
    }
    if (!IsNull(Align)) Refuse("failed, yet has an align digit");
    Record.Failed = true;
  } else {
    Record.Align = AlignDigitOf(Align);
    // A missing score and a null one are both refused, with different messages. The upper bound
    // 2^53 keeps the conversion to double exact.
    const auto Score = [&Object](const char* Name) {
      const json* Value = Find(Object, Name);
      if (Value == nullptr) Refuse(std::string("has no ") + Name);
      return static_cast<double>(WholeOf(*Value, Name, 0, MaxScore));
    };
    Record.SubBench1 = Score(Key::SubBench1);
    Record.SubBench2 = Score(Key::SubBench2);
    Record.Total = Score(Key::Total);
  }
  // Read for failed and timed records alike. A missing or null list gives an empty one, so
  // documents without run times can still be read.
  Record.SubBench1Seconds = SecondsOf(Object, Key::SubBench1Seconds);
  Record.SubBench2Seconds = SecondsOf(Object, Key::SubBench2Seconds);
  // Pairs each key with the field it fills; a missing or null count leaves the field as it was.
  for (const auto& [Name, Calls] : {std::pair{Key::SubBench1Calls, &Record.SubBench1CallsPerRun},
                                    std::pair{Key::SubBench2Calls, &Record.SubBench2CallsPerRun}}) {
    const json* Value = Find(Object, Name);
    if (!IsNull(Value)) *Calls = WholeOf(*Value, std::string("\"") + Name + '"', 0, MaxScore);
  }
  Entry.Record = Record;
  return Entry;
}

}  // namespace

void CheckRoutineName(const std::string& Name) {
  if (Name.empty()) Refuse("its name is empty");
  // Wrapped in a json value just to apply TextOf's checks; the text it returns is not needed.
  static_cast<void>(TextOf(json(Name), "its name", MaxRecordNameBytes, TTextBytes::NoControls));
}

TRunContext ThisRunContext() {
  char Stamp[32] = {};
  const std::time_t Now = std::time(nullptr);
  std::tm Local{};
  localtime_r(&Now, &Local);
  // %z gives a sign and four digits, so the stamp has 24 characters and fits the form that IsStamp
  // accepts. With its closing NUL it takes 25 of the 32 bytes.
  std::strftime(Stamp, sizeof Stamp, "%Y-%m-%dT%H:%M:%S%z", &Local);
  TRunContext Context;
  Context.ProgramVersion = ProgramVersionText();
  Context.Compiler = CompilerNameText();
  Context.CompilerSettings = CompilerSettingsText();
  Context.Processor = ProcessorDescription();
  // The description counts the machine's processors; these are the ones
  // this run could use.
  Context.AllowedProcessors = AllowedProcessorCount();
  Context.OperatingSystem = WindowsVersionText();
  Context.InstructionSets = InstructionSetText();
  Context.DateTime = Stamp;
  return Context;
}

json RunContextToJson(const TRunContext& Context) {
  json Out{{Key::ProgramVersion, Context.ProgramVersion},
           {Key::Compiler, Context.Compiler},
           {Key::CompilerSettings, Context.CompilerSettings},
           {Key::Processor, Context.Processor},
           {Key::OperatingSystem, Context.OperatingSystem},
           {Key::InstructionSets, Context.InstructionSets},
           {Key::DateTime, Context.DateTime}};
  // These two keys are left out when there is no value, whereas the texts above are written even
  // when empty. ThisRunContext does not set the hash, so a context made by it has no such key
  // unless a caller fills it in.
  if (Context.AllowedProcessors) Out[Key::AllowedProcessors] = *Context.AllowedProcessors;
  if (!Context.ExecutableSha256.empty()) Out[Key::ExecutableSha256] = Context.ExecutableSha256;
  return Out;
}

json JobContext() {
  return RunContextToJson(ThisRunContext());
}

TRunContext RunContextFromJson(const json& Object) {
  if (!Object.is_object()) Refuse("\"context\" is not an object");
  TRunContext Context;
  // Errors raised in here gain the prefix "context: ". Each field is optional, so an empty object
  // gives an empty context.
  try {
    Context.ProgramVersion = OptionalText(Object, Key::ProgramVersion);
    Context.Compiler = OptionalText(Object, Key::Compiler);
    Context.CompilerSettings = OptionalText(Object, Key::CompilerSettings);
    Context.Processor = OptionalText(Object, Key::Processor);
    Context.OperatingSystem = OptionalText(Object, Key::OperatingSystem);
    Context.InstructionSets = OptionalText(Object, Key::InstructionSets);
    Context.DateTime = OptionalText(Object, Key::DateTime);
    Context.ExecutableSha256 = OptionalText(Object, Key::ExecutableSha256);
    // An empty date means that none was given and is not checked for its form.
    if (!Context.DateTime.empty() && !IsStamp(Context.DateTime)) {
      Refuse("\"date_time\" is no date of the form 2026-12-22T10:22:05+0000");
    }
    const json* Allowed = Find(Object, Key::AllowedProcessors);
    if (!IsNull(Allowed)) {
      Context.AllowedProcessors =
          static_cast<int>(WholeOf(*Allowed, "\"allowed_processors\"", 1, MaxProcessors));
    }
  } catch (const EJobRecordsError& Error) {
    Refuse(std::string("context: ") + Error.what());
  }
  return Context;
}

json ParseJsonDocument(const std::string& Text, const std::string& FileName) {
  // The keys of each object open at the moment, innermost last (an array
  // holds a place with no keys).
  std::vector<std::set<std::string>> Open;
  std::string Problem;
  // The parser calls this for each event while it reads. Repeated keys have to be caught here,
  // because the finished object holds each key once and no longer shows that there were two.
  const json::parser_callback_t Check = [&Open, &Problem, &FileName](int /*Depth*/,
                                                                     json::parse_event_t Event,
                                                                     json& Parsed) {
    switch (Event) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start:
        // Arrays get a place as well, so that each end event removes the place its own start
        // added. The same key in two objects of one array is therefore no repeat.
        Open.emplace_back();
        break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        if (!Open.empty()) Open.pop_back();
        break;
      case json::parse_event_t::key: {
        const std::string& Name = Parsed.get_ref<const std::string&>();
        if (Name.find('\0') != std::string::npos) Problem = "a key holds a NUL";
        // insert reports false when the key is already in the set of the innermost object:
        // {"a":1,"a":2} is refused, {"a":{"a":1}} is not.
        if (!Open.empty() && !Open.back().insert(Name).second) {
          Problem = "the key \"" + Name.substr(0, MaxRecordNameBytes) + "\" twice in one object";
        }
        break;
      }
      case json::parse_event_t::value:
        break;
    }
    // EJobRecordsError is no json::exception, so it passes both handlers below and reaches the
    // caller with its text unchanged.
    if (!Problem.empty()) throw EJobRecordsError(FileName + ": " + Problem);
    return true;
  };
  try {
    return json::parse(Text, Check);
  } catch (const json::parse_error& Error) {
    const auto End = static_cast<std::ptrdiff_t>(std::min<std::size_t>(Error.byte, Text.size()));
    const auto Line = 1 + std::count(Text.begin(), Text.begin() + End, '\n');
    std::string Why = Error.what();
    // The library starts its messages with a tag such as "[json.exception.parse_error.101] "; what
    // follows the first "] " is kept, and a message without one is kept whole.
    const std::size_t Bracket = Why.find("] ");
    if (Bracket != std::string::npos) Why = Why.substr(Bracket + 2);
    throw EJobRecordsError(FileName + ':' + std::to_string(Line) + ": not valid JSON: " + Why);
  } catch (const json::exception& Error) {
    // A number beyond a double's range (1e999).
    std::string Why = Error.what();
    const std::size_t Bracket = Why.find("] ");
    if (Bracket != std::string::npos) Why = Why.substr(Bracket + 2);
    throw EJobRecordsError(FileName + ": not valid JSON: " + Why);
  }
}

// The writer puts these names in "job" and JobRecordsFromJson compares against them, so a changed
// name makes saved documents unreadable. The empty text after the switch is reached only by a
// value outside the enum.
const char* JobKindName(TJobKind Kind) {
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

const char* RecordSourceName(TRecordSource Source) {
  switch (Source) {
    case TRecordSource::Candidate:
      return "candidate";
    case TRecordSource::Baseline:
      return "baseline";
    case TRecordSource::Loaded:
      return "loaded";
  }
  return "";
}

std::string JobRecordsToText(const TJobRecordsDocument& Document) {
  json Records = json::array();
  for (const TJobRecordEntry& Entry : Document.Records)
    Records.push_back(EntryToJson(Entry, Document.Job));
  json Out{{Key::Job, JobKindName(Document.Job)},
           {Key::Context, RunContextToJson(Document.Context)},
           {Key::Records, Records}};
  // Only an align check has this key; null says that no clash was found, and the reader turns it
  // back into an empty text.
  if (Document.Job == TJobKind::AlignCheck) Out[Key::AlignClash] = NullOr(Document.AlignClash);
  if (Document.Analyses) {
    // The position in the array decides the meaning: 0 is the repeat spread, 1 the alignment
    // spread. One that found nothing is written as null.
    Out[Key::Analyses] = {{Key::RepeatSpread, FindingToJson((*Document.Analyses)[0])},
                          {Key::AlignmentSpread, FindingToJson((*Document.Analyses)[1])}};
  }
  if (const std::optional<THostLoad>& Load = Document.HostLoad) {
    Out["host_load"] = {{"load_average_start", Load->Start},
                        {"load_average_end", Load->End},
                        {Key::AllowedProcessors, Load->AllowedProcessors},
                        {"busy", Load->Busy()},
                        {"busy_rule", HostBusyRule}};
  }
  // A failure text holds the candidate's bytes as they are; bytes that are
  // no UTF-8 show as U+FFFD.
  return Out.dump(2, ' ', false, json::error_handler_t::replace) + '\n';
}

// Looks only for the two keys, not at their values, so a document accepted here can still be
// refused by JobRecordsFromJson.
bool IsJobRecordsDocument(const json& Document) {
  return Document.is_object() && Document.contains(Key::Job) && Document.contains(Key::Records);
}

TJobRecordsDocument JobRecordsFromJson(const json& Document, const std::string& FileName) {
  // Adds the file name in front of a reason. It throws each time, so the code after a check may
  // rely on it, as with Records below.
  const auto Fail = [&FileName](const std::string& Reason) -> void {
    throw EJobRecordsError(FileName + ": " + Reason);
  };
  if (!Document.is_object()) Fail("JSON that is no object");
  const json* Records = Find(Document, Key::Records);
  if (Records == nullptr || !Records->is_array()) Fail("JSON without \"records\"");
  TJobRecordsDocument Out;
  const json* Job = Find(Document, Key::Job);
  // A job that is missing or no text becomes an empty name, which matches no kind and is refused
  // below.
  const std::string JobName = Job != nullptr && Job->is_string() ? Job->get<std::string>() : "";
  bool Known = false;
  for (const TJobKind Kind : {TJobKind::Validation, TJobKind::Benchmark, TJobKind::AlignCheck}) {
    if (JobName == JobKindName(Kind)) {
      Out.Job = Kind;
      Known = true;
    }
  }
  if (!Known)
    Fail("JSON of no job whose records are read (\"job\": validation, benchmark or align-check)");
  try {
    const json* Context = Find(Document, Key::Context);
    // A document without a context is accepted and keeps an empty one; a context that is null is
    // refused as no object.
    if (Context != nullptr) Out.Context = RunContextFromJson(*Context);
    const json* Clash = Find(Document, Key::AlignClash);
    if (!IsNull(Clash)) Out.AlignClash = TextOf(*Clash, "\"align_clash\"", MaxRecordTextBytes);
  } catch (const EJobRecordsError& Error) {
    Fail(Error.what());
  }
  int Number = 0;
  for (const json& Object : *Records) {
    // Records are counted from 1 in messages, and the count includes report lines.
    const std::string Where = "record " + std::to_string(++Number);
    if (!Object.is_object()) Fail(Where + " is no object");
    std::string Name;
    // The name is demanded unless the object has a line and no name, the same rule by which
    // EntryOf recognises a report line.
    if (const json* Value = Find(Object, Key::Name);
        Value != nullptr || Find(Object, Key::Line) == nullptr) {
      if (Value == nullptr || !Value->is_string() || Value->get_ref<const std::string&>().empty()) {
        Fail(Where + " has no name");
      }
      try {
        Name = Value->get<std::string>();
        CheckRoutineName(Name);
      } catch (const EJobRecordsError& Error) {
        Fail(Where + ": " + Error.what());
      }
    }
    // The reason thrown by EntryOf gets its place here: for the second record, "has no verdict
    // (Passed or Failed)" becomes "FILE: record 2 (NAME): has no verdict (Passed or Failed)". The
    // first bad record ends the reading, and no partial document is returned.
    try {
      Out.Records.push_back(EntryOf(Object, Out.Job, Name));
    } catch (const EJobRecordsError& Error) {
      std::string Text = Where;
      Text += " (" + Name + "): ";
      Fail(Text + Error.what());
    }
  }
  return Out;
}

/*
 * Rewrites the help of a finished command tree in place and words the message for an unknown
 * command. ApplyHelpStyle sends each command through StyleCommand, which restyles its options with
 * StyleOption, adds an example and goes on to the commands below it. Value names, defaults and
 * examples come from three tables searched by name. Footers are appended to, so a second pass
 * would repeat the examples. UnknownCommandMessage changes nothing and looks at the first word
 * alone.
 */
#include "cli/HelpTexts.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <set>
#include <string_view>
#include <vector>

#include "reporting/ConsoleTable.h"

namespace {

// The help's descriptions stand right of a column of 30: broken at this
// width, a help line fits 100 columns.
constexpr int DescriptionWidth = 68;

// What an option's value is named in the help, by the option's name.
struct TValueName {
  std::string_view Option;
  std::string_view Value;
};

// Looked up by the option's name as the parser gives it: with its dashes for an option, without
// them for a positional such as A or files.
constexpr TValueName ValueNames[] = {
    {"--filter", "REGEX"},
    {"--output", "FILE"},
    {"--batch", "FILE"},
    {"--workload", "FILE"},
    {"--format", "FORMAT"},
    {"--budget", "SECONDS"},
    {"--target", "PERCENT"},
    {"--threshold", "PERCENT"},
    {"--alpha", "P"},
    {"--candidate", "NAME"},
    {"--relative-to", "NAME"},
    {"--verdicts", "raw|normalised"},
    {"--address-randomisation", "off|on"},
    {"A", "FILE"},
    {"B", "FILE"},
    {"files", "FILE"},
    {"case", "SUBSTR STRING OFFSET"},
    {"shell", "bash"},
};

// The default of an option whose bound value does not show it, by command
// (empty: any) and option.
struct TDefaultText {
  std::string_view Command;
  std::string_view Option;
  std::string_view Text;
};

// The first match wins, so an entry for one command must stand before the entry for any command:
// sweep's --filter finds "every algorithm" before it could reach "every candidate".
constexpr TDefaultText DefaultTexts[] = {
    {"sweep", "--filter", "every algorithm"},
    {"search", "--filter", "every candidate, or only the --candidate ones"},
    {"", "--filter", "every candidate"},
    {"", "--output", "standard output"},
    {"search", "--candidate", "every candidate when neither --candidate nor --filter is given"},
    {"search", "--batch", "the one case on the command line"},
    {"verify", "--budget", "none: a count of cases, --cases"},
    {"", "--workload", "the fixed workload"},
    {"runs", "--machine", "every machine"},
    {"history", "--machine", "every machine"},
    {"history", "--subject", "every subject"},
};

// One example per command, by its name.
struct TExample {
  std::string_view Command;
  std::string_view Text;
};

// A key is a command's name, or name@parent where two commands share a name: "compare@db" is the
// one under db, "compare" the one at the top.
constexpr TExample Examples[] = {
    {"list", "skavix list --offsets"},
    {"validate", "skavix validate --filter '^Skavix_MVR_Pas_19' --format csv"},
    {"benchmark", "skavix benchmark --filter 'Pas_21_a$' --repetitions 3"},
    {"align-check", "skavix align-check --offsets"},
    {"test-case", "skavix test-case --format json --output test-case.json"},
    {"sysinfo", "skavix sysinfo"},
    {"search", "skavix search --filter 'Ref_a|WPN_IA32_1_a' ZZ AZBZZ 1"},
    {"verify", "skavix verify --filter 'Pas_21_a$' --seed 7"},
    {"sweep", "skavix sweep --filter 'Pas_21$' --budget 60 --format json --output sweep.json"},
    {"cost", "skavix cost --filter 'Pas_21_a$|WPN_IA32_1_a' --format json --output cost.json"},
    {"precise", "skavix precise --filter 'Pas_23' --budget 60 --format json --output run.json"},
    {"scan", "skavix scan --baselines --format json --output scan.json"},
    {"compare", "skavix compare before.json after.json"},
    {"db", "skavix db import run.json"},
    {"import", "skavix db import run.json SkaviX_1.3.1_Benchmark_Blended_SSE2_AMD_F25_M1.txt"},
    {"machines", "skavix db machines --format csv"},
    {"runs", "skavix db runs --machine Blended_SSE2_AMD_F25_M1"},
    {"compare@db", "skavix db compare --base run:1 --head run:2"},
    {"report", "skavix db report --output report.html"},
    {"completion", "skavix completion bash > ~/.local/share/bash-completion/completions/skavix"},
    {"check", "skavix db check --base previous --head latest --format markdown"},
    {"history", "skavix db history --machine AMD_F25_M1 --subject Skavix_MVR_Pas_21_a"},
};

// The table goes first, then the parser's type name. Only the start of the type is compared,
// because validators add to it: "INT in [1 - 1024]" still gives "N". An empty result leaves the
// choice to the caller.
std::string_view ValueNameOf(const CLI::Option& Option) {
  const std::string Name = Option.get_name();
  for (const TValueName& Entry : ValueNames) {
    if (Entry.Option == Name) return Entry.Value;
  }
  const std::string Type = Option.get_type_name();
  if (Type.starts_with("INT") || Type.starts_with("UINT")) return "N";
  if (Type.starts_with("FLOAT")) return "NUMBER";
  return {};
}

// An empty result means that the table says nothing; StyleOption then asks the option for its own
// default.
std::string_view DefaultTextOf(std::string_view Command, std::string_view Option) {
  for (const TDefaultText& Entry : DefaultTexts) {
    if ((Entry.Command.empty() || Entry.Command == Command) && Entry.Option == Option) {
      return Entry.Text;
    }
  }
  return {};
}

// The option's help line: its value's name in one style, its default said.
void StyleOption(const std::string& Command, CLI::Option& Option) {
  const std::string Type = Option.get_type_name();
  if (Type.empty()) {  // a flag: off unless given
    std::string Description = Option.get_description();
    // The options it excludes are said in words, after the description (the
    // parser's own "Excludes:" would stand between the name and it).
    const std::set<CLI::Option*> Excluded = Option.get_excludes();
    if (!Excluded.empty()) {
      std::vector<std::string> Names;
      Names.reserve(Excluded.size());
      for (const CLI::Option* Other : Excluded) Names.push_back(Other->get_name());
      // The set is ordered by address, which can differ from run to run; sorting the names keeps
      // the help the same.
      std::ranges::sort(Names);
      std::string Words;
      for (std::size_t I = 0; I < Names.size(); ++I) {
        // The last name is joined by "or", those before it by commas: three names read "--a, --b
        // or --c".
        if (I > 0) Words += I + 1 == Names.size() ? " or " : ", ";
        Words += Names[I];
      }
      Description += " (not with " + Words + ")";
      // A blank, not an empty text: the parser takes an empty one as unset and would print its
      // own.
      Option.option_text(" ");
    }
    Option.description(FitProse(Description, DescriptionWidth, 0));
    return;
  }
  // The validators' own texts (":{console,csv,json}", "INT in [1 - 1024]")
  // make way for the name; the description says what is allowed.
  std::string Value(ValueNameOf(Option));
  // Without a name from the table, what stands before the first colon of the type is kept:
  // "TEXT:{a,b}" gives "TEXT". A type without a colon is kept whole.
  if (Value.empty()) {
    const std::size_t Colon = Type.find(':');
    Value = Type.substr(0, Colon);
  }
  if (Option.get_required()) Value += " (required)";
  Option.option_text(Value);
  std::string Description = Option.get_description();
  const auto Done = [&Option](const std::string& Text) {
    Option.description(FitProse(Text, DescriptionWidth, 0));
  };
  // A description that speaks of its default, such as "... (default 2)", is kept, so that the
  // default is not said twice.
  if (Description.find("default") != std::string::npos) return Done(Description);
  // This reads the bound variable as it is now, which is the default only while nothing has been
  // parsed. The table's text still goes before it.
  Option.capture_default_str();
  std::string Default(DefaultTextOf(Command, Option.get_name()));
  if (Default.empty()) Default = Option.get_default_str();
  // "[]" is how an empty list reads; it would tell the user nothing.
  if (Default.empty() || Default == "[]") return Done(Description);
  // "... (600)" says the default already: it says so in words.
  const std::string Bare = "(" + Default + ")";
  // For a default of 600, "seconds in all (600)" loses its "(600)" and the blank before it, and
  // ends as "seconds in all (default: 600)".
  if (Description.size() >= Bare.size() &&
      Description.compare(Description.size() - Bare.size(), Bare.size(), Bare) == 0) {
    Description.erase(Description.size() - Bare.size());
    while (!Description.empty() && Description.back() == ' ') Description.pop_back();
  }
  Done(Description + " (default: " + Default + ")");
}

// Parent is empty for a command directly under the program, else the name of the command above it.
void StyleCommand(CLI::App& Command, const std::string& Parent) {
  const std::string Name = Command.get_name();
  Command.description(FitProse(Command.get_description(), DescriptionWidth, 0));
  for (CLI::Option* Option : Command.get_options()) StyleOption(Name, *Option);
  const std::string Key = Parent.empty() || Parent == "skavix" ? Name : Name + "@" + Parent;
  for (const TExample& Example : Examples) {
    // A command under db is also found by its plain name, as import is. compare is excepted: the
    // plain entry comes earlier in the table and shows the top-level command, so db compare has to
    // wait for "compare@db".
    if (Example.Command != Key &&
        !(Example.Command == Name && Parent == "db" && Name != "compare")) {
      continue;
    }
    std::string Footer = Command.get_footer();
    if (!Footer.empty()) Footer += "\n\n";
    Command.footer(Footer + "Example:\n  " + std::string(Example.Text) + "\n");
    break;
  }
  // The empty filter asks for all subcommands; without an argument the parser would return only
  // those it has parsed, and here it has parsed none.
  for (CLI::App* Sub : Command.get_subcommands({})) StyleCommand(*Sub, Name);
}

std::string CommandList(const CLI::App& App) {
  std::string List;
  for (const CLI::App* Sub : App.get_subcommands({})) {
    if (Sub->get_group().empty()) continue;  // hidden: started by the program itself
    List += (List.empty() ? "" : ", ") + Sub->get_name();
  }
  return List;
}

}  // namespace

// Starts below the program with an empty Parent, so the keys of these commands are their plain
// names. The program's own footer is replaced, not appended to.
void ApplyHelpStyle(CLI::App& App) {
  for (CLI::App* Sub : App.get_subcommands({})) StyleCommand(*Sub, "");
  App.footer(
      "skavix COMMAND --help describes a command, with an example.\n\nExample:\n  skavix "
      "validate && skavix benchmark\n");
}

std::optional<std::string> UnknownCommandMessage(const CLI::App& App, int Argc, char** Argv) {
  if (Argc < 2) {
    return "skavix: no command given; the commands are " + CommandList(App) +
           " (skavix --help describes them)\n";
  }
  const std::string First = Argv[1];
  // A leading dash means an option, such as --help, which is left to the parser.
  if (First.starts_with("-")) return std::nullopt;
  for (const CLI::App* Sub : App.get_subcommands({})) {
    // The parser's own name check is used, so that this test and the parsing agree. Hidden
    // commands pass it too, though CommandList does not name them.
    if (Sub->check_name(First)) return std::nullopt;
  }
  // The word is cut to 80 characters, so that a long argument cannot swamp the message.
  return "skavix: unknown command \"" + First.substr(0, 80) + "\"; the commands are " +
         CommandList(App) + " (skavix --help describes them)\n";
}

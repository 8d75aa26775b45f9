// skavix completion: the bash completion of skavix, made from the parser's
// own table of commands and options, so it follows every new command and
// option by itself. The package installs its output; `source <(skavix
// completion bash)` gives it to a shell of a build that is not installed.
#include <iostream>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/OptionParser.h"

namespace {

// The words after `skavix` that lead to a command: "" (skavix itself), "db",
// "db import", ...
struct TCompletionPath {
  std::string Path;
  const CLI::App* Command = nullptr;
};

void CollectPaths(const CLI::App& Command, const std::string& Path,
                  std::vector<TCompletionPath>& Paths) {
  Paths.push_back({Path, &Command});
  for (const CLI::App* Sub : Command.get_subcommands({})) {
    if (Sub->get_group().empty()) continue;  // hidden: started by the program itself
    CollectPaths(*Sub, Path.empty() ? Sub->get_name() : Path + " " + Sub->get_name(), Paths);
  }
}

// The values an option takes from a fixed set (its check's "{a,b,c}"), as
// words; empty for an option of any value.
std::string MemberWords(const CLI::Option& Option) {
  const std::string Type = Option.get_type_name();
  const std::size_t Open = Type.find('{');
  const std::size_t Close = Type.find('}', Open);
  if (Open == std::string::npos || Close == std::string::npos) return {};
  std::string Words = Type.substr(Open + 1, Close - Open - 1);
  for (char& Character : Words) {
    if (Character == ',') Character = ' ';
  }
  return Words;
}

std::string NamesOf(const CLI::Option& Option) {
  std::string Names;
  for (const std::string& Name : Option.get_snames()) Names += " -" + Name;
  for (const std::string& Name : Option.get_lnames()) Names += " --" + Name;
  return Names;
}

std::string BashCompletion(const CLI::App& Root) {
  std::vector<TCompletionPath> Paths;
  CollectPaths(Root, "", Paths);
  std::string Commands;
  std::string Words;
  std::string Values;
  for (const TCompletionPath& Entry : Paths) {
    if (!Entry.Path.empty()) Commands += "|\"" + Entry.Path + "\"";
    std::string Options;
    std::string Subcommands;
    bool Positionals = false;
    for (const CLI::Option* Option : Entry.Command->get_options()) {
      if (!Option->nonpositional()) {
        Positionals = true;
        continue;
      }
      Options += NamesOf(*Option);
      if (Option->get_type_name().empty()) continue;  // a flag
      const std::string Members = MemberWords(*Option);
      Values += "    \"" + Entry.Path + "|" + Option->get_name() + "\") ";
      Values += Members.empty()
                    ? "compopt -o default; COMPREPLY=(); return ;;\n"
                    : "COMPREPLY=($(compgen -W \"" + Members + "\" -- \"$cur\")); return ;;\n";
    }
    for (const CLI::App* Sub : Entry.Command->get_subcommands({})) {
      if (!Sub->get_group().empty()) Subcommands += " " + Sub->get_name();
    }
    Words += "    \"" + Entry.Path + "\") options=\"" + Options.substr(Options.empty() ? 0 : 1) +
             "\" commands=\"" + Subcommands.substr(Subcommands.empty() ? 0 : 1) +
             "\" files=" + (Positionals ? "1" : "0") + " ;;\n";
  }
  return "# bash completion of skavix, made by `skavix completion bash` from its commands and\n"
         "# options.\n"
         "_skavix() {\n"
         "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
         "  local path=\"\" next i options commands files\n"
         "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
         "    next=\"${path:+$path }${COMP_WORDS[i]}\"\n"
         "    case \"$next\" in\n"
         "      " +
         Commands.substr(1) +
         ") path=$next ;;\n"
         "    esac\n"
         "  done\n"
         "  case \"$path|$prev\" in\n" +
         Values +
         "  esac\n"
         "  case \"$path\" in\n" +
         Words +
         "  esac\n"
         "  if [[ $cur == -* ]]; then\n"
         "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
         "  elif [[ -n $commands ]]; then\n"
         "    COMPREPLY=($(compgen -W \"$commands\" -- \"$cur\"))\n"
         "  elif [[ $files == 1 ]]; then\n"
         "    compopt -o default\n"
         "    COMPREPLY=()\n"
         "  fi\n"
         "}\n"
         "complete -F _skavix skavix\n";
}

class TCompletionCommand final : public ICommand {
 public:
  CLI::App* Add(CLI::App& App) override {
    Root = &App;
    CLI::App* Command = AddSubcommand(
        App, "completion",
        "print the shell completion of skavix's commands and options (the package installs it)");
    Command->add_option("shell", Shell, "the shell to complete in")->check(CLI::IsMember({"bash"}));
    return Command;
  }

  int Run(char** /*Argv*/) override {
    std::cout << BashCompletion(*Root);
    return ExitOk;
  }

 private:
  const CLI::App* Root = nullptr;
  std::string Shell = "bash";
};

}  // namespace

std::unique_ptr<ICommand> MakeCompletionCommand() {
  return std::make_unique<TCompletionCommand>();
}

/*
 * Turns the word after --format into a TOutputFormat and lets through only the formats the command
 * can write. AddFormatOption sets the default at once and registers a callback, which runs
 * ParseFormat later, during parsing, and stores the result in the caller's variable.
 */
#include "cli/FormatOption.h"

#include <algorithm>

#include "cli/OptionParser.h"

TOutputFormat ParseFormat(const std::string& Name, const std::vector<TOutputFormat>& Accepted,
                          const std::string& Command) {
  for (const TOutputFormat Format : Accepted) {
    if (Name == FormatName(Format)) return Format;
  }
  // Tells a format that this command does not write from a name that is no format at all, so that
  // the message fits the mistake.
  const bool Known = std::ranges::any_of(
      OutputFormats, [&Name](TOutputFormat Format) { return Name == FormatName(Format); });
  const std::string Writes = Command + " writes " + FormatList(Accepted, false);
  throw CLI::ValidationError("--format " + Name,
                             Known ? Writes + ", not " + Name : "no such format; " + Writes);
}

void AddFormatOption(CLI::App& Command, TOutputFormat& Format,
                     const std::vector<TOutputFormat>& Accepted, bool MarkDefault) {
  // Accepted must not be empty, as its first entry is taken without a check.
  Format = Accepted.front();
  // "db machines" for a command of a command.
  std::string Owner = Command.get_name();
  if (const CLI::App* Parent = Command.get_parent();
      Parent != nullptr && Parent->get_parent() != nullptr) {
    Owner = Parent->get_name() + " " + Owner;
  }
  std::string Names;
  for (const TOutputFormat Each : Accepted)
    Names += (Names.empty() ? "" : ",") + std::string(FormatName(Each));
  // The callback outlives this call, so it copies Accepted and Owner; Format is held by reference
  // and must live until parsing is done.
  Command
      .add_option_function<std::string>(
          "--format",
          [&Format, Accepted, Owner](const std::string& Name) {
            Format = ParseFormat(Name, Accepted, Owner);
          },
          FormatList(Accepted, MarkDefault))
      // The parser's own message for a missing value lists the names.
      ->type_name("FORMAT:{" + Names + "}")
      ->default_str(FormatName(Accepted.front()));
}

/*
 * Expands the format table into names and joins those names into prose for help texts.
 */
#include "reporting/OutputFormat.h"

const char* FormatName(TOutputFormat Format) {
  switch (Format) {
#define SKAVIX_FORMAT_NAME(Value, Name) \
  case TOutputFormat::Value:            \
    return Name;
    SKAVIX_OUTPUT_FORMATS(SKAVIX_FORMAT_NAME)
#undef SKAVIX_FORMAT_NAME
  }
  // Reached only by a value outside the enumerators, since the table gives each of them a case.
  return "";
}

std::string FormatList(const std::vector<TOutputFormat>& Formats, bool MarkDefault) {
  std::string Text;
  for (std::size_t I = 0; I < Formats.size(); ++I) {
    if (I > 0) Text += I + 1 == Formats.size() ? " or " : ", ";
    Text += FormatName(Formats[I]);
    if (I == 0 && MarkDefault) Text += " (the default)";
  }
  return Text;
}

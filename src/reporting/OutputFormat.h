// The output formats of skavix's documents: their one type and names, and
// the interface every document's writers sit behind.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

// The formats, in the order a command's help lists them; X(Value, Name).
// A new format is one row here; the build then names every reporter that
// does not yet say what it writes in it (TReporter).
#define SKAVIX_OUTPUT_FORMATS(X) \
  X(Console, "console")          \
  X(Csv, "csv")                  \
  X(Json, "json")                \
  X(Markdown, "markdown")

enum class TOutputFormat {
#define SKAVIX_FORMAT_VALUE(Value, Name) Value,
  SKAVIX_OUTPUT_FORMATS(SKAVIX_FORMAT_VALUE)
#undef SKAVIX_FORMAT_VALUE
};

inline constexpr std::array OutputFormats = {
#define SKAVIX_FORMAT_ENTRY(Value, Name) TOutputFormat::Value,
    SKAVIX_OUTPUT_FORMATS(SKAVIX_FORMAT_ENTRY)
#undef SKAVIX_FORMAT_ENTRY
};

// "console", "csv", ...: the name --format takes.
const char* FormatName(TOutputFormat Format);

// "console (the default), csv or json": Formats for a help text, the first
// marked as the default where MarkDefault.
std::string FormatList(const std::vector<TOutputFormat>& Formats, bool MarkDefault);

// A document written in a format it has no writer for.
class ENoWriter : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The writers of one kind of document (a job's report, a precise run, ...),
// one per format, given in the table's order (console, csv, json,
// markdown); nullptr for a format the document is not written in. A reporter
// that names fewer or more writers than there are formats does not build,
// so a new format is refused until each document says what it writes in it.
template <typename TDocument>
class TReporter {
 public:
  using TWriter = std::string (*)(const TDocument& Document);

  template <std::size_t Count>
  explicit constexpr TReporter(const TWriter (&Given)[Count]) {
    static_assert(Count == OutputFormats.size(),
                  "a reporter names one writer (or nullptr) for every output format");
    for (std::size_t I = 0; I < Count; ++I) Writers[I] = Given[I];
  }

  // The document's writer in Format; null where it is not written in it.
  [[nodiscard]] TWriter Writer(TOutputFormat Format) const {
    return Writers[static_cast<std::size_t>(Format)];
  }

  // The formats with a writer, in the table's order (the default first).
  [[nodiscard]] std::vector<TOutputFormat> Formats() const {
    std::vector<TOutputFormat> Found;
    for (const TOutputFormat Format : OutputFormats) {
      if (Writer(Format) != nullptr) Found.push_back(Format);
    }
    return Found;
  }

  // Document in Format; ENoWriter where it has no writer for it.
  [[nodiscard]] std::string Write(const TDocument& Document, TOutputFormat Format) const {
    const TWriter Found = Writer(Format);
    if (Found == nullptr) {
      throw ENoWriter(std::string("this document is written in no ") + FormatName(Format));
    }
    return Found(Document);
  }

 private:
  std::array<TWriter, OutputFormats.size()> Writers{};
};

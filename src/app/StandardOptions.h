// --help and --version, alike in both Qt programs: added to a parser, and
// answered (printed, exit code 0) before any platform or window starts.
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <optional>

class TStandardOptions {
 public:
  explicit TStandardOptions(QCommandLineParser& Parser);
  // After parsing: the help text or the version printed and exit code 0, or
  // nothing when neither was asked for.
  [[nodiscard]] std::optional<int> Answer(const QCommandLineParser& Parser,
                                          const char* Program) const;

 private:
  QCommandLineOption Help;
  QCommandLineOption Version;
};

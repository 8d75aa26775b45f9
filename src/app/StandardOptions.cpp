/*
 * Construction adds both options to the caller's parser; once that parser has parsed, Answer tests
 * them and returns an exit code, or an empty optional to go on.
 */
#include "app/StandardOptions.h"

#include <QtGlobal>
#include <cstdio>

#include "sysinfo/VersionBanner.h"

TStandardOptions::TStandardOptions(QCommandLineParser& Parser)
    : Help(QStringLiteral("help"), QStringLiteral("Print this help and end.")),
      Version(QStringLiteral("version"),
              QStringLiteral("Print the version and the build, and end.")) {
  Parser.addOptions({Help, Version});
}

std::optional<int> TStandardOptions::Answer(const QCommandLineParser& Parser,
                                            const char* Program) const {
  // Help is tested first, so with both options given only the help text is printed.
  if (Parser.isSet(Help)) {
    std::fputs(qPrintable(Parser.helpText()), stdout);
    return 0;
  }
  if (Parser.isSet(Version)) {
    std::fputs(VersionBanner(Program).c_str(), stdout);
    std::printf("Qt %s\n", qVersion());
    return 0;
  }
  return std::nullopt;
}

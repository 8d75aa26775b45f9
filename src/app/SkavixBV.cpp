// The program entry: the application object, the main window, the message loop.
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "SkavixVersion.h"
#include "app/MainUnit.h"
#include "app/StandardOptions.h"
#include "session/CommandLine.h"

namespace {

bool PlatformGiven(int Argc, char** Argv) {
  if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) return true;
  for (int I = 1; I < Argc; ++I) {
    if (std::string(Argv[I]) == "-platform") return true;
  }
  return false;
}

struct TStartOptions {
  QString ScreenshotFile;
};

// --help, --version and --screenshot FILE. Only words that start with "--"
// (and the screenshot's file) reach the parser: the window's own switches
// (-C, /b, ...) and every other word stay the core's, exactly as they were.
// --help and --version print and end here, before any platform or window
// starts. Returns the exit code when the program is to end.
std::optional<int> ParseOwnOptions(int Argc, char** Argv, TStartOptions& Options) {
  const QCoreApplication Probe(Argc, Argv);  // no platform: no display needed
  QCoreApplication::setApplicationName(QStringLiteral("SkavixBV"));
  const QStringList All = QCoreApplication::arguments();
  QStringList Own{All.value(0)};
  for (qsizetype I = 1; I < All.size(); ++I) {
    if (!All[I].startsWith(QStringLiteral("--"))) continue;
    Own << All[I];
    if (All[I] == QStringLiteral("--screenshot") && I + 1 < All.size()) Own << All[++I];
  }
  QCommandLineParser Parser;
  Parser.setApplicationDescription(QStringLiteral(
      "Skavix B & V: validates and benchmarks the 73 candidates of the Skavix search\n"
      "routine in a window.\n\n"
      "Switches (a - or / and one letter, in either case, in any order):\n"
      "  -C  delete the validation and benchmark results files in the current\n"
      "      directory first\n"
      "  -B  run Benchmark All, append its block to the benchmark results file, end\n"
      "  -V  run Validate All, append its block to the validation results file, end\n"
      "      (B wins when both are given)\n"
      "Any other word leaves the window open. The console program skavix runs the\n"
      "same jobs without a window (skavix --help)."));
  const TStandardOptions Standard(Parser);
  const QCommandLineOption Screenshot(
      QStringLiteral("screenshot"),
      QStringLiteral("Render the started window into FILE (PNG) and end."), QStringLiteral("FILE"));
  Parser.addOption(Screenshot);
  // Unknown options (--B, --bench, ...) are words like any other: ignored.
  Parser.parse(Own);
  if (const std::optional<int> Code = Standard.Answer(Parser, "SkavixBV")) return Code;
  if (Parser.isSet(Screenshot)) {
    Options.ScreenshotFile = Parser.value(Screenshot);
    if (Options.ScreenshotFile.isEmpty()) {
      std::fputs("SkavixBV: --screenshot needs a file name\n", stderr);
      return 2;
    }
  } else if (All.contains(QStringLiteral("--screenshot"))) {
    std::fputs("SkavixBV: --screenshot needs a file name\n", stderr);
    return 2;
  }
  return std::nullopt;
}

}  // namespace

int main(int Argc, char** Argv) {
  TStartOptions Options;
  if (const std::optional<int> Code = ParseOwnOptions(Argc, Argv, Options)) return *Code;

  // With no display to draw on, run on the offscreen platform, so that the
  // unattended jobs still work on servers.
  const bool NoDisplay = qEnvironmentVariableIsEmpty("DISPLAY") &&
                         qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
                         !PlatformGiven(Argc, Argv);
  if (NoDisplay) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication Application(Argc, Argv);
  QApplication::setApplicationName(QStringLiteral("SkavixBV"));
  QApplication::setApplicationVersion(QStringLiteral(SKAVIX_VERSION));

  QStringList Rest = QApplication::arguments().mid(1);
  const qsizetype ScreenshotAt = Rest.indexOf(QStringLiteral("--screenshot"));
  if (ScreenshotAt >= 0) Rest.remove(ScreenshotAt, 2);
  std::vector<std::string> Arguments;
  for (const QString& Argument : Rest) Arguments.push_back(Argument.toStdString());

  // Without a display nobody sees a window that stays open: say so, then
  // behave as the switches say.
  if (NoDisplay && Options.ScreenshotFile.isEmpty() && !FindCmdLineSwitch(Arguments, 'B') &&
      !FindCmdLineSwitch(Arguments, 'V')) {
    std::fputs(
        "SkavixBV: no display: the window runs offscreen, where nobody sees it, until the "
        "program is ended; the console program is skavix (skavix --help)\n",
        stderr);
  }

  // On the offscreen platform nobody can press OK: an error that would open
  // the error box is written to standard error and ends the program.
  bool Failed = false;
  TMainForm::THandlerErrorHook OffscreenErrors;
  if (QGuiApplication::platformName() == QStringLiteral("offscreen")) {
    OffscreenErrors = [&Failed](const std::string& Text) {
      std::fprintf(stderr, "SkavixBV: %s\n", Text.c_str());
      Failed = true;
      QCoreApplication::exit(1);
    };
  }
  TMainForm MainForm(Arguments, OffscreenErrors);
  if (Failed) return 1;  // start-up failed before the message loop
  MainForm.show();
  if (!Options.ScreenshotFile.isEmpty()) {
    QApplication::processEvents();
    if (!MainForm.grab().save(Options.ScreenshotFile)) {
      std::fprintf(stderr, "SkavixBV: cannot write %s\n", qPrintable(Options.ScreenshotFile));
      return 1;
    }
    return 0;
  }
  return QApplication::exec();
}

// The program entry: the application object, the main window, the message loop.
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstring>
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

// The report's lines on standard output; what became of them, for standard
// error (nothing for an empty report).
std::string WriteReportToStandardOutput(TMainForm& Form) {
  const std::vector<std::string>& Lines = Form.Core().State().Report().Lines();
  if (Lines.empty()) return {};
  for (const std::string& Line : Lines) {
    std::fputs(Line.c_str(), stdout);
    std::fputc('\n', stdout);
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    return std::string("the report could not be written to standard output either: ") +
           std::strerror(errno);
  }
  return "the report's " + std::to_string(Lines.size()) + " lines went to standard output";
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

  // Offscreen (for want of a display or by choice) nobody sees a window that
  // stays open: say so, then behave as the switches say.
  const bool Offscreen = QGuiApplication::platformName() == QStringLiteral("offscreen");
  const bool Unattended = FindCmdLineSwitch(Arguments, 'B') || FindCmdLineSwitch(Arguments, 'V');
  if (Offscreen && Options.ScreenshotFile.isEmpty() && !Unattended) {
    std::fputs(
        "SkavixBV: no display: the window runs offscreen, where nobody sees it, until the "
        "program is ended; the console program is skavix (skavix --help)\n",
        stderr);
  }

  // On the offscreen platform nobody can press OK: an error that would open
  // the error box is written to standard error and ends the program. An
  // unattended job's report goes to standard output first, as the console
  // program's does, so that a block that could not be written loses nothing.
  bool Failed = false;
  TMainForm* Form = nullptr;
  TMainForm::THandlerErrorHook OffscreenErrors;
  if (Offscreen) {
    OffscreenErrors = [&Failed, &Form, Unattended](const std::string& Text) {
      const std::string Note =
          Unattended && Form != nullptr ? WriteReportToStandardOutput(*Form) : std::string();
      std::fprintf(stderr, "SkavixBV: %s\n", Text.c_str());
      if (!Note.empty()) std::fprintf(stderr, "SkavixBV: %s\n", Note.c_str());
      Failed = true;
      QCoreApplication::exit(1);
    };
  }
  TMainForm MainForm(Arguments, OffscreenErrors);
  Form = &MainForm;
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

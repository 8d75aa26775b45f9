// The program entry: the application object, the main window, the message loop.
#include <QApplication>
#include <QGuiApplication>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <string>
#include <vector>

#include "SkavixVersion.h"
#include "app/MainUnit.h"

namespace {

bool PlatformGiven(int Argc, char** Argv) {
  if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) return true;
  for (int I = 1; I < Argc; ++I) {
    if (std::string(Argv[I]) == "-platform") return true;
  }
  return false;
}

}  // namespace

int main(int Argc, char** Argv) {
  // With no display to draw on, run on the offscreen platform, so that the
  // unattended jobs still work on servers.
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      !PlatformGiven(Argc, Argv)) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication Application(Argc, Argv);
  QApplication::setApplicationName(QStringLiteral("SkavixBV"));
  QApplication::setApplicationVersion(QStringLiteral(SKAVIX_VERSION));

  // "--screenshot FILE" renders the started window into FILE and ends.
  QStringList Rest = QApplication::arguments().mid(1);
  QString ScreenshotFile;
  const qsizetype ScreenshotAt = Rest.indexOf(QStringLiteral("--screenshot"));
  if (ScreenshotAt >= 0) {
    if (ScreenshotAt + 1 >= Rest.size()) {
      std::fputs("SkavixBV: --screenshot needs a file name\n", stderr);
      return 2;
    }
    ScreenshotFile = Rest[ScreenshotAt + 1];
    Rest.remove(ScreenshotAt, 2);
  }
  std::vector<std::string> Arguments;
  for (const QString& Argument : Rest) Arguments.push_back(Argument.toStdString());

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
  if (!ScreenshotFile.isEmpty()) {
    QApplication::processEvents();
    if (!MainForm.grab().save(ScreenshotFile)) {
      std::fprintf(stderr, "SkavixBV: cannot write %s\n", qPrintable(ScreenshotFile));
      return 1;
    }
    return 0;
  }
  return QApplication::exec();
}

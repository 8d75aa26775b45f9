/*
 * Prints timed progress lines for a long job, measuring with one clock that the caller can supply.
 * Update holds a line back until the interval has passed and then hands it to Force, which prints
 * it and restarts the interval; Close prints whether or not the progress lines are shown.
 */
#include "reporting/PlainProgress.h"

#include <unistd.h>

#include <utility>

#include "reporting/ConsoleView.h"

// isatty returns 1 only for a terminal, so a failed query counts as no terminal and the lines are
// shown.
TPlainProgress::TPlainProgress(std::string JobName, std::FILE* Stream)
    : TPlainProgress(std::move(JobName), isatty(fileno(Stream)) != 1, Stream,
                     DefaultIntervalSeconds, [] { return TClock::now(); }) {}

// Members are initialised in the order the class declares them: Now must stay ahead of Started,
// which calls it, and Started ahead of LastLine.
TPlainProgress::TPlainProgress(std::string JobName, bool ShowLines, std::FILE* Stream,
                               double IntervalSeconds, TNow Clock)
    : Job(std::move(JobName)),
      Lines(ShowLines),
      Out(Stream),
      Interval(IntervalSeconds),
      Now(std::move(Clock)),
      Started(Now()),
      LastLine(Started) {}

double TPlainProgress::ElapsedSeconds() const {
  return std::chrono::duration<double>(Now() - Started).count();
}

void TPlainProgress::Update(const std::string& Text) {
  if (!Lines) return;
  if (std::chrono::duration<double>(Now() - LastLine).count() < Interval) return;
  Force(Text);
}

void TPlainProgress::Force(const std::string& Text) {
  if (!Lines) return;
  LastLine = Now();
  std::fprintf(Out, "%s: %s, %s\n", Job.c_str(), TConsoleView::Duration(ElapsedSeconds()).c_str(),
               Text.c_str());
  std::fflush(Out);
}

void TPlainProgress::Close(const std::string& Written) {
  // Read once, so that both forms of the time in the line agree.
  const double Seconds = ElapsedSeconds();
  std::fprintf(Out, "%s: done in %s (%.1f s), wrote %s\n", Job.c_str(),
               TConsoleView::Duration(Seconds).c_str(), Seconds, Written.c_str());
  std::fflush(Out);
}

std::string TPlainProgress::WrittenText(const std::string& OutputFile, const std::string& Format) {
  const std::string Kind = Format.empty() || Format == "console" ? "console table" : Format;
  return (OutputFile.empty() ? std::string("standard output") : OutputFile) + " (" + Kind + ")";
}

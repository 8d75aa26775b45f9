/*
 * Shows a running job's progress on one stderr line that is redrawn in place, and turns SIGINT or
 * SIGTERM into an exception. The signal handler only records the signal; the next Repaint throws,
 * so a job stops only where it repaints. Repaint also counts candidates by watching the attached
 * core's index change, starting from the state StartJob or StartCandidate set.
 */
#include "cli/ConsoleView.h"

#include <csignal>
#include <cstdio>
#include <iostream>

#include "core/JobInterrupted.h"
#include "core/Registry.h"

namespace {

// Nothing here resets it, so after one signal every later Repaint throws too.
volatile std::sig_atomic_t Interrupted = 0;

void OnInterrupt(int Signal) {
  Interrupted = Signal;
}

}  // namespace

TConsoleView::TConsoleView(bool ShowErrors, bool ShowProgress)
    : ShowErrorTexts(ShowErrors), ShowProgressLine(ShowProgress) {}

void TConsoleView::CatchInterrupts() {
  struct sigaction Action {};
  Action.sa_handler = &OnInterrupt;
  sigemptyset(&Action.sa_mask);
  sigaction(SIGINT, &Action, nullptr);
  sigaction(SIGTERM, &Action, nullptr);
}

bool TConsoleView::InterruptRequested() {
  return Interrupted != 0;
}

int TConsoleView::InterruptSignal() {
  return Interrupted;
}

// Starting from the current index keeps a repaint before the first selection change from counting
// as a candidate.
void TConsoleView::StartJob(const std::string& Name, int Total) {
  JobName = Name;
  JobTotal = Total;
  CandidatesSeen = 0;
  LastIndex = Observed != nullptr ? Observed->RadioIndex() : -2;
}

void TConsoleView::StartCandidate(int Done) {
  CandidatesSeen = Done;
  LastIndex = -2;  // the next repaint counts as the next candidate's
}

void TConsoleView::EndJob() {
  if (Drawn) std::fputs("\r\033[K", stderr);
  Drawn = false;
}

// The interrupt test comes first, so it works with no core attached.
void TConsoleView::Repaint() {
  if (InterruptRequested()) throw EJobInterrupted();
  if (Observed == nullptr) return;
  if (Observed->RadioIndex() != LastIndex) {
    LastIndex = Observed->RadioIndex();
    ++CandidatesSeen;
  }
  if (ShowProgressLine) DrawProgress();
}

void TConsoleView::DrawProgress() {
  const int Index = Observed->RadioIndex();
  const char* Name = (Index >= 0 && Index < CandidateCount)
                         ? CandidateTable[static_cast<std::size_t>(Index)].Name
                         : "";
  const int Done = CandidatesSeen > JobTotal ? JobTotal : CandidatesSeen;
  // Counts finished candidates, so the current one is left out: 3 of 10 shows 20%. Before the
  // first, Done is 0 and the result -10, printed as 0.
  const int Percent = JobTotal > 0 ? (Done - 1) * 100 / JobTotal : 0;
  std::fprintf(stderr, "\r\033[K%s [%d/%d, %d%%] %s %s", JobName.c_str(), Done, JobTotal,
               Percent < 0 ? 0 : Percent, Name, Observed->StatusText().c_str());
  std::fflush(stderr);
  Drawn = true;
}

void TConsoleView::MessageBox(const std::string& Caption, const std::string& Text) {
  if (Drawn) std::fputs("\r\033[K", stderr);
  Drawn = false;
  std::cerr << Caption << ": " << Text << '\n';
}

void TConsoleView::ShowNotice(const std::string& Text) {
  if (Drawn) std::fputs("\r\033[K", stderr);
  Drawn = false;
  std::cerr << "skavix: " << Text << '\n';
}

#include "reporting/ConsoleView.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string_view>

#include "measurement/Registry.h"
#include "records/JobInterrupted.h"
#include "reporting/CheckedOutput.h"
#include "reporting/ConsoleTable.h"
#include "reporting/ReportExport.h"

namespace {

volatile std::sig_atomic_t Interrupted = 0;

void OnInterrupt(int Signal) {
  Interrupted = Signal;
}

constexpr int InterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The bar is redrawn at most this often.
constexpr auto RedrawInterval = std::chrono::milliseconds(100);
// Wider terminals get no longer a line: it only costs bytes.
constexpr int WidestLine = 120;

int TerminalColumns(std::FILE* Out) {
  winsize Size{};
  if (ioctl(fileno(Out), TIOCGWINSZ, &Size) == 0 && Size.ws_col > 0) return Size.ws_col;
  if (const char* Env = std::getenv("COLUMNS")) {
    const int Value = std::atoi(Env);
    if (Value > 0) return Value;
  }
  return 80;
}

// "ETA 3:10" once a candidate has finished, from the pace so far.
std::string Estimate(int Done, int Total, double Elapsed) {
  if (Done <= 0 || Done >= Total) return {};
  const double Left = Elapsed / Done * (Total - Done);
  return "ETA " + TConsoleView::Duration(Left);
}

}  // namespace

TConsoleView::TConsoleView(bool ShowErrors, TProgressMode ProgressMode, int Width,
                           std::FILE* Stream)
    : ShowErrorTexts(ShowErrors), Mode(ProgressMode), Columns(Width), Out(Stream) {
  if (Columns <= 0 && Mode == TProgressMode::Terminal) Columns = TerminalColumns(Out);
  Columns = std::min(Columns <= 0 ? 80 : Columns, WidestLine);
}

void TConsoleView::CatchInterrupts() {
  struct sigaction Action {};
  Action.sa_handler = &OnInterrupt;
  sigemptyset(&Action.sa_mask);
  for (const int Signal : InterruptSignals) sigaction(Signal, &Action, nullptr);
}

void TConsoleView::ReleaseInterrupts() {
  for (const int Signal : InterruptSignals) std::signal(Signal, SIG_DFL);
}

bool TConsoleView::InterruptRequested() {
  return Interrupted != 0 || StandardOutputClosed();
}

int TConsoleView::InterruptSignal() {
  return Interrupted;
}

std::string TConsoleView::Duration(double Seconds) {
  const long long Whole = Seconds < 0 ? 0 : static_cast<long long>(Seconds);
  char Text[32];
  if (Whole >= 3600) {
    std::snprintf(Text, sizeof Text, "%lld:%02lld:%02lld", Whole / 3600, Whole / 60 % 60,
                  Whole % 60);
  } else {
    std::snprintf(Text, sizeof Text, "%lld:%02lld", Whole / 60, Whole % 60);
  }
  return Text;
}

std::string TConsoleView::ProgressText(const std::string& JobText, int Done, int Total,
                                       const std::string& Candidate, const std::string& Status,
                                       double Elapsed, int Width) {
  const std::size_t Room = Width > 1 ? static_cast<std::size_t>(Width - 1) : 0;
  const std::string Count = JobText + ' ' + std::to_string(Done) + '/' + std::to_string(Total);
  std::string Times = Duration(Elapsed);
  const std::string Eta = Estimate(Done, Total, Elapsed);
  if (!Eta.empty()) Times += ' ' + Eta;
  // The bar takes a quarter of the line, between 10 and 30 cells.
  const int Cells = std::clamp(Width / 4, 10, 30);
  const int Filled = Total > 0 ? std::clamp(Done * Cells / Total, 0, Cells) : 0;
  const std::string Bar = '[' + std::string(static_cast<std::size_t>(Filled), '#') +
                          std::string(static_cast<std::size_t>(Cells - Filled), '.') + ']';
  std::string What = Candidate;
  if (!Status.empty()) What += What.empty() ? Status : ' ' + Status;

  // Count, bar, times, and what runs in the room that is left; whatever
  // does not fit goes, the candidate first, then the bar.
  std::string Fixed = Count + ' ' + Bar + ' ' + Times;
  if (Fixed.size() > Room) Fixed = Count + ' ' + Times;
  if (Fixed.size() >= Room) return Fixed.substr(0, Room);
  const std::size_t Left = Room - Fixed.size() - 1;
  if (What.size() > Left) What.resize(Left);
  return What.empty() ? Fixed : Fixed + ' ' + What;
}

double TConsoleView::ElapsedSeconds() const {
  return std::chrono::duration<double>(TClock::now() - Started).count();
}

void TConsoleView::StartJob(const std::string& Name, int Total, bool Rows) {
  Job = Name;
  JobTotal = Total;
  ShowRows = Rows;
  Started = TClock::now();
  SeenLines.clear();
  ReportCountSeen = 0;
  RowsSeen = 0;
  RowsFailed = 0;
  LastBarKey.clear();
  LastBarName.clear();
  Running = false;
  SubjectKnown = false;
  if (Observed != nullptr) {
    // Lines that were there before the job are not its rows.
    for (const std::string& Line : Observed->State().Report().Lines()) ++SeenLines[Line];
    ReportCountSeen = Observed->State().Report().Count();
  }
  DrawBar(true);
}

void TConsoleView::EndJob() {
  TakeNewRows();
  ClearBar();
  std::fflush(Out);
}

void TConsoleView::WriteLine(const std::string& Text) {
  ClearBar();
  // On a terminal a line too long for it continues, indented, on the next.
  const std::string Shown = Mode == TProgressMode::Terminal ? FitProse(Text, Columns) : Text;
  std::fputs(Shown.c_str(), Out);
  std::fputc('\n', Out);
  std::fflush(Out);
}

void TConsoleView::AddRow(const std::string& Line, bool Failed) {
  ++RowsSeen;
  if (Failed) ++RowsFailed;
  PrintRow(Line);
  DrawBar(true);
}

void TConsoleView::ShowRunning(const std::string& Name, const std::string& Status) {
  if (InterruptRequested()) throw EJobInterrupted();
  Running = true;
  RunningName = Name;
  RunningStatus = Status;
  DrawBar(false);
}

void TConsoleView::Repaint() {
  if (InterruptRequested()) throw EJobInterrupted();
  if (Observed == nullptr || Mode == TProgressMode::None) return;
  SubjectKnown = true;  // the core has selected what it runs
  TakeNewRows();
  DrawBar(false);
}

void TConsoleView::TakeNewRows() {
  if (Observed == nullptr) return;
  const TReport& Report = Observed->State().Report();
  if (Report.Count() == ReportCountSeen) return;
  ReportCountSeen = Report.Count();
  // A line is new when the report holds it more often than was seen.
  std::map<std::string, int> Now;
  for (std::size_t I = 0; I < Report.Lines().size(); ++I) {
    const std::string& Line = Report.Lines()[I];
    if (++Now[Line] <= SeenLines[Line]) continue;
    ++SeenLines[Line];
    ++RowsSeen;
    const std::optional<TResultRecord>& Record = Report.Records()[I];
    if (Record && IsFailure(*Record)) ++RowsFailed;
    PrintRow(Line);
  }
}

void TConsoleView::PrintRow(const std::string& Line) {
  if (!ShowRows || Mode == TProgressMode::None) return;
  const double Elapsed = ElapsedSeconds();
  std::string Head =
      '[' + std::to_string(RowsSeen) + '/' + std::to_string(JobTotal) + ' ' + Duration(Elapsed);
  const std::string Eta = Estimate(RowsSeen, JobTotal, Elapsed);
  if (!Eta.empty()) Head += ", " + Eta;
  WriteLine(Head + "] " + Line);
}

std::string TConsoleView::CurrentName() const {
  const int Index = Observed != nullptr ? Observed->State().RadioIndex() : -1;
  return (Index >= 0 && Index < CandidateCount)
             ? CandidateTable[static_cast<std::size_t>(Index)].Name
             : "";
}

void TConsoleView::DrawBar(bool Force) {
  if (Mode != TProgressMode::Terminal || (Observed == nullptr && !Running)) return;
  const TClock::time_point Now = TClock::now();
  if (!Force && BarShown && Now - LastDraw < RedrawInterval) return;
  const double Elapsed = std::chrono::duration<double>(Now - Started).count();
  // Redrawn only when what it says changes: the count, the candidate or the
  // second shown (the case that runs changes with them).
  // A subject outside the registry (a baseline, a loaded routine) is named
  // by the job that runs it; otherwise the core's selection is what runs.
  const bool Outside = Running || Observed == nullptr;
  const std::string Name = Outside ? RunningName : (SubjectKnown ? CurrentName() : "");
  // A new subject is shown at once, not only at the next redraw.
  Force = Force || Name != LastBarName;
  const std::string Key =
      std::to_string(RowsSeen) + ' ' + Name + ' ' + std::to_string(static_cast<long long>(Elapsed));
  if (!Force && BarShown && Key == LastBarKey) return;
  const std::string Text =
      ProgressText(Job, std::min(RowsSeen, JobTotal), JobTotal, Name,
                   Outside ? RunningStatus : Observed->State().StatusText(), Elapsed, Columns);
  std::fputs(("\r" + Text + "\033[K").c_str(), Out);
  std::fflush(Out);
  BarShown = true;
  LastDraw = Now;
  LastBarKey = Key;
  LastBarName = Name;
  ++RedrawCount;
}

void TConsoleView::ClearBar() {
  if (!BarShown) return;
  std::fputs("\r\033[K", Out);
  BarShown = false;
}

void TConsoleView::MessageBox(const std::string& Caption, const std::string& Text) {
  // A NUL in the text (a failing case's bytes) is shown, not an end.
  std::string Shown;
  for (const char C : Text) Shown += C == '\0' ? std::string("\\0") : std::string(1, C);
  WriteLine(Caption + ": " + Shown);
  DrawBar(true);
}

void TConsoleView::ShowNotice(const std::string& Text) {
  WriteLine("skavix: " + Text);
  DrawBar(true);
}

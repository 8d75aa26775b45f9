/*
 * Samples the load averages around a measurement and judges whether other work competed with it.
 * HostLoadAtStart makes the value, HostLoadAtEnd takes it and replaces its end, and HostLoadText
 * prints it, adding a warning when the host was busy.
 */
#include "measurement/HostLoad.h"

#include <algorithm>
#include <cstdio>

#include "platform/RunConditions.h"

// A start of 2.5 and an end of 4.2 give max(2.5, 3.2) = 3.2.
double THostLoad::OthersLoad() const {
  return std::max(Start[0], End[0] - 1.0);
}

// The comparison is strict: with 4 processors allowed, a load of 3.0 is not busy and 3.2 is.
bool THostLoad::Busy() const {
  return OthersLoad() > AllowedProcessors - 1;
}

THostLoad HostLoadAtStart(int AllowedProcessors) {
  THostLoad Load;
  Load.Start = LoadAverages();
  Load.End = Load.Start;
  Load.AllowedProcessors = AllowedProcessors;
  return Load;
}

THostLoad HostLoadAtEnd(THostLoad Load) {
  Load.End = LoadAverages();
  return Load;
}

std::string HostLoadText(const THostLoad& Load) {
  char Line[200];
  std::snprintf(Line, sizeof Line,
                "host: load average %.2f at the start, %.2f at the end; %d processors allowed\n",
                Load.Start[0], Load.End[0], Load.AllowedProcessors);
  std::string Text = Line;
  if (Load.Busy()) {
    std::snprintf(Line, sizeof Line,
                  "warning: the host was busy: a load of %.2f besides this run, above the %d "
                  "processors it leaves free of the %d allowed (",
                  Load.OthersLoad(), Load.AllowedProcessors - 1, Load.AllowedProcessors);
    Text += std::string(Line) + HostBusyRule +
            "); the scores may be slower and spread more than on a quiet host\n";
  }
  return Text;
}

// When a benchmark calls its host busy: the others' load against the
// processors the run may use.
#include <gtest/gtest.h>

#include "measurement/HostLoad.h"

namespace {

TEST(HostLoad, BusyWhenTheOthersLeaveNoAllowedProcessorFree) {
  struct TCase {
    double Start;
    double End;  // includes the run's own thread
    int Allowed;
    bool Busy;
  };
  const TCase Cases[] = {
      {0.10, 1.05, 2, false},   // a quiet host: the run alone at the end
      {1.00, 2.00, 2, false},   // one other thread, one processor each
      {1.10, 1.20, 2, true},    // more than the one processor left before the run
      {0.20, 2.30, 2, true},    // others came during the run
      {14.0, 15.0, 15, false},  // at the edge: 14 others, one processor for the run
      {52.9, 52.9, 15, true},  {0.00, 0.00, 1, false},  // one processor, nothing else
      {0.50, 0.50, 1, true},
  };
  for (const TCase& Case : Cases) {
    THostLoad Load;
    Load.Start = {Case.Start, 0, 0};
    Load.End = {Case.End, 0, 0};
    Load.AllowedProcessors = Case.Allowed;
    EXPECT_EQ(Load.Busy(), Case.Busy) << Case.Start << " " << Case.End << " " << Case.Allowed;
    const std::string Text = HostLoadText(Load);
    EXPECT_EQ(Text.rfind("host: load average ", 0), 0U) << Text;
    EXPECT_EQ(Text.find("\nwarning: the host was busy: ") != std::string::npos, Case.Busy) << Text;
  }
}

}  // namespace

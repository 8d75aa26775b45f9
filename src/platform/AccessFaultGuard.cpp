#include "platform/AccessFaultGuard.h"

#include <csignal>
#include <cstdio>
#include <mutex>

namespace AccessFaultDetail {
constinit thread_local int ScopeDepth = 0;
std::atomic<bool> HandlerInstalled = false;
}  // namespace AccessFaultDetail

namespace {

struct sigaction PreviousSegv {};
struct sigaction PreviousBus {};
std::once_flag Installed;

void RestorePrevious(int Signal) {
  sigaction(Signal, Signal == SIGSEGV ? &PreviousSegv : &PreviousBus, nullptr);
}

void OnAccessFault(int Signal, siginfo_t* Info, void* /*Context*/) {
  if (AccessFaultDetail::ScopeDepth <= 0) {
    // Not a candidate's fault: the instruction runs again under the old
    // disposition and the program ends as it would have without us.
    RestorePrevious(Signal);
    return;
  }
  char Text[96];
  std::snprintf(Text, sizeof Text, "Access violation at address %p", Info->si_addr);
  // The scope's destructor lowers the depth again as the error unwinds.
  throw EAccessViolation(Text, Signal);
}

void Install() {
  struct sigaction Action {};
  Action.sa_sigaction = &OnAccessFault;
  // SA_NODEFER: the handler leaves by an exception, never by returning, so
  // the signal must not stay blocked for the next fault.
  Action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&Action.sa_mask);
  sigaction(SIGSEGV, &Action, &PreviousSegv);
  sigaction(SIGBUS, &Action, &PreviousBus);
  AccessFaultDetail::HandlerInstalled.store(true, std::memory_order_release);
}

}  // namespace

void AccessFaultDetail::InstallHandler() {
  std::call_once(Installed, Install);
}

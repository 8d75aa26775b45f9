#include "sysinfo/IllegalInstructionGuard.h"

#include <csetjmp>
#include <csignal>

namespace {

// The way back into the guard that is running on this thread, if any.
thread_local sigjmp_buf* GuardExit = nullptr;

struct sigaction PreviousAction {};

void OnIllegalInstruction(int Signal) {
  if (GuardExit != nullptr) siglongjmp(*GuardExit, 1);
  // Not ours (another thread): the instruction runs again under the old
  // disposition and the program ends as it would have without the guard.
  sigaction(Signal, &PreviousAction, nullptr);
}

}  // namespace

bool RunsWithoutIllegalInstruction(void (*Code)()) {
  struct sigaction Action {};
  Action.sa_handler = &OnIllegalInstruction;
  sigemptyset(&Action.sa_mask);
  struct sigaction Previous {};
  if (sigaction(SIGILL, &Action, &Previous) != 0) return false;
  PreviousAction = Previous;
  sigjmp_buf Exit;
  volatile bool Returned = false;
  // The saved signal mask is restored on the way back, so SIGILL is not left
  // blocked after the handler jumps out of it.
  if (sigsetjmp(Exit, 1) == 0) {
    GuardExit = &Exit;
    Code();
    Returned = true;
  }
  GuardExit = nullptr;
  sigaction(SIGILL, &Previous, nullptr);
  return Returned;
}

// Turns an access fault inside a candidate call into an error.
//
// While a TCandidateCallScope lives on this thread, a read or write of
// protected memory (SIGSEGV, SIGBUS) throws EAccessViolation from the
// faulting instruction, so the caller catches it like any other error and
// goes on. A fault anywhere else gets the signal's previous disposition back
// and crashes the program as usual. The code that faults must be compiled
// with -fnon-call-exceptions (the whole build is).
//
// Code in GNU inline assembly is covered too, as long as the asm statement
// sits in a noinline function that owns no object with a destructor (the
// statement has no entry in the exception tables, so such destructors would
// be skipped) and never moves the stack pointer.
#pragma once

#include <atomic>
#include <csignal>
#include <stdexcept>
#include <string>

class EAccessViolation : public std::runtime_error {
 public:
  explicit EAccessViolation(const std::string& Message, int Signal = SIGSEGV)
      : std::runtime_error(Message), FaultSignal(Signal) {}
  // The signal the fault raised (SIGSEGV, SIGBUS).
  [[nodiscard]] int Signal() const { return FaultSignal; }

 private:
  int FaultSignal;
};

namespace AccessFaultDetail {
// Candidate-call scopes open on this thread; the handler acts only above 0.
extern constinit thread_local int ScopeDepth;
extern std::atomic<bool> HandlerInstalled;
// Installs the handler once (thread-safe).
void InstallHandler();
}  // namespace AccessFaultDetail

// Cheap enough to open around every single candidate call.
class TCandidateCallScope {
 public:
  TCandidateCallScope() {
    if (!AccessFaultDetail::HandlerInstalled.load(std::memory_order_acquire)) [[unlikely]] {
      AccessFaultDetail::InstallHandler();
    }
    ++AccessFaultDetail::ScopeDepth;
  }
  ~TCandidateCallScope() { --AccessFaultDetail::ScopeDepth; }
  TCandidateCallScope(const TCandidateCallScope&) = delete;
  TCandidateCallScope& operator=(const TCandidateCallScope&) = delete;
};

// Calls Function(Args...) inside a TCandidateCallScope.
template <typename F, typename... A>
auto GuardedCall(F Function, A... Args) {
  const TCandidateCallScope Scope;
  return Function(Args...);
}

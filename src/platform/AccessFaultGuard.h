// Turns an access fault inside a candidate call into an error.
//
// While a TCandidateCallScope lives on this thread, a read or write of
// protected memory (SIGSEGV, SIGBUS) throws EAccessViolation from the
// faulting instruction, so the caller catches it like any other error and
// goes on. A fault anywhere else gets the signal's previous disposition back
// and crashes the program as usual. The code that faults must be compiled
// with -fnon-call-exceptions (the whole build is).
#pragma once

#include <stdexcept>
#include <string>

class EAccessViolation : public std::runtime_error {
 public:
  explicit EAccessViolation(const std::string& Message) : std::runtime_error(Message) {}
};

class TCandidateCallScope {
 public:
  TCandidateCallScope();
  ~TCandidateCallScope();
  TCandidateCallScope(const TCandidateCallScope&) = delete;
  TCandidateCallScope& operator=(const TCandidateCallScope&) = delete;
};

// Calls Function(Args...) inside a TCandidateCallScope.
template <typename F, typename... A>
auto GuardedCall(F Function, A... Args) {
  const TCandidateCallScope Scope;
  return Function(Args...);
}

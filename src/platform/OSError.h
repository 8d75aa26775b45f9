// The operating-system error: raised when a system call fails, carrying the
// system's error code and text.
#pragma once

#include <stdexcept>
#include <string>

class EOSError : public std::runtime_error {
 public:
  EOSError(int Code, const std::string& Message) : std::runtime_error(Message), ErrorCode(Code) {}
  [[nodiscard]] int Code() const { return ErrorCode; }

 private:
  int ErrorCode;
};

// "System Error.  Code: %d." + line break + the system's text for Code, or
// "A call to an OS function failed" when Code is 0.
std::string SystemErrorMessage(int Code);

// What a signal that ended a process means: "Segmentation fault, signal 11"
// (the system's name for it, "signal" where it has none).
std::string SignalText(int Signal);

[[noreturn]] void RaiseOSError(int Code);
// Raises for the current errno.
[[noreturn]] void RaiseLastOSError();

#include "platform/OSError.h"

#include <cerrno>
#include <cstring>

std::string SystemErrorMessage(int Code) {
  if (Code == 0) return "A call to an OS function failed";
  char Buffer[256] = {};
  // GNU strerror_r returns the text, which may or may not be in Buffer.
  const char* Text = strerror_r(Code, Buffer, sizeof Buffer);
  return "System Error.  Code: " + std::to_string(Code) + ".\n" + Text;
}

std::string SignalText(int Signal) {
  const char* Name = strsignal(Signal);
  return std::string(Name != nullptr ? Name : "signal") + ", signal " + std::to_string(Signal);
}

void RaiseOSError(int Code) {
  throw EOSError(Code, SystemErrorMessage(Code));
}

void RaiseLastOSError() {
  RaiseOSError(errno);
}

/*
 * Writes from the front of a shrinking view: a write that takes 3 of 10 bytes leaves 7 for the
 * next pass.
 */
#include "platform/WholeWrite.h"

#include <unistd.h>

#include <cerrno>

bool WriteAll(int Fd, std::string_view Data) {
  while (!Data.empty()) {
    const ssize_t Written = write(Fd, Data.data(), Data.size());
    if (Written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    Data.remove_prefix(static_cast<std::size_t>(Written));
  }
  return true;
}

/*
 * Finds the running executable's path through the /proc/self/exe link and splits paths at their
 * last slash, by text alone, without looking at the file system.
 */
#include "platform/ProgramFile.h"

#include <unistd.h>

#include <vector>

#include "platform/OSError.h"

std::string ProgramFilePath() {
  std::vector<char> Buffer(256);
  for (;;) {
    const ssize_t Length = readlink("/proc/self/exe", Buffer.data(), Buffer.size());
    if (Length < 0) RaiseLastOSError();
    // readlink truncates silently: a full buffer may hold only part of the path.
    if (static_cast<std::size_t>(Length) < Buffer.size()) {
      return std::string(Buffer.data(), static_cast<std::size_t>(Length));
    }
    // A 300-character path fills 256 bytes, is read again into 512 and fits.
    Buffer.resize(Buffer.size() * 2);
  }
}

std::string ExtractFileDir(const std::string& Path) {
  const std::size_t Slash = Path.rfind('/');
  if (Slash == std::string::npos) return ".";
  // The root keeps its slash: "/tool" gives "/".
  if (Slash == 0) return "/";
  return Path.substr(0, Slash);
}

std::string ExtractFileName(const std::string& Path) {
  const std::size_t Slash = Path.rfind('/');
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

// A list of text lines loaded from and saved to a text file, lines ending in
// CR LF, as the results files and the saved report hold them.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

// A file that cannot be opened, created, read or written.
class EFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[nodiscard]] bool FileExists(const std::string& FileName);

// The file's lines; a line ends at CR LF, LF or CR, and a last line without an
// ending counts. Raises "Cannot open file "%s". %s" or "Stream read error".
[[nodiscard]] std::vector<std::string> LoadLinesFromFile(const std::string& FileName);

// Replaces the file's content with Lines, each followed by CR LF (no lines:
// an empty file). The new content goes to a temporary file in the same
// folder, which is flushed to disk and then renamed over the old file, so
// that a failure at any point leaves the old content whole; the old file's
// permissions are kept, a new file gets the usual ones (0666 less the umask).
// A symbolic link stays a link and the file it names is replaced.
// An existing file that may not be written, or that carries no write
// permission at all (a read-only file, which even the superuser's rename
// must not replace), raises "Cannot create file "%s". %s" with the reason,
// as does a temporary file that cannot be made; a failure while writing,
// flushing or renaming raises "Failed to Save Stream".
void SaveLinesToFile(const std::vector<std::string>& Lines, const std::string& FileName);

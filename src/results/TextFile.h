// A list of text lines loaded from and saved to a text file, lines ending in
// CR LF, as the results files and the saved report hold them; the safe
// replacement of a file's whole content; and the lock that lets one writer
// at a time into a folder.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// A file that cannot be opened, created, read or written.
class EFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a name that is a symbolic link means when a file is replaced.
enum class TLinkRule {
  Follow,  // the file the link names is replaced; the link stays a link
  Refuse,  // only a plain file (or none) will do: links, FIFOs, devices and folders are refused
};

[[nodiscard]] bool FileExists(const std::string& FileName);

// The file's lines; a line ends at CR LF, LF or CR, and a last line without an
// ending counts. Raises "Cannot open file "%s". %s" or "Stream read error".
[[nodiscard]] std::vector<std::string> LoadLinesFromFile(const std::string& FileName);

// The same for a file that must be a plain file: the name is opened without
// following a link and without waiting on a FIFO, and anything but a regular
// file is refused. A missing file has no lines.
[[nodiscard]] std::vector<std::string> LoadLinesFromPlainFile(const std::string& FileName);

// The largest input file a reader of whole documents takes (a saved report,
// a precise run, a cost run): far above any run's, far below what the
// machine's memory holds once parsed.
inline constexpr std::size_t MaxDocumentBytes = std::size_t{256} << 20;

// The whole content of a plain file (a link to one will do), at most
// MaxBytes. Nothing is waited on: a FIFO, a device such as /dev/zero, a
// socket or a folder is refused before any read, as is a larger file; a file
// that grows beyond MaxBytes while it is read is refused too. Raises
// EFileError "cannot read FILE: REASON".
[[nodiscard]] std::string ReadPlainFile(const std::string& FileName, std::size_t MaxBytes);

// Replaces the file's content with Bytes. The new content goes to a
// temporary file in the same folder, unnamed while it is written where the
// file system allows it, which is flushed to disk and then renamed over the
// old file, so that a failure at any point leaves the old content whole and
// a killed writer leaves no temporary file for good (one left between its
// naming and its rename carries the writer's process id and is removed by
// the next writer once that process is gone). The old file's permissions
// are kept, a new file gets the usual ones (0666 less the umask).
// An existing file that may not be written, or that carries no write
// permission at all (a read-only file, which even the superuser's rename
// must not replace), raises "Cannot create file "%s". %s" with the reason,
// as do a name Rule refuses and a temporary file that cannot be made; a
// failure while writing, flushing or renaming raises "Failed to Save Stream".
void ReplaceFileContent(const std::string& FileName, const std::string& Bytes, TLinkRule Rule);

// ReplaceFileContent with Lines, each followed by CR LF (no lines: an empty file).
void SaveLinesToFile(const std::vector<std::string>& Lines, const std::string& FileName,
                     TLinkRule Rule = TLinkRule::Follow);

// Before FileName is deleted: raises "Cannot delete file "%s". %s" when the
// name is a symbolic link, a FIFO or a device (which deleting would not
// make a fresh plain file of) or a read-only file. A missing name and a
// folder pass (a folder is never deleted, only refused by the writer).
void CheckDeletable(const std::string& FileName);

// Checks, before a long job, that ReplaceFileContent will be able to write
// FileName: the name is one Rule accepts, an existing file may be written
// (and, under Refuse, read), and a file can be made in its folder (a probe is
// made and removed). Raises the errors ReplaceFileContent would.
void CheckFileWritable(const std::string& FileName, TLinkRule Rule);

// Whether FileName is written as it is rather than replaced: a FIFO, a
// device, or a name under /dev or /proc (such as /dev/stdout, whose
// replacement would not reach the program's standard output).
[[nodiscard]] bool IsWrittenStraight(const std::string& FileName);
// Opens such a file for writing, writes Bytes and closes it, every step
// checked: raises "Cannot create file "%s". %s" or "Cannot write file "%s". %s".
void WriteFileStraight(const std::string& FileName, const std::string& Bytes);

// One writer at a time in the folder of a file: an advisory lock on the
// folder itself, which survives the renames of the files in it, held until
// destruction. While another writer holds it, Waiting is called every few
// milliseconds with the seconds waited so far; an error it raises ends the
// wait. A folder that cannot be opened is not locked.
class TFolderLock {
 public:
  TFolderLock(const std::string& FileName, const std::function<void(double Seconds)>& Waiting);
  ~TFolderLock();
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;

 private:
  int Handle = -1;
};

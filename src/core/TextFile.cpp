/*
 * Reads a whole text file into lines and replaces a file's content in one step. A save follows
 * links, checks the old file, then writes, flushes, closes and renames a temporary file, in that
 * order. TTemporaryFile owns the descriptor and the name, so an exception before the rename
 * removes the half-made file. Failures are raised as EFileError.
 */
#include "core/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/ProgramFile.h"

namespace {

[[noreturn]] void RaiseCannotCreate(const std::string& FileName, int Code) {
  throw EFileError("Cannot create file \"" + FileName + "\". " + std::strerror(Code));
}

[[noreturn]] void RaiseSaveFailed() {
  throw EFileError("Failed to Save Stream");
}

// umask can be read only by setting it, so it is cleared and put back at once; a mask of 022 gives
// 0644.
mode_t NewFileMode() {
  const mode_t Mask = umask(0);
  umask(Mask);
  return 0666 & ~Mask;
}

// The file a name stands for: a symbolic link is followed to the file it names.
std::string ResolveLinks(const std::string& FileName) {
  struct stat Link {};
  if (lstat(FileName.c_str(), &Link) != 0 || !S_ISLNK(Link.st_mode)) return FileName;
  const std::unique_ptr<char, decltype(&std::free)> Resolved(realpath(FileName.c_str(), nullptr),
                                                             &std::free);
  // A link whose target is missing ends here, so a save does not create the file it names.
  if (!Resolved) RaiseCannotCreate(FileName, errno);
  return Resolved.get();
}

// The temporary file: removed again unless it has been renamed into place.
class TTemporaryFile {
 public:
  explicit TTemporaryFile(std::string Pattern) : Name(std::move(Pattern)) {
    Handle = mkstemp(Name.data());
    Created = Handle >= 0;
  }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;
  ~TTemporaryFile() {
    if (Handle >= 0) close(Handle);
    if (Created && !Renamed) unlink(Name.c_str());
  }
  [[nodiscard]] bool Opened() const { return Handle >= 0; }
  [[nodiscard]] int Fd() const { return Handle; }
  bool Close() {
    const int Fd = Handle;
    // Cleared before closing, so the destructor cannot close the same number twice, even when
    // close fails.
    Handle = -1;
    return close(Fd) == 0;
  }
  bool RenameTo(const std::string& Target) {
    Renamed = rename(Name.c_str(), Target.c_str()) == 0;
    return Renamed;
  }

 private:
  std::string Name;
  int Handle = -1;
  // Kept apart from Handle, which Close resets while the file still has to be removed.
  bool Created = false;
  bool Renamed = false;
};

bool WriteAll(int Fd, const std::string& Data) {
  std::size_t Done = 0;
  while (Done < Data.size()) {
    // write may take only part of the data: after 4 of 10 bytes the next call starts at offset 4
    // with 6 left.
    const ssize_t Written = write(Fd, Data.data() + Done, Data.size() - Done);
    if (Written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    Done += static_cast<std::size_t>(Written);
  }
  return true;
}

}  // namespace

bool FileExists(const std::string& FileName) {
  struct stat Status {};
  return stat(FileName.c_str(), &Status) == 0 && !S_ISDIR(Status.st_mode);
}

std::vector<std::string> LoadLinesFromFile(const std::string& FileName) {
  std::ifstream File(FileName, std::ios::binary);
  if (!File) {
    throw EFileError("Cannot open file \"" + FileName + "\". " + std::strerror(errno));
  }
  const std::string Text((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
  if (File.bad()) throw EFileError("Stream read error");

  std::vector<std::string> Lines;
  std::size_t Start = 0;
  while (Start < Text.size()) {
    // With no further line end, End is the text's size and the loop stops. "a\r\n\nb" gives "a",
    // "" and "b": the CR LF pair is skipped as one ending, the second LF ends an empty line.
    const std::size_t End = std::min(Text.find_first_of("\r\n", Start), Text.size());
    Lines.push_back(Text.substr(Start, End - Start));
    if (End == Text.size()) break;
    Start = End + 1;
    if (Text[End] == '\r' && Start < Text.size() && Text[Start] == '\n') ++Start;
  }
  return Lines;
}

void SaveLinesToFile(const std::vector<std::string>& Lines, const std::string& FileName) {
  const std::string Target = ResolveLinks(FileName);

  struct stat Old {};
  const bool Exists = stat(Target.c_str(), &Old) == 0;
  mode_t Mode = NewFileMode();
  if (Exists) {
    if (S_ISDIR(Old.st_mode)) RaiseCannotCreate(FileName, EISDIR);
    // Renaming over a device or pipe would put a plain file in its place.
    if (!S_ISREG(Old.st_mode)) RaiseCannotCreate(FileName, EINVAL);
    // Checked here because the rename below needs only the folder's
    // permission and would replace a file its owner has made read-only.
    if ((Old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) RaiseCannotCreate(FileName, EACCES);
    if (access(Target.c_str(), W_OK) != 0) RaiseCannotCreate(FileName, errno);
    Mode = Old.st_mode & 07777;
  }

  std::string Text;
  for (const std::string& Line : Lines) {
    Text += Line;
    Text += "\r\n";
  }

  const std::string Folder = ExtractFileDir(Target);
  TTemporaryFile Temporary(Folder + "/." + ExtractFileName(Target) + ".XXXXXX");
  if (!Temporary.Opened()) RaiseCannotCreate(FileName, errno);
  // mkstemp makes the file private to its owner (0600), so the mode has to be set.
  if (fchmod(Temporary.Fd(), Mode) != 0) RaiseCannotCreate(FileName, errno);
  if (Exists && (Old.st_uid != geteuid() || Old.st_gid != getegid())) {
    // Only the superuser may give the file back to its owner; others keep it as theirs.
    [[maybe_unused]] const int Ignored = fchown(Temporary.Fd(), Old.st_uid, Old.st_gid);
  }
  // Flushing comes before the rename, so that the target name does not come to stand for content
  // not yet on disk; close is checked because it can still report a write error.
  if (!WriteAll(Temporary.Fd(), Text) || fsync(Temporary.Fd()) != 0 || !Temporary.Close()) {
    RaiseSaveFailed();
  }
  if (!Temporary.RenameTo(Target)) RaiseSaveFailed();

  // The rename itself reaches the disk with the folder.
  const int FolderFd = open(Folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (FolderFd >= 0) {
    fsync(FolderFd);
    close(FolderFd);
  }
}

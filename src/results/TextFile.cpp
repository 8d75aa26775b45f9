/*
 * Reads text files into lines and replaces files as a whole. A save checks the name, writes the
 * new bytes to a temporary file in the target's folder and renames that over the target, so a
 * failure before the rename leaves the old content in place. TLinkRule decides whether a symbolic
 * link is followed to its file or refused. The load and save functions take no lock themselves: a
 * caller that reads, changes and saves a file holds a TFolderLock throughout. Names that cannot be
 * replaced by a rename, such as devices, are told apart by IsWrittenStraight and written by
 * WriteFileStraight.
 */
#include "results/TextFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "platform/ChildProcess.h"
#include "platform/ProgramFile.h"
#include "platform/WholeWrite.h"

namespace {

[[noreturn]] void RaiseCannotCreate(const std::string& FileName, const std::string& Reason) {
  throw EFileError("Cannot create file \"" + FileName + "\". " + Reason);
}

// Code is errno as it stood at the call, before building the message could change it.
[[noreturn]] void RaiseCannotCreate(const std::string& FileName, int Code) {
  RaiseCannotCreate(FileName, std::strerror(Code));
}

// A write, flush or rename that failed half-way: the file and the system's
// reason (a full disk: "No space left on device").
[[noreturn]] void RaiseSaveFailed(const std::string& Step, const std::string& FileName, int Code) {
  throw EFileError("Failed to Save Stream: " + Step + " \"" + FileName +
                   "\": " + std::strerror(Code));
}

// Why a name that is no plain file is refused.
std::string NotPlainReason(mode_t Mode) {
  if (S_ISDIR(Mode)) return std::strerror(EISDIR);
  if (S_ISLNK(Mode)) return "It is a symbolic link, not a plain file";
  if (S_ISFIFO(Mode)) return "It is a FIFO, not a plain file";
  if (S_ISCHR(Mode) || S_ISBLK(Mode)) return "It is a device, not a plain file";
  return "It is not a plain file";
}

[[noreturn]] void RaiseNotPlain(const std::string& FileName, mode_t Mode) {
  RaiseCannotCreate(FileName, NotPlainReason(Mode));
}

// umask can only be read by setting it, so it is set to 0 and put back at once. A mask of 022
// gives 0666 & ~022 = 0644, the mode a newly created file would normally have.
mode_t NewFileMode() {
  const mode_t Mask = umask(0);
  umask(Mask);
  return 0666 & ~Mask;
}

// The file a name stands for: a symbolic link is followed to the file it names.
std::string ResolveLinks(const std::string& FileName) {
  struct stat Link {};
  // A missing name comes back unchanged and is created later; a link to nothing raises, because
  // realpath fails on it. Without the resolving, the rename would replace the link instead of its
  // file.
  if (lstat(FileName.c_str(), &Link) != 0 || !S_ISLNK(Link.st_mode)) return FileName;
  const std::unique_ptr<char, decltype(&std::free)> Resolved(realpath(FileName.c_str(), nullptr),
                                                             &std::free);
  if (!Resolved) RaiseCannotCreate(FileName, errno);
  return Resolved.get();
}

// The name a temporary file of Target gets while its writer Pid renames it
// into place: ".<name>.<pid>" beside it.
std::string TemporaryPrefix(const std::string& Target) {
  return "." + ExtractFileName(Target) + ".";
}

// In the target's own folder because rename cannot cross file systems. The process id lets a later
// writer see whether the file is still in use.
std::string TemporaryName(const std::string& Target, pid_t Pid) {
  return ExtractFileDir(Target) + "/" + TemporaryPrefix(Target) + std::to_string(Pid);
}

// Removes the named temporaries of Target whose writers have ended.
void RemoveAbandonedTemporaries(const std::string& Target) {
  const std::string Folder = ExtractFileDir(Target);
  const std::string Prefix = TemporaryPrefix(Target);
  struct TCloser {
    void operator()(DIR* Entries) const { closedir(Entries); }
  };
  const std::unique_ptr<DIR, TCloser> Entries(opendir(Folder.c_str()));
  // Clearing up is optional: a folder that cannot be listed does not stop the save.
  if (!Entries) return;
  while (const dirent* Entry = readdir(Entries.get())) {
    const std::string Name = Entry->d_name;
    if (Name.size() <= Prefix.size() || Name.compare(0, Prefix.size(), Prefix) != 0) continue;
    const std::string Digits = Name.substr(Prefix.size());
    // At most nine digits, so that stol cannot overflow. For a target "a.txt", ".a.txt.4711" is
    // considered and ".a.txt.old" is left alone.
    if (Digits.size() > 9 ||
        !std::all_of(Digits.begin(), Digits.end(), [](char C) { return C >= '0' && C <= '9'; })) {
      continue;
    }
    // A running writer's temporary stays, since its rename is still to come.
    if (ProcessHasEnded(std::stol(Digits))) unlinkat(dirfd(Entries.get()), Name.c_str(), 0);
  }
}

// The temporary file: unnamed (O_TMPFILE) while it is written where the
// file system allows it, else named after the writer from the start;
// removed again unless it has been renamed into place.
class TTemporaryFile {
 public:
  // Does not raise: after a failure Opened() is false and errno holds the reason for the caller.
  explicit TTemporaryFile(const std::string& Target) : Name(TemporaryName(Target, getpid())) {
    Handle = open(ExtractFileDir(Target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (Handle >= 0) return;
    // These codes mean that unnamed files are not supported here; after any other error a named
    // file is not tried.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return;
    unlink(Name.c_str());  // left by an earlier process of the same id
    // O_EXCL makes the open fail if something has taken the name since the unlink.
    Handle = open(Name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    Named = Handle >= 0;
  }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;
  // An unnamed file vanishes with its descriptor; a named one must be unlinked, also when
  // CloseAndRenameTo gave it its name and then failed.
  ~TTemporaryFile() {
    if (Handle >= 0) close(Handle);
    if (Named && !Renamed) unlink(Name.c_str());
  }
  [[nodiscard]] bool Opened() const { return Handle >= 0; }
  [[nodiscard]] int Fd() const { return Handle; }
  // Names an unnamed file; then closes it and renames it over Target.
  bool CloseAndRenameTo(const std::string& Target) {
    if (!Named) {
      // linkat does not replace an existing name, so a leftover has to go first.
      unlink(Name.c_str());
      const std::string Self = "/proc/self/fd/" + std::to_string(Handle);
      // The way through /proc needs no privilege; the second call serves where /proc is not
      // available, but may need one.
      Named = linkat(AT_FDCWD, Self.c_str(), AT_FDCWD, Name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
              linkat(Handle, "", AT_FDCWD, Name.c_str(), AT_EMPTY_PATH) == 0;
      if (!Named) return false;
    }
    const int Fd = Handle;
    // Cleared before the close, so that the destructor does not close the same number again, even
    // when close fails.
    Handle = -1;
    // close can still report a failed write, so the target is replaced only after it succeeds.
    if (close(Fd) != 0) return false;
    Renamed = rename(Name.c_str(), Target.c_str()) == 0;
    return Renamed;
  }

 private:
  std::string Name;
  int Handle = -1;
  bool Named = false;
  bool Renamed = false;
};

// Closes a file descriptor on every path.
struct TDescriptor {
  int Value;
  explicit TDescriptor(int Fd) : Value(Fd) {}
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  ~TDescriptor() {
    if (Value >= 0) close(Value);
  }
};

// CR LF, a lone CR and a lone LF each end one line, and a break at the very end adds no empty
// line: "a\r\nb\n\nc" gives "a", "b", "", "c". Empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& Text) {
  std::vector<std::string> Lines;
  std::size_t Start = 0;
  while (Start < Text.size()) {
    const std::size_t End = std::min(Text.find_first_of("\r\n", Start), Text.size());
    Lines.push_back(Text.substr(Start, End - Start));
    if (End == Text.size()) break;
    Start = End + 1;
    if (Text[End] == '\r' && Start < Text.size() && Text[Start] == '\n') ++Start;
  }
  return Lines;
}

// The file to be replaced, with its status when it exists; raises for a
// name Rule refuses and for an existing file that must not be written.
struct TReplaced {
  std::string Target;
  bool Exists = false;
  struct stat Old {};
};

TReplaced CheckReplaceable(const std::string& FileName, TLinkRule Rule) {
  TReplaced File;
  File.Target = Rule == TLinkRule::Follow ? ResolveLinks(FileName) : FileName;
  File.Exists = (Rule == TLinkRule::Follow ? stat(File.Target.c_str(), &File.Old)
                                           : lstat(File.Target.c_str(), &File.Old)) == 0;
  // Any failure of the status call counts as "not there"; a missing folder then shows when the
  // temporary file is opened.
  if (!File.Exists) return File;
  if (Rule == TLinkRule::Refuse && !S_ISREG(File.Old.st_mode))
    RaiseNotPlain(FileName, File.Old.st_mode);
  if (!S_ISREG(File.Old.st_mode)) RaiseNotPlain(FileName, File.Old.st_mode);
  // Checked here because the rename needs only the folder's permission and
  // would replace a file its owner has made read-only.
  if ((File.Old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) RaiseCannotCreate(FileName, EACCES);
  // Asks whether this user may write. The mode test before it is still needed for the superuser,
  // whom access lets through on a read-only file.
  if (access(File.Target.c_str(), W_OK) != 0) RaiseCannotCreate(FileName, errno);
  return File;
}

}  // namespace

// Follows links: a link to nothing does not exist, while a device or FIFO does.
bool FileExists(const std::string& FileName) {
  struct stat Status {};
  return stat(FileName.c_str(), &Status) == 0 && !S_ISDIR(Status.st_mode);
}

// Follows links and raises for a missing file, where LoadLinesFromPlainFile refuses links and
// returns no lines.
std::vector<std::string> LoadLinesFromFile(const std::string& FileName) {
  std::ifstream File(FileName, std::ios::binary);
  if (!File) {
    throw EFileError("Cannot open file \"" + FileName + "\". " + std::strerror(errno));
  }
  const std::string Text((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
  if (File.bad()) throw EFileError("Stream read error");
  return SplitLines(Text);
}

std::vector<std::string> LoadLinesFromPlainFile(const std::string& FileName) {
  // O_NOFOLLOW makes a link fail with ELOOP, and O_NONBLOCK keeps a FIFO without a writer from
  // holding up the open.
  const int Fd = open(FileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (Fd < 0) {
    // A missing file reads as empty, so the first block appended to it creates it.
    if (errno == ENOENT) return {};
    struct stat Link {};
    if (errno == ELOOP && lstat(FileName.c_str(), &Link) == 0)
      RaiseNotPlain(FileName, Link.st_mode);
    throw EFileError("Cannot open file \"" + FileName + "\". " + std::strerror(errno));
  }
  const TDescriptor Closer(Fd);
  struct stat Status {};
  if (fstat(Fd, &Status) != 0) throw EFileError("Stream read error");
  // Checked on the open descriptor, so the file tested is the one read, even if the name changes
  // meanwhile.
  if (!S_ISREG(Status.st_mode)) RaiseNotPlain(FileName, Status.st_mode);
  std::string Text;
  char Buffer[65536];
  for (;;) {
    const ssize_t Read = read(Fd, Buffer, sizeof Buffer);
    if (Read == 0) break;
    if (Read < 0) {
      if (errno == EINTR) continue;
      throw EFileError("Stream read error");
    }
    Text.append(Buffer, static_cast<std::size_t>(Read));
  }
  return SplitLines(Text);
}

// Unlike LoadLinesFromPlainFile this follows links, raises for a missing file and returns the
// bytes unsplit.
std::string ReadPlainFile(const std::string& FileName, std::size_t MaxBytes) {
  const auto Refuse = [&FileName](const std::string& Reason) {
    throw EFileError("cannot read " + FileName + ": " + Reason);
  };
  // O_NONBLOCK: a FIFO without a writer does not hold the open.
  const int Fd = open(FileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (Fd < 0) Refuse(std::strerror(errno));
  const TDescriptor Closer(Fd);
  struct stat Status {};
  if (fstat(Fd, &Status) != 0) Refuse(std::strerror(errno));
  if (!S_ISREG(Status.st_mode)) Refuse(NotPlainReason(Status.st_mode));
  // Whole mebibytes are shown as such: 8388608 gives "8 MiB", 1000 gives "1000 bytes".
  const std::string Limit = MaxBytes % (std::size_t{1} << 20) == 0
                                ? std::to_string(MaxBytes >> 20) + " MiB"
                                : std::to_string(MaxBytes) + " bytes";
  if (static_cast<std::size_t>(Status.st_size) > MaxBytes) Refuse("it is larger than " + Limit);
  std::string Text;
  Text.reserve(static_cast<std::size_t>(Status.st_size));
  char Buffer[65536];
  for (;;) {
    const ssize_t Read = read(Fd, Buffer, sizeof Buffer);
    if (Read == 0) break;
    if (Read < 0) {
      if (errno == EINTR) continue;
      Refuse(std::strerror(errno));
    }
    // The size was tested before reading, but the file may grow meanwhile. Exactly MaxBytes is
    // still accepted.
    if (Text.size() + static_cast<std::size_t>(Read) > MaxBytes) {
      Refuse("it grew larger than " + Limit + " while it was read");
    }
    Text.append(Buffer, static_cast<std::size_t>(Read));
  }
  return Text;
}

void ReplaceFileContent(const std::string& FileName, const std::string& Bytes, TLinkRule Rule) {
  const TReplaced File = CheckReplaceable(FileName, Rule);
  // The rename brings in a new file, so the old one's permission bits have to be carried over.
  const mode_t Mode = File.Exists ? File.Old.st_mode & 07777 : NewFileMode();

  RemoveAbandonedTemporaries(File.Target);
  TTemporaryFile Temporary(File.Target);
  if (!Temporary.Opened()) RaiseCannotCreate(FileName, errno);
  // The temporary was opened with 0600; its final mode is set before it takes the target's name.
  if (fchmod(Temporary.Fd(), Mode) != 0) RaiseCannotCreate(FileName, errno);
  if (File.Exists && (File.Old.st_uid != geteuid() || File.Old.st_gid != getegid())) {
    // Only the superuser may give the file back to its owner; others keep it as theirs.
    [[maybe_unused]] const int Ignored = fchown(Temporary.Fd(), File.Old.st_uid, File.Old.st_gid);
  }
  // The content must reach the disk before the rename, or a crash could leave the name on an
  // incomplete file.
  if (!WriteAll(Temporary.Fd(), Bytes) || fsync(Temporary.Fd()) != 0) {
    RaiseSaveFailed("cannot write", FileName, errno);
  }
  if (!Temporary.CloseAndRenameTo(File.Target)) {
    RaiseSaveFailed("cannot put the new content in place of", FileName, errno);
  }

  // The rename itself reaches the disk with the folder.
  const int FolderFd =
      open(ExtractFileDir(File.Target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new content is already in place here, so failures from now on are not raised.
  if (FolderFd >= 0) {
    fsync(FolderFd);
    close(FolderFd);
  }
}

// Each line ends in CR LF, the last one too, and SplitLines gives the same lines back: "a" and ""
// are saved as "a\r\n\r\n". A line with a break inside would come back as several.
void SaveLinesToFile(const std::vector<std::string>& Lines, const std::string& FileName,
                     TLinkRule Rule) {
  std::string Text;
  for (const std::string& Line : Lines) {
    Text += Line;
    Text += "\r\n";
  }
  ReplaceFileContent(FileName, Text, Rule);
}

void CheckDeletable(const std::string& FileName) {
  struct stat Status {};
  // A missing name or a folder passes, as there is no file to delete.
  if (lstat(FileName.c_str(), &Status) != 0 || S_ISDIR(Status.st_mode)) return;
  const auto Refuse = [&FileName](const std::string& Reason) {
    throw EFileError("Cannot delete file \"" + FileName + "\". " + Reason);
  };
  if (!S_ISREG(Status.st_mode)) Refuse(NotPlainReason(Status.st_mode));
  // unlink asks only for the folder's permission and would delete a read-only file.
  if ((Status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) Refuse("It is read-only");
}

// Makes the checks of a real save and also creates a temporary file, so that a folder which takes
// no new files shows before the job's work is done.
void CheckFileWritable(const std::string& FileName, TLinkRule Rule) {
  const TReplaced File = CheckReplaceable(FileName, Rule);
  // Under Refuse the old content must be readable too, because AppendBlock loads it before saving.
  if (Rule == TLinkRule::Refuse && File.Exists && access(FileName.c_str(), R_OK) != 0) {
    throw EFileError("Cannot open file \"" + FileName + "\". " + std::strerror(errno));
  }
  const TTemporaryFile Probe(File.Target);  // removed again at once
  if (!Probe.Opened()) RaiseCannotCreate(FileName, errno);
}

TFolderLock::TFolderLock(const std::string& FileName,
                         const std::function<void(double Seconds)>& Waiting) {
  // The lock is on the folder because each save puts a new file under the name; a lock on the old
  // file would not hold off the next writer.
  Handle = open(ExtractFileDir(FileName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Without a folder to open, the work goes on unlocked.
  if (Handle < 0) return;
  const auto Start = std::chrono::steady_clock::now();
  try {
    // Polls every 20 ms instead of blocking, so that Waiting can be told the seconds so far and
    // can end the wait by raising.
    while (flock(Handle, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) break;  // a folder that takes no locks
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (Waiting) {
        Waiting(std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
      }
    }
  } catch (...) {
    // The destructor does not run when the constructor raises, so the descriptor is closed here.
    close(Handle);
    throw;
  }
}

TFolderLock::~TFolderLock() {
  if (Handle >= 0) close(Handle);  // closing releases the lock
}

bool IsWrittenStraight(const std::string& FileName) {
  // Decided by the name alone, so "/dev/stdout" counts even when it leads to a plain file.
  if (FileName.rfind("/dev/", 0) == 0 || FileName.rfind("/proc/", 0) == 0) return true;
  struct stat Status {};
  return stat(FileName.c_str(), &Status) == 0 && !S_ISREG(Status.st_mode) &&
         !S_ISDIR(Status.st_mode);
}

void WriteFileStraight(const std::string& FileName, const std::string& Bytes) {
  // No O_CREAT: the name must already exist. O_TRUNC matters where it leads to a plain file.
  const int Fd = open(FileName.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
  if (Fd < 0) RaiseCannotCreate(FileName, errno);
  const bool Written = WriteAll(Fd, Bytes);
  // Kept because the close below may change errno. The close comes first in the condition so that
  // it also runs after a failed write, whose reason is then the one reported.
  const int Code = errno;
  if (close(Fd) != 0 || !Written) {
    throw EFileError("Cannot write file \"" + FileName + "\". " +
                     std::strerror(Written ? errno : Code));
  }
}

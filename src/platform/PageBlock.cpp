/*
 * Maps anonymous or memfd-backed pages and controls who may touch them through page protection.
 * Both classes round the size up to whole pages, raise an EOSError when a mapping fails and unmap
 * in their destructors, where a null pointer marks what is not held.
 */
#include "platform/PageBlock.h"

#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/OSError.h"

namespace {

int Protection(TPageAccess Access) {
  switch (Access) {
    case TPageAccess::NoAccess:
      return PROT_NONE;
    case TPageAccess::ReadOnly:
      return PROT_READ;
    case TPageAccess::ReadWrite:
      break;
  }
  return PROT_READ | PROT_WRITE;
}

}  // namespace

std::size_t SystemPageSize() {
  // sysconf can return -1 without setting errno, so a stale code must not be reported; 0 gives the
  // general error text.
  errno = 0;
  const long Size = sysconf(_SC_PAGESIZE);
  if (Size <= 0) RaiseLastOSError();
  return static_cast<std::size_t>(Size);
}

TPageBlock::TPageBlock(std::size_t Size) {
  const std::size_t Page = SystemPageSize();
  // With 4096-byte pages, 5000 becomes 8192. A Size of 0 stays 0, which mmap refuses, so the
  // constructor raises.
  Bytes = (Size + Page - 1) / Page * Page;
  void* Block = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (Block == MAP_FAILED) RaiseLastOSError();
  Base = static_cast<char*>(Block);
}

TPageBlock::~TPageBlock() {
  if (Base == nullptr) return;
  mprotect(Base, Bytes, PROT_READ | PROT_WRITE);
  munmap(Base, Bytes);
}

void TPageBlock::SetAccess(std::size_t Offset, std::size_t Length, TPageAccess Access) {
  if (mprotect(Base + Offset, Length, Protection(Access)) != 0) RaiseLastOSError();
}

void TPageBlock::Release() {
  if (Base == nullptr) return;
  int Failed = mprotect(Base, Bytes, PROT_READ | PROT_WRITE) != 0 ? errno : 0;
  if (munmap(Base, Bytes) != 0 && Failed == 0) Failed = errno;
  // Cleared before the raise, so the destructor does not unmap the same range again.
  Base = nullptr;
  if (Failed != 0) RaiseOSError(Failed);
}

TMirroredPages::TMirroredPages(std::size_t Size) {
  const std::size_t Page = SystemPageSize();
  Bytes = (Size + Page - 1) / Page * Page;
  if (Bytes == 0) Bytes = Page;
  Fd = memfd_create("skavix-mirrored-pages", MFD_CLOEXEC);
  if (Fd < 0) RaiseLastOSError();
  try {
    if (ftruncate(Fd, static_cast<off_t>(Bytes)) != 0) RaiseLastOSError();
    void* Writable = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_SHARED, Fd, 0);
    if (Writable == MAP_FAILED) RaiseLastOSError();
    WritableView = static_cast<char*>(Writable);
    // Reserves the view and both guard pages in one piece; MAP_FIXED below then replaces only the
    // middle, leaving a PROT_NONE page on either side.
    void* Room = mmap(nullptr, Bytes + 2 * Page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Room == MAP_FAILED) RaiseLastOSError();
    Reserved = static_cast<char*>(Room);
    void* View = mmap(Reserved + Page, Bytes, PROT_READ, MAP_SHARED | MAP_FIXED, Fd, 0);
    if (View == MAP_FAILED) RaiseLastOSError();
    ReadOnlyView = static_cast<char*>(View);
  } catch (...) {
    // No destructor runs for an object whose constructor throws, so it is called here; it frees
    // only what was already obtained.
    this->~TMirroredPages();
    throw;
  }
}

TMirroredPages::~TMirroredPages() {
  const std::size_t Page = SystemPageSize();
  if (Reserved != nullptr) munmap(Reserved, Bytes + 2 * Page);
  if (WritableView != nullptr) munmap(WritableView, Bytes);
  if (Fd >= 0) close(Fd);
  Reserved = nullptr;
  WritableView = nullptr;
  Fd = -1;
}

bool IsReadable(const void* Address) {
  // The kernel reads it for us and says EFAULT where it cannot.
  char Byte = 0;
  iovec Local{&Byte, 1};
  iovec Remote{const_cast<void*>(Address), 1};
  return process_vm_readv(getpid(), &Local, 1, &Remote, 1, 0) == 1;
}

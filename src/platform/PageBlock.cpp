#include "platform/PageBlock.h"

#include <sys/mman.h>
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
  errno = 0;
  const long Size = sysconf(_SC_PAGESIZE);
  if (Size <= 0) RaiseLastOSError();
  return static_cast<std::size_t>(Size);
}

TPageBlock::TPageBlock(std::size_t Size) {
  const std::size_t Page = SystemPageSize();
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
  Base = nullptr;
  if (Failed != 0) RaiseOSError(Failed);
}

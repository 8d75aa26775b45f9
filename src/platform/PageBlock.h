// Whole pages from the system whose access can be changed page by page, for
// placing strings right against memory that faults when touched.
#pragma once

#include <cstddef>

enum class TPageAccess { NoAccess, ReadOnly, ReadWrite };

// The system's page size; raises the operating-system error when it cannot
// be read.
std::size_t SystemPageSize();

// A block of whole pages, read-write when made. Release gives the whole block
// read-write access back and frees it; the destructor does the same for a
// block not released yet, as an error passes.
class TPageBlock {
 public:
  // Size is rounded up to whole pages. Raises the operating-system error when
  // the system has no memory to give.
  explicit TPageBlock(std::size_t Size);
  ~TPageBlock();
  TPageBlock(const TPageBlock&) = delete;
  TPageBlock& operator=(const TPageBlock&) = delete;

  [[nodiscard]] char* Start() const { return Base; }
  [[nodiscard]] std::size_t Size() const { return Bytes; }

  // Sets the access of the pages that hold the Length bytes from Offset
  // (Offset a multiple of the page size); raises the operating-system error
  // when the system refuses.
  void SetAccess(std::size_t Offset, std::size_t Length, TPageAccess Access);

  // Read-write access for the whole block again, then frees it. The block is
  // freed even when the access change fails; the failure is raised after.
  void Release();

 private:
  char* Base = nullptr;
  std::size_t Bytes = 0;
};

// The same whole pages seen twice: a writable view for the one who fills
// them, and a read-only view with an inaccessible page right before and
// right after it for the one who must only read them. What is written
// through one view shows at once in the other, with no change of access.
class TMirroredPages {
 public:
  // Size is rounded up to whole pages. Raises the operating-system error
  // when the system refuses.
  explicit TMirroredPages(std::size_t Size);
  ~TMirroredPages();
  TMirroredPages(const TMirroredPages&) = delete;
  TMirroredPages& operator=(const TMirroredPages&) = delete;

  [[nodiscard]] char* Writable() const { return WritableView; }
  [[nodiscard]] const char* ReadOnly() const { return ReadOnlyView; }
  [[nodiscard]] std::size_t Size() const { return Bytes; }

 private:
  int Fd = -1;
  std::size_t Bytes = 0;
  char* WritableView = nullptr;
  char* Reserved = nullptr;  // the read-only view and its two guard pages
  char* ReadOnlyView = nullptr;
};

// Whether the byte at Address can be read now (without touching it).
bool IsReadable(const void* Address);

// Strings whose last character is followed by an inaccessible page, so that a
// routine reading one byte past the end faults at once.
//
// A TGuardedString owns a mapping of accessible pages with a PROT_NONE page
// after them. Place() writes a constant-string header (reference count -1,
// the given length field) and the characters so that the last character is
// the last accessible byte. The bytes before the header hold a fill pattern.
// Header only, no dependency beyond POSIX: the fuzz target uses it too.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "contract/CountedString.h"

class TGuardedString {
 public:
  // Room for MaxLength characters and their header.
  explicit TGuardedString(std::size_t MaxLength = 4096) {
    const auto Page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    Accessible = (MaxLength + HeaderSize + Page - 1) / Page * Page;
    Size = Accessible + Page;
    void* Mapped = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Mapped == MAP_FAILED) throw std::runtime_error("mmap failed");
    Base = static_cast<char*>(Mapped);
    if (mprotect(Base + Accessible, Page, PROT_NONE) != 0) {
      munmap(Base, Size);
      throw std::runtime_error("mprotect failed");
    }
    std::memset(Base, 0xA5, Accessible);
  }
  ~TGuardedString() { munmap(Base, Size); }
  TGuardedString(const TGuardedString&) = delete;
  TGuardedString& operator=(const TGuardedString&) = delete;

  // Places Chars with LengthField in the header; returns the string value
  // (never null: an empty Chars gives a pointer to the guard page itself).
  CountedString Place(std::string_view Chars, std::int32_t LengthField) {
    if (Chars.size() + HeaderSize > Accessible) throw std::length_error("guarded string too long");
    char* Start = Base + Accessible - Chars.size();
    const std::int32_t RefCount = -1;
    std::memcpy(Start - 8, &RefCount, sizeof RefCount);
    std::memcpy(Start - 4, &LengthField, sizeof LengthField);
    if (!Chars.empty()) std::memcpy(Start, Chars.data(), Chars.size());
    Placed = Start;
    PlacedSize = Chars.size();
    return Start;
  }
  CountedString Place(std::string_view Chars) {
    return Place(Chars, static_cast<std::int32_t>(Chars.size()));
  }

  // True while the last placed string's header and characters still hold
  // what Place wrote (a candidate never writes its arguments).
  [[nodiscard]] bool Unchanged(std::string_view Chars, std::int32_t LengthField) const {
    std::int32_t RefCount = 0;
    std::int32_t Len = 0;
    std::memcpy(&RefCount, Placed - 8, sizeof RefCount);
    std::memcpy(&Len, Placed - 4, sizeof Len);
    return RefCount == -1 && Len == LengthField && PlacedSize == Chars.size() &&
           (Chars.empty() || std::memcmp(Placed, Chars.data(), Chars.size()) == 0);
  }

 private:
  static constexpr std::size_t HeaderSize = 8;
  char* Base = nullptr;
  std::size_t Accessible = 0;
  std::size_t Size = 0;
  const char* Placed = nullptr;
  std::size_t PlacedSize = 0;
};

// A string whose last character is followed by an inaccessible page, so that
// a routine reading one byte past the end faults at once.
//
// A TGuardedString owns a page block of the platform layer whose first and
// last pages allow no access. Place() writes a constant-string header
// (reference count -1, the given length field) and the characters so that the
// last character is the last accessible byte; each Place() replaces the
// previous string. The bytes before the header hold a fill pattern.
// PlaceAfterGuard() puts the header at the first accessible byte instead, so
// that a read before the header faults. Header only: the fuzz target uses it
// too.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "contract/CountedString.h"
#include "platform/PageBlock.h"

class TGuardedString {
 public:
  // Room for MaxLength characters and their header.
  explicit TGuardedString(std::size_t MaxLength = 4096)
      : Block(RoundedUp(MaxLength + HeaderSize) + 2 * SystemPageSize()),
        Accessible(Block.Size() - 2 * SystemPageSize()),
        First(Block.Start() + SystemPageSize()) {
    Block.SetAccess(0, SystemPageSize(), TPageAccess::NoAccess);
    Block.SetAccess(SystemPageSize() + Accessible, SystemPageSize(), TPageAccess::NoAccess);
    std::memset(First, 0xA5, Accessible);
  }

  // Places Chars with LengthField in the header; returns the string value
  // (never null: an empty Chars gives a pointer to the inaccessible page).
  CountedString Place(std::string_view Chars, std::int32_t LengthField) {
    if (Chars.size() + HeaderSize > Accessible) throw std::length_error("guarded string too long");
    return PlaceAt(First + Accessible - Chars.size(), Chars, LengthField);
  }
  CountedString Place(std::string_view Chars) {
    return Place(Chars, static_cast<std::int32_t>(Chars.size()));
  }
  // The header at the first accessible byte, right after the first
  // inaccessible page.
  CountedString PlaceAfterGuard(std::string_view Chars, std::int32_t LengthField) {
    if (Chars.size() + HeaderSize > Accessible) throw std::length_error("guarded string too long");
    return PlaceAt(First + HeaderSize, Chars, LengthField);
  }

  // True while the last placed string's header and characters still hold
  // what Place wrote (a candidate never writes its arguments).
  [[nodiscard]] bool Unchanged(std::string_view Chars, std::int32_t LengthField) const {
    std::int32_t Header[2] = {};
    std::memcpy(Header, Placed - sizeof Header, sizeof Header);
    return Header[0] == -1 && Header[1] == LengthField && PlacedSize == Chars.size() &&
           (Chars.empty() || std::memcmp(Placed, Chars.data(), Chars.size()) == 0);
  }

 private:
  static constexpr std::size_t HeaderSize = 8;
  static std::size_t RoundedUp(std::size_t Size) {
    const std::size_t Page = SystemPageSize();
    return (Size + Page - 1) / Page * Page;
  }

  CountedString PlaceAt(char* Start, std::string_view Chars, std::int32_t LengthField) {
    const std::int32_t Header[2] = {-1, LengthField};
    std::memcpy(Start - sizeof Header, Header, sizeof Header);
    // Counted characters: no zero byte follows them, on purpose.
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
    if (!Chars.empty()) std::memcpy(Start, Chars.data(), Chars.size());
    Placed = Start;
    PlacedSize = Chars.size();
    return Start;
  }

  TPageBlock Block;
  std::size_t Accessible;
  char* First;  // the first accessible byte
  const char* Placed = nullptr;
  std::size_t PlacedSize = 0;
};

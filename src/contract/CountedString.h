// The string representation every candidate works on, and the program's own
// owning string type built on it.
//
// A CountedString is one pointer. Null is the empty string. A non-null value
// points at the first character of a block laid out as
//
//   -8  int32  reference count (-1: constant string, never counted or freed)
//   -4  int32  length (number of characters)
//    0  the characters, any byte values
//    n  a zero byte after the last character (strings made by TString)
//
// The length field, not the zero byte, ends a string; a non-null string whose
// length field is 0 counts as empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

using CountedString = const char*;

// Length(X): 0 for the null pointer, the length field otherwise.
inline std::int32_t Length(CountedString S) {
  if (S == nullptr) return 0;
  std::int32_t Len = 0;
  std::memcpy(&Len, S - 4, sizeof Len);
  return Len;
}

inline std::int32_t RefCountOf(CountedString S) {
  if (S == nullptr) return 0;
  std::int32_t Count = 0;
  std::memcpy(&Count, S - 8, sizeof Count);
  return Count;
}

// A constant string in static storage: reference count -1, never written.
// Declare it `static constexpr TConstString Name{"text"};` so that it lands in
// read-only memory; an attempt to write its header then faults.
template <std::size_t N>
struct TConstString {
  std::int32_t RefCount = -1;
  std::int32_t Len = static_cast<std::int32_t>(N - 1);
  char Chars[N] = {};

  // NOLINTNEXTLINE(google-explicit-constructor,hicpp-explicit-conversions)
  consteval TConstString(const char (&Text)[N]) {
    for (std::size_t I = 0; I < N; ++I) Chars[I] = Text[I];
  }
  [[nodiscard]] CountedString Value() const { return N == 1 ? nullptr : Chars; }
};

// Owning, reference-counted string. Heap blocks carry a capacity in front of
// the CountedString header so that appending grows in place instead of
// rebuilding the string on every call.
class TString {
 public:
  TString() = default;
  explicit TString(std::string_view Text);
  TString(const char* Data, std::size_t Size);
  template <std::size_t N>
  // NOLINTNEXTLINE(google-explicit-constructor,hicpp-explicit-conversions)
  TString(const TConstString<N>& Constant) : Chars(const_cast<char*>(Constant.Value())) {}
  TString(const TString& Other);
  TString(TString&& Other) noexcept : Chars(Other.Chars) { Other.Chars = nullptr; }
  TString& operator=(const TString& Other);
  TString& operator=(TString&& Other) noexcept;
  ~TString() { Release(); }

  // A string of Size characters, each Fill.
  static TString Filled(std::size_t Size, char Fill);
  // A string of Size characters whose contents the caller writes through
  // UniqueData (nothing is written into them here).
  static TString WithLength(std::size_t Size);

  [[nodiscard]] CountedString Value() const { return Chars; }
  [[nodiscard]] std::int32_t Length() const { return ::Length(Chars); }
  [[nodiscard]] std::int32_t RefCount() const { return RefCountOf(Chars); }
  [[nodiscard]] bool IsEmpty() const { return Length() <= 0; }
  [[nodiscard]] std::string_view View() const;
  [[nodiscard]] std::string ToStd() const { return std::string(View()); }

  // 1-based character access, as the candidates count positions.
  [[nodiscard]] char At(std::int32_t Position) const { return Chars[Position - 1]; }

  // Writable characters of a string held by nobody else (copied first when
  // shared or constant).
  char* UniqueData();

  TString& Append(std::string_view Text);
  TString& Append(char C) { return Append(std::string_view(&C, 1)); }
  TString& Append(const TString& Other) { return Append(Other.View()); }

  // Overwrites the length field of a heap string (validation builds strings
  // that are non-null but have length 0). Release never reads it.
  void OverwriteLengthField(std::int32_t NewLength);

  // Empties the string (releases the held block).
  void Clear() { Release(); }

 private:
  void Release() noexcept;
  void Reserve(std::size_t Capacity);

  char* Chars = nullptr;
};

// Fills the characters of every string block made from then on with Byte
// (0 .. 255) before handing the block out; -1, the default, fills nothing.
// Test programs set it, so that a routine which leaves part of a new string
// unwritten reads the poison byte instead of what a block freed just before
// happened to hold.
void SetFreshBlockPoison(int Byte);
// The byte set last (-1: none).
[[nodiscard]] int FreshBlockPoisonByte();

// Replaces Dest by a new string of Size characters whose contents are not
// written yet (empty when Size <= 0) and returns them for writing. Out of line,
// so a caller that holds inline assembly keeps no temporary in its frame.
[[gnu::noinline]] char* ReplaceByNewString(TString& Dest, std::int32_t Size);

// Upper-cases bytes a..z only (the ASCII fold); every other byte stays.
inline constexpr unsigned char Fold(unsigned char C) {
  return (C >= 'a' && C <= 'z') ? static_cast<unsigned char>(C - 32) : C;
}

// A new string with Fold applied to every character; empty for an empty argument.
TString UpperCaseCopy(CountedString S);

/*
 * Builds and edits the strings whose layout CountedString.h describes, keeping a 16-byte header in
 * front of the characters. New blocks come from Allocate, which leaves them with count 1 and
 * length 0; the caller then writes characters, closing zero and length. Copies share a block by
 * raising its count, and Release lowers it and frees the block at 0. Writers first need a block
 * with count exactly 1, so shared and constant strings (-1) are copied before a change. The counts
 * are plain integers, so owners of one block must not copy or drop it on several threads at once.
 */
#include "contract/CountedString.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

std::atomic<int> FreshBlockPoison{-1};

// Heap block: capacity, spare word, reference count, length, characters, 0.
constexpr std::size_t HeaderSize = 16;

// RefCount and Len must stay the last two fields, at -8 and -4 from the characters, where Length
// and RefCountOf read them.
struct THeapHeader {
  std::int32_t Capacity;
  std::int32_t Spare;
  std::int32_t RefCount;
  std::int32_t Len;
};

// A constant string has only the last 8 of these bytes, so Capacity may be read only once the
// count is known to be 1.
THeapHeader* HeaderOf(char* Chars) {
  return reinterpret_cast<THeapHeader*>(Chars - HeaderSize);
}

char* Allocate(std::size_t Capacity) {
  // Keeps capacity, and so every length up to it, within int32: the largest accepted is 2147483647
  // - 16 = 2147483631.
  if (Capacity > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) - HeaderSize) {
    throw std::bad_alloc();
  }
  void* Block = std::malloc(HeaderSize + Capacity + 1);
  if (Block == nullptr) throw std::bad_alloc();
  auto* Header = static_cast<THeapHeader*>(Block);
  Header->Capacity = static_cast<std::int32_t>(Capacity);
  Header->Spare = 0;
  Header->RefCount = 1;
  Header->Len = 0;
  char* Chars = static_cast<char*>(Block) + HeaderSize;
  Chars[0] = 0;
  const int Poison = FreshBlockPoison.load(std::memory_order_relaxed);
  // This also overwrites the zero just set at Chars[0], so callers must write the terminator
  // themselves.
  if (Poison >= 0) std::memset(Chars, Poison, Capacity);
  return Chars;
}

char* MakeHeapString(const char* Data, std::size_t Size, std::size_t Capacity) {
  char* Chars = Allocate(Capacity);
  // Data may be null when Size is 0, as when Reserve starts from an empty string.
  if (Size > 0) std::memcpy(Chars, Data, Size);
  Chars[Size] = 0;
  HeaderOf(Chars)->Len = static_cast<std::int32_t>(Size);
  return Chars;
}

}  // namespace

void SetFreshBlockPoison(int Byte) {
  FreshBlockPoison.store(Byte, std::memory_order_relaxed);
}

int FreshBlockPoisonByte() {
  return FreshBlockPoison.load(std::memory_order_relaxed);
}

TString::TString(std::string_view Text) : TString(Text.data(), Text.size()) {}

TString::TString(const char* Data, std::size_t Size) {
  if (Size > 0) Chars = MakeHeapString(Data, Size, Size);
}

TString::TString(const TString& Other) : Chars(Other.Chars) {
  if (Chars != nullptr && HeaderOf(Chars)->RefCount != -1) ++HeaderOf(Chars)->RefCount;
}

TString& TString::operator=(const TString& Other) {
  if (this != &Other) {
    // Counting the new block before the old one is released keeps it alive when both strings share
    // it.
    TString Copy(Other);
    *this = std::move(Copy);
  }
  return *this;
}

TString& TString::operator=(TString&& Other) noexcept {
  if (this != &Other) {
    Release();
    Chars = Other.Chars;
    Other.Chars = nullptr;
  }
  return *this;
}

TString TString::Filled(std::size_t Size, char Fill) {
  TString Result;
  if (Size > 0) {
    Result.Chars = Allocate(Size);
    std::memset(Result.Chars, static_cast<unsigned char>(Fill), Size);
    Result.Chars[Size] = 0;
    HeaderOf(Result.Chars)->Len = static_cast<std::int32_t>(Size);
  }
  return Result;
}

TString TString::WithLength(std::size_t Size) {
  TString Result;
  if (Size > 0) {
    Result.Chars = Allocate(Size);
    Result.Chars[Size] = 0;
    HeaderOf(Result.Chars)->Len = static_cast<std::int32_t>(Size);
  }
  return Result;
}

// The old block is released here, so earlier pointers into it may dangle. The new one has count 1,
// so UniqueData returns it uncopied, or null when Size <= 0.
char* ReplaceByNewString(TString& Dest, std::int32_t Size) {
  Dest = Size > 0 ? TString::WithLength(static_cast<std::size_t>(Size)) : TString();
  return Dest.UniqueData();
}

std::string_view TString::View() const {
  const std::int32_t Len = Length();
  return Len > 0 ? std::string_view(Chars, static_cast<std::size_t>(Len)) : std::string_view();
}

void TString::Release() noexcept {
  if (Chars == nullptr) return;
  // A constant string's header is never written.
  if (RefCountOf(Chars) != -1) {
    THeapHeader* Header = HeaderOf(Chars);
    if (--Header->RefCount == 0) std::free(Header);
  }
  Chars = nullptr;
}

void TString::Reserve(std::size_t Capacity) {
  const std::size_t Len = static_cast<std::size_t>(std::max(Length(), 0));
  const bool OwnHeap = Chars != nullptr && RefCountOf(Chars) == 1;
  if (OwnHeap && static_cast<std::size_t>(HeaderOf(Chars)->Capacity) >= Capacity) return;
  // Allocated before the release, since the characters are copied from the old block and a failed
  // allocation then leaves the string unchanged.
  char* Fresh = MakeHeapString(Chars, Len, std::max(Capacity, Len));
  Release();
  Chars = Fresh;
}

char* TString::UniqueData() {
  if (Chars == nullptr) return nullptr;
  if (RefCountOf(Chars) != 1) Reserve(static_cast<std::size_t>(std::max(Length(), 0)));
  return Chars;
}

TString& TString::Append(std::string_view Text) {
  if (Text.empty()) return *this;
  const std::size_t Len = static_cast<std::size_t>(std::max(Length(), 0));
  const std::size_t NewLen = Len + Text.size();
  const bool OwnHeap = Chars != nullptr && RefCountOf(Chars) == 1;
  // With length and capacity 100, appending one byte reserves max(101, 100 + 50 + 16) = 166, so
  // the next 65 single-byte appends stay in place.
  if (!OwnHeap || static_cast<std::size_t>(HeaderOf(Chars)->Capacity) < NewLen) {
    // Grow geometrically so that a string built by appending is copied
    // a logarithmic number of times, not once per append.
    const std::size_t Grown = OwnHeap ? std::max(NewLen, Len + Len / 2 + 16) : NewLen;
    // Text may point into our own block: copy it before reallocating.
    const std::string Saved(Text);
    Reserve(Grown);
    std::memcpy(Chars + Len, Saved.data(), Saved.size());
  } else {
    std::memmove(Chars + Len, Text.data(), Text.size());
  }
  Chars[NewLen] = 0;
  HeaderOf(Chars)->Len = static_cast<std::int32_t>(NewLen);
  return *this;
}

void TString::OverwriteLengthField(std::int32_t NewLength) {
  if (Chars == nullptr) return;
  // Detaches first, so other holders of the block keep their length and a constant's header is not
  // written.
  UniqueData();
  HeaderOf(Chars)->Len = NewLength;
}

TString UpperCaseCopy(CountedString S) {
  const std::int32_t Len = Length(S);
  if (Len <= 0) return {};
  TString Result(S, static_cast<std::size_t>(Len));
  char* Out = Result.UniqueData();
  for (std::int32_t I = 0; I < Len; ++I) {
    Out[I] = static_cast<char>(Fold(static_cast<unsigned char>(Out[I])));
  }
  return Result;
}

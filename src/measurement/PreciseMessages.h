// The messages between a precise run and the processes that measure its
// rounds: the values' bytes as they lie in memory (the processes are copies
// of one program), a length before every list and text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

// The calls chain, and nothing in the bytes marks types or order: the reader must take the same
// types in the same sequence.
class TMessageWriter {
 public:
  template <typename T>
  TMessageWriter& Put(const T& Value) {
    static_assert(std::is_trivially_copyable_v<T>);
    Bytes.append(reinterpret_cast<const char*>(&Value), sizeof Value);
    return *this;
  }
  template <typename T>
  TMessageWriter& PutAll(const std::vector<T>& Values) {
    static_assert(std::is_trivially_copyable_v<T>);
    // The length counts elements, not bytes, and is written even for an empty list, so that the
    // reader knows to take nothing.
    Put(Values.size());
    Bytes.append(reinterpret_cast<const char*>(Values.data()), Values.size() * sizeof(T));
    return *this;
  }
  TMessageWriter& PutText(const std::string& Text) {
    Put(Text.size());
    Bytes += Text;
    return *this;
  }
  [[nodiscard]] std::string Take() { return std::move(Bytes); }

 private:
  std::string Bytes;
};

class TMessageReader {
 public:
  // Keeps a reference, not a copy, so Message must outlive the reader.
  explicit TMessageReader(const std::string& Message) : Bytes(Message) {}
  template <typename T>
  T Get() {
    static_assert(std::is_trivially_copyable_v<T>);
    T Value{};
    std::memcpy(&Value, Take(sizeof Value), sizeof Value);
    return Value;
  }
  template <typename T>
  std::vector<T> GetAll() {
    const auto Count = Get<std::size_t>();
    // Checked before the vector is allocated, so a corrupt length can neither ask for huge memory
    // nor overflow the product below: 80 bytes allow at most 10 doubles. Take then checks against
    // the bytes still unread.
    if (Count > Bytes.size() / std::max<std::size_t>(sizeof(T), 1)) Fail();
    std::vector<T> Values(Count);
    if (Count > 0) std::memcpy(Values.data(), Take(Count * sizeof(T)), Count * sizeof(T));
    return Values;
  }
  std::string GetText() {
    const auto Count = Get<std::size_t>();
    if (Count > Bytes.size()) Fail();
    return {Take(Count), Count};
  }

 private:
  const char* Take(std::size_t Count) {
    // At never exceeds the size, so this subtraction cannot wrap, whereas At + Count could.
    if (Count > Bytes.size() - At) Fail();
    const char* Start = Bytes.data() + At;
    At += Count;
    return Start;
  }
  [[noreturn]] static void Fail() {
    throw std::runtime_error("a measuring process sent a message cut short");
  }
  const std::string& Bytes;
  std::size_t At = 0;
};

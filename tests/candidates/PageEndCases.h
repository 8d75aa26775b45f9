// Test cases for candidates, run on strings whose last character is followed
// by an inaccessible page: a read past the end faults (and the fault becomes
// an EAccessViolation inside GuardedCall), so every case also checks that the
// candidate stays inside its arguments. Results are compared with the oracle
// Skavix_Ref_a.
#pragma once

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "candidates/Candidates.h"
#include "platform/AccessFaultGuard.h"

namespace page_end {

// A writable block followed by an inaccessible page. Place() writes a
// constant-string header (reference count -1) and the characters so that the
// last character is the last accessible byte; each Place() replaces the
// previous string of this area.
class TPageEndArea {
 public:
  TPageEndArea() {
    PageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    Size = 2 * PageSize;
    void* Block =
        mmap(nullptr, Size + PageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Block == MAP_FAILED) throw std::runtime_error("mmap failed");
    Base = static_cast<char*>(Block);
    if (mprotect(Base + Size, PageSize, PROT_NONE) != 0)
      throw std::runtime_error("mprotect failed");
  }
  ~TPageEndArea() { munmap(Base, Size + PageSize); }
  TPageEndArea(const TPageEndArea&) = delete;
  TPageEndArea& operator=(const TPageEndArea&) = delete;

  // The characters of Text, with LengthField as the length field.
  CountedString Place(const std::string& Text, std::int32_t LengthField) {
    char* Chars = Base + Size - Text.size();
    const std::int32_t Header[2] = {-1, LengthField};
    std::memcpy(Chars - sizeof Header, Header, sizeof Header);
    // Counted characters: no zero byte follows them, on purpose.
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
    if (!Text.empty()) std::memcpy(Chars, Text.data(), Text.size());
    return Chars;
  }
  CountedString Place(const std::string& Text) {
    return Place(Text, static_cast<std::int32_t>(Text.size()));
  }

 private:
  std::size_t PageSize = 0;
  std::size_t Size = 0;
  char* Base = nullptr;
};

// One call: SubStr and S as bytes (null when Null...), with the length
// fields given (-1: the byte count).
struct TCase {
  std::string SubStr;
  std::string S;
  std::int32_t Offset = 1;
  bool NullSubStr = false;
  bool NullS = false;
  std::int32_t SubStrLengthField = -1;
  std::int32_t SLengthField = -1;
};

inline std::string Describe(const TCase& Case) {
  auto Hex = [](const std::string& Bytes) {
    std::string Out;
    char Buffer[4];
    for (const char C : Bytes) {
      std::snprintf(Buffer, sizeof Buffer, "%02X", static_cast<unsigned char>(C));
      Out += Buffer;
    }
    return Out;
  };
  return "SubStr " + (Case.NullSubStr ? std::string("null") : Hex(Case.SubStr)) + " (field " +
         std::to_string(Case.SubStrLengthField) + ") S " +
         (Case.NullS ? std::string("null") : Hex(Case.S)) + " (field " +
         std::to_string(Case.SLengthField) + ") Offset " + std::to_string(Case.Offset);
}

// Runs Candidate and the oracle on Case placed at the ends of the two areas;
// an access fault in the candidate is a failure of the case.
inline ::testing::AssertionResult AgreesWithReference(CandidateFunction Candidate,
                                                      const TCase& Case, TPageEndArea& SubArea,
                                                      TPageEndArea& SArea) {
  auto Field = [](std::int32_t Given, const std::string& Bytes) {
    return Given < 0 ? static_cast<std::int32_t>(Bytes.size()) : Given;
  };
  const CountedString Sub =
      Case.NullSubStr ? nullptr
                      : SubArea.Place(Case.SubStr, Field(Case.SubStrLengthField, Case.SubStr));
  const CountedString Str =
      Case.NullS ? nullptr : SArea.Place(Case.S, Field(Case.SLengthField, Case.S));
  const std::int32_t Expected = Skavix_Ref_a(Sub, Str, Case.Offset);
  std::int32_t Actual = 0;
  try {
    Actual = GuardedCall(Candidate, Sub, Str, Case.Offset);
  } catch (const EAccessViolation& Error) {
    return ::testing::AssertionFailure()
           << "access fault (" << Error.what() << ") for " << Describe(Case);
  }
  if (Actual == Expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got " << Actual << ", expected " << Expected << " for " << Describe(Case);
}

// Cases from the edges of the contract and of the word/block/tail steps.
inline std::vector<TCase> ContractCases() {
  const std::string Nul(1, '\0');
  const std::string Marius = "Marius Tovle Brandvensel";
  std::vector<TCase> Cases = {
      {"a", "A", 1},
      {"A", "a", 1},
      {"ZZ", "AZBZZ", 1},
      {"ZZ", "ABZZ", 1},
      {"", "a", 1},
      {"a", "", 1},
      {"kip", "abcdefghkip", 0},
      {"kip", "abcdefghkip", -1},
      {"kip", "abcdefghkip", INT_MIN},
      {"kip", "abcdefghkip", INT_MAX},
      {"k", "abcdefghkip", INT_MAX},
      {"B", "ABCDE", 3},
      {"ABCDE", "ABCDE", 1},
      {"ABCDE", "ABCDE", 2},
      {"e", "ABCDE", 5},
      {"ens", Marius, 1},
      {"ENS", Marius, 1},
      {"ens", Marius, 21},
      {"ens", Marius, 20},
      {Nul, "ABCDE", 1},
      {Nul, "b", 1},
      {Nul, "a" + Nul + "b", 1},
      {"E" + Nul, "ABCDE", 1},
      {"\xE4", "\xC4", 1},
      {"\x40", "\x60", 1},
      {"\x5B", "\x7B", 1},
      {"\xC4\xE4", "xx\xC4\xE4", 1},
      {"\xC4\xE4", "xx\xE4\xC4", 1},
      // A first-character hit whose window runs past the end ends the scan.
      {"ax", "bbbbbbbbbbbbbbba", 1},
      {"xa", "bbbbbbbbbbbbbbba", 1},
      // Matches ending on the last character, for m from 2 to 9.
      {"yz", "abcdefghijklmnopqrstuvwxyz", 1},
      {"xyz", "abcdefghijklmnopqrstuvwxyz", 1},
      {"WXYZ", "abcdefghijklmnopqrstuvwxyz", 1},
      {"vwxyz", "abcdefghijklmnopqrstuvwxyz", 1},
      {"stuVWXYZ", "abcdefghijklmnopqrstuvwxyz", 1},
      {"rstuvwxyz", "abcdefghijklmnopqrstuvwxyz", 1},
      // Windows whose 4-byte pieces differ only in the piece from the start.
      {"aXcdefgh", "abcdefghAbcdefgh", 1},
      {"aXcdefghi", "abcdefghiAbcdefghi", 1},
      // Last character twice among the last three, only the second after the
      // first character of SubStr.
      {"ab", "xxxxxxxxbab", 1},
      {"ab", "bab", 1},
      {"ab", "xbab", 1},
      {"ab", "xxbab", 1},
      // Two zero bytes never match past the end of S.
      {Nul + Nul, "x" + Nul, 1},
      {Nul + Nul, Nul, 1},
      {Nul + Nul + Nul, "xx" + Nul, 1},
      {"x" + Nul, "x" + Nul, 1},
      // Zeros in the middle of strings.
      {Nul + Nul + Nul + Nul + "\x01\x08", std::string(8, '\0') + "\x01\x08\x01", 1},
  };
  // Non-null strings whose length field is 0 are the empty string.
  Cases.push_back({"ab", "abab", 1, false, false, 0, -1});
  Cases.push_back({"ab", "abab", 1, false, false, -1, 0});
  Cases.push_back({"ab", "abab", 1, false, false, 0, 0});
  Cases.push_back({"a", "a", 1, false, false, 0, -1});
  Cases.push_back({"a", "a", 1, false, false, -1, 0});
  // Null arguments.
  Cases.push_back({"", "abc", 1, true, false});
  Cases.push_back({"a", "", 1, false, true});
  Cases.push_back({"", "", 1, true, true});
  // One character searched in strings of 1 to 40 characters, at every
  // position and from every offset around it.
  for (int N = 1; N <= 40; ++N) {
    for (int At = 1; At <= N; At += (N > 20 ? 3 : 1)) {
      std::string S(static_cast<std::size_t>(N), 'x');
      S[static_cast<std::size_t>(At - 1)] = 'Q';
      for (const int Offset : {1, 2, At, At + 1}) Cases.push_back({"q", S, Offset});
      Cases.push_back({"q" + std::string(3, 'x'), S, 1});
      Cases.push_back({"xq", S, 1});
    }
  }
  return Cases;
}

// Random cases: lengths 0 to 600 with extra weight near multiples of 4, 8
// and 16, offsets from below 1 to past the end, bytes weighted towards
// letters and their case partners, 0x00, the punctuation next to the letters
// and bytes from 0x80; substrings often cut from S with their case changed.
class TRandomCases {
 public:
  explicit TRandomCases(std::uint32_t Seed) : Engine(Seed) {}

  TCase Next() {
    TCase Case;
    const int N = Length(600);
    const std::string Alphabet = PickAlphabet();
    for (int K = 0; K < N; ++K) Case.S += Pick(Alphabet);
    if (N > 0 && Uniform(0, 9) < 6) {
      const int M = std::min(Length(40), N);
      const int At = Uniform(0, N - M);
      Case.SubStr = Case.S.substr(static_cast<std::size_t>(At), static_cast<std::size_t>(M));
      for (char& C : Case.SubStr) {
        if (Uniform(0, 2) == 0) C = SwapCase(C);
      }
      if (!Case.SubStr.empty() && Uniform(0, 4) == 0) {
        Case.SubStr[static_cast<std::size_t>(
            Uniform(0, static_cast<int>(Case.SubStr.size()) - 1))] = Pick(Alphabet);
      }
    } else {
      const int M = Uniform(0, 3) == 0 ? Length(600) : Uniform(0, 6);
      for (int K = 0; K < M; ++K) Case.SubStr += Pick(Alphabet);
    }
    Case.Offset = PickOffset(N);
    const int Special = Uniform(0, 99);
    if (Special == 0) Case.NullSubStr = true;
    if (Special == 1) Case.NullS = true;
    if (Special == 2) Case.SubStrLengthField = 0;
    if (Special == 3) Case.SLengthField = 0;
    return Case;
  }

 private:
  int Uniform(int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(Engine); }

  int Length(int Max) {
    switch (Uniform(0, 3)) {
      case 0:
        return Uniform(0, 20);
      case 1: {
        static constexpr int Steps[] = {4, 8, 16};
        const int Step = Steps[Uniform(0, 2)];
        const int Near = Step * Uniform(0, Max / Step) + Uniform(-3, 3);
        return std::clamp(Near, 0, Max);
      }
      default:
        return Uniform(0, Max);
    }
  }

  std::string PickAlphabet() {
    static const std::string Letters = "aAbBzZ";
    static const std::string Edges = std::string("@`[{\x40\x60\x5B\x7B\x60\x7A\x61\x41\x5A", 13) +
                                     std::string(1, '\0') + "\x80\xC4\xE4\xFF\x9A\xBA";
    switch (Uniform(0, 3)) {
      case 0:
        return "aA";
      case 1:
        return Letters;
      case 2:
        return Letters + Edges;
      default: {
        std::string All;
        for (int B = 0; B < 256; ++B) All += static_cast<char>(B);
        return All;
      }
    }
  }

  char Pick(const std::string& Alphabet) {
    return Alphabet[static_cast<std::size_t>(Uniform(0, static_cast<int>(Alphabet.size()) - 1))];
  }

  static char SwapCase(char C) {
    if (C >= 'a' && C <= 'z') return static_cast<char>(C - 32);
    if (C >= 'A' && C <= 'Z') return static_cast<char>(C + 32);
    return C;
  }

  std::int32_t PickOffset(int N) {
    switch (Uniform(0, 9)) {
      case 0:
        return Uniform(-3, 0);
      case 1:
        return Uniform(0, 1) == 0 ? INT_MIN : INT_MAX;
      case 2:
      case 3:
      case 4:
        return 1;
      default:
        return Uniform(1, N + 3);
    }
  }

  std::mt19937 Engine;
};

}  // namespace page_end

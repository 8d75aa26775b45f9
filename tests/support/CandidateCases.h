// The candidate test kit: one shape of test case, the table of contract
// cases, a seeded generator of random cases and the one check that runs a
// case against the reference Skavix_Ref_a on guarded strings.
//
// Random cases come from one seed per test program, new on every run and
// printed at its first use; SKAVIX_TEST_SEED=<number> repeats a run.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "candidates/Candidates.h"
#include "contract/Candidate.h"
#include "support/GuardedString.h"

// One call: SubStr and S as bytes (null when Null...), with the length
// fields given (-1: the byte count); SameString passes S as both arguments.
struct TCandidateCase {
  std::string SubStr;
  std::string S;
  std::int32_t Offset = 1;
  bool NullSubStr = false;
  bool NullS = false;
  std::int32_t SubStrLengthField = -1;
  std::int32_t SLengthField = -1;
  bool SameString = false;
};

inline std::int32_t LengthFieldOf(std::int32_t Given, const std::string& Bytes) {
  return Given < 0 ? static_cast<std::int32_t>(Bytes.size()) : Given;
}

// The seed of this program's random cases.
std::uint64_t CaseSeed();

inline std::string Escaped(const std::string& Bytes, std::int32_t LengthField, bool Null) {
  if (Null) return "null";
  std::ostringstream Out;
  Out << "length field " << LengthField << " \"";
  for (const char C : Bytes) {
    const auto U = static_cast<unsigned char>(C);
    if (U >= 0x20 && U < 0x7F && U != '\\' && U != '"') {
      Out << C;
    } else {
      static const char Hex[] = "0123456789ABCDEF";
      Out << "\\x" << Hex[U >> 4U] << Hex[U & 0xFU];
    }
  }
  Out << '"';
  return Out.str();
}

inline std::string Describe(const TCandidateCase& Case) {
  std::ostringstream Out;
  Out << "SubStr "
      << (Case.SameString ? "= S"
                          : Escaped(Case.SubStr, LengthFieldOf(Case.SubStrLengthField, Case.SubStr),
                                    Case.NullSubStr))
      << "\nS " << Escaped(Case.S, LengthFieldOf(Case.SLengthField, Case.S), Case.NullS)
      << "\nOffset " << Case.Offset;
  return Out.str();
}

// A case and the result the contract gives for it.
struct TKnownResult {
  TCandidateCase Case;
  std::int32_t Expected;
};

// The cases whose results are known, one table for every test that checks
// fixed results (the reference's contract, the word-parallel search, the
// ends of strings and windows in every candidate, the filter searches). Plain calls only: SubStr
// and S as bytes, no null strings, the length fields as given.
inline std::vector<TKnownResult> KnownResults() {
  const std::string Nul(1, '\0');
  const std::string Marius = "Marius Tovle Brandvensel";  // 24 characters
  return {
      {{"a", "A", 1}, 1},
      {{"A", "a", 1}, 1},
      {{"A", "A", 1}, 1},
      {{"ZZ", "AZBZZ", 1}, 4},
      {{"ZZ", "ABZZ", 1}, 3},
      {{"ZZ", "ZZ", 1}, 1},
      {{"", "a", 1}, 0},
      {{"", "a", 2}, 0},
      {{"", "b", 1}, 0},
      {{"a", "", 1}, 0},
      {{"", "", 1}, 0},
      {{"a", "b", 1}, 0},
      // Offsets below 1 and past the end.
      {{"kip", "abcdefghkip", 0}, 0},
      {{"kip", "abcdefghkip", -1}, 0},
      {{"kip", "abcdefghkip", -22}, 0},
      {{"kip", "abcdefghkip", INT_MIN}, 0},
      {{"kip", "abcdefghkip", INT_MAX}, 0},
      {{"a", "xyzA", INT_MIN}, 0},
      {{"a", "xyzA", -1}, 0},
      {{"a", "xyzA", 0}, 0},
      {{"a", "xyzA", INT_MAX}, 0},
      {{"xyz", "abcXYZ", 100}, 0},
      {{"kip", "abcdefghkip", 1}, 9},
      {{"kip", "abcdefghkip", 9}, 9},
      {{"KIP", "abcdefghkip", 9}, 9},
      {{"kip", "abcdefghkip", 10}, 0},  // o - 1 + m > n
      {{"B", "ABCDE", 1}, 2},
      {{"B", "ABCDE", 2}, 2},
      {{"B", "ABCDE", 3}, 0},
      {{"c", "abc", 3}, 3},
      {{"E", "ABCDE", 5}, 5},  // o = n, one character equal to S[n]
      {{"L", Marius, 24}, 24},
      {{"e", "ABCDE", 1}, 5},  // found only at the last position the scan reaches
      {{"l", Marius, 12}, 24},
      {{"s", Marius, 7}, 22},
      {{"e", "ABCDE", 6}, 0},  // o > n
      {{"l", Marius, 25}, 0},
      {{"ABCDE", "ABCDE", 1}, 1},
      {{"ABCDE", "ABCDE", 2}, 0},
      {{"ABCDEF", "ABCDE", 1}, 0},
      {{"ABCDE", "ABCD", 1}, 0},
      {{Marius, Marius, 1}, 1},
      {{Marius, Marius, 2}, 0},
      {{"ens", Marius, 1}, 20},  // a search from the last character first stops at 6 ("ius")
      {{"ENS", Marius, 1}, 20},
      {{"ens", Marius, 20}, 20},
      {{"ens", Marius, 21}, 0},
      {{"sel", Marius, 1}, 22},  // the match ends on the last character
      {{"sel", Marius, 23}, 0},  // m > n - o + 1: answered by the fit check
      {{"LE", Marius, 1}, 11},
      {{"eL", Marius, 1}, 23},
      {{"EL", Marius, 1}, 23},
      // The first character, folded, only where no window fits: the scan ends there.
      {{"la", "abcL", 1}, 0},
      {{"Ab", "xxxa", 1}, 0},
      {{"ab", "xxxAxa", 1}, 0},
      {{"abcde", "abcdXabcd", 1}, 0},
      {{"abc", "xxab", 3}, 0},
      {{"lab", "xlaxxL", 1}, 0},
      {{"lab", "xlabxL", 1}, 2},
      // A mismatch on the last character of a window, then the match.
      {{"aab", "aaaab", 1}, 3},
      // The last character twice among the last three, only the second after
      // the first character.
      {{"ab", "xbab", 1}, 3},
      {{"hello", "xxHELLOxx", 1}, 3},
      {{"HELLO", "xxhelloxx", 1}, 3},
      {{"hElLo", "xxHeLlOxx", 2}, 3},
      // Zero bytes, which have no case partner and end no string.
      {{Nul, "ABCDE", 1}, 0},
      {{Nul, "a" + Nul + "b", 1}, 2},
      {{Nul, "b", 1}, 0},
      {{Nul, "b", 2}, 0},
      {{"E" + Nul, "ABCDE", 1}, 0},
      {{"z" + Nul, "z", 1}, 0},
      {{Nul + Nul, "x" + Nul, 1}, 0},
      {{std::string(4, '\0') + "\x01\x08", std::string(8, '\0') + "\x01\x08\x01", 1}, 5},
      {{Nul + Nul, Nul + Nul, 1}, 1},
      {{Nul + Nul, Nul + Nul, 2}, 0},
      // Bytes from 0x80 and the punctuation next to the letters have no partner.
      {{"\xE4", "\xC4", 1}, 0},
      {{"\xC4", "\xE4", 1}, 0},
      {{"\xC4", "\xC4", 1}, 1},
      {{"\xC4", "\xE4\xC4", 1}, 2},
      {{"\xE4\xC4", "\xC4\xE4\xC4", 1}, 2},
      {{"\x40", "\x60", 1}, 0},
      {{"\x5B", "\x7B", 1}, 0},
      {{"\x7B", "\x7B", 1}, 1},
      // Where a filter of whole vectors slips: a start that passes the filter
      // but not the whole compare does not end the search (in one vector, and
      // in a long scan that goes on after it), and the first match wins.
      {{"\xE4", std::string(20, 'a') + "\xE4", 1}, 21},
      {{Nul + Nul, "a" + Nul + Nul + Nul, 1}, 2},
      {{"zZ", std::string(40, 'q') + "ZzZz", 1}, 41},
      {{"zZ", std::string(40, 'q') + "ZzZz", 42}, 42},
      {{"Q" + std::string(30, 'q') + "z", std::string(40, 'q') + "z", 1}, 10},
      {{"Q" + std::string(30, 'q') + "z", std::string(40, 'q') + "z", 11}, 0},
      {{"ab", std::string(33, 'A') + "B", 1}, 33},
      {{"abc", "aXcabc", 1}, 4},
      // Resumed right after the two vectors of starts (16 or 32 each).
      {{"abc", "aXc" + std::string(29, 'q') + "ABC" + std::string(40, 'q'), 1}, 33},
      {{"abc", "aXc" + std::string(61, 'q') + "ABC" + std::string(40, 'q'), 1}, 65},
      {{"a" + std::string(20, 'b') + "c",
        "a" + std::string(19, 'b') + "Xc" + std::string(100, 'q') + "A" + std::string(20, 'B') +
            "C",
        1},
       123},
      // Substrings around the eight-character passes of the copy routine,
      // found at the very end of S.
      {{"abcdefg", "xxABCDEFG", 1}, 3},
      {{"abcdefgh", "xxABCDEFGH", 1}, 3},
      {{"abcdefghi", "xxABCDEFGHI", 1}, 3},
      {{"abcdefghijklmnop", "xABCDEFGHIJKLMNOP", 1}, 2},
      {{"abcdefghijklmnopq", "xABCDEFGHIJKLMNOPQ", 1}, 2},
      {{"abcdefghijklmnopq", "xABCDEFGHIJKLMNOPx", 1}, 0},
  };
}

// Cases from the edges of the contract and of the word/block/tail steps.
inline std::vector<TCandidateCase> ContractCases() {
  const std::string Nul(1, '\0');
  const std::string Marius = "Marius Tovle Brandvensel";
  std::vector<TCandidateCase> Cases = {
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
  // S as both arguments.
  Cases.push_back({"", "abcab", 1, false, false, -1, -1, true});
  Cases.push_back({"", "abcab", 2, false, false, -1, -1, true});
  Cases.push_back({"", "abcab", 0, false, false, -1, -1, true});
  // Null arguments.
  Cases.push_back({"", "abc", 1, true, false});
  Cases.push_back({"a", "", 1, false, true});
  Cases.push_back({"", "", 1, true, true});
  for (const TKnownResult& Known : KnownResults()) Cases.push_back(Known.Case);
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

// The cases where block-wise code and arithmetic folds go wrong, each worth
// running on every copy of an algorithm:
//   - every byte value at the places where blocks of 4, 8 and 16 begin and
//     end, in S (searched for as one character, as itself and as its case
//     partner) and in SubStr (against S holding the partner);
//   - the bytes at and next to the ends of the letter ranges (0x40, 0x41,
//     0x5A, 0x5B and their partners) at every position of S up to 40
//     characters (the blocks of a character search and the byte steps after
//     them), from the offsets at and after it, and at every position of
//     SubStr up to 20 characters (the steps of the copy routines);
//   - substrings of 2 to 17 letters matched at the start and at the very end
//     of strings up to 40 characters, with their case changed.
inline std::vector<TCandidateCase> FoldAndBlockEdgeCases() {
  static constexpr unsigned char Boundary[] = {0x40, 0x41, 0x5A, 0x5B, 0x60, 0x61, 0x7A, 0x7B};
  const auto Partner = [](unsigned char B) { return static_cast<char>(B ^ 0x20U); };
  std::vector<TCandidateCase> Cases;
  for (int Value = 0; Value < 256; ++Value) {
    const auto B = static_cast<unsigned char>(Value);
    for (const int N : {8, 9, 16, 17, 24, 33}) {
      for (const int At : {0, 1, 3, 4, 7, 8, 15, 16, N - 2, N - 1}) {
        if (At >= N) continue;
        std::string S(static_cast<std::size_t>(N), 'q');
        S[static_cast<std::size_t>(At)] = static_cast<char>(B);
        Cases.push_back({std::string(1, static_cast<char>(B)), S, 1});
        Cases.push_back({std::string(1, Partner(B)), S, 1});
      }
    }
    for (const int M : {4, 5, 8, 9, 16, 17}) {
      for (const int At : {0, 3, 4, 7, 8, M - 1}) {
        if (At >= M) continue;
        std::string Sub(static_cast<std::size_t>(M), 'q');
        Sub[static_cast<std::size_t>(At)] = static_cast<char>(B);
        std::string S = "x" + Sub;
        S[static_cast<std::size_t>(At) + 1] = Partner(B);
        Cases.push_back({Sub, S, 1});
      }
    }
  }
  for (const unsigned char B : Boundary) {
    for (int N = 1; N <= 40; ++N) {
      for (int At = 0; At < N; ++At) {
        std::string S(static_cast<std::size_t>(N), 'q');
        S[static_cast<std::size_t>(At)] = static_cast<char>(B);
        for (const int Offset : {1, At + 1, At + 2}) {
          Cases.push_back({std::string(1, Partner(B)), S, Offset});
        }
        Cases.push_back({std::string(1, static_cast<char>(B)), S, 1});
      }
    }
    for (int M = 1; M <= 20; ++M) {
      for (int At = 0; At < M; ++At) {
        std::string Sub(static_cast<std::size_t>(M), 'q');
        Sub[static_cast<std::size_t>(At)] = static_cast<char>(B);
        std::string S = "x" + Sub;
        S[static_cast<std::size_t>(At) + 1] = Partner(B);
        Cases.push_back({Sub, S, 1});
      }
    }
  }
  for (int N = 2; N <= 40; ++N) {
    for (int M = 2; M <= 17 && M <= N; ++M) {
      for (const int At : {0, N - M}) {
        std::string S(static_cast<std::size_t>(N), 'q');
        std::string Sub;
        for (int K = 0; K < M; ++K) {
          S[static_cast<std::size_t>(At) + static_cast<std::size_t>(K)] =
              static_cast<char>('A' + K);
          Sub += static_cast<char>('a' + K);
        }
        Cases.push_back({Sub, S, 1});
      }
    }
  }
  return Cases;
}

// Random cases aimed at the places where a tuned search goes wrong: lengths
// near multiples of 4, 8 and 16 (unrolled and block-wise loops), offsets
// below 1 and past the end, few distinct bytes so that first characters and
// partial matches are frequent, case partners, 0x00, the punctuation next to
// the letters (0x40, 0x5B, 0x60, 0x7B) and bytes from 0x80 (no case
// partners), windows that run past the end of S, null and zero-length-field
// strings and the same string as both arguments.
class TCaseGenerator {
 public:
  // Lengths of S and SubStr stay at or below this.
  static constexpr std::int32_t MaxLength = 600;

  explicit TCaseGenerator(std::uint64_t Seed) : Random(Seed) {}
  TCaseGenerator() : TCaseGenerator(CaseSeed()) {}

  TCandidateCase Next() {
    TCandidateCase Case;
    PickAlphabet();
    Case.S = Text(PickLength());
    Case.SubStr = PickSubStr(Case.S);
    const int Shape = Below(100);
    if (Shape < 3) {
      Case.NullSubStr = true;
    } else if (Shape < 6) {
      Case.NullS = true;
    } else if (Shape < 10) {
      Case.SubStrLengthField = 0;  // the characters stay in place
    } else if (Shape < 14) {
      Case.SLengthField = 0;
    } else if (Shape < 15) {
      Case.SubStrLengthField = 0;
      Case.SLengthField = 0;
    } else if (Shape < 18) {
      Case.SameString = true;
    }
    Case.Offset = PickOffset(Case);
    return Case;
  }

 private:
  int Below(int Bound) { return std::uniform_int_distribution<int>(0, Bound - 1)(Random); }
  int Between(int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(Random); }

  static bool IsLetter(unsigned char C) { return (C | 0x20U) >= 'a' && (C | 0x20U) <= 'z'; }

  unsigned char PickByte() {
    static const unsigned char Neighbours[] = {0x40, 0x5B, 0x60, 0x7B, 0x3F, 0x5C, 0x5F, 0x7F};
    static const unsigned char Edges[] = {'A', 'Z', 'a', 'z'};
    const int Kind = Below(100);
    if (Kind < 35) {
      const int Letter = Below(26);
      return static_cast<unsigned char>((Below(2) == 0 ? 'A' : 'a') + Letter);
    }
    if (Kind < 42) return Edges[Below(4)];
    if (Kind < 52) return 0x00;
    if (Kind < 67) return Neighbours[Below(8)];
    if (Kind < 77) {
      // Letters moved up by 0x80 and the ends of the range: no case partners.
      static const unsigned char High[] = {0xC1, 0xDA, 0xE1, 0xFA, 0xC4,
                                           0xE4, 0x80, 0xFF, 0xE0, 0xC0};
      return High[Below(10)];
    }
    if (Kind < 90) return static_cast<unsigned char>(Between(0x80, 0xFF));
    return static_cast<unsigned char>(Below(256));
  }

  // A few distinct bytes per case make first-character hits and partial
  // matches common; a picked letter usually brings its case partner along.
  void PickAlphabet() {
    static const int Sizes[] = {1, 2, 2, 3, 4, 6, 8, 16, 40};
    const int Wanted = Sizes[Below(9)];
    Alphabet.clear();
    while (static_cast<int>(Alphabet.size()) < Wanted) {
      const unsigned char C = PickByte();
      Alphabet.push_back(static_cast<char>(C));
      if (IsLetter(C) && Below(10) < 7) Alphabet.push_back(static_cast<char>(C ^ 0x20U));
    }
  }

  std::string Text(int Size) {
    std::string Out(static_cast<std::size_t>(Size), '\0');
    for (char& C : Out)
      C = Alphabet[static_cast<std::size_t>(Below(static_cast<int>(Alphabet.size())))];
    return Out;
  }

  // 0 .. 600, with extra weight on short strings and near multiples of 4, 8, 16.
  int PickLength() {
    const int Kind = Below(100);
    if (Kind < 35) return Between(0, 20);
    if (Kind < 70) {
      static const int Steps[] = {4, 8, 16};
      const int Step = Steps[Below(3)];
      const int Multiple = Step * Between(0, Below(4) == 0 ? MaxLength / Step : 64 / Step);
      return std::clamp(Multiple + Between(-2, 2), 0, MaxLength);
    }
    return Between(0, MaxLength);
  }

  int PickSubLength() { return Below(3) == 0 ? PickLength() : Between(1, 9); }

  static void SwapCaseSometimes(std::string& Text, std::mt19937_64& Random) {
    for (char& C : Text) {
      if (IsLetter(static_cast<unsigned char>(C)) && (Random() & 1U) != 0) C ^= 0x20;
    }
  }

  std::string PickSubStr(const std::string& Str) {
    const int Kind = Below(100);
    const int N = static_cast<int>(Str.size());
    std::string Sub;
    if (Kind < 40 && N > 0) {
      // A piece of S with its letters' case changed, sometimes one byte off.
      const int Start = Below(N);
      const int Size = std::min(PickSubLength(), N - Start);
      Sub = Str.substr(static_cast<std::size_t>(Start), static_cast<std::size_t>(Size));
      SwapCaseSometimes(Sub, Random);
      if (Size > 0 && Below(10) < 3)
        Sub[static_cast<std::size_t>(Below(Size))] = static_cast<char>(PickByte());
    } else if (Kind < 55 && N > 0) {
      // The end of S and more: the window at the last hits runs past the end.
      const int Tail = Between(1, std::min(N, 8));
      Sub = Str.substr(static_cast<std::size_t>(N - Tail)) + Text(Between(1, 3));
      SwapCaseSometimes(Sub, Random);
    } else {
      Sub = Text(PickSubLength());
    }
    return Sub;
  }

  std::int32_t PickOffset(const TCandidateCase& Case) {
    const int N = static_cast<int>(Case.S.size());
    const int M = static_cast<int>(Case.SubStr.size());
    const int Kind = Below(100);
    if (Kind < 4) return 0;
    if (Kind < 7) return -1;
    if (Kind < 8) return INT32_MIN;
    if (Kind < 10) return -Between(2, 1000);
    if (Kind < 55) return 1;
    if (Kind < 85) return Between(1, N + 2);
    static const int Near[] = {0, 1, 2};
    switch (Below(5)) {
      case 0:
        return N;
      case 1:
        return N + 1;
      case 2:
        return N - M + 1 + Near[Below(3)];
      case 3:
        return N - M;
      default:
        return INT32_MAX;
    }
  }

  std::mt19937_64 Random;
  std::string Alphabet;
};

// Which of the two calls of a case comes first. A candidate that leaves part
// of a new string unwritten can read, in the other order, the block the
// reference just freed, which holds the right characters; together with the
// poison fill of fresh string blocks in the test programs, one of the two
// orders shows such a fault.
enum class TCallOrder { ReferenceFirst, CandidateFirst };

// Runs Candidate and the reference on Case placed at the ends of the two
// guarded strings. A different result, an error (an access fault included)
// or a written argument fails the case.
::testing::AssertionResult AgreesWithReference(CandidateFunction Candidate,
                                               const TCandidateCase& Case, TGuardedString& SubPlace,
                                               TGuardedString& SPlace, TCallOrder Order);

// The same case in both orders.
inline ::testing::AssertionResult AgreesWithReference(CandidateFunction Candidate,
                                                      const TCandidateCase& Case,
                                                      TGuardedString& SubPlace,
                                                      TGuardedString& SPlace) {
  ::testing::AssertionResult First =
      AgreesWithReference(Candidate, Case, SubPlace, SPlace, TCallOrder::ReferenceFirst);
  if (!First) return First;
  return AgreesWithReference(Candidate, Case, SubPlace, SPlace, TCallOrder::CandidateFirst);
}

// Count random cases from the program's seed, each run on the next of
// Candidates in turn, in both call orders; stops at the first that fails.
::testing::AssertionResult AgreeOnRandomCases(const std::vector<CandidateFunction>& Candidates,
                                              int Count);

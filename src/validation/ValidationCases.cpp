// The twenty-one validation cases. Each names itself in the status bar, shows
// its progress, calls the candidate only through the part's candidate pointer
// (CurrentCandidate unless the part was given another) inside a
// candidate-call scope (so that an access fault becomes an error), takes its
// expected results from fixed values or from Skavix_Ref_a called directly,
// and reports a failure to the trap under its own number.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "candidates/Candidates.h"
#include "measurement/Registry.h"
#include "measurement/Workload.h"
#include "platform/AccessFaultGuard.h"
#include "platform/PageBlock.h"
#include "validation/Random.h"
#include "validation/Validation.h"

namespace {

// A heap string of a fixed length whose characters a case overwrites before
// every check, instead of building two new strings per check.
class TScratch {
 public:
  explicit TScratch(std::size_t Size)
      : Text(TString::Filled(Size, '\0')), Chars(Text.UniqueData()) {}
  void Set(std::size_t Index, int Byte) { Chars[Index] = static_cast<char>(Byte); }
  [[nodiscard]] CountedString Value() const { return Text.Value(); }

 private:
  TString Text;
  char* Chars;
};

// A fresh heap string of Text whose length field is then overwritten with 0;
// its characters and terminator stay where they are.
TString ZeroLengthString(std::string_view Text) {
  TString S(Text);
  S.OverwriteLengthField(0);
  return S;
}

char LowerAscii(char C) {
  return (C >= 'A' && C <= 'Z') ? static_cast<char>(C + 0x20) : C;
}

char UpperAscii(char C) {
  return static_cast<char>(Fold(static_cast<unsigned char>(C)));
}

// Validate13 and Validate14: P grows by byte I, byte J and a random byte, then
// S by P and byte J, so that S always ends with P and one byte.
void ExtendPattern(TString& P, TString& S, int I, int J, char Random) {
  P.Append(static_cast<char>(I));
  P.Append(static_cast<char>(J));
  P.Append(Random);
  S.Append(P);
  S.Append(static_cast<char>(J));
}

// The user's locale upper-casing, on top of the ASCII fold (which it must
// include whatever the locale says about "i").
std::string LocaleUpperCase(std::string_view Text) {
  std::string Out(Text);
  for (char& C : Out) {
    const auto B = static_cast<unsigned char>(C);
    C = static_cast<char>(B < 0x80 ? Fold(B) : std::toupper(B));
  }
  return Out;
}

// Removes every occurrence of P from S in one scan from the start, comparing
// both upper-cased; text that two removals bring together is not scanned again.
void RemoveOccurrences(TString& S, const TString& P) {
  const std::string_view Text = S.View();
  const std::string_view Pattern = P.View();
  if (Pattern.empty() || Text.size() < Pattern.size()) return;
  const std::string UpperText = LocaleUpperCase(Text);
  const std::string UpperPattern = LocaleUpperCase(Pattern);
  std::size_t At = UpperText.find(UpperPattern);
  if (At == std::string::npos) return;
  std::string Kept;
  std::size_t From = 0;
  for (; At != std::string::npos; At = UpperText.find(UpperPattern, From)) {
    Kept.append(Text.substr(From, At - From));
    From = At + Pattern.size();
  }
  Kept.append(Text.substr(From));
  S = TString(Kept);
}

// The header of a constant string (reference count -1) at Chars - 8.
void WriteConstantHeader(char* Chars, std::int32_t Len) {
  const std::int32_t Constant = -1;
  std::memcpy(Chars - 8, &Constant, sizeof Constant);
  std::memcpy(Chars - 4, &Len, sizeof Len);
}

}  // namespace

char TValidation::RandomByte() {
  return static_cast<char>(Random->Below(255));
}

// A random byte with 0x00 turned into "X".
char TValidation::RandomNonNulByte() {
  const char C = RandomByte();
  return C == '\0' ? 'X' : C;
}

bool TValidation::Check(std::int32_t N, CountedString SubStr, CountedString S, std::int32_t Offset,
                        std::int32_t Expected, bool& Result) {
  bool Raised = false;
  std::int32_t Got = 0;
  try {
    Got = GuardedCall(Candidate, SubStr, S, Offset);
  } catch (...) {
    Raised = true;
  }
  if (Raised) {
    ValidationFailureTrap(N, SubStr, S, Offset);
    Result = false;
    return true;
  }
  if (Got != Expected) {
    ValidationFailureTrap(N, SubStr, S, Offset);
    Result = false;
    return false;
  }
  return true;
}

bool TValidation::CheckWithReference(std::int32_t N, CountedString SubStr, CountedString S,
                                     std::int32_t Offset, bool& Result) {
  if (Filling != nullptr) {
    // Filling the memo: the reference's result is kept and the case goes on.
    Filling->push_back(Skavix_Ref_a(SubStr, S, Offset));
    return true;
  }
  // Outside the candidate's error catching: the reference never faults. The
  // memo holds the results of the cases whose arguments never change.
  const std::int32_t Expected =
      Kept != nullptr ? (*Kept)[NextKept++] : Skavix_Ref_a(SubStr, S, Offset);
  return Check(N, SubStr, S, Offset, Expected, Result);
}

// The 47 rows of the fixed table.
bool TValidation::Validate1() {
  StartCase(1);
  bool Result = true;
  const int Last = static_cast<int>(TestTable.size()) - 1;
  SetProgressRange(0, Last);
  for (int R = 0; R <= Last; ++R) {
    SetProgressPosition(R);
    Repaint();
    const TTestSet& Row = TestTable[static_cast<std::size_t>(R)];
    if (!Check(1, Row.SubStr.Value(), Row.S.Value(), Row.Offset, Row.Expected, Result)) {
      return false;
    }
  }
  return Result;
}

// Every ordered pair of non-NUL single bytes.
bool TValidation::Validate2() {
  StartCase(2);
  bool Result = true;
  SetProgressRange(1, 255);
  TScratch SubStr(1);
  TScratch S(1);
  for (int I = 1; I <= 255; ++I) {
    SetProgressPosition(I);
    Repaint();
    SubStr.Set(0, I);
    for (int J = 1; J <= 255; ++J) {
      S.Set(0, J);
      if (!CheckWithReference(2, SubStr.Value(), S.Value(), 1, Result)) return false;
    }
  }
  return Result;
}

// One byte in two bytes, NUL included.
bool TValidation::Validate3() {
  StartCase(3);
  bool Result = true;
  SetProgressRange(0, 75);
  TScratch SubStr(1);
  TScratch S(2);
  for (int I = 0; I <= 75; ++I) {
    SetProgressPosition(I);
    Repaint();
    S.Set(1, I);
    for (int J = 0; J <= 75; ++J) {
      SubStr.Set(0, J);
      for (int K = 0; K <= 75; ++K) {
        S.Set(0, K);
        if (!CheckWithReference(3, SubStr.Value(), S.Value(), 1, Result)) return false;
      }
    }
  }
  return Result;
}

// Two bytes in two bytes around the letter boundaries ("Z" to "s").
bool TValidation::Validate4() {
  StartCase(4);
  bool Result = true;
  SetProgressRange(90, 115);
  TScratch SubStr(2);
  TScratch S(2);
  for (int I = 90; I <= 115; ++I) {
    SetProgressPosition(I);
    SubStr.Set(1, I);
    for (int J = 90; J <= 115; ++J) {
      Repaint();
      S.Set(1, J);
      for (int K = 90; K <= 115; ++K) {
        SubStr.Set(0, K);
        for (int L = 90; L <= 115; ++L) {
          S.Set(0, L);
          if (!CheckWithReference(4, SubStr.Value(), S.Value(), 1, Result)) return false;
        }
      }
    }
  }
  return Result;
}

// One byte in three bytes among low control bytes.
bool TValidation::Validate5() {
  StartCase(5);
  bool Result = true;
  SetProgressRange(0, 20);
  TScratch SubStr(1);
  TScratch S(3);
  for (int I = 0; I <= 20; ++I) {
    SetProgressPosition(I);
    S.Set(2, I);
    for (int J = 0; J <= 20; ++J) {
      Repaint();
      S.Set(1, J);
      for (int K = 0; K <= 20; ++K) {
        SubStr.Set(0, K);
        for (int L = 0; L <= 20; ++L) {
          S.Set(0, L);
          if (!CheckWithReference(5, SubStr.Value(), S.Value(), 1, Result)) return false;
        }
      }
    }
  }
  return Result;
}

// One letter in four bytes.
bool TValidation::Validate6() {
  StartCase(6);
  bool Result = true;
  SetProgressRange(0, 45);
  TScratch SubStr(1);
  TScratch S(4);
  for (int I = 0; I <= 45; ++I) {
    SetProgressPosition(I);
    S.Set(3, I);
    for (int J = 0; J <= 20; ++J) {
      Repaint();
      S.Set(2, J);
      for (int K = 65; K <= 75; ++K) {
        S.Set(1, K);
        for (int L = 65; L <= 75; ++L) {
          SubStr.Set(0, L);
          for (int M = 85; M <= 100; ++M) {
            S.Set(0, M);
            if (!CheckWithReference(6, SubStr.Value(), S.Value(), 1, Result)) return false;
          }
        }
      }
    }
  }
  return Result;
}

// One byte in five bytes from "7" to "<".
bool TValidation::Validate7() {
  StartCase(7);
  bool Result = true;
  SetProgressRange(55, 60);
  TScratch SubStr(1);
  TScratch S(5);
  for (int P = 55; P <= 60; ++P) {
    SetProgressPosition(P);
    S.Set(4, P);
    for (int Q = 55; Q <= 60; ++Q) {
      S.Set(3, Q);
      for (int R = 55; R <= 60; ++R) {
        Repaint();
        S.Set(2, R);
        for (int T = 55; T <= 60; ++T) {
          S.Set(1, T);
          for (int U = 55; U <= 60; ++U) {
            SubStr.Set(0, U);
            for (int W = 55; W <= 60; ++W) {
              S.Set(0, W);
              if (!CheckWithReference(7, SubStr.Value(), S.Value(), 1, Result)) return false;
            }
          }
        }
      }
    }
  }
  return Result;
}

// Validate8 to Validate11 catch nothing: an error from the candidate leaves
// the case and the common core writes "Failed".

// A zero-length substring with "zz" behind it, at the start of "zz".
bool TValidation::Validate8() {
  StartCase(8);
  const TString SubStr = ZeroLengthString("zz");
  const TString S("zz");
  if (GuardedCall(Candidate, SubStr.Value(), S.Value(), 1) != 0) {
    ValidationFailureTrap(8, SubStr.Value(), S.Value(), 1);
    return false;
  }
  return true;
}

// A zero-length string with "z" behind it.
bool TValidation::Validate9() {
  StartCase(9);
  const TString SubStr("z");
  const TString S = ZeroLengthString("z");
  if (GuardedCall(Candidate, SubStr.Value(), S.Value(), 1) != 0) {
    ValidationFailureTrap(9, SubStr.Value(), S.Value(), 1);
    return false;
  }
  return true;
}

// Both of zero length, two separate strings.
bool TValidation::Validate10() {
  StartCase(10);
  const TString SubStr = ZeroLengthString("z");
  const TString S = ZeroLengthString("z");
  if (GuardedCall(Candidate, SubStr.Value(), S.Value(), 1) != 0) {
    ValidationFailureTrap(10, SubStr.Value(), S.Value(), 1);
    return false;
  }
  return true;
}

// A zero-length string holding "0" against the constant "0".
bool TValidation::Validate11() {
  StartCase(11);
  static constexpr TConstString ConstantZero{"0"};
  const TString Z = ZeroLengthString("0");
  const CountedString K = ConstantZero.Value();
  const CountedString Calls[3][2] = {{K, Z.Value()}, {Z.Value(), K}, {Z.Value(), Z.Value()}};
  // The trap runs on the first failing call: a plain loop says so best.
  for (const auto& [SubStr, S] : Calls) {  // NOLINT(readability-use-anyofallof)
    if (GuardedCall(Candidate, SubStr, S, 1) != 0) {
      ValidationFailureTrap(11, SubStr, S, 1);
      return false;
    }
  }
  return true;
}

// Validate12 and Validate17: a growing string that holds every byte value,
// against its copy with the letters turned to one case; always found at 1.
bool TValidation::ValidateAgainstCaseCopy(std::int32_t N, bool UpperCopy) {
  StartCase(N);
  bool Result = true;
  SetProgressRange(0, 2550);
  TString S;
  TString Copy;
  for (int I = 0; I <= 2550; ++I) {
    SetProgressPosition(I);
    Repaint();
    bool Raised = false;
    std::int32_t Got = 0;
    try {
      // Both grow by one byte: the copy is never rebuilt from S.
      const auto C = static_cast<char>(I % 256);
      S.Append(C);
      Copy.Append(UpperCopy ? UpperAscii(C) : LowerAscii(C));
      Got = GuardedCall(Candidate, Copy.Value(), S.Value(), 1);
    } catch (...) {
      Raised = true;
    }
    if (Raised) {
      ValidationFailureTrap(N, Copy.Value(), S.Value(), 1);
      Result = false;
    } else if (Got != 1) {
      ValidationFailureTrap(N, Copy.Value(), S.Value(), 1);
      return false;
    }
  }
  return Result;
}

bool TValidation::Validate12() {
  return ValidateAgainstCaseCopy(12, false);
}

// A random pattern repeated with separators, found from offset 1.
bool TValidation::Validate13() {
  StartCase(13);
  bool Result = true;
  SetProgressRange(0, 55);
  for (int I = 0; I <= 55; ++I) {
    SetProgressPosition(I);
    Repaint();
    TString P;
    TString S;
    for (int J = 0; J <= 55; ++J) {
      ExtendPattern(P, S, I, J, RandomByte());
      if (!CheckWithReference(13, P.Value(), S.Value(), 1, Result)) return false;
    }
  }
  return Result;
}

// The same pattern at every offset.
bool TValidation::Validate14() {
  StartCase(14);
  bool Result = true;
  SetProgressRange(0, 15);
  for (int I = 0; I <= 15; ++I) {
    SetProgressPosition(I);
    Repaint();
    TString P;
    TString S;
    for (int J = 0; J <= 15; ++J) {
      ExtendPattern(P, S, I, J, RandomByte());
      for (std::int32_t O = 1; O <= S.Length(); ++O) {
        if (!CheckWithReference(14, P.Value(), S.Value(), O, Result)) return false;
      }
    }
  }
  return Result;
}

// Runs of one byte, every offset of every intermediate string.
bool TValidation::Validate15() {
  StartCase(15);
  bool Result = true;
  SetProgressRange(1, 11);
  for (int N = 1; N <= 11; ++N) {
    SetProgressPosition(N);
    Repaint();
    TString S;
    for (int B = 0; B <= 125; ++B) {
      const TString P = TString::Filled(static_cast<std::size_t>(N), static_cast<char>(B));
      S.Append(P);
      for (std::int32_t O = 1; O <= S.Length(); ++O) {
        if (!CheckWithReference(15, P.Value(), S.Value(), O, Result)) return false;
      }
    }
  }
  return Result;
}

// Every substring of the workload against every string of it, offsets 1 to 10.
bool TValidation::Validate16() {
  StartCase(16);
  bool Result = true;
  const std::size_t Count = BenchStrings.size();
  for (std::size_t I = 0; I < Count; ++I) {
    for (std::size_t J = 0; J < Count; ++J) {
      for (std::int32_t O = 1; O <= 10; ++O) {
        if (!CheckWithReference(16, BenchSubStrings[J].Value(), BenchStrings[I].Value(), O,
                                Result)) {
          return false;
        }
      }
    }
  }
  return Result;
}

bool TValidation::Validate17() {
  return ValidateAgainstCaseCopy(17, true);
}

// Validate18 and Validate21: a growing random string searched in itself; it
// matches at 1 and cannot fit at any later offset. Validate18 passes a second
// reference to it, Validate21 the one reference twice.
bool TValidation::ValidateSelfSearch(std::int32_t N, int Passes, bool OneReference) {
  bool Result = true;
  return SelfSearchPasses(N, Passes, OneReference, 1, Passes, Result) && Result;
}

bool TValidation::SelfSearchPasses(std::int32_t N, int Passes, bool OneReference, int First,
                                   int Last, bool& Result) {
  if (First == 1) {
    StartCase(N);
    SetProgressRange(1, Passes);
  } else {
    // A later range goes on where the one before it stopped: the status bar
    // and the progress bar stand as that range left them.
    Shown.StatusText = CaseStatus(N);
    Shown.Bar = TProgress{1, Passes, First - 1};
  }
  TString S;
  // A later range starts from the string the passes before it built.
  for (int I = 1; I < First; ++I) S.Append(RandomByte());
  for (int I = First; I <= Last; ++I) {
    SetProgressPosition(I);
    Repaint();
    S.Append(RandomByte());
    // The second reference is dropped before the next append, which then
    // grows S in place.
    const TString T = OneReference ? TString() : S;
    const CountedString Searched = OneReference ? S.Value() : T.Value();
    for (std::int32_t O = 1; O <= Length(Searched); ++O) {
      if (!Check(N, S.Value(), Searched, O, O == 1 ? 1 : 0, Result)) return false;
    }
  }
  return true;
}

bool TValidation::Validate18() {
  return ValidateSelfSearch(18, 2500, false);
}

// A substring removed from the string: never found at any offset.
bool TValidation::Validate19() {
  StartCase(19);
  bool Result = true;
  SetProgressRange(1, 800);
  TString P;
  TString S;
  for (int I = 1; I <= 800; ++I) {
    SetProgressPosition(I);
    Repaint();
    P.Append(RandomNonNulByte());
    const char C = RandomNonNulByte();
    S.Append(C);
    S.Append(C);
    RemoveOccurrences(S, P);
    for (std::int32_t O = 1; O <= S.Length(); ++O) {
      if (!Check(19, P.Value(), S.Value(), O, 0, Result)) return false;
    }
  }
  return Result;
}

// Two constant strings that end exactly where an inaccessible page begins:
// a candidate passes when the call returns, whatever it returns, and fails
// when it raises (a read past the end, or a write into an argument).
bool TValidation::Validate20() {
  StartCase(20);
  const std::size_t Page = SystemPageSize();
  // Nine pages, so that seven whole pages follow the first page boundary
  // above the block's start.
  TPageBlock Block(9 * Page);
  const auto Start = reinterpret_cast<std::uintptr_t>(Block.Start());
  const std::size_t BaseOffset = Start / Page * Page + Page - Start;
  char* const B = Block.Start() + BaseOffset;
  const auto Header = static_cast<std::int32_t>(8);
  const auto Length1 = static_cast<std::int32_t>(Page) - Header;
  const auto Length2 = static_cast<std::int32_t>(3 * Page) - Header;
  char* const S1 = B + Page + Header;
  char* const S2 = B + 3 * Page + Header;
  bool Result = false;
  try {
    WriteConstantHeader(S1, Length1);
    for (std::int32_t K = 0; K < Length1; ++K) S1[K] = static_cast<char>(K % 256);
    WriteConstantHeader(S2, Length2);
    for (std::int32_t K = 0; K < Length2; ++K) S2[K] = static_cast<char>((256 - K % 256) % 256);
    Block.SetAccess(BaseOffset, Page, TPageAccess::NoAccess);
    Block.SetAccess(BaseOffset + 2 * Page, Page, TPageAccess::NoAccess);
    Block.SetAccess(BaseOffset + 6 * Page, Page, TPageAccess::NoAccess);
    Block.SetAccess(BaseOffset + Page, Page, TPageAccess::ReadOnly);
    Block.SetAccess(BaseOffset + 3 * Page, 3 * Page, TPageAccess::ReadOnly);
    try {
      static_cast<void>(GuardedCall(Candidate, S1, S2, 1));
      Result = true;
    } catch (...) {
      Result = false;
    }
  } catch (...) {
    // A refused protection change: the block gets read-write access back and
    // is freed before the error goes on.
    Block.Release();
    throw;
  }
  Block.Release();
  return Result;
}

bool TValidation::Validate21() {
  return ValidateSelfSearch(21, 3500, true);
}

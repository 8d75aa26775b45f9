#include "validation/Verify.h"

#include <chrono>
#include <cstring>
#include <exception>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include "candidates/Candidates.h"
#include "platform/AccessFaultGuard.h"
#include "platform/PageBlock.h"

namespace {

constexpr std::size_t HeaderSize = 8;
// The longest string placed: the 2551-byte string of every byte value fits.
constexpr std::size_t MaxPlacedLength = 4096;

enum class TPlacement { EndAtGuard, HeaderAfterGuard };

const char* PlacementName(TPlacement Placement) {
  return Placement == TPlacement::EndAtGuard ? "last character right before an inaccessible page"
                                             : "header right after an inaccessible page";
}

// Room for one string with an inaccessible page on either side: a string is
// placed with its last character right before the upper guard, or with its
// header right after the lower one. Constant-string headers (reference count
// -1), as the string operations never touch.
class TGuardedSlot {
 public:
  TGuardedSlot()
      : Page(SystemPageSize()),
        Room((MaxPlacedLength + HeaderSize + Page - 1) / Page * Page),
        Block(Room + 2 * Page) {
    Block.SetAccess(0, Page, TPageAccess::NoAccess);
    Block.SetAccess(Page + Room, Page, TPageAccess::NoAccess);
  }

  // Chars with LengthField in the header; Null gives the null pointer.
  CountedString Place(std::string_view Chars, TPlacement Placement, std::int32_t LengthField) {
    char* Low = Block.Start() + Page;
    char* Start =
        Placement == TPlacement::EndAtGuard ? Low + Room - Chars.size() : Low + HeaderSize;
    const std::int32_t RefCount = -1;
    std::memcpy(Start - 8, &RefCount, sizeof RefCount);
    std::memcpy(Start - 4, &LengthField, sizeof LengthField);
    if (!Chars.empty()) std::memcpy(Start, Chars.data(), Chars.size());
    return Start;
  }

 private:
  std::size_t Page;
  std::size_t Room;
  TPageBlock Block;
};

std::string HexOf(std::string_view Bytes) {
  if (Bytes.empty()) return "-";
  static constexpr char Digits[] = "0123456789abcdef";
  std::string Text;
  for (const char C : Bytes) {
    Text += Digits[static_cast<unsigned char>(C) >> 4];
    Text += Digits[static_cast<unsigned char>(C) & 15];
  }
  return Text;
}

// One argument pair as the checks describe it.
struct TArguments {
  std::string SubStr;
  std::string S;
  std::int32_t Offset = 1;
  bool NullSubStr = false;  // an empty SubStr as the null pointer (else length 0)
  bool NullS = false;
  bool SameString = false;              // SubStr is S, the same pointer
  std::int32_t SubStrLengthField = -1;  // -1: the length; 0 with characters present
  std::int32_t SLengthField = -1;
};

// Fresh string blocks poisoned while it lives; the setting before it after.
class TFreshBlockPoisonScope {
 public:
  explicit TFreshBlockPoisonScope(int Byte) : Previous(FreshBlockPoisonByte()) {
    SetFreshBlockPoison(Byte);
  }
  ~TFreshBlockPoisonScope() { SetFreshBlockPoison(Previous); }
  TFreshBlockPoisonScope(const TFreshBlockPoisonScope&) = delete;
  TFreshBlockPoisonScope& operator=(const TFreshBlockPoisonScope&) = delete;

 private:
  int Previous;
};

// The stage a check belongs to, for the progress ("random case 17" is one of
// the "random cases").
std::string StageGroup(const std::string& Stage) {
  return Stage.rfind("random case", 0) == 0 ? "random cases" : Stage;
}

class TVerifier {
 public:
  TVerifier(CandidateFunction Function, const TVerifyPoll& PollFunction)
      : Candidate(Function), Poll(PollFunction) {}

  TVerifyResult Result;

  // False once a call has failed.
  // One call on the strings as they are, held to Expected.
  bool CheckAsGiven(const std::string& Stage, CountedString SubStr, CountedString S,
                    std::int32_t Offset, std::int32_t Expected) {
    std::string Got;
    if (CallCandidate(SubStr, S, Offset, Got) == Expected) {
      if ((++Checks & 1023U) == 0 && Poll) Poll(Stage);
      return true;
    }
    TVerifyFailure Failure;
    Failure.Stage = Stage;
    Failure.Placement = "the strings as read";
    Failure.Call = "once";
    Failure.SubStrHex = HexOf(std::string_view(SubStr == nullptr ? "" : SubStr, Length(SubStr)));
    Failure.SHex = HexOf(std::string_view(S == nullptr ? "" : S, Length(S)));
    Failure.Offset = Offset;
    Failure.Expected = Expected;
    Failure.Got = Got;
    Result.Failure = Failure;
    return false;
  }

  bool Check(const std::string& Stage, const TArguments& Arguments) {
    for (const TPlacement Placement : {TPlacement::EndAtGuard, TPlacement::HeaderAfterGuard}) {
      if (!CheckPlaced(Stage, Arguments, Placement)) return false;
    }
    if ((++Checks & 1023U) == 0 && Poll) Poll(StageGroup(Stage));
    return true;
  }

 private:
  static CountedString PlaceArgument(TGuardedSlot& Slot, const std::string& Chars, bool Null,
                                     std::int32_t LengthField, TPlacement Placement) {
    if (Chars.empty() && Null) return nullptr;
    const std::int32_t Field =
        LengthField >= 0 ? LengthField : static_cast<std::int32_t>(Chars.size());
    return Slot.Place(Chars, Placement, Field);
  }

  bool CheckPlaced(const std::string& Stage, const TArguments& A, TPlacement Placement) {
    const CountedString S = PlaceArgument(SSlot, A.S, A.NullS, A.SLengthField, Placement);
    const CountedString SubStr = A.SameString ? S
                                              : PlaceArgument(SubSlot, A.SubStr, A.NullSubStr,
                                                              A.SubStrLengthField, Placement);
    // The candidate first, then the reference, then the candidate again: a
    // block the candidate allocates in its first call cannot be one the
    // reference has just freed.
    std::string Got;
    const std::optional<std::int32_t> Before = CallCandidate(SubStr, S, A.Offset, Got);
    const std::int32_t Expected = Skavix_Ref_a(SubStr, S, A.Offset);
    const char* Call = "before the reference";
    if (Before == Expected) {
      Call = "after the reference";
      if (CallCandidate(SubStr, S, A.Offset, Got) == Expected) return true;
    }
    TVerifyFailure Failure;
    Failure.Stage = Stage;
    Failure.Placement = PlacementName(Placement);
    Failure.Call = Call;
    const auto Described = [](const std::string& Chars, std::int32_t Field) {
      return Field == 0 && !Chars.empty() ? "length 0 before " + HexOf(Chars) : HexOf(Chars);
    };
    Failure.SubStrHex =
        A.SameString ? "the string itself" : Described(A.SubStr, A.SubStrLengthField);
    Failure.SHex = Described(A.S, A.SLengthField);
    Failure.Offset = A.Offset;
    Failure.Expected = Expected;
    Failure.Got = Got;
    Result.Failure = Failure;
    return false;
  }

  // The candidate's result, or none with Got saying what it raised.
  std::optional<std::int32_t> CallCandidate(CountedString SubStr, CountedString S,
                                            std::int32_t Offset, std::string& Got) {
    ++Result.Calls;
    try {
      const std::int32_t Position = GuardedCall(Candidate, SubStr, S, Offset);
      Got = std::to_string(Position);
      return Position;
    } catch (const std::exception& Error) {
      Got = std::string("error: ") + Error.what();
    } catch (...) {
      Got = "error";
    }
    return std::nullopt;
  }

  CandidateFunction Candidate;
  const TVerifyPoll& Poll;
  TGuardedSlot SubSlot;
  TGuardedSlot SSlot;
  std::uint64_t Checks = 0;
};

// The contract's edge cases.
bool CheckEdgeCases(TVerifier& V) {
  const std::string Stage = "edge cases";
  const auto Bytes = [](std::initializer_list<int> List) {
    std::string Text;
    for (const int B : List) Text += static_cast<char>(B);
    return Text;
  };
  std::vector<TArguments> Cases = {
      {"a", "A", 1},
      {"A", "a", 1},
      {"A", "A", 1},
      {"ZZ", "AZBZZ", 1},
      {"ZZ", "ABZZ", 1},
      {"ZZ", "ZZ", 1},
      {"", "a", 2},
      {"", "b", 1},
      {"", "", 1},
      {"a", "", 1},
      {"a", "b", 1},
      {"kip", "abcdefghkip", 0},
      {"kip", "abcdefghkip", -22},
      {"kip", "abcdefghkip", 9},
      {"kip", "abcdefghkip", 10},
      {"B", "ABCDE", 1},
      {"B", "ABCDE", 2},
      {"B", "ABCDE", 3},
      {"ABCDE", "ABCDE", 1},
      {"ABCDE", "ABCDE", 2},
      {Bytes({0}), "ABCDE", 1},
      {Bytes({'E', 0}), "ABCDE", 1},
      {Bytes({0}), "b", 1},
      {Bytes({0}), "b", 2},
      {Bytes({0, 0, 0, 0, 1, 8}), Bytes({0, 0, 0, 0, 0, 0, 0, 0, 1, 8, 1}), 1},
      {Bytes({0, 0}), Bytes({0, 0}), 2},
      {"a", "a", 2147483647},
      {"a", "a", -2147483647 - 1},
  };
  for (TArguments& Case : Cases) {
    for (const bool Null : {true, false}) {
      Case.NullSubStr = Null;
      Case.NullS = Null;
      if (!V.Check(Stage, Case)) return false;
    }
  }
  // A length field of 0 before characters that are still there.
  for (const auto& [SubField, SField] : {std::pair{0, -1}, {-1, 0}, {0, 0}}) {
    TArguments Case{"abc", "xabcabc", 1};
    Case.SubStrLengthField = SubField;
    Case.SLengthField = SField;
    if (!V.Check(Stage, Case)) return false;
  }
  // The same string as both arguments, from every offset.
  const std::string Self = "aBcAbCabc@`[{";
  for (std::int32_t Offset = -1; Offset <= static_cast<std::int32_t>(Self.size()) + 1; ++Offset) {
    TArguments Case{Self, Self, Offset};
    Case.SameString = true;
    if (!V.Check(Stage, Case)) return false;
  }
  // Every byte value against every other, as one-byte strings.
  for (int A = 0; A < 256; ++A) {
    for (int B = 0; B < 256; ++B) {
      if (!V.Check(Stage, {Bytes({A}), Bytes({B}), 1})) return false;
    }
  }
  // The 2551 bytes of every value, found in their case-swapped copy.
  std::string All;
  for (int K = 0; K < 2551; ++K) All += static_cast<char>(K % 256);
  std::string Swapped = All;
  for (char& C : Swapped) {
    if ((C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z')) C = static_cast<char>(C ^ 0x20);
  }
  return V.Check(Stage, {Swapped, All, 1}) && V.Check(Stage, {All, Swapped, 1});
}

// Every byte value, and most of all the bytes at the edges of the letter
// ranges, at every position of strings as long as one to four blocks of 8
// or 16 bytes, searched for as one byte, as its case partner, and inside
// a longer substring.
bool CheckBytesInEveryPosition(TVerifier& V) {
  static constexpr unsigned char Boundary[] = {0x40, 0x5B, 0x60, 0x7B, 0x00,
                                               0xFF, 0x41, 0x5A, 0x61, 0x7A};
  for (std::size_t Length = 1; Length <= 66; ++Length) {
    const bool EveryValue = Length <= 17 || Length == 32 || Length == 33;
    for (std::size_t Position = 0; Position < Length; ++Position) {
      for (int Value = 0; Value < 256; ++Value) {
        const auto Byte = static_cast<unsigned char>(Value);
        const bool IsBoundary = std::memchr(Boundary, Byte, sizeof Boundary) != nullptr;
        if (!EveryValue && !IsBoundary) continue;
        std::string S(Length, 'q');
        S[Position] = static_cast<char>(Byte);
        const std::string Stage = IsBoundary ? "boundary bytes" : "byte values";
        for (const unsigned char Wanted : {Byte, static_cast<unsigned char>(Byte ^ 0x20)}) {
          const std::string Sub(1, static_cast<char>(Wanted));
          if (!V.Check(Stage, {Sub, S, 1})) return false;
          if (IsBoundary) {
            const auto From = static_cast<std::int32_t>(Position) + 1;
            if (!V.Check(Stage, {Sub, S, From}) || !V.Check(Stage, {Sub, S, From + 1}))
              return false;
            if (!V.Check(Stage, {Sub + "Q", S, 1}) || !V.Check(Stage, {"Q" + Sub, S, 1}))
              return false;
          }
        }
      }
    }
  }
  return true;
}

// Random cases of short strings over a small alphabet rich in the boundary
// bytes, most substrings cut out of the string with their case changed.
bool CheckRandomCases(TVerifier& V, const TVerifyOptions& Options) {
  static constexpr char Alphabet[] = {'a', 'A', 'b', 'B',  'z',    'Z', '@',
                                      '`', '[', '{', '\0', '\xff', 'q'};
  std::mt19937_64 Generator(Options.Seed);
  const auto Below = [&Generator](std::uint64_t Range) { return Generator() % Range; };
  const auto Start = std::chrono::steady_clock::now();
  for (std::uint64_t Case = 1;; ++Case) {
    if (!Options.BudgetSeconds) {
      if (Case > Options.Cases) return true;
    } else if ((Case & 255U) == 0 &&
               std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count() >=
                   *Options.BudgetSeconds) {
      return true;
    }
    const std::size_t Length = Below(8) == 0 ? Below(600) : Below(70);
    std::string S(Length, 'q');
    for (char& C : S)
      C = Below(10) == 0 ? static_cast<char>(Below(256)) : Alphabet[Below(sizeof Alphabet)];
    TArguments Arguments;
    const std::size_t SubLength = Below(6) == 0 ? Below(20) : Below(5);
    if (Length > 0 && Below(4) != 0) {
      const std::size_t From = Below(Length);
      Arguments.SubStr = S.substr(From, SubLength);
      for (char& C : Arguments.SubStr) {
        if (Below(3) == 0 && ((C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z')))
          C = static_cast<char>(C ^ 0x20);
      }
    } else {
      Arguments.SubStr.assign(SubLength, 'q');
      for (char& C : Arguments.SubStr) C = Alphabet[Below(sizeof Alphabet)];
    }
    Arguments.S = S;
    const std::uint64_t Kind = Below(20);
    const auto N = static_cast<std::int32_t>(Length);
    Arguments.Offset = Kind == 0   ? -static_cast<std::int32_t>(Below(3))
                       : Kind == 1 ? N + static_cast<std::int32_t>(Below(3))
                                   : 1 + static_cast<std::int32_t>(Below(Length + 1));
    Arguments.NullSubStr = Below(2) == 0;
    Arguments.NullS = Below(2) == 0;
    ++V.Result.RandomCases;
    if (!V.Check("random case " + std::to_string(Case), Arguments)) return false;
  }
}

// Every case of the user's workload, in its order.
void CheckWorkload(TVerifier& V, const TWorkload& Workload, bool Placed) {
  for (std::size_t K = 0; K < Workload.Strings.size(); ++K) {
    const int Line = K < Workload.Lines.size() ? Workload.Lines[K] : 0;
    const std::string Stage = Line > 0 ? "workload line " + std::to_string(Line)
                                       : "workload case " + std::to_string(K + 1);
    const bool Passed =
        Placed ? V.Check(Stage, {std::string(Workload.SubStrings[K].View()),
                                 std::string(Workload.Strings[K].View()), Workload.Offsets[K]})
               : V.CheckAsGiven(Stage, Workload.SubStrings[K].Value(), Workload.Strings[K].Value(),
                                Workload.Offsets[K], Workload.Expected[K]);
    if (!Passed) return;
    ++V.Result.WorkloadCases;
  }
}

}  // namespace

TVerifyResult VerifyCandidate(CandidateFunction Candidate, const TVerifyOptions& Options,
                              const TVerifyPoll& Poll) {
  const TFreshBlockPoisonScope Poisoned(VerifyPoisonByte);
  TVerifier Verifier(Candidate, Poll);
  if (Options.Workload != nullptr) {
    CheckWorkload(Verifier, *Options.Workload, Options.Placed);
    return Verifier.Result;
  }
  if (CheckEdgeCases(Verifier) && CheckBytesInEveryPosition(Verifier)) {
    static_cast<void>(CheckRandomCases(Verifier, Options));
  }
  return Verifier.Result;
}

std::string VerifyResultText(const TVerifyResult& Result, const TVerifyOptions& Options) {
  const std::string Seed = Options.Workload != nullptr ? "workload " + Options.Workload->Id().Hash
                                                       : "seed " + std::to_string(Options.Seed);
  if (Result.Passed() && Options.Workload != nullptr) {
    return "Passed\t" + std::to_string(Result.Calls) + " calls, " +
           std::to_string(Result.WorkloadCases) + " workload cases, " + Seed;
  }
  if (Result.Passed()) {
    return "Passed\t" + std::to_string(Result.Calls) + " calls, " +
           std::to_string(Result.RandomCases) + " random cases, " + Seed;
  }
  const TVerifyFailure& F = *Result.Failure;
  return "Failed\t" + F.Stage + ": SubStr " + F.SubStrHex + ", S " + F.SHex + ", Offset " +
         std::to_string(F.Offset) + " gave " + F.Got + ", the reference " +
         std::to_string(F.Expected) + " (" + F.Placement + "; called " + F.Call + "); " + Seed;
}

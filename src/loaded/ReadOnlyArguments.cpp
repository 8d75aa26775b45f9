#include "loaded/ReadOnlyArguments.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <map>
#include <memory>

#include "platform/AccessFaultGuard.h"
#include "platform/PageBlock.h"

namespace {

// The read-only views handed out, for the fault handler: a fault inside
// one is a write (the views are readable).
class TMirrorSlot;
struct TView {
  std::uintptr_t Begin;
  std::uintptr_t End;
  const TMirrorSlot* Slot;
};
constexpr int MaxViews = 256;
TView Views[MaxViews];
volatile int ViewCount = 0;

// Copies of one argument: one mirror per number of pages a string spans,
// so that the pages right before and right after the copy are
// inaccessible exactly where the original's first and last pages end.
class TMirrorSlot {
 public:
  explicit TMirrorSlot(const char* Name) : Name(Name) {}

  // The copy of Original (null stays null).
  CountedString Place(CountedString Original) {
    Placed = nullptr;
    if (Original == nullptr) return nullptr;
    const std::size_t Page = SystemPageSize();
    const std::int32_t Characters = Length(Original);
    LengthField = Characters;
    const char* const Header = Original - 8;
    const char* const End = Original + std::max(Characters, 0);
    // Every page that holds a byte of the header or the characters, and
    // the page before or after them where the string begins or ends at a
    // page boundary and the original's neighbour can be read too: the copy
    // faults where the original would.
    const char* const Low = Header - reinterpret_cast<std::uintptr_t>(Header) % Page;
    const std::size_t Tail = reinterpret_cast<std::uintptr_t>(End) % Page;
    const char* const High = Tail == 0 ? End : End + (Page - Tail);
    const std::size_t Before = Low == Header && IsReadable(Low - 1) ? 1 : 0;
    const std::size_t After = High == End && IsReadable(High) ? 1 : 0;
    const auto Pages = static_cast<std::size_t>(High - Low) / Page;
    TMirroredPages& Mirror = MirrorOf(Pages + Before + After);
    char* const Data = Mirror.Writable() + Before * Page;
    // The header, the characters and the byte after them where it lies on
    // their last page.
    const char* const CopyEnd = End < High ? End + 1 : High;
    std::copy(Header, CopyEnd, Data + (Header - Low));
    Placed = Mirror.ReadOnly() + Before * Page + (Original - Low);
    return Placed;
  }

  const char* Name;
  const char* volatile Placed = nullptr;
  volatile std::int32_t LengthField = 0;

 private:
  TMirroredPages& MirrorOf(std::size_t Pages) {
    std::unique_ptr<TMirroredPages>& Mirror = Mirrors[Pages];
    if (!Mirror) {
      Mirror = std::make_unique<TMirroredPages>(Pages * SystemPageSize());
      if (ViewCount < MaxViews) {
        const auto Begin = reinterpret_cast<std::uintptr_t>(Mirror->ReadOnly());
        Views[ViewCount] = TView{Begin, Begin + Mirror->Size(), this};
        ViewCount = ViewCount + 1;
      }
    }
    return *Mirror;
  }

  std::map<std::size_t, std::unique_ptr<TMirroredPages>> Mirrors;
};

CandidateFunction Target = nullptr;
int ReportFd = -1;
TMirrorSlot SubStrSlot("SubStr");
TMirrorSlot SSlot("S");
volatile bool SameString = false;
struct sigaction Previous {};

std::int32_t CallOnReadOnlyCopies(CountedString SubStr, CountedString S, std::int32_t Offset) {
  SameString = SubStr == S && S != nullptr;
  const CountedString PlacedS = SSlot.Place(S);
  const CountedString PlacedSubStr = SameString ? PlacedS : SubStrSlot.Place(SubStr);
  return Target(PlacedSubStr, PlacedS, Offset);
}

// Async-signal-safe text building.
char* Put(char* At, const char* Text) {
  while (*Text != '\0') *At++ = *Text++;
  return At;
}
char* PutNumber(char* At, long long Value) {
  char Digits[24];
  int Count = 0;
  const bool Negative = Value < 0;
  unsigned long long U = Negative ? 0ULL - static_cast<unsigned long long>(Value)
                                  : static_cast<unsigned long long>(Value);
  do {
    Digits[Count++] = static_cast<char>('0' + U % 10);
    U /= 10;
  } while (U != 0);
  if (Negative) *At++ = '-';
  while (Count > 0) *At++ = Digits[--Count];
  return At;
}

// The slot whose read-only view holds Address, or null.
const TMirrorSlot* SlotOf(std::uintptr_t Address) {
  for (int I = 0; I < ViewCount; ++I) {
    if (Address >= Views[I].Begin && Address < Views[I].End) return Views[I].Slot;
  }
  return nullptr;
}

void OnFault(int Signal, siginfo_t* Info, void* Context) {
  const auto Address = reinterpret_cast<std::uintptr_t>(Info->si_addr);
  if (const TMirrorSlot* Slot = SlotOf(Address)) {
    // The data pages are readable: a fault there is a write.
    char Text[200];
    char* At = Put(Text, "wrote into ");
    At = Put(At, SameString ? "S (passed as both arguments)" : Slot->Name);
    const long long Position =
        static_cast<long long>(Address - reinterpret_cast<std::uintptr_t>(Slot->Placed));
    if (Position < 0) {
      At = Put(At, Position >= -8 ? ", in its header" : ", before its header");
    } else {
      At = Put(At, " at character ");
      At = PutNumber(At, Position + 1);
      At = Put(At, " of ");
      At = PutNumber(At, Slot->LengthField);
    }
    At = Put(At, " (its strings are read-only)\n");
    const ssize_t Ignored = write(ReportFd, Text, static_cast<std::size_t>(At - Text));
    static_cast<void>(Ignored);
    _exit(WroteIntoArgumentsExitCode);
  }
  if ((Previous.sa_flags & SA_SIGINFO) != 0 && Previous.sa_sigaction != nullptr) {
    Previous.sa_sigaction(Signal, Info, Context);
    return;
  }
  // No handler before: the fault ends the process as it would have.
  signal(Signal, SIG_DFL);
}

}  // namespace

CandidateFunction ReadOnlyArgumentsCall(CandidateFunction Routine, int Fd) {
  Target = Routine;
  ReportFd = Fd;
  // The candidate-call handler first, so that a read past the end still
  // becomes an error of the call; this one in front of it.
  static const bool Installed = [] {
    AccessFaultDetail::InstallHandler();
    struct sigaction Action {};
    Action.sa_sigaction = &OnFault;
    Action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&Action.sa_mask);
    return sigaction(SIGSEGV, &Action, &Previous) == 0;
  }();
  static_cast<void>(Installed);
  return &CallOnReadOnlyCopies;
}

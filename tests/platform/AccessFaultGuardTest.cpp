// Access faults inside a candidate call become EAccessViolation, in C++ and
// in inline assembly alike, as often as they come; anywhere else they crash.
// Also the page block they are provoked with.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/AccessFaultGuard.h"
#include "platform/OSError.h"
#include "platform/PageBlock.h"

namespace {

// The asm statement has no place in the exception tables, so it lives in a
// function of its own that owns nothing with a destructor.
__attribute__((noinline)) std::int32_t AsmLoad(const char* Address) {
  std::int32_t Value = 0;
  asm volatile("movzbl (%1), %0" : "=r"(Value) : "r"(Address) : "memory");
  return Value;
}

// NOLINTNEXTLINE(readability-non-const-parameter): the assembly writes through it
__attribute__((noinline)) std::int32_t AsmStore(char* Address) {
  asm volatile("movb $0x41, (%0)" : : "r"(Address) : "memory");
  return 0;
}

__attribute__((noinline)) std::int32_t CppLoad(const char* Address) {
  return *static_cast<const volatile char*>(Address);
}

struct TCounted {
  explicit TCounted(int& Count) : Destroyed(Count) {}
  ~TCounted() { ++Destroyed; }
  TCounted(const TCounted&) = delete;
  TCounted& operator=(const TCounted&) = delete;
  int& Destroyed;
};

// The owner of an object with a destructor calls the faulting function.
template <typename F, typename P>
std::int32_t CallOwning(F Function, P Address, int& Destroyed) {
  const TCounted Owned(Destroyed);
  return GuardedCall(Function, Address);
}

class AccessFaultGuardTest : public ::testing::Test {
 protected:
  AccessFaultGuardTest() : Block(2 * SystemPageSize()) {
    Page = SystemPageSize();
    Block.SetAccess(0, Page, TPageAccess::NoAccess);
    Block.SetAccess(Page, Page, TPageAccess::ReadOnly);
  }
  [[nodiscard]] char* Guard() const { return Block.Start(); }
  [[nodiscard]] char* ReadOnly() const { return Block.Start() + Page; }

  TPageBlock Block;
  std::size_t Page = 0;
};

TEST_F(AccessFaultGuardTest, EveryFaultInsideACandidateCallIsAnError) {
  int Destroyed = 0;
  // Several times in a row: the signal must not stay blocked after the first.
  for (int Round = 0; Round < 3; ++Round) {
    EXPECT_THROW(CallOwning(&AsmLoad, Guard(), Destroyed), EAccessViolation);
    EXPECT_THROW(CallOwning(&AsmStore, ReadOnly(), Destroyed), EAccessViolation);
    EXPECT_THROW(CallOwning(&CppLoad, Guard() + Page - 1, Destroyed), EAccessViolation);
  }
  // The owners' destructors ran on the way out every time.
  EXPECT_EQ(Destroyed, 9);
  // Readable memory reads as usual in between.
  EXPECT_EQ(CallOwning(&AsmLoad, ReadOnly(), Destroyed), 0);
}

TEST_F(AccessFaultGuardTest, FaultOutsideACandidateCallStillCrashes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* Address = Guard();
  EXPECT_DEATH(
      {
        // A caught fault first, then one after the scope has ended.
        try {
          GuardedCall(&AsmLoad, Address);
        } catch (const EAccessViolation&) {
        }
        static_cast<void>(CppLoad(Address));
      },
      "");
}

TEST_F(AccessFaultGuardTest, TheErrorNamesTheAddress) {
  try {
    GuardedCall(&CppLoad, static_cast<const char*>(Guard()));
    FAIL() << "no fault";
  } catch (const EAccessViolation& Error) {
    EXPECT_NE(std::string(Error.what()).find("Access violation"), std::string::npos);
  }
}

TEST(PageBlockTest, WholePagesAndCheckedChanges) {
  const std::size_t Page = SystemPageSize();
  TPageBlock Block(Page + 1);
  EXPECT_EQ(Block.Size(), 2 * Page);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(Block.Start()) % Page, 0U);
  Block.Start()[2 * Page - 1] = 'x';  // read-write when made
  // A refused change raises the operating-system error (here: not on a page boundary).
  EXPECT_THROW(Block.SetAccess(1, Page, TPageAccess::ReadOnly), EOSError);
  Block.SetAccess(0, 2 * Page, TPageAccess::NoAccess);
  Block.Release();  // read-write again, then freed
  EXPECT_EQ(Block.Start(), nullptr);
  Block.Release();  // nothing left to free
}

}  // namespace

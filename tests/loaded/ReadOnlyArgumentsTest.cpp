// The read-only copies a loaded routine gets in its child process: the same
// strings, faults where the originals fault, and a write that ends the
// process with where it wrote. The copies replace the fault handler for the
// whole process, so each test runs in a child of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "loaded/ReadOnlyArguments.h"
#include "platform/AccessFaultGuard.h"
#include "support/GuardedString.h"
#include "support/TestFiles.h"

namespace {

// What the routine saw, for the test to look at after the call.
CountedString SeenSubStr = nullptr;
CountedString SeenS = nullptr;
std::int32_t Recorder(CountedString SubStr, CountedString S, std::int32_t Offset) {
  SeenSubStr = SubStr;
  SeenS = S;
  return Offset;
}
std::int32_t ReadsPastTheEnd(CountedString /*SubStr*/, CountedString S, std::int32_t /*Offset*/) {
  return static_cast<unsigned char>(*static_cast<const volatile char*>(S + Length(S)));
}
std::int32_t WritesIntoS(CountedString /*SubStr*/, CountedString S, std::int32_t /*Offset*/) {
  *const_cast<volatile char*>(S + 2) = 'x';
  return 0;
}

bool Faults(CandidateFunction Call, CountedString SubStr, CountedString S) {
  try {
    static_cast<void>(GuardedCall(Call, SubStr, S, 1));
    return false;
  } catch (const EAccessViolation&) {
    return true;
  }
}

TEST(ReadOnlyArguments, CopiesHoldTheSameStringsAndFaultWhereTheOriginalsFault) {
  EXPECT_EXIT(
      {
        bool Good = true;
        const TString Heap("abcdef");
        const CandidateFunction Record = ReadOnlyArgumentsCall(&Recorder, -1);
        Good &= Record(Heap.Value(), Heap.Value(), 7) == 7;
        // One string passed twice stays one pointer, with its header and bytes.
        Good &= SeenSubStr == SeenS && SeenS != Heap.Value();
        Good &= Length(SeenS) == 6 && RefCountOf(SeenS) == 1 && std::string(SeenS, 6) == "abcdef";
        Good &= Record(nullptr, Heap.Value(), 1) == 1 && SeenSubStr == nullptr;
        // A string right before an inaccessible page faults one byte on, in
        // the copy too; a heap string does not.
        TGuardedString Guarded;
        const CandidateFunction Reads = ReadOnlyArgumentsCall(&ReadsPastTheEnd, -1);
        Good &= Faults(Reads, nullptr, Guarded.Place("xyz"));
        Good &= !Faults(Reads, nullptr, Heap.Value());
        std::exit(Good ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ReadOnlyArguments, AWriteEndsTheProcessWithWhereItWrote) {
  const TTempDir Folder;
  const std::string Report = Folder.Path() + "/report";
  EXPECT_EXIT(
      {
        const int Fd = open(Report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const TString S("hello world");
        static_cast<void>(ReadOnlyArgumentsCall(&WritesIntoS, Fd)(nullptr, S.Value(), 1));
        std::exit(0);
      },
      ::testing::ExitedWithCode(WroteIntoArgumentsExitCode), "");
  EXPECT_EQ(ReadFileBytes(Report),
            "wrote into S at character 3 of 11 (its strings are read-only)\n");
}

}  // namespace

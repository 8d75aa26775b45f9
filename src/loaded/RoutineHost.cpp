/*
 * Keeps one forked worker that holds a routine's library open and sends it case after case. Call
 * packs a case into bytes; the worker unpacks them, calls the routine and answers with the number
 * as text. The first Call starts the worker, and one that ended or whose wait was stopped is
 * dropped, so that the next Call forks again.
 */
#include "loaded/RoutineHost.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "contract/CountedString.h"
#include "loaded/Isolation.h"
#include "loaded/RoutineLibrary.h"
#include "platform/AccessFaultGuard.h"

namespace {

// A request: the offset (4 bytes), the length of SubStr (4 bytes), SubStr, S.
std::string RequestOf(const std::string& SubStr, const std::string& S, std::int32_t Offset) {
  // SubStr "ab", S "xabc" and Offset 1 give 4 bytes for 1, 4 bytes for 2, then "abxabc": 14 bytes.
  // S needs no length, being all that remains. Native byte order will do, as both ends are forks
  // of one program.
  std::string Request(8, '\0');
  const auto Length = static_cast<std::uint32_t>(SubStr.size());
  std::memcpy(Request.data(), &Offset, 4);
  std::memcpy(Request.data() + 4, &Length, 4);
  return Request + SubStr + S;
}

}  // namespace

TRoutineHost::TRoutineHost(std::string Argument, std::string Name, std::uint64_t MemoryLimitBytes,
                           TWorkerWait Wait)
    : Argument(std::move(Argument)),
      Name(std::move(Name)),
      MemoryLimitBytes(MemoryLimitBytes),
      Wait(std::move(Wait)) {}

// Defined here because the unique_ptr needs TCapturedOutput as a complete type to delete it.
TRoutineHost::~TRoutineHost() = default;

void TRoutineHost::Start() {
  // Made once per host: a restarted worker writes to the same file, so the excerpt covers earlier
  // workers too.
  if (OutputFd < 0) {
    Output = std::make_unique<TCapturedOutput>();
    OutputFd = Output->Fd();
  }
  TConfinement Confinement;
  Confinement.MemoryLimitBytes = MemoryLimitBytes;
  Confinement.OutputFd = OutputFd;
  Confinement.FileLimitBytes = ChildFileLimitBytes;
  // Shared by both closures: the first stores the routine's address in the fork, the second calls
  // it there.
  auto Function = std::make_shared<CandidateFunction>(nullptr);
  Worker = std::make_unique<TForkedWorker>(
      [this, Function] {
        const std::vector<TLoadedRoutine> Routines =
            LoadRoutineLibraries({ParseLoadRequest(Argument)}, nullptr);
        const auto Found = std::ranges::find(Routines, Name, &TLoadedRoutine::Name);
        if (Found == Routines.end()) throw std::runtime_error("its library holds it no more");
        *Function = Found->Function;
      },
      [Function](const std::string& Request) {
        std::int32_t Offset = 0;
        std::uint32_t Length = 0;
        std::memcpy(&Offset, Request.data(), 4);
        std::memcpy(&Length, Request.data() + 4, 4);
        const TString SubStr(Request.substr(8, Length));
        const TString S(Request.substr(8 + Length));
        const std::int32_t Result = GuardedCall(*Function, SubStr.Value(), S.Value(), Offset);
        return std::to_string(Result);
      },
      &Confinement, Wait);
}

std::int32_t TRoutineHost::Call(const std::string& SubStr, const std::string& S,
                                std::int32_t Offset) {
  try {
    if (!Worker) Start();
    return static_cast<std::int32_t>(std::stol(Worker->Ask(RequestOf(SubStr, S, Offset))));
  } catch (const EWorkerWait&) {
    // The worker may still be busy with the abandoned case, and its late answer must not pass for
    // the next one's.
    Worker.reset();
    throw;
  } catch (const std::exception&) {
    // An error the routine's call raised leaves its process ready; one that
    // ended the process starts a new one at the next call.
    if (Worker && Worker->Ended()) Worker.reset();
    throw;
  }
}

std::string TRoutineHost::OutputExcerpt(std::size_t Most) const {
  if (!Output) return "";
  std::string Kept;
  std::uint64_t Bytes = 0;
  Output->ReadInto(Kept, Bytes);
  return Bytes == 0 ? "" : ::OutputExcerpt(Kept, Bytes, Most);
}

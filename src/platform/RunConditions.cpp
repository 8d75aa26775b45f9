/*
 * Reads the machine's load, holds a thread on one processor for an object's lifetime, and checks
 * or switches off address randomisation. The processor pin saves the old affinity before it
 * narrows it, and its destructor puts that back. The restart changes the persona, confirms it
 * through the same check that callers can use, and then replaces the process image.
 */
#include "platform/RunConditions.h"

#include <sched.h>
#include <sys/personality.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

static_assert(sizeof(cpu_set_t) <= 128, "the saved affinity must fit");

std::array<double, 3> LoadAverages() {
  std::array<double, 3> Values{};
  // A partial answer counts as none: with two of three values read, all three become zero.
  if (getloadavg(Values.data(), 3) != 3) Values = {};
  return Values;
}

TProcessorPin::TProcessorPin() {
  cpu_set_t Before;
  CPU_ZERO(&Before);
  if (sched_getaffinity(0, sizeof(Before), &Before) != 0) return;
  std::memcpy(Previous, &Before, sizeof(Before));
  Saved = true;
  const int Cpu = sched_getcpu();
  if (Cpu < 0 || Cpu >= CPU_SETSIZE) return;
  cpu_set_t Only;
  CPU_ZERO(&Only);
  CPU_SET(Cpu, &Only);
  if (sched_setaffinity(0, sizeof(Only), &Only) == 0) PinnedCpu = Cpu;
}

TProcessorPin::~TProcessorPin() {
  // PinnedCpu stays -1 unless the affinity was really changed, so a failed pin leaves nothing to
  // undo.
  if (!Saved || PinnedCpu < 0) return;
  cpu_set_t Before;
  std::memcpy(&Before, Previous, sizeof(Before));
  // Thread 0 means the caller, so the object must go on the thread that made it.
  sched_setaffinity(0, sizeof(Before), &Before);
}

namespace {

// The persona without changing it.
constexpr unsigned long QueryPersonality = 0xFFFFFFFFUL;

std::string ErrorText(int Code) {
  return std::error_code(Code, std::generic_category()).message();
}

}  // namespace

bool AddressRandomisationOff() {
  const int Persona = personality(QueryPersonality);
  if (Persona != -1 && (static_cast<unsigned>(Persona) & ADDR_NO_RANDOMIZE) != 0) return true;
  // Or off for every process on this machine.
  std::FILE* Setting = std::fopen("/proc/sys/kernel/randomize_va_space", "re");
  if (Setting == nullptr) return false;
  const int Level = std::fgetc(Setting);
  std::fclose(Setting);
  return Level == '0';
}

std::string RestartWithoutAddressRandomisation(char** Argv) {
  const int Persona = personality(QueryPersonality);
  if (Persona == -1) return "the process persona cannot be read: " + ErrorText(errno);
  const auto Before = static_cast<unsigned long>(static_cast<unsigned>(Persona));
  if (personality(Before | ADDR_NO_RANDOMIZE) == -1) {
    return "the process persona cannot be changed: " + ErrorText(errno);
  }
  if (!AddressRandomisationOff()) {
    personality(Before);
    return "the system keeps the process persona as it was";
  }
  // The persona holds across exec; the kernel lays the new image out without
  // randomisation. /proc/self/exe is this program's file even when its path
  // has changed since it started.
  execv("/proc/self/exe", Argv);
  // Saved first, since the call that restores the persona may overwrite errno.
  const int Error = errno;
  personality(Before);
  return "the program cannot be started again: " + ErrorText(Error);
}

/*
 * Wraps Valgrind client requests; beginning and ending a region flip the same collection switch,
 * so the two calls must alternate.
 */
#include "platform/InstructionCounting.h"

#include <valgrind/callgrind.h>
#include <valgrind/valgrind.h>

bool RunningUnderValgrind() {
  return RUNNING_ON_VALGRIND != 0;
}

void StartInstrumentation() {
  CALLGRIND_START_INSTRUMENTATION;
}

void BeginCountedRegion() {
  CALLGRIND_TOGGLE_COLLECT;
}

void EndCountedRegion(const std::string& Label) {
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_DUMP_STATS_AT(Label.c_str());
}

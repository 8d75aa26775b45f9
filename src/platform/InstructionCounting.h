// Counting the instructions of a region of code under Valgrind's Callgrind
// tool. Outside Valgrind every call here does nothing (a few no-op
// instructions), so a build carries no cost for it.
#pragma once

#include <string>

// Whether this process runs under Valgrind.
bool RunningUnderValgrind();

// Turns Callgrind's instrumentation on (the program is started with it off,
// so everything before the first region runs at full simulator speed).
void StartInstrumentation();

// Starts collecting events; everything up to EndCountedRegion is counted.
void BeginCountedRegion();
// Stops collecting and writes the counts since the last dump to a dump file
// whose trigger names Label; the counts start again from zero.
void EndCountedRegion(const std::string& Label);

// The arguments a loaded routine gets while it is checked in a child
// process: copies of both strings on read-only pages, at the same place in
// their pages as the originals and with inaccessible pages around them, so
// that a read past a string's end faults where it faulted before and a
// write into either string ends the process with a report of where it wrote.
#pragma once

#include "contract/Candidate.h"

// The exit code of a child that a write into its arguments ended.
inline constexpr int WroteIntoArgumentsExitCode = 86;

// A routine with the candidate signature that calls Routine on read-only
// copies of its arguments (the same copy twice when both are one string).
// A write into a copy writes one line to Fd ("wrote into S at
// character 3 of 10") and ends the process with WroteIntoArgumentsExitCode;
// any other fault goes to the handler that was there before (an access
// fault inside a candidate-call scope becomes an error, as for every
// candidate). The last call's Routine and Fd hold for the whole process, on
// one thread: the child checks one routine.
CandidateFunction ReadOnlyArgumentsCall(CandidateFunction Routine, int Fd);

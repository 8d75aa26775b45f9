// The signature every candidate implementation of Skavix has.
#pragma once

#include <cstdint>

#include "contract/CountedString.h"

// Skavix(SubStr, S, Offset): 1-based position of the first case-insensitive
// (ASCII-only) match of SubStr in S at or after Offset, or 0.
using CandidateFunction = std::int32_t (*)(CountedString SubStr, CountedString S,
                                           std::int32_t Offset);

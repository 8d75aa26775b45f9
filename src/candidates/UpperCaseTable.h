// The shared case-folding table: 256 bytes, entry b is b - 32 for a..z and b
// itself otherwise. Created and filled when the program loads, released when
// it ends, read-only in between; candidates reach it through UpperCaseTable.
#pragma once

#include <cstdint>

extern const std::uint8_t* UpperCaseTable;

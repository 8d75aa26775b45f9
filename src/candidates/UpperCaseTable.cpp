#include "candidates/UpperCaseTable.h"

#include <memory>

#include "contract/CountedString.h"

namespace {

// Entry b is the upper-cased one-character string holding b. The string
// upper-casing is ASCII-only, so only a..z change.
std::unique_ptr<std::uint8_t[]> MakeTable() {
  auto Table = std::make_unique<std::uint8_t[]>(256);
  for (int B = 0; B < 256; ++B) {
    const char One = static_cast<char>(B);
    const TString Upper = UpperCaseCopy(TString(&One, 1).Value());
    Table[B] = static_cast<std::uint8_t>(Upper.At(1));
  }
  return Table;
}

// Owner of the block for the whole run, created when the program loads (the
// candidate units' only start-up work: their copies are placed at build time
// and need no filler calls), released at shutdown.
const std::unique_ptr<std::uint8_t[]> TableBlock = MakeTable();

}  // namespace

const std::uint8_t* UpperCaseTable = TableBlock.get();

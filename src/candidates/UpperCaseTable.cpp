#include "candidates/UpperCaseTable.h"

#include <memory>

namespace {

std::unique_ptr<std::uint8_t[]> MakeTable() {
  auto Table = std::make_unique<std::uint8_t[]>(256);
  for (int B = 0; B < 256; ++B) {
    Table[B] = static_cast<std::uint8_t>((B >= 97 && B <= 122) ? B - 32 : B);
  }
  return Table;
}

// Owner of the block for the whole run; released at shutdown.
const std::unique_ptr<std::uint8_t[]> TableBlock = MakeTable();

}  // namespace

const std::uint8_t* UpperCaseTable = TableBlock.get();

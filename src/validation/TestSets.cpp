/*
 * Builds the table in two steps. Rows are first written as std::string values, then turned into
 * TString pairs behind a row 0 made apart. Expected is the 1-based position of the first match at
 * or after Offset, or 0 when there is none, SubStr is empty or Offset is below 1.
 */
#include "validation/TestSets.h"

#include <string>

namespace {

struct TRow {
  std::string SubStr;
  std::string S;
  std::int32_t Offset;
  std::int32_t Expected;
};

// Takes a count because a C-string literal would end at its first NUL.
std::string Nuls(int Count) {
  return std::string(static_cast<std::size_t>(Count), '\0');
}

// Rows 1 to 46; row 0 is built apart because its two strings are one.
std::vector<TRow> OwnStringRows() {
  // Row 1 finds "a" in "A": letter case is ignored. In the last row \x01\x08 sits at 9 in S and
  // needs four NULs before it, so the match starts at 9 - 4 = 5.
  return {
      {"a", "A", 1, 1},
      {"A", "A", 1, 1},
      {"ZZ", "AZBZZ", 1, 4},
      {"ZZ", "ABZZ", 1, 3},
      {"ZZ", "ZZ", 1, 1},
      {"", "a", 2, 0},
      {"", "", 1, 0},
      {Nuls(1), "ABCDE", 1, 0},
      {"E" + Nuls(1), "ABCDE", 1, 0},
      {"ZZ", "ZZ", 0, 0},  // 10
      {"D", "ABCD", 0, 0},
      {"", "", 0, 0},
      {"", "", -22, 0},
      {"", "abcdefghkip", -22, 0},
      {"kip", "abcdefghkip", -22, 0},
      {"", "b", 1, 0},
      {"a", "", 1, 0},
      {Nuls(1), "b", 1, 0},
      {Nuls(1), "b", 2, 0},
      {"a", "b", 1, 0},  // 20
      {"A", "A", 1, 1},
      {"", "", 1, 0},
      {Nuls(2), Nuls(2), 2, 0},
      {"B", "AB", 1, 2},
      {"C", "ABC", 1, 3},
      {"C", "ABCD", 1, 3},
      {"CD", "ABCD", 1, 3},
      {"CD", "ABCDE", 1, 3},
      {"A", "ABCDE", 1, 1},
      {"B", "ABCDE", 1, 2},  // 30
      {"C", "ABCDE", 1, 3},
      {"D", "ABCDE", 1, 4},
      {"E", "ABCDE", 1, 5},
      {"A", "ABCDE", 2, 0},
      {"B", "ABCDE", 2, 2},
      {"C", "ABCDE", 2, 3},
      {"D", "ABCDE", 2, 4},
      {"E", "ABCDE", 2, 5},
      {"A", "ABCDE", 3, 0},
      {"B", "ABCDE", 3, 0},  // 40
      {"C", "ABCDE", 3, 3},
      {"D", "ABCDE", 3, 4},
      {"E", "ABCDE", 3, 5},
      {"ABCDE", "ABCDE", 1, 1},
      {"ABCDE", "ABCDE", 2, 0},
      {Nuls(4) + "\x01\x08", Nuls(8) + "\x01\x08\x01", 1, 5},
  };
}

}  // namespace

std::vector<TTestSet> BuildTestSets() {
  std::vector<TTestSet> Table;
  Table.reserve(TestSetCount);
  const TString A("a");
  Table.push_back(TTestSet{A, A, 1, 1});
  // SubStr and S are constructed separately here, even where their texts are equal.
  for (const TRow& Row : OwnStringRows()) {
    Table.push_back(TTestSet{TString(Row.SubStr), TString(Row.S), Row.Offset, Row.Expected});
  }
  return Table;
}

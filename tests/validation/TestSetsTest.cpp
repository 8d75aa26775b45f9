// The fixed test table: 47 rows whose expected results the contract gives.
#include <gtest/gtest.h>

#include "candidates/Candidates.h"
#include "validation/TestSets.h"

namespace {

TEST(TestSetsTest, RowZeroHoldsOneStringTwiceAndTheOthersTheirOwn) {
  const std::vector<TTestSet> Table = BuildTestSets();
  ASSERT_EQ(Table.size(), static_cast<std::size_t>(TestSetCount));
  // Compares addresses, not text: both arguments of row 0 must be the same buffer.
  EXPECT_EQ(Table[0].SubStr.Value(), Table[0].S.Value());
  EXPECT_EQ(Table[0].SubStr.ToStd(), "a");
  for (std::size_t R = 1; R < Table.size(); ++R) {
    // Two null strings have equal addresses without sharing a buffer, so such pairs are left out.
    if (Table[R].SubStr.Value() != nullptr && Table[R].S.Value() != nullptr) {
      EXPECT_NE(Table[R].SubStr.Value(), Table[R].S.Value()) << R;
    }
  }
}

TEST(TestSetsTest, ExpectedResultsAreTheReferences) {
  const std::vector<TTestSet> Table = BuildTestSets();
  for (std::size_t R = 0; R < Table.size(); ++R) {
    const TTestSet& Row = Table[R];
    EXPECT_EQ(Skavix_Ref_a(Row.SubStr.Value(), Row.S.Value(), Row.Offset), Row.Expected) << R;
  }
}

TEST(TestSetsTest, RowsWithNulBytesAndDuplicates) {
  const std::vector<TTestSet> Table = BuildTestSets();
  // The explicit length keeps the NUL; built from the literal alone, the string would end before
  // it.
  EXPECT_EQ(Table[9].SubStr.ToStd(), std::string("E\0", 2));
  EXPECT_EQ(Table[23].S.ToStd(), std::string(2, '\0'));
  EXPECT_EQ(Table[46].SubStr.ToStd(), std::string("\0\0\0\0\x01\x08", 6));
  EXPECT_EQ(Table[46].S.ToStd(), std::string("\0\0\0\0\0\0\0\0\x01\x08\x01", 11));
  // Counting from 1, the six bytes first fit at 5: NULs at 5 to 8, 0x01 at 9, 0x08 at 10.
  EXPECT_EQ(Table[46].Expected, 5);
  EXPECT_EQ(Table[13].Offset, -22);
  // Rows 2 and 21, 7 and 22 are the same calls.
  EXPECT_EQ(Table[2].SubStr.ToStd() + Table[2].S.ToStd(),
            Table[21].SubStr.ToStd() + Table[21].S.ToStd());
  // Checked on the pointer, since a string of length 0 can also have a non-null one.
  EXPECT_EQ(Table[7].S.Value(), nullptr);
  EXPECT_EQ(Table[22].SubStr.Value(), nullptr);
}

}  // namespace

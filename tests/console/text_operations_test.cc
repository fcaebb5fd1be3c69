/*
 * Checks the small string functions that together turn a number into padded text. DecimalText
 * leaves a blank in front of a number without a minus, DropLeadingSpaces takes it off, Join puts
 * zeros in front and LastCharacters cuts to a width.
 */
#include "console/text_operations.h"

#include <gtest/gtest.h>

namespace zelmar::testing {
namespace {

TEST(TextOperationsTest, DecimalText) {
  EXPECT_EQ(DecimalText(60), " 60");
  EXPECT_EQ(DecimalText(-356), "-356");
  EXPECT_EQ(DecimalText(0), " 0");
  EXPECT_EQ(DecimalText(INT32_MIN), "-2147483648");
}

TEST(TextOperationsTest, DropLeadingSpaces) {
  EXPECT_EQ(DropLeadingSpaces(" 60"), "60");
  EXPECT_EQ(DropLeadingSpaces("   6 0 "), "6 0 ");
  EXPECT_EQ(DropLeadingSpaces("-356"), "-356");
  EXPECT_EQ(DropLeadingSpaces("   "), "");
  EXPECT_EQ(DropLeadingSpaces(""), "");
  EXPECT_EQ(DropLeadingSpaces("\t60"), "\t60") << "only character 32 is a space here";
}

TEST(TextOperationsTest, JoinAndLastCharacters) {
  EXPECT_EQ(Join("0000", "60"), "000060");
  // " 60" becomes "60", then "000060", and its last four characters are "0060".
  EXPECT_EQ(LastCharacters(Join("0000", DropLeadingSpaces(DecimalText(60))), 4), "0060");
  EXPECT_EQ(LastCharacters(Join("0000", DropLeadingSpaces(DecimalText(9999))), 4), "9999");
  EXPECT_EQ(LastCharacters("abc", 3), "abc");
  EXPECT_EQ(LastCharacters("abc", 7), "abc");
  EXPECT_EQ(LastCharacters("abc", 1), "c");
  EXPECT_EQ(LastCharacters("abc", 0), "");
  EXPECT_EQ(Join("", ""), "");
}

}  // namespace
}  // namespace zelmar::testing

/*
 * Pins the text of numbers on the console, for single-precision and for integer values. Each
 * expected item starts with a minus sign or a blank in its place and ends with a blank; the Text
 * functions give the same characters without that last blank. Tables of value and item drive the
 * loops, and the failure message names the value.
 */
#include "console/number_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zelmar::testing {
namespace {

TEST(NumberFormatTest, SinglePrecisionItems) {
  struct Case {
    float value;
    std::string item;
  };
  // Seven significant digits are kept, so 1234567.5 rounds to 1234568. Plain notation holds up to
  // 9999999 and, below one, while seven decimals are enough: .1234567 stays plain, 0.01234567
  // would need eight and takes an exponent.
  const std::vector<Case> cases = {
      {0.0f, " 0 "},
      {12.5f, " 12.5 "},
      {-2.5f, "-2.5 "},
      {0.05f, " .05 "},
      {1.0f / 3.0f, " .3333333 "},
      {2.0f / 3.0f, " .6666667 "},
      {3.14159265f, " 3.141593 "},
      {1234567.5f, " 1234568 "},
      {9999999.0f, " 9999999 "},
      {12345678.0f, " 1.234568E+07 "},
      {1e7f, " 1E+07 "},
      {0.0001f, " .0001 "},
      {0.01234567f, " 1.234567E-02 "},
      {1.5e-7f, " 1.5E-07 "},
      {1e-8f, " 1E-08 "},
      // Around the edges of plain notation.
      {0.1234567f, " .1234567 "},
      {1e-7f, " .0000001 "},
      {-0.5f, "-.5 "},
      {86400.0f, " 86400 "},
      {100.0f, " 100 "},
      {-12345678.0f, "-1.234568E+07 "},
      {3e38f, " 3E+38 "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SingleItem(c.value), c.item) << "value " << c.value;
  }
}

TEST(NumberFormatTest, SingleTextHasNoTrailingSpace) {
  EXPECT_EQ(SingleText(12.5f), " 12.5");
  EXPECT_EQ(SingleText(-2.5f), "-2.5");
}

TEST(NumberFormatTest, IntegerItems) {
  struct Case {
    std::int32_t value;
    std::string item;
  };
  const std::vector<Case> cases = {
      {0, " 0 "},
      {1000, " 1000 "},
      {-5, "-5 "},
      {60, " 60 "},
      {-356, "-356 "},
      {INT32_MAX, " 2147483647 "},
      {INT32_MIN, "-2147483648 "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IntegerItem(c.value), c.item) << "value " << c.value;
    EXPECT_EQ(IntegerText(c.value) + " ", c.item) << "value " << c.value;
  }
}

TEST(NumberFormatTest, SixteenBitValuesLookLike32BitOnes) {
  // INT16_MIN and INT16_MAX would show a sign or a digit lost on widening.
  for (const std::int16_t value :
       {std::int16_t{60}, std::int16_t{-5}, std::int16_t{INT16_MIN}, std::int16_t{INT16_MAX}}) {
    EXPECT_EQ(IntegerItem(value), IntegerItem(std::int32_t{value})) << "value " << value;
  }
  EXPECT_EQ(IntegerItem(std::int16_t{60}), " 60 ");
  EXPECT_EQ(IntegerItem(std::int16_t{-5}), "-5 ");
}

}  // namespace
}  // namespace zelmar::testing

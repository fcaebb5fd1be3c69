/*
 * Tables of replies and outcomes for ParseReply, which turns a typed line into a 32-bit integer, a
 * retry, an overflow or a type mismatch. Text that is not a number asks for a retry; a number that
 * does not fit gives an overflow, or a type mismatch when it carries a type mark that rules it
 * out. The tests build their tables from Value and the constants below and hand them to
 * ExpectOutcomes.
 */
#include "console/reply_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelmar::testing {
namespace {

using Kind = ReplyOutcome::Kind;

struct Case {
  std::string reply;
  ReplyOutcome outcome;
};

ReplyOutcome Value(std::int32_t v) { return {Kind::kValue, v}; }
// ExpectOutcomes compares the value as well, so a reply without a result has to come back with 0.
constexpr ReplyOutcome kRetry{Kind::kRetry, 0};
constexpr ReplyOutcome kOverflow{Kind::kOverflow, 0};
constexpr ReplyOutcome kTypeMismatch{Kind::kTypeMismatch, 0};

void ExpectOutcomes(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const ReplyOutcome got = ParseReply(c.reply);
    EXPECT_EQ(got.kind, c.outcome.kind) << "reply [" << c.reply << "]";
    EXPECT_EQ(got.value, c.outcome.value) << "reply [" << c.reply << "]";
  }
}

TEST(ReplyParserTest, RepliesOfTheDialogue) {
  ExpectOutcomes({
      {"52", Value(52)},
      {" +52 ", Value(52)},
      {"5 2", Value(52)},
      {"52&", Value(52)},
      {"", Value(0)},
      {"2.5", Value(2)},
      {"3.5", Value(4)},
      {"-2.5", Value(-2)},
      {"1E3", Value(1000)},
      {"-2147483648", Value(INT32_MIN)},
      {"12abc", kRetry},
      {"5,6", kRetry},
      {"abc", kRetry},
      {"3000000000", kOverflow},
      {"2147483647.6", kOverflow},
      {"1E400", kOverflow},
      {"70000%", kTypeMismatch},
      {"1.5&", kTypeMismatch},
  });
}

TEST(ReplyParserTest, BlanksAroundAndInsideTheNumber) {
  // Blanks are dropped inside a number too, so "5 E - 3" is 0.005 and rounds to 0. A type mark, by
  // contrast, must touch the number: "52 &" in TypeMarks is a retry.
  ExpectOutcomes({
      {"1 000", Value(1000)},
      {"   ", Value(0)},
      {" \t\n ", Value(0)},
      {"\t52\n", Value(52)},
      {"5\t2", Value(52)},
      {"5\n2", Value(52)},
      {"- 5", Value(-5)},
      {"1 . 5", Value(2)},
      {"5 E 3", Value(5000)},
      {"5 E - 3", Value(0)},
      {"5 2&", Value(52)},
      {"52& ", Value(52)},
      {"1,000", kRetry},
      {"52\r", kRetry},  // a carriage return is not a blank
  });
}

TEST(ReplyParserTest, SignsPointsAndExponents) {
  // Digits are needed in the number and, after E or D, in the exponent. The exponent is applied
  // before rounding: 25E-1 is 2.5 and gives 2, 35E-1 is 3.5 and gives 4.
  ExpectOutcomes({
      {"+0", Value(0)},        {"-0", Value(0)},     {"-0.4", Value(0)},   {"007", Value(7)},
      {"5.", Value(5)},        {".5", Value(0)},     {".51", Value(1)},    {"1.E2", Value(100)},
      {"1e3", Value(1000)},    {"1D3", Value(1000)}, {"1d3", Value(1000)}, {"1E+3", Value(1000)},
      {"1E-3", Value(0)},      {"25E-1", Value(2)},  {"35E-1", Value(4)},  {"0.5E1", Value(5)},
      {"1.000E2", Value(100)}, {"+", kRetry},        {"-", kRetry},        {".", kRetry},
      {"+.", kRetry},          {".E2", kRetry},      {"E5", kRetry},       {"--5", kRetry},
      {"+-5", kRetry},         {"5-", kRetry},       {".5.", kRetry},      {"5E", kRetry},
      {"5E+", kRetry},         {"1E5E5", kRetry},    {"1E5.5", kRetry},
  });
}

TEST(ReplyParserTest, RoundingIsDecidedOnTheDecimalDigits) {
  // A double would turn 2.5000000000000000000001 into 2.5 and round it to 2; the digits beyond the
  // half must make it 3. At the lower edge the tie -2147483648.5 goes to the even -2147483648 and
  // still fits.
  ExpectOutcomes({
      {"0.5", Value(0)},
      {"1.5", Value(2)},
      {"-1.5", Value(-2)},
      {"-3.5", Value(-4)},
      {"2.4999999999999999999999", Value(2)},
      {"2.5000000000000000000001", Value(3)},
      {"0.50000000000000000000000000000001", Value(1)},
      {"0.0000000000000000000000000025E27", Value(2)},
      {"2147483646.5", Value(2147483646)},
      {"2147483647.4999999999", Value(2147483647)},
      {"2147483647.5", kOverflow},  // the even neighbour is 2147483648
      {"-2147483648.5", Value(INT32_MIN)},
      {"-2147483648.5000000001", kOverflow},
      {"-2147483648.6", kOverflow},
      {"21474836475E-1", kOverflow},
      {"21474836465E-1", Value(2147483646)},
  });
}

TEST(ReplyParserTest, TheEdgesOf32Bits) {
  // The longest exponents do not fit in 64 bits themselves. A zero number stays 0 even with such
  // an exponent.
  ExpectOutcomes({
      {"2147483647", Value(INT32_MAX)},
      {"2147483648", kOverflow},
      {"-2147483649", kOverflow},
      {"999999999999999999999999", kOverflow},
      {"2.147483647E9", Value(INT32_MAX)},
      {"2.147483648E9", kOverflow},
      {"1E-400", Value(0)},
      {"1E99999999999999999999", kOverflow},
      {"1E-99999999999999999999", Value(0)},
      {"0E99999999999999999999", Value(0)},
      {"0.000000000000000000001E21", Value(1)},
  });
}

TEST(ReplyParserTest, TypeMarks) {
  // % takes a whole value in 16 bits, however written, so 1E2% passes; & refuses even 1E2, which
  // has an exponent. ! and # set no limit of their own. A broken form comes first: 1.5%x is a
  // retry, not a mismatch.
  ExpectOutcomes({
      {"52!", Value(52)},
      {"52#", Value(52)},
      {"2.5!", Value(2)},
      {"1E400!", kOverflow},
      {"1E400#", kOverflow},
      {"32767%", Value(32767)},
      {"-32768%", Value(-32768)},
      {"32768%", kTypeMismatch},
      {"-32769%", kTypeMismatch},
      {"1E2%", Value(100)},
      {"100.0%", Value(100)},
      {"1.5%", kTypeMismatch},
      {"1E-400%", kTypeMismatch},
      {"1E400%", kTypeMismatch},
      {"2147483647&", Value(INT32_MAX)},
      {"-2147483648&", Value(INT32_MIN)},
      {"2147483648&", kTypeMismatch},
      {"3000000000&", kTypeMismatch},  // the type mark is checked before the range
      {"1E2&", kTypeMismatch},
      {"100 %", kRetry},
      {"52 &", kRetry},
      {"52&&", kRetry},
      {"52%!", kRetry},
      {"%", kRetry},
      {"1.5%x", kRetry},
  });
}

TEST(ReplyParserTest, HexadecimalAndOctalNumbers) {
  // The digits give a 32-bit pattern read as signed, and the minus is applied afterwards:
  // &HFFFFFFFF is -1, so -&HFFFFFFFF is 1, while -&H80000000 would be 2147483648 and overflows.
  // For the same reason &HFFFFFFFF% fits 16 bits and &HFFFF%, 65535, does not.
  ExpectOutcomes({
      {"&H1F", Value(31)},
      {"&h1f", Value(31)},
      {"&HFFFFFFFF", Value(-1)},
      {"&H7FFFFFFF", Value(INT32_MAX)},
      {"&H80000000", Value(INT32_MIN)},
      {"&H0000000000FF", Value(255)},
      {"&H1FFFFFFFF", kOverflow},
      {"&O17", Value(15)},
      {"&o17", Value(15)},
      {"&17", Value(15)},
      {"&37777777777", Value(-1)},
      {"&40000000000", kOverflow},
      {"-&H10", Value(-16)},
      {"-&HFFFFFFFF", Value(1)},
      {"-&H80000000", kOverflow},
      {"&H7FFF%", Value(32767)},
      {"&HFFFF%", kTypeMismatch},
      {"&HFFFFFFFF%", Value(-1)},
      {"&H10&", Value(16)},
      {"&H1FFFFFFFF&", kTypeMismatch},
      {"&H1FFFFFFFF!", kOverflow},
      {"&H", kRetry},
      {"&O", kRetry},
      {"&", kRetry},
      {"&H ", kRetry},
      {"&18", kRetry},
      {"&HG", kRetry},
      {"&H1.5", kRetry},
  });
}

TEST(ReplyParserTest, LongRepliesNeverReadPastTheirEnd) {
  const std::string digits(100000, '9');
  ExpectOutcomes({
      {digits, kOverflow},
      {"0." + digits, Value(1)},
      {"." + std::string(100000, '0') + "5", Value(0)},
      {"&H" + std::string(100000, 'F'), kOverflow},
      {"1" + std::string(100000, ' '), Value(1)},
      {"1E" + digits, kOverflow},
      {"1E-" + digits, Value(0)},
  });
}

}  // namespace
}  // namespace zelmar::testing

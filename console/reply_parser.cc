#include "console/reply_parser.h"

#include <cstddef>
#include <string>
#include <utility>

namespace zelmar {

namespace {

using Kind = ReplyOutcome::Kind;

// Explicit exponents beyond this are saturated: from 10^12 on every nonzero value overflows and
// every value below 10^-12 rounds to zero, so nothing larger changes an outcome.
constexpr std::int64_t kExponentLimit = 1'000'000'000;
// Whole parts with more digits than this are at least 10^12, far outside 32 bits.
constexpr std::int64_t kLongestWholePart = 12;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The digit's value in `base`, or -1 when it is not one of its digits.
int DigitValue(char c, int base) {
  const char u = Upper(c);
  int value = -1;
  if (IsDigit(u)) value = u - '0';
  if (u >= 'A' && u <= 'F') value = u - 'A' + 10;
  return value < base ? value : -1;
}

// A number as read, before the type mark: its rounded value and what the type marks ask of it.
struct Number {
  bool plain = true;  // written without point and exponent
  bool whole = true;  // the exact value is a whole number
  bool huge = false;  // the rounded magnitude is far beyond 32 bits; `value` is then unused
  std::int64_t value = 0;
};

// The digits of a decimal number: value = digits x 10^exponent, taken exactly.
struct DecimalDigits {
  std::string digits;  // without leading zeros; empty for zero
  std::int64_t exponent = 0;
};

// Rounds digits x 10^exponent to the nearest whole number, halves to even, deciding on the digits
// themselves so that no binary fraction can tip a half either way.
Number RoundDecimal(DecimalDigits d) {
  Number n;
  const std::size_t last = d.digits.find_last_not_of('0');
  if (last == std::string::npos) return n;  // zero
  d.exponent += static_cast<std::int64_t>(d.digits.size() - last - 1);
  d.digits.erase(last + 1);

  const std::int64_t count = static_cast<std::int64_t>(d.digits.size());
  const std::int64_t whole_length = count + d.exponent;
  n.whole = d.exponent >= 0;
  if (whole_length > kLongestWholePart) {
    n.huge = true;
    return n;
  }
  std::int64_t value = 0;
  for (std::int64_t i = 0; i < whole_length; ++i) {
    value = value * 10 + (i < count ? d.digits[static_cast<std::size_t>(i)] - '0' : 0);
  }
  if (!n.whole && whole_length >= 0) {
    // The trailing zeros are gone, so any digit after the first dropped one is not zero.
    const char first_dropped = d.digits[static_cast<std::size_t>(whole_length)];
    const bool more_after = whole_length + 1 < count;
    if (first_dropped > '5' || (first_dropped == '5' && (more_after || value % 2 != 0))) ++value;
  }
  n.value = value;
  return n;
}

// Reads one reply from left to right. Blanks (spaces, tabs, line feeds) inside a number are
// skipped, but the number ends after its last character, where a type mark must stand.
class ReplyReader {
 public:
  explicit ReplyReader(std::string_view text) : text_(text) {}

  ReplyOutcome Read() {
    pos_ = AfterBlanks(0);
    if (pos_ == text_.size()) return Value(0);
    bool negative = false;
    if (text_[pos_] == '+' || text_[pos_] == '-') {
      negative = text_[pos_] == '-';
      pos_ = AfterBlanks(pos_ + 1);
    }
    Number number;
    const bool read = At('&') ? ReadBased(number) : ReadDecimal(number);
    if (!read) return Outcome(Kind::kRetry);
    if (negative) number.value = -number.value;

    const char mark = pos_ < text_.size() ? text_[pos_] : '\0';
    const bool marked = mark == '%' || mark == '&' || mark == '!' || mark == '#';
    if (marked) ++pos_;
    if (AfterBlanks(pos_) != text_.size()) return Outcome(Kind::kRetry);
    if (marked && !Suits(mark, number)) return Outcome(Kind::kTypeMismatch);
    if (number.huge || !FitsInt32(number.value)) return Outcome(Kind::kOverflow);
    return Value(static_cast<std::int32_t>(number.value));
  }

 private:
  static ReplyOutcome Outcome(Kind kind) { return ReplyOutcome{kind, 0}; }
  static ReplyOutcome Value(std::int32_t value) { return ReplyOutcome{Kind::kValue, value}; }
  static bool FitsInt32(std::int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

  static bool Suits(char mark, const Number& n) {
    switch (mark) {
      case '%':
        return n.whole && !n.huge && n.value >= INT16_MIN && n.value <= INT16_MAX;
      case '&':
        return n.plain && !n.huge && FitsInt32(n.value);
      default:  // '!' and '#' suit every number
        return true;
    }
  }

  bool At(char c) const { return pos_ < text_.size() && Upper(text_[pos_]) == c; }

  std::size_t AfterBlanks(std::size_t p) const {
    while (p < text_.size() && IsBlank(text_[p])) ++p;
    return p;
  }

  // Moves past blanks when what follows them is accepted by `continues`; returns whether it did.
  template <typename Predicate>
  bool ContinueAfterBlanks(Predicate continues) {
    const std::size_t next = AfterBlanks(pos_);
    if (next == text_.size() || !continues(text_[next])) return false;
    pos_ = next;
    return true;
  }

  // Digits of `base` with blanks between them; calls `take` for each. Returns how many.
  template <typename Take>
  std::size_t ReadDigits(int base, Take take) {
    std::size_t count = 0;
    const auto is_digit = [base](char c) { return DigitValue(c, base) >= 0; };
    while (ContinueAfterBlanks(is_digit)) {
      take(DigitValue(text_[pos_], base));
      ++pos_;
      ++count;
    }
    return count;
  }

  bool ReadDecimal(Number& number) {
    DecimalDigits d;
    const auto take_whole = [&d](int digit) {
      if (digit != 0 || !d.digits.empty()) d.digits.push_back(static_cast<char>('0' + digit));
    };
    const auto take_fraction = [&d, &take_whole](int digit) {
      take_whole(digit);
      --d.exponent;
    };
    // The first character must begin the number; blanks before it belong to the sign.
    if (pos_ == text_.size() || (!IsDigit(text_[pos_]) && text_[pos_] != '.')) return false;
    bool plain = true;
    std::size_t mantissa_digits = ReadDigits(10, take_whole);
    if (ContinueAfterBlanks([](char c) { return c == '.'; })) {
      plain = false;
      ++pos_;
      mantissa_digits += ReadDigits(10, take_fraction);
    }
    if (mantissa_digits == 0) return false;
    if (ReadExponent(d)) plain = false;
    number = RoundDecimal(std::move(d));
    number.plain = plain;
    return true;
  }

  // An exponent letter with an optional sign and at least one digit; without digits the letter
  // is not part of the number. Returns whether there was an exponent.
  bool ReadExponent(DecimalDigits& d) {
    const std::size_t before = pos_;
    if (!ContinueAfterBlanks([](char c) { return Upper(c) == 'E' || Upper(c) == 'D'; })) {
      return false;
    }
    ++pos_;
    bool negative = false;
    if (ContinueAfterBlanks([](char c) { return c == '+' || c == '-'; })) {
      negative = text_[pos_] == '-';
      ++pos_;
    }
    std::int64_t exponent = 0;
    const auto take = [&exponent](int digit) {
      exponent = exponent >= kExponentLimit ? kExponentLimit : exponent * 10 + digit;
    };
    if (ReadDigits(10, take) == 0) {
      pos_ = before;
      return false;
    }
    d.exponent += negative ? -exponent : exponent;
    return true;
  }

  // &H and hexadecimal digits, &O or & and octal digits: the value of the bit pattern, taken as
  // a 32-bit two's complement number when it does not fit the signed range.
  bool ReadBased(Number& number) {
    ++pos_;
    int base = 8;
    if (At('H')) {
      base = 16;
      ++pos_;
    } else if (At('O')) {
      ++pos_;
    }
    std::uint64_t pattern = 0;
    const int bits_per_digit = base == 16 ? 4 : 3;
    const auto take = [&](int digit) {
      if ((pattern >> (32 - bits_per_digit)) != 0) number.huge = true;
      pattern = ((pattern << bits_per_digit) | static_cast<std::uint64_t>(digit)) & 0xFFFFFFFFu;
    };
    if (ReadDigits(base, take) == 0) return false;
    number.value = static_cast<std::int32_t>(static_cast<std::uint32_t>(pattern));
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

ReplyOutcome ParseReply(std::string_view reply) { return ReplyReader(reply).Read(); }

}  // namespace zelmar

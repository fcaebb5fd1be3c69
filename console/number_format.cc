#include "console/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace zelmar {

namespace {

constexpr int kKeptDigits = 7;
// The rounding to seven digits is decided on this many significant digits of the value.
constexpr int kExpansionDigits = 16;

std::string SignPosition(bool negative) { return negative ? "-" : " "; }

/// A positive value as D x 10^E, D a whole number of at most seven digits not ending in 0.
struct Significand {
  long digits = 0;
  int exponent = 0;
};

// Rounds up when the eighth of the sixteen digits is 5 or more: 16777216 has 1677721 followed by
// 6, so it gives 1677722 x 10^1. The magnitude must be finite and above zero, as the loop that
// strips zeros would not end on 0.
Significand RoundToSevenDigits(double magnitude) {
  char text[64];
  // d.ddddddddddddddde[+-]x: sixteen significant digits.
  const auto result = std::to_chars(text, text + sizeof text, magnitude,
                                    std::chars_format::scientific, kExpansionDigits - 1);
  const std::string_view expansion(text, static_cast<std::size_t>(result.ptr - text));
  std::string digits;
  digits.push_back(expansion[0]);
  digits.append(expansion.substr(2, kExpansionDigits - 1));
  std::string_view power = expansion.substr(expansion.find('e') + 1);
  // from_chars accepts no plus sign, so the sign is read apart and put back afterwards.
  const bool negative_power = power.front() == '-';
  power.remove_prefix(1);  // to_chars always writes the sign of the exponent
  int leading_exponent = 0;
  std::from_chars(power.data(), power.data() + power.size(), leading_exponent);
  if (negative_power) leading_exponent = -leading_exponent;

  long kept = std::strtol(digits.substr(0, kKeptDigits).c_str(), nullptr, 10);
  if (digits[kKeptDigits] >= '5') ++kept;
  // As a float 1E11 is 99999997952: 9999999 rounds up to 10000000, and the exponent goes from 10
  // to 11.
  if (kept == 10'000'000) {  // the carry ran out of the first digit
    kept = 1'000'000;
    ++leading_exponent;
  }
  Significand s{kept, leading_exponent - (kKeptDigits - 1)};
  while (s.digits % 10 == 0) {
    s.digits /= 10;
    ++s.exponent;
  }
  return s;
}

// The texts of this file are built from the left by appending only: gcc 12 at -O2 and above takes
// the copies that prepending makes inside std::string (operator+ on a temporary, insert at 0) for
// overlapping ones and warns of them falsely (-Wrestrict).
std::string PlainNotation(const std::string& d, int exponent) {
  const int k = static_cast<int>(d.size());
  if (exponent >= 0) return d + std::string(static_cast<std::size_t>(exponent), '0');
  if (exponent + k > 0) {
    const int whole_digits = exponent + k;
    const auto whole = static_cast<std::size_t>(whole_digits);
    return d.substr(0, whole) + "." + d.substr(whole);
  }
  std::string text = ".";
  text.append(static_cast<std::size_t>(-(exponent + k)), '0');
  text += d;
  return text;
}

std::string ExponentNotation(const std::string& d, int exponent) {
  std::string text = d.substr(0, 1);
  if (d.size() > 1) {
    text += '.';
    text.append(d, 1);
  }
  const int power = exponent + static_cast<int>(d.size()) - 1;
  const std::string magnitude = std::to_string(std::abs(power));
  text += 'E';
  text += power < 0 ? '-' : '+';
  if (magnitude.size() < 2) text += '0';
  text += magnitude;
  return text;
}

}  // namespace

std::string IntegerText(std::int32_t value) {
  const std::int64_t magnitude = std::abs(static_cast<std::int64_t>(value));
  std::string text = SignPosition(value < 0);
  text += std::to_string(magnitude);
  return text;
}

std::string IntegerItem(std::int32_t value) { return IntegerText(value) + " "; }

std::string SingleText(float value) {
  std::string text = SignPosition(value < 0);
  const double magnitude = std::fabs(static_cast<double>(value));
  if (magnitude == 0 || !std::isfinite(magnitude)) {
    text += '0';
    return text;
  }
  const Significand s = RoundToSevenDigits(magnitude);
  const std::string d = std::to_string(s.digits);
  const int k = static_cast<int>(d.size());
  const bool plain = s.exponent >= -kKeptDigits && s.exponent + k <= kKeptDigits;
  text += plain ? PlainNotation(d, s.exponent) : ExponentNotation(d, s.exponent);
  return text;
}

std::string SingleItem(float value) { return SingleText(value) + " "; }

}  // namespace zelmar

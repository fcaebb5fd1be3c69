#pragma once

#include <cstdint>
#include <string_view>

namespace zelmar {

/// What a reply line at the prompt comes to.
struct ReplyOutcome {
  enum class Kind {
    kValue,         ///< `value` holds the number
    kRetry,         ///< something is left after the number: retry dialogue without a message
    kOverflow,      ///< retry dialogue with "Overflow"
    kTypeMismatch,  ///< retry dialogue with "Type mismatch"
  };
  Kind kind = Kind::kValue;
  std::int32_t value = 0;

  bool operator==(const ReplyOutcome&) const = default;
};

/// Reads a 32-bit signed integer out of a reply line: blanks, an optional sign, a decimal number
/// (point, exponent E or D, blanks inside skipped) or an &H, &O or & number, an optional type mark
/// (%, &, !, #) and blanks. Non-whole values round half to even.
ReplyOutcome ParseReply(std::string_view reply);

}  // namespace zelmar
